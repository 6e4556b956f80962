#!/usr/bin/env python3
"""Drives the real tovrel.exe like a person, under Wine on a display of its
own (Xvfb and openbox), against the stand-in service, in a Wine prefix of its
own:

- the window's title, client size and centred, fixed placement;
- Get, the captcha read back from the screen, Enter (main block, keypad,
  with Shift), Copy read with xclip (while Wine still runs), the copied
  address fetched with curl;
- a wrong code, then the right one for the same captcha;
- Clear empties the page-address box and nothing else;
- all of that twice more: by the keyboard alone (Tab and Shift+Tab to each
  control, Ctrl+A and typing in the boxes, Space on the buttons), and in a
  prefix of its own at 144 dpi (LogPixels), where the client area is the
  layout scaled and every click point and the captcha's dots are scaled;
- after Get and Enter, Ctrl+S saves the file into the prefix's Downloads
  folder (FOLDERID_Downloads) with its bytes; a slow file
  shows a progress window named for it while Copy in the main window works
  at once; closing that window stops the download and leaves no file under
  the file's name;
- input given while a Get waits is held and handled afterwards, in order;
- while a Get waits on a service that never answers, the window repaints
  what another window uncovers and is moved; a close then, and a close after
  the flow, each ending the program with status 0;
- the fatal report: a message box, then exit status -1;
- started without a console (as from the desktop), --help, --version and an
  unknown option each say their text in a message box titled Tovrel, with
  exit status 0, 0 and 2;
- nothing left in the prefix's user folders (no cookie file, no cache entry);
- and, first, the window in-process on the same display: WINDOW_TEST_EXE
  (win32_window_test.cpp), whose every test must pass.

    window_wine_e2e.py TOVREL_EXE FATAL_PROBE_EXE WINDOW_TEST_EXE MESSAGE_BOX_PROBE_EXE
"""

import os
import socket
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from desktop import (CLIENT_SIZE, CONTROLS, GET_BUTTON, TITLE, Display,  # noqa: E402
                     Program, check_repaints_when_uncovered, differing_share, scaled, wait_for)
from flow_test import KeyboardWindow, Window, one_flow, read_captcha  # noqa: E402
from checks import check, summary  # noqa: E402
from stand_in import StandIn, curl  # noqa: E402
import save_test  # noqa: E402
from wine_prefix import WinePrefix  # noqa: E402

SCREEN = (1023, 767)  # odd sizes, so that the centring's truncation shows
GREY = (236, 236, 236)  # the page-address box's text colour


def page_box_text(dpi):
    """The inside of the page-address box left of the Clear button, a pixel
    away from it, at dpi: x, y, width, height in the client area."""
    box, clear = CONTROLS["pageAddressBox"].scaled(dpi), CONTROLS["clearButton"].scaled(dpi)
    return box.x + 1, box.y + 1, clear.x - box.x - 3, box.height - 2


def failure_screenshot(display):
    display.screenshot(os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                    "tovrel-wine-failure.png"))


def placement(results, display, window, dpi, label):
    """Wine's X window is the client area: the layout's at dpi. The outer
    window is centred on the screen; its frame is as wide on the left as on
    the right, so the client area is centred across exactly, whatever the
    frame's width, and lies lower than the middle by about half the caption.
    (win32_window_test.cpp checks the outer corner itself.)"""
    x, y, width, height, _ = display.geometry(window)
    want = (scaled(CLIENT_SIZE[0], dpi), scaled(CLIENT_SIZE[1], dpi))
    below = y - (SCREEN[1] - height) // 2
    check(results, f"{label}client area and placement",
          (width, height) == want and x == (SCREEN[0] - width) // 2 and 0 < below < 40,
          f"client {width}x{height} at {x},{y}, want {want[0]}x{want[1]} at "
          f"{(SCREEN[0] - width) // 2}, {below} below the middle")
    _, hints = display.run(["xprop", "-id", window, "WM_NORMAL_HINTS", "WM_NAME"])
    fixed = (f"minimum size: {width} by {height}" in hints
             and f"maximum size: {width} by {height}" in hints)
    check(results, f"{label}fixed size", fixed, "" if fixed else hints)


def grey_pixels(display, window, dpi=96):
    """The text pixels shown in the page-address box."""
    left, top, *_ = display.geometry(window)
    x, y, width, height = page_box_text(dpi)
    rgb = display.pixels(left + x, top + y, width, height)
    return sum(1 for i in range(0, len(rgb), 3) if tuple(rgb[i:i + 3]) == GREY)


def enter_with(window, keys):
    window.display.key(keys)


