#!/usr/bin/env python3
"""tovrel-get --download beside `curl -o` of the same address, on loopback in
the same run: throughput for a 1 MiB and a 1 GiB file over one connection, and
tovrel-get's peak resident memory for a 1 MiB and a 1 GiB file (it streams to
disk, so the two should stay within 16 MiB of each other).

Then the paced case, beside aria2c (installed by download_bench.sh): a server
that paces each connection to 1 MiB/s, a 32 MiB file, tovrel-get
--connections 1, 4 and 8 and aria2c -x1/-x4/-x8 -s the same -k1M; the same
server refusing a third connection (503) with a 12 MiB file, tovrel-get
--connections 8 and 2 and aria2c -x8 -s8; and the server without ranges, an
8 MiB file, where the figure is the bytes the server sent over the file's size.

The stand-in serves the files from disk with sendfile. tovrel-get is timed from
writing the captcha code to its exit (the POST of the code and the download);
curl from its start to its exit. Runs alternate which goes first; each figure
is the median. The files are written to /dev/shm when it has room (see
bench_folder), and every file written is removed as soon as it is measured.

    python3 bench/download_bench.py build/bin/tovrel-get [runs]
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from stand_in import StandIn, wait_for  # noqa: E402

MIB = 1 << 20
GIB = 1 << 30


def bench_folder():
    """Where the files go: TOVREL_BENCH_DIR, else /dev/shm when it has room
    for the three 1 GiB files (memory, so that the disk's write-back does not
    decide the figures), else the system's temporary folder."""
    chosen = os.environ.get("TOVREL_BENCH_DIR")
    if chosen:
        return chosen
    try:
        room = os.statvfs("/dev/shm")
        if room.f_bavail * room.f_frsize > 4 * GIB:
            return "/dev/shm"
    except OSError:
        pass
    return None


