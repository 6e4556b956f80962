"""A desktop of its own for the end-to-end harnesses: an Xvfb display with the
openbox window manager (and, when asked, the desktop's scale set as xrdb sets
it), the window program started on it and found by its title, clicks and keys
through xdotool, the clipboard through xclip, screen pixels through
ImageMagick, and where the window's controls are (from window_table.py).

Every wait polls its condition against a deadline (wait_for, from
stand_in.py)."""

import os
import re
import subprocess
import tempfile

from stand_in import wait_for
from window_table import (CLIENT_SIZE, CONTROLS, TAB_ORDER, TITLE,  # noqa: F401
                          scaled, scaled_point)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OPENBOX_RC = os.path.join(ROOT, "tests", "e2e", "openbox-rc.xml")

# Points to click in the window's client area, where window/definition.h
# places the controls (both windows build it): the centres of the Get,
# Clear and Copy buttons and of the captcha box, a point in the page-address
# box left of the Clear button that lies over its right end, and one in the
# download-address box below the Copy button that lies over its top.
GET_BUTTON = CONTROLS["getButton"].centre
CLEAR_BUTTON = CONTROLS["clearButton"].centre
COPY_BUTTON = CONTROLS["copyButton"].centre
CAPTCHA_BOX = CONTROLS["captchaBox"].centre
PAGE_BOX = ((CONTROLS["pageAddressBox"].x + CONTROLS["clearButton"].x) // 2,
            CONTROLS["pageAddressBox"].centre[1])
ADDRESS_BOX = (CONTROLS["downloadAddressBox"].centre[0],
               (CONTROLS["copyButton"].bottom + CONTROLS["downloadAddressBox"].bottom) // 2)
# The captcha pane: x, y, width, height in the client area.
PANE = CONTROLS["browserPane"]


class Display:
    """Xvfb on a free display number, with a fresh HOME and XDG_RUNTIME_DIR,
    and openbox on it once it answers. dpi: the desktop's scale, set as
    Xft.dpi in the display's RESOURCE_MANAGER property (what xrdb does, and
    what Qt scales its windows by) before any program starts."""

    def __init__(self, size=(1024, 768), dpi=None):
        self.size = size
        self.scratch = tempfile.TemporaryDirectory(prefix="tovrel-e2e.")
        root = self.scratch.name
        os.makedirs(f"{root}/home")
        os.makedirs(f"{root}/runtime", mode=0o700)
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{size[0]}x{size[1]}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=f":{number}", HOME=f"{root}/home",
                        XDG_RUNTIME_DIR=f"{root}/runtime", QT_QPA_PLATFORM="xcb")
        if self.env.get("LANG", "C") in ("C", "POSIX", ""):
            self.env["LANG"] = "C.UTF-8"
        self.wm = subprocess.Popen(
            ["openbox", "--config-file", OPENBOX_RC], env=self.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the window manager", lambda: self.run(["wmctrl", "-m"], check=False)[0] == 0)
        if dpi is not None:
            self.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                      "RESOURCE_MANAGER", f"Xft.dpi:\t{dpi}"])

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def run(self, args, check=True, input=None):
        """Runs a command on this display: (exit status, standard output)."""
        done = subprocess.run(args, env=self.env, input=input,
                              stdin=None if input is not None else subprocess.DEVNULL,
                              capture_output=True, timeout=30)
        out = done.stdout.decode("utf-8", "replace")
        if check and done.returncode != 0:
            raise AssertionError(f"{args}: {done.returncode} {done.stderr!r}")
        return done.returncode, out

    def close(self):
        for process in (self.wm, self.xvfb):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.scratch.cleanup()

    # --- windows ------------------------------------------------------------

    def find_window(self, title=TITLE):
        """The id of the visible window with exactly this title, or None."""
        code, out = self.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                             check=False)
        ids = out.split()
        return ids[0] if code == 0 and ids else None

    def frame_extents(self, window):
        """(left, right, top, bottom) once the window manager has framed it."""
        def extents():
            _, out = self.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], check=False)
            found = re.search(r"=\s*(\d+), (\d+), (\d+), (\d+)", out)
            return tuple(int(n) for n in found.groups()) if found else None
        return wait_for("the frame extents", extents)

    def geometry(self, window):
        """The client area's absolute x, y, width, height, and the frame extents."""
        _, info = self.run(["xwininfo", "-id", window])

        def field(name):
            return int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
        frame = self.frame_extents(window)
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"), frame)

    def click(self, x, y, title=TITLE):
        """Clicks at x, y of the titled window's client area, looked up for
        every click."""
        window = wait_for("the window", lambda: self.find_window(title))
        left, top, *_ = self.geometry(window)
        # xdotool's --sync waits for the pointer to move, some 15 s when it
        # is there already (a second click on the same button).
        _, where = self.run(["xdotool", "getmouselocation", "--shell"])
        here = dict(line.split("=", 1) for line in where.split() if "=" in line)
        if (here.get("X"), here.get("Y")) == (str(left + x), str(top + y)):
            self.run(["xdotool", "click", "1"])
        else:
            self.run(["xdotool", "mousemove", "--sync", str(left + x), str(top + y), "click", "1"])

    def active_window(self):
        """The id of the window that has the keyboard focus, as a number, or
        None."""
        code, out = self.run(["xdotool", "getactivewindow"], check=False)
        return int(out.strip()) if code == 0 and out.strip().isdigit() else None

    def key(self, *keys):
        self.run(["xdotool", "key", "--clearmodifiers", *keys])

    def type_text(self, text):
        self.run(["xdotool", "type", "--delay", "5", text])

    def close_window(self, window):
        """Asks the window manager to close the window, as its close box does."""
        self.run(["wmctrl", "-i", "-c", window])

    # --- the clipboard --------------------------------------------------------

    def clipboard(self):
        """The clipboard's text, or None when no one holds it."""
        code, out = self.run(["xclip", "-o", "-selection", "clipboard"], check=False)
        return out if code == 0 else None

    def set_clipboard(self, text):
        # xclip stays in the background serving the selection until someone
        # else owns it.
        subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text.encode(),
                       env=self.env, check=True, timeout=30)

    # --- pixels ------------------------------------------------------------------

    def pixels(self, x, y, width, height):
        """The screen's RGB bytes in a rectangle, row by row."""
        done = subprocess.run(["import", "-window", "root", "-crop",
                               f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"],
                              env=self.env, capture_output=True, timeout=30, check=True)
        return done.stdout

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, timeout=30,
                       check=False)