def flows(results, display, prefix, exe, service, keyboard=False, dpi=96):
    """The whole flow in one window, by mouse or by the keyboard alone, on a
    desktop of dpi."""
    label = ("[keyboard] " if keyboard else "") + (f"[{dpi} dpi] " if dpi != 96 else "")
    window = (KeyboardWindow if keyboard else Window)(
        display, ["wine", exe, "--service-host", service.host], env=prefix.env, dpi=dpi)
    program = window.program
    title = display.run(["xdotool", "getwindowname", program.window])[1].strip()
    check(results, f"{label}title", title == TITLE, repr(title))
    placement(results, display, program.window, dpi, label)

    # Get, the captcha off the screen, Enter, Copy: the address fetches the
    # share page's file.
    copied, image, post = one_flow(window, service, "thunder")
    fetched = curl(copied)
    check(results, f"{label}Get, Enter and Copy (thunder)",
          fetched == (0, "200", service.file_of("thunder")) and "sharesid=" in image.cookie
          and "codesid=" in post.cookie, repr(copied))

    # A wrong code leaves nothing to copy; the right one for the same captcha,
    # sent with the keypad's Enter, then gives the address. The page is one
    # whose file name a downloader gets only as the link's bytes.
    posts = len(service.requests("POST", "/guest_loginV2.php"))
    copied, _, _ = one_flow(window, service, "gbkspace", code_override="99999")
    check(results, f"{label}a wrong code", copied == "", repr(copied))
    code = read_captcha(display, dpi=dpi)
    window.type_into("captchaBox", code)
    enter_with(window, "KP_Enter")
    wait_for("the second POST",
             lambda: len(service.requests("POST", "/guest_loginV2.php")) > posts + 1)
    copied = window.copy_address()
    check(results, f"{label}then the right one (keypad Enter)",
          curl(copied) == (0, "200", service.file_of("gbkspace")), repr(copied))

    # Shift+Enter submits too.
    posts = len(service.requests("POST", "/guest_loginV2.php"))
    window.type_into("captchaBox", code)
    enter_with(window, "shift+Return")
    wait_for("the POST of Shift+Enter",
             lambda: len(service.requests("POST", "/guest_loginV2.php")) > posts)

    # Clear empties the page-address box; the download address stays.
    window.type_into("pageAddressBox", service.page("thunder"))
    shown = wait_for("the typed address", lambda: grey_pixels(display, program.window, dpi))
    window.press("clearButton")
    wait_for("the page-address box emptied",
             lambda: grey_pixels(display, program.window, dpi) == 0,
             shows=lambda: f"{grey_pixels(display, program.window, dpi)} text pixels, "
             f"{shown} before")
    copied = window.copy_address()
    check(results, f"{label}Clear", curl(copied) == (0, "200", service.file_of("gbkspace")),
          repr(copied))

    display.close_window(program.window)
    status = program.wait_exit()
    check(results, f"{label}closed after the flow: exit status 0", status == 0, str(status))


def downloads_folder(prefix):
    """Where the user's Downloads folder of the prefix leads (Wine links it to
    the XDG download folder, or to HOME)."""
    users = prefix.drive_c("users")
    user = [name for name in os.listdir(users) if name.lower() != "public"][0]
    return os.path.realpath(os.path.join(users, user, "Downloads"))


def saving(results, display, prefix, exe, service):
    """Ctrl+S after Get and Enter saves the file into the Downloads folder; a
    slow file's progress window leaves Copy working and, closed, leaves no
    file (save_test.py's checks)."""
    folder = downloads_folder(prefix)
    there = set(os.listdir(folder))

    def new_files():
        # Wine keeps its own under HOME's dot folders.
        return sorted(name for name in set(os.listdir(folder)) - there
                      if not name.startswith("."))
    window = Window(display, ["wine", exe, "--service-host", service.host], env=prefix.env)
    program = window.program
    try:
        save_test.saving(results, display, window, service, folder, new_files)
    except AssertionError:
        failure_screenshot(display)
        print("the program: %r\n%s" % (program.process.poll(), program.stderr()))
        raise
    finally:
        program.end()
        # What was saved goes, so that the prefix's user folders are as before.
        for name in new_files():
            os.remove(os.path.join(folder, name))


def held_input(results, display, prefix, exe, service):
    """Input given while a Get waits is held, then handled in its order once
    the wait is over: a new address typed and Get clicked during a Get on a
    server that takes the connection and answers nothing become, after the
    server hangs up, a Get of the new address with its captcha."""
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    holder.listen(4)
    holder.settimeout(60)
    # Up, focused and drawn before the first key (Window.wait_ready).
    window = Window(display, ["wine", exe, "--service-host", service.host], env=prefix.env)
    program = window.program
    try:
        window.type_into("pageAddressBox", "http://127.0.0.1:%d/s/held" % holder.getsockname()[1])
        # The address is in the box before Get is clicked.
        wait_for("the typed address", lambda: grey_pixels(display, program.window))
        window.press("getButton")
        connection, _ = holder.accept()
        gets = len(service.requests("GET", "/s/thunder"))
        images = len(service.requests("GET", "/randcodeV2.php"))
        window.type_into("pageAddressBox", service.page("thunder"))
        window.press("getButton")
        during = len(service.requests("GET", "/s/thunder")) - gets
        # The server hangs up; a second try finds no one listening.
        holder.close()
        connection.close()
        wait_for("the held Get", lambda: len(service.requests("GET", "/s/thunder")) > gets)
        # The image request of that Get's session, and the code drawn for it.
        wait_for("its captcha image", lambda: any(
            "sharesid=" in r.cookie for r in service.requests("GET", "/randcodeV2.php")[images:]))
        drawn = wait_for("the captcha code", service.code)
        shown = wait_for("the captcha's digits in the pane",
                         lambda: (lambda c: c == drawn and c)(read_captcha(display)),
                         shows=lambda: f"read {read_captcha(display)!r}, drawn {drawn!r}")
        check(results, "input held during a wait, then handled in order",
              during == 0 and shown == drawn, f"{during} Gets during the wait")
        display.close_window(program.window)
        check(results, "closed: exit status 0", program.wait_exit() == 0)
    except AssertionError:
        failure_screenshot(display)
        print("the program: %r\n%s" % (program.process.poll(), program.stderr()))
        raise
    finally:
        holder.close()
        program.end()


