#!/usr/bin/env python3
"""Saving the file from the real window, against the stand-in service, on a
display of its own with a window manager: after Get and Enter, Ctrl+S saves
the file into the Downloads folder (the XDG one a fresh HOME's user-dirs
names, made when missing) with its bytes; a slow file shows a progress window
named for it while Copy in the main window works at once; closing that window
stops the download and leaves no file under the file's name; the program then
closes with status 0.

    save_test.py TOVREL_BINARY STAND_IN_SCRIPT HOST[:PORT]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, summary  # noqa: E402
from desktop import Display, wait_for  # noqa: E402
from flow_test import Window, one_flow  # noqa: E402
from stand_in import StandIn, stand_in_service  # noqa: E402

SIZE = 300_000
SLOW_SIZE = 4_000_000
SLOW_RATE = 40_000  # bytes a second: the slow file takes some 100 s


def downloads_folder(display):
    """Names HOME/存档 as the XDG download folder, which does not exist yet."""
    home = display.env["HOME"]
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w", encoding="utf-8") as dirs:
        dirs.write('XDG_DOWNLOAD_DIR="$HOME/存档"\n')
    return os.path.join(home, "存档")


def saving(results, display, window, service, folder, new_files):
    """The checks both windows share: window has shown no address yet; its
    downloads go into folder, and new_files() lists the names saved there
    since the start. The program is closed at the end."""
    service.serve("savepage", "/files/save/whole.bin", size=SIZE)
    service.serve("slowpage", "/files/save/slow.bin", size=SLOW_SIZE, rate=SLOW_RATE)
    one_flow(window, service, "savepage")
    display.key("ctrl+s")
    saved = os.path.join(folder, "whole.bin")

    def whole():
        if not os.path.exists(saved):
            return False
        with open(saved, "rb") as f:
            return f.read() == stand_in_service.download_bytes(1, SIZE)
    wait_for("the saved file", whole)
    # The file takes its name first; the folder is then flushed and only then
    # does the part's state go, so the state may stand beside it a moment.
    try:
        wait_for("the part's state gone", lambda: new_files() == ["whole.bin"], timeout=10)
    except AssertionError:
        pass  # the check below says what is left
    check(results, "Ctrl+S saved whole.bin into the Downloads folder",
          new_files() == ["whole.bin"], repr(new_files()))
    done = wait_for("the done window", lambda: display.find_window("whole.bin"))
    display.close_window(done)
    wait_for("the done window closed", lambda: not display.find_window("whole.bin"))

    copied, _, _ = one_flow(window, service, "slowpage")
    # What a Copy takes here without a download, measured in the same run.
    started = time.monotonic()
    window.copy_address()
    alone = time.monotonic() - started
    display.key("ctrl+s")
    progress = wait_for("the progress window named for the file",
                        lambda: display.find_window("slow.bin"))
    part = os.path.join(folder, "slow.bin.part")
    wait_for("the part", lambda: os.path.exists(part) and os.path.getsize(part) > 0)
    started = time.monotonic()
    again = window.copy_address()
    took = time.monotonic() - started
    check(results, "Copy during a download works at once",
          again == copied and took < alone + 2 and os.path.getsize(part) < SLOW_SIZE,
          "gave %r after %.2f s (%.2f s without)" % (again, took, alone))
    display.close_window(progress)
    wait_for("the part removed", lambda: not os.path.exists(part))
    time.sleep(0.5)  # a download still running would write again
    check(results, "closing the progress window stopped the download and left no file",
          new_files() == ["whole.bin"], repr(new_files()))

    display.close_window(window.program.window)
    status = window.program.wait_exit()
    check(results, "closed after saving: exit status 0", status == 0, str(status))


def run(display, binary, service):
    folder = downloads_folder(display)
    window = Window(display, binary)
    results = []
    try:
        saving(results, display, window, service, folder,
               lambda: sorted(os.listdir(folder)) if os.path.isdir(folder) else [])
    except AssertionError:
        display.screenshot(os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                        "tovrel-save-failure.png"))
        raise
    finally:
        window.program.end()
    return results


def main():
    binary, script, host = sys.argv[1:4]
    service = StandIn(host, script)
    try:
        with Display() as display:
            results = run(display, binary, service)
    finally:
        service.stop()
    return summary(results)


if __name__ == "__main__":
    sys.exit(main())