def make_file(path, size):
    block = bytes(range(256)) * 4096  # 1 MiB
    with open(path, "wb") as f:
        for _ in range(size // MIB):
            f.write(block)
        f.write(block[:size % MIB])


def high_water_mark(pid):
    """The process's peak resident memory so far in KiB (VmHWM), 0 once gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def wait_measured(process):
    """Waits for process: (exit status, its peak resident memory in KiB). The
    peak is read from /proc every 5 ms while it runs: the rusage of its exit
    would count the memory of the Python process it was forked from. The
    memory of a download stays flat, so the last reading is its peak."""
    peak = 0
    while os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT | os.WNOHANG) is None:
        peak = max(peak, high_water_mark(process.pid))
        time.sleep(0.005)
    return process.wait(), peak


def tovrel_get(binary, service, page, work, into, connections=1):
    """(seconds, peak RSS in KiB, saved path) of one download."""
    captcha = os.path.join(work, "captcha.png")
    if os.path.exists(captcha):
        os.remove(captcha)
    process = subprocess.Popen(
        [binary, "--service-host", service.host, "--captcha-file", captcha, "--download", into,
         "--connections", str(connections), page], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    wait_for("the captcha file", lambda: os.path.exists(captcha), interval=0.005)
    started = time.perf_counter()
    process.stdin.write(service.code().encode() + b"\n")
    process.stdin.close()
    status, peak = wait_measured(process)
    took = time.perf_counter() - started
    out = process.stdout.read().decode("utf-8").strip()
    process.stdout.close()
    if status != 0 or not out:
        raise RuntimeError("tovrel-get failed with %d" % status)
    return took, peak, out


def curl_o(address, target):
    started = time.perf_counter()
    process = subprocess.Popen(["curl", "-s", "-o", target, address])
    status, peak = wait_measured(process)
    took = time.perf_counter() - started
    if status != 0:
        raise RuntimeError("curl failed")
    return took, peak


def aria2c(address, into, connections):
    """(seconds, peak RSS in KiB) of aria2c fetching address into into."""
    started = time.perf_counter()
    process = subprocess.Popen(
        ["aria2c", "-q", "-x%d" % connections, "-s%d" % connections, "-k1M",
         "--file-allocation=none", "--allow-overwrite=true", "--auto-file-renaming=false",
         "-d", into, "-o", "aria2.out", address])
    status, peak = wait_measured(process)
    took = time.perf_counter() - started
    if status != 0:
        raise RuntimeError("aria2c failed with %d" % status)
    return took, peak


def paced(binary, service, work):
    """The paced cases, each once: lines of figures."""
    into = os.path.join(work, "paced")
    os.mkdir(into)
    rate = MIB
    lines = []

    def serve(name, size, **config):
        source = os.path.join(work, name + ".src")
        make_file(source, size)
        path = "/files/%d/%s.bin" % (7000 + len(lines) + len(name), name)
        page = service.serve("bench-" + name, path, file=source, rate=rate, **config)
        return page, service.base + path, path

    def ours(page, connections, size):
        took, peak, saved = tovrel_get(binary, service, page, work, into, connections)
        if os.path.getsize(saved) != size:
            raise RuntimeError("tovrel-get saved %d bytes" % os.path.getsize(saved))
        os.remove(saved)
        return took, peak

    def theirs(address, connections, size):
        took, peak = aria2c(address, into, connections)
        target = os.path.join(into, "aria2.out")
        if os.path.getsize(target) != size:
            raise RuntimeError("aria2c saved %d bytes" % os.path.getsize(target))
        os.remove(target)
        return took, peak

    size = 32 * MIB
    page, address, _ = serve("paced", size, ranges=True)
    lines.append("paced 1 MiB/s a connection, 32 MiB (seconds; MiB/s; ratio aria2c/tovrel-get):")
    for n in (1, 4, 8):
        mine, peak = ours(page, n, size)
        other, _ = theirs(address, n, size)
        lines.append("  %d connection%s  tovrel-get %6.2f s (%5.2f MiB/s, peak RSS %.1f MiB)"
                     "   aria2c -x%d -s%d -k1M %6.2f s   ratio %.3f" % (
                         n, " " if n == 1 else "s", mine, size / MIB / mine, peak / 1024, n, n,
                         other, other / mine))
    size = 12 * MIB
    page, address, _ = serve("third", size, ranges=True, most_connections=2)
    two, _ = ours(page, 2, size)
    eight, _ = ours(page, 8, size)
    other, _ = theirs(address, 8, size)
    lines.append("a third connection refused (503), 12 MiB: tovrel-get --connections 8 %.2f s,"
                 " --connections 2 %.2f s (ratio %.3f; %.3f of the 6 s two need),"
                 " aria2c -x8 -s8 %.2f s (ratio aria2c/tovrel-get %.3f)" % (
                     eight, two, eight / two, eight / 6.0, other, other / eight))
    size = 8 * MIB
    page, address, path = serve("whole", size)
    mine, _ = ours(page, 8, size)
    sent_mine = service.sent(path)[0]
    theirs(address, 8, size)
    sent_theirs = service.sent(path)[0] - sent_mine
    lines.append("no ranges, 8 MiB: the server sent %.3f x the file to tovrel-get --connections 8"
                 " (%.2f s), %.3f x to aria2c -x8 -s8" % (
                     sent_mine / size, mine, sent_theirs / size))
    for name in ("paced", "third", "whole"):
        os.remove(os.path.join(work, name + ".src"))
    return lines


def main():
    binary = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2].isdigit() else 3
    with StandIn() as service, tempfile.TemporaryDirectory(prefix="tovrel-bench.",
                                                           dir=bench_folder()) as work:
        into = os.path.join(work, "into")
        os.mkdir(into)
        pages, addresses = {}, {}
        for size, name in ((MIB, "small"), (GIB, "big")):
            source = os.path.join(work, name + ".src")
            make_file(source, size)
            path = "/files/%d/%s.bin" % (5000 + len(pages), name)
            pages[size] = service.serve("bench-" + name, path, file=source)
            addresses[size] = service.base + path
        ours, theirs, rss = {GIB: [], MIB: []}, {GIB: [], MIB: []}, {GIB: [], MIB: []}
        curl_rss = []
        for run in range(runs):
            for size in (MIB, GIB):
                def mine():
                    took, peak, saved = tovrel_get(binary, service, pages[size], work, into)
                    if os.path.getsize(saved) != size:
                        raise RuntimeError("tovrel-get saved %d bytes" % os.path.getsize(saved))
                    os.remove(saved)
                    ours[size].append(took)
                    rss[size].append(peak)

                def baseline():
                    target = os.path.join(work, "curl.out")
                    took, peak = curl_o(addresses[size], target)
                    os.remove(target)
                    theirs[size].append(took)
                    curl_rss.append(peak)

                for step in ((mine, baseline) if run % 2 == 0 else (baseline, mine)):
                    # Each starts with the last one's written pages on disk,
                    # so that neither waits for the other's write-back.
                    os.sync()
                    step()
        for name in ("small.src", "big.src"):
            os.remove(os.path.join(work, name))
        paced_lines = paced(binary, service, work) if "--no-paced" not in sys.argv else []
    print("1 GiB, seconds: tovrel-get %s, curl -o %s" % (
        " ".join("%.2f" % t for t in ours[GIB]), " ".join("%.2f" % t for t in theirs[GIB])))
    mib_s = lambda size, values: size / MIB / statistics.median(values)
    print("download on loopback, median of %d runs:" % runs)
    # The best run is shown beside the median: on a machine shared with other
    # work the spread between runs is wide.
    for size, label in ((MIB, "1 MiB"), (GIB, "1 GiB")):
        print("  %s  tovrel-get %7.1f MiB/s   curl -o %7.1f MiB/s   ratio %.3f"
              "   (best runs: %.1f and %.1f MiB/s, ratio %.3f)" % (
                  label, mib_s(size, ours[size]), mib_s(size, theirs[size]),
                  statistics.median(theirs[size]) / statistics.median(ours[size]),
                  size / MIB / min(ours[size]), size / MIB / min(theirs[size]),
                  min(theirs[size]) / min(ours[size])))
    peak = lambda values: statistics.median(values) / 1024
    print("  peak RSS of tovrel-get: %.1f MiB (1 MiB file), %.1f MiB (1 GiB file), "
          "difference %.1f MiB; curl -o at most %.1f MiB" % (
              peak(rss[MIB]), peak(rss[GIB]), peak(rss[GIB]) - peak(rss[MIB]),
              max(curl_rss) / 1024))
    for line in paced_lines:
        print(line)


if __name__ == "__main__":
    main()
