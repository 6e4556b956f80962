"""A Wine prefix of a test's own, for the end-to-end harnesses of the Windows
programs: made in a temporary folder on a test display, with its wineserver
kept running from the start to close() (the clipboard lives only while it
runs), and ended with `wineserver -k` in this prefix only. Wine's Mono and
Gecko prompts and its debug output are off."""

import os
import shutil
import subprocess
import tempfile

WINE_ENV = {"WINEDLLOVERRIDES": "mscoree,mshtml=", "WINEDEBUG": "-all"}
# Where WinINet would keep cookies and cache entries under a user's folder.
WININET_FOLDERS = {"inetcache", "inetcookies", "cookies", "temporary internet files"}


class WinePrefix:
    """display: the test display the prefix's programs show on, or None for
    programs that show nothing; dpi: the desktop's scale its programs see
    (LogPixels), when not Wine's own 96."""

    def __init__(self, display=None, dpi=None):
        self.display_env = display.env if display is not None else dict(os.environ)
        self.scratch = tempfile.mkdtemp(prefix="tovrel-wine.")
        self.path = os.path.join(self.scratch, "prefix")
        self.env = dict(WINE_ENV, WINEPREFIX=self.path)
        self.log = open(os.path.join(self.scratch, "wine.log"), "wb")
        try:
            # A persistent server first, so that no program's end takes it
            # (and the clipboard) down; then the prefix and Wine's own
            # processes, on this display.
            self.run(["wineserver", "-p"])
            self.run(["wine", "wineboot", "--init"], timeout=180)
            if dpi is not None:
                # Read by every program started afterwards.
                for key in (r"HKCU\Control Panel\Desktop", r"HKCC\Software\Fonts"):
                    status = self.run(["wine", "reg", "add", key, "/v", "LogPixels", "/t",
                                       "REG_DWORD", "/d", str(dpi), "/f"])
                    if status != 0:
                        raise AssertionError(f"reg add {key} LogPixels: exit status {status}")
        except BaseException:
            self.close()
            raise

    def run(self, args, timeout=60, output=False):
        """Runs a command in the prefix and waits for it: its exit status, and
        its standard output too when output is true."""
        if output:
            done = subprocess.run(args, env=dict(self.display_env, **self.env),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=self.log, timeout=timeout)
            return done.returncode, done.stdout.decode("utf-8", "replace")
        return subprocess.run(args, env=dict(self.display_env, **self.env),
                              stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                              timeout=timeout).returncode

    def drive_c(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    def wininet_files(self):
        """Files left in WinINet's cookie and cache folders of the users."""
        left = []
        for root, dirs, files in os.walk(self.drive_c("users")):
            inside = any(part.lower() in WININET_FOLDERS
                         for part in os.path.relpath(root, self.drive_c("users")).split(os.sep))
            if inside:
                left.extend(os.path.join(root, f) for f in files)
        return left

    def user_files(self):
        """Every file under the users' folders of the prefix."""
        return {os.path.join(root, f) for root, _, files in os.walk(self.drive_c("users"))
                for f in files}

    def close(self):
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, **self.env),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, check=False)
        self.log.close()
        shutil.rmtree(self.scratch, ignore_errors=True)