def differing_share(a, b):
    """The share of RGB pixels that differ between two equal-sized captures."""
    pixels = len(a) // 3
    differ = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
    return differ / pixels if pixels else 1.0


def start_cover(display, x, y):
    """Another window, placed over the given point."""
    cover = subprocess.Popen(["xmessage", "-geometry", f"500x400+{x - 40}+{y - 60}",
                              "-bg", "#ff00ff", "covering"], env=display.env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    wait_for("the covering window", lambda: display.find_window("xmessage"))
    return cover


def check_repaints_when_uncovered(display, window, timeout=5):
    """Covers the window with another and takes that away again; waits until
    the window shows what it showed before (the blinking caret aside). Returns
    the window's geometry and what it showed."""
    geometry = x, y, width, height, _ = display.geometry(window)
    before = display.pixels(x, y, width, height)
    cover = start_cover(display, x, y)
    try:
        wait_for("the cover over the window", lambda: differing_share(
            before, display.pixels(x, y, width, height)) > 0.5)
    finally:
        cover.terminate()
        cover.wait(timeout=10)
    wait_for("the window repainted", lambda: differing_share(
        before, display.pixels(x, y, width, height)) < 0.01, timeout=timeout)
    return geometry, before


class Program:
    """A window program started on a display, up once its window shows. path
    is the program, or a command line as a list (["wine", "tovrel.exe", ...]);
    env adds to the display's environment."""

    def __init__(self, display, path, title=TITLE, env=None):
        self.display = display
        self.out = tempfile.TemporaryFile()
        self.err = tempfile.TemporaryFile()
        command = [path] if isinstance(path, str) else list(path)
        self.process = subprocess.Popen(command, env=dict(display.env, **(env or {})),
                                        stdin=subprocess.DEVNULL, stdout=self.out,
                                        stderr=self.err)
        self.window = wait_for("the window", lambda: self.running() and
                               display.find_window(title), timeout=60)
        display.frame_extents(self.window)

    def running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the program ended early with {self.process.returncode}:\n"
                                 + self.stderr())
        return True

    def wait_exit(self, timeout=30):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.end()
            raise AssertionError("the program did not end:\n" + self.stderr())

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode("utf-8", "replace")

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
