#!/usr/bin/env python3
"""Memory of the window beside a minimal Qt Widgets window, measured in the
same run: the proportional set size (PSS, from /proc/PID/smaps_rollup) summed
over the whole process tree, 3 s after the first paint (idle) and again with a
captcha shown (a Get against the stand-in service, tests/support/stand_in_service.py,
on a free port), each as a ratio to the minimal window's idle figure; and the
time from starting the process to the first paint against the minimal
window's. Runs each program RUNS times, interleaved, and prints medians and
the bounds the window is held to (3 times the memory, 1.5 times the first
paint). Needs a display (window_memory.sh gives one).
Usage: window_memory.py BIN_DIR [RUNS]"""

import os
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from stand_in import StandIn  # noqa: E402
from window_startup import tree_pids  # noqa: E402

IDLE_AFTER_PAINT = 3.0  # seconds
SHOWN_SETTLE = 1.0  # seconds after the Get has returned
MOST_MEMORY = 3.0
MOST_PAINT = 1.5


def tree_pss_kib(root):
    total = 0
    for pid in tree_pids(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            continue
    return total


def read_line(process, prefix, timeout=60):
    """The first line of the program's output that starts with prefix."""
    deadline = time.monotonic() + timeout
    for line in process.stdout:
        if line.startswith(prefix):
            return line
        if time.monotonic() > deadline:
            break
    raise SystemExit(f"no '{prefix}' line from the program")


def measure(program, args=(), share_url=None):
    """(ms to first paint, idle PSS MiB, PSS MiB with the captcha shown or None)."""
    start = time.monotonic_ns()
    process = subprocess.Popen([program, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    try:
        painted = int(read_line(process, "painted ").split()[1])
        time.sleep(max(0.0, painted / 1e9 + IDLE_AFTER_PAINT - time.monotonic()))
        idle = tree_pss_kib(process.pid)
        shown = None
        if share_url is not None:
            process.stdin.write(f"get {share_url}\n")
            process.stdin.flush()
            pane = read_line(process, "pane ").split()[1]
            if pane == "0x0":
                raise SystemExit(f"{program} showed no captcha for {share_url}")
            time.sleep(SHOWN_SETTLE)
            shown = tree_pss_kib(process.pid) / 1024
    finally:
        process.send_signal(signal.SIGTERM)
        process.wait()
    return (painted - start) / 1e6, idle / 1024, shown


def main():
    bin_dir = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    minimal = os.path.join(bin_dir, "startup_widgets")
    tovrel = os.path.join(bin_dir, "startup_tovrel")
    with StandIn() as service:
        share = service.page("thunder")
        host = ["--service-host", service.host]
        measure(minimal)  # one warm-up each
        measure(tovrel, host, share)
        base, window = [], []
        for _ in range(runs):
            base.append(measure(minimal))
            window.append(measure(tovrel, host, share))
    base_paint = statistics.median(r[0] for r in base)
    base_idle = statistics.median(r[1] for r in base)
    paint = statistics.median(r[0] for r in window)
    idle = statistics.median(r[1] for r in window)
    shown = statistics.median(r[2] for r in window)
    print(f"medians of {runs} runs; PSS of the whole process tree "
          f"({IDLE_AFTER_PAINT:g} s after the first paint, and with a captcha shown)")
    print(f"{'program':28} {'first paint':>12} {'PSS idle':>10} {'PSS, captcha':>13}")
    print(f"{'minimal Qt Widgets window':28} {base_paint:9.1f} ms {base_idle:6.1f} MiB"
          f" {'':>13}")
    print(f"{'tovrel':28} {paint:9.1f} ms {idle:6.1f} MiB {shown:9.1f} MiB")
    for name, value, bound in (("first paint", paint / base_paint, MOST_PAINT),
                               ("memory, idle", idle / base_idle, MOST_MEMORY),
                               ("memory, captcha shown", shown / base_idle, MOST_MEMORY)):
        print(f"tovrel / minimal window, {name:22} {value:5.2f}   "
              f"({'within' if value <= bound else 'OVER'} {bound:g})")


if __name__ == "__main__":
    main()
