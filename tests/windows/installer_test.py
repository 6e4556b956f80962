#!/usr/bin/env python3
"""The Windows installer under Wine, in a prefix of its own: /S installs
tovrel.exe and the two commands under Program Files\\Tovrel (the programs
built, byte for byte, the window program answering --version with this
version), a Start-menu shortcut, an uninstaller and the entry in the list of
installed programs; the uninstaller, run with /S, removes all of it.

    installer_test.py INSTALLER BIN_DIR VERSION
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from checks import check, summary  # noqa: E402
from stand_in import wait_for  # noqa: E402
from wine_prefix import WinePrefix  # noqa: E402

PROGRAMS = ["tovrel.exe", "tovrel-get.exe", "tovrel-decode.exe"]
KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovrel"


def main():
    installer, bin_dir, version = sys.argv[1:4]
    results = []
    prefix = WinePrefix()
    try:
        folder = prefix.drive_c("Program Files", "Tovrel")
        menu = prefix.drive_c("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                              "Tovrel")
        shortcut = os.path.join(menu, "Tovrel.lnk")

        status = prefix.run(["wine", installer, "/S"], timeout=120)
        check(results, "the installer ends with status 0", status == 0, str(status))
        wait_for("the installed programs", lambda: all(
            os.path.exists(os.path.join(folder, name)) for name in PROGRAMS + ["uninstall.exe"]))
        for name in PROGRAMS:
            with open(os.path.join(folder, name), "rb") as installed, \
                    open(os.path.join(bin_dir, name), "rb") as built:
                check(results, f"{name} installed as built", installed.read() == built.read())
        check(results, "the Start-menu shortcut", os.path.isfile(shortcut), shortcut)
        _, said = prefix.run(["wine", os.path.join(folder, "tovrel.exe"), "--version"],
                             output=True)
        check(results, "the installed window program's version",
              said.strip() == f"tovrel {version}", repr(said))
        code, entry = prefix.run(["wine", "reg", "query", KEY], output=True)
        check(results, "the entry in the installed programs",
              code == 0 and version in entry and "uninstall.exe" in entry, entry)

        # The uninstaller copies itself away and goes on from there: its work
        # is awaited by its results.
        status = prefix.run(["wine", os.path.join(folder, "uninstall.exe"), "/S"], timeout=120)
        check(results, "the uninstaller ends with status 0", status == 0, str(status))
        try:
            wait_for("the uninstalled folders",
                     lambda: not os.path.exists(folder) and not os.path.exists(menu), timeout=60)
            check(results, "the folder and the Start-menu entry removed", True)
        except AssertionError as gone:
            check(results, "the folder and the Start-menu entry removed", False, str(gone))
        code = wait_for("the entry removed",
                        lambda: prefix.run(["wine", "reg", "query", KEY]) != 0 and "gone",
                        timeout=30)
        check(results, "the entry in the installed programs removed", code == "gone")
    finally:
        prefix.close()
    return summary(results)


if __name__ == "__main__":
    sys.exit(main())