def stalled_close(results, display, prefix, exe, service):
    """A close while a Get waits on a service that never answers."""
    window = Window(display, ["wine", exe, "--service-host", service.host], env=prefix.env)
    program = window.program
    window.type_into("pageAddressBox", service.page("stall"))
    window.press("getButton")
    wait_for("the stalled request", lambda: service.requests("GET", "/s/stall"))

    # Meanwhile the window repaints what another window uncovers, and is
    # moved and drawn where it is moved to.
    (x, y, width, height, _), before = check_repaints_when_uncovered(
        display, program.window, timeout=10)
    display.run(["wmctrl", "-i", "-r", program.window, "-e", "0,40,50,-1,-1"])
    moved = wait_for("the window moved", lambda: (
        lambda g: g[:2] != (x, y) and g)(display.geometry(program.window)))
    wait_for("the window drawn where it was moved", lambda: differing_share(
        before, display.pixels(moved[0], moved[1], width, height)) < 0.01, timeout=10)
    check(results, "repainted and moved during a stalled Get", True,
          f"moved from {x},{y} to {moved[0]},{moved[1]}")

    closed = time.monotonic()
    display.close_window(program.window)
    status = program.wait_exit(timeout=20)
    took = time.monotonic() - closed
    check(results, "closed during a stalled Get: exit status 0", status == 0 and took < 5,
          f"status {status} after {took:.1f} s")


def fatal_box(results, display, prefix, probe):
    program = Program(display, ["wine", probe], env=prefix.env)
    display.click(*GET_BUTTON)
    box = wait_for("the error box", lambda: program.running() and display.find_window("错误"))
    display.run(["xdotool", "windowactivate", "--sync", box], check=False)
    display.key("Return")
    status = program.wait_exit()
    check(results, "the fatal report: a message box, then exit status -1", status == 255,
          str(status))


def in_process(results, prefix, test):
    """The GoogleTest program test on this display, in this prefix."""
    status, out = prefix.run(["wine", test], timeout=120, output=True)
    passed = status == 0 and "[  PASSED  ]" in out
    check(results, "the window in-process (%s)" % os.path.basename(test), passed,
          "" if passed else "status %s\n%s" % (status, out))


def command_line_boxes(results, prefix, exe, box_probe):
    """tovrel.exe started with no console and no standard handles: what its
    command line says comes in a message box (the probe presses its OK)."""
    rows = [
        (["--version"], "tovrel 1.", 0),
        (["--help"], "--service-host HOST[:PORT]", 0),
        (["--no-such-option"], "unknown argument '--no-such-option'", 2),
    ]
    for arguments, telling, want_status in rows:
        _, said = prefix.run(["wine", box_probe, exe] + arguments, timeout=60, output=True)
        lines = dict(line.split(": ", 1) for line in said.splitlines() if ": " in line)
        text = lines.get("text", "")
        check(results, f"without a console, {arguments[0]}: a message box titled Tovrel "
              f"with its text, then exit status {want_status}",
              lines.get("title") == "Tovrel" and telling in text
              and lines.get("status") == str(want_status), repr(said))


def main():
    exe, probe, window_test, box_probe = sys.argv[1:5]
    results = []
    service = StandIn()
    try:
        with Display(SCREEN) as display:
            prefix = WinePrefix(display)
            try:
                before = prefix.user_files()
                try:
                    in_process(results, prefix, window_test)
                    flows(results, display, prefix, exe, service)
                    flows(results, display, prefix, exe, service, keyboard=True)
                    saving(results, display, prefix, exe, service)
                    held_input(results, display, prefix, exe, service)
                    stalled_close(results, display, prefix, exe, service)
                    fatal_box(results, display, prefix, probe)
                    command_line_boxes(results, prefix, exe, box_probe)
                except AssertionError:
                    failure_screenshot(display)
                    raise
                left = sorted(set(prefix.wininet_files()) | (prefix.user_files() - before))
                check(results, "nothing left in the user folders", not left, repr(left))
            finally:
                prefix.close()
            # The desktop at 150 %, in a prefix of its own.
            scaled_prefix = WinePrefix(display, dpi=144)
            try:
                flows(results, display, scaled_prefix, exe, service, dpi=144)
            except AssertionError:
                failure_screenshot(display)
                raise
            finally:
                scaled_prefix.close()
    finally:
        service.stop()
    return summary(results)


if __name__ == "__main__":
    sys.exit(main())
