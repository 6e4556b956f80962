#!/usr/bin/env python3
"""Drives the real tovrel binary like a person, against the stand-in service.

On a display of its own with a window manager (Xvfb and openbox): types a
share address, clicks Get, waits for the captcha image request, reads the
code's digits off the screen where the pane shows the image (and checks them
against the stand-in's side channel), types it into the captcha box,
releases Enter, clicks Copy and reads the clipboard with xclip; once for each
link kind, once with a wrong code, and once for a link whose text is two
lines (nothing may reach the clipboard). It checks through the stand-in that
the image request carried the share page's cookie and the POST the image's,
and that closing the window ends the program with status 0.

The same flows run by the keyboard alone (--keyboard: Tab and Shift+Tab to
each control, Ctrl+A and typing in the boxes, Space on the buttons, Enter in
the captcha box), or on a desktop of another scale (--dpi 144: Xft.dpi, the
client area checked to be the layout scaled, every click point and the
captcha's dots scaled).

The stand-in listens where the binary looks: on the port of the host it is
built for, which must be on loopback (port 80 when the host names none).

    flow_test.py TOVREL_BINARY STAND_IN_SCRIPT HOST[:PORT] [--keyboard | --dpi DPI]
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop import (ADDRESS_BOX, CAPTCHA_BOX, CLEAR_BUTTON, CLIENT_SIZE,  # noqa: E402
                     COPY_BUTTON, GET_BUTTON, PAGE_BOX, PANE, TAB_ORDER, Display, Program,
                     scaled, scaled_point, wait_for)
from stand_in import EXACT_NAMES, StandIn, curl, stand_in_service  # noqa: E402

DIGITS = stand_in_service.DIGITS
SCALE = 4  # the stand-in draws each dot of a digit as 4 x 4 pixels

# Share pages, each followed to a copied address that curl must fetch the
# page's file from: every link kind, a thunder link whose address is UTF-8,
# and the names a downloader gets only in the bytes the link carried.
FLOWS = ["thunder", "flashget", "qqdl", "plain", "utf8thunder", *EXACT_NAMES]
# A link decoding to two lines is no download address: the box stays empty,
# and so does the clipboard after Copy.
NO_ADDRESS = "twolines"


# The points a person clicks, by control: the centres of the buttons and the
# captcha box, and the boxes away from the buttons that overlap them.
POINTS = {"pageAddressBox": PAGE_BOX, "clearButton": CLEAR_BUTTON, "getButton": GET_BUTTON,
          "downloadAddressBox": ADDRESS_BOX, "copyButton": COPY_BUTTON,
          "captchaBox": CAPTCHA_BOX}


def read_captcha(display, count=4, dpi=96):
    """The digits the pane shows, read off the screen: the image is the
    part of the pane inside its border that is not the white page; the
    stand-in draws count digits of 5 x 7 dots side by side in its middle,
    dark on a light ground with thin lighter lines across, each dot SCALE
    pixels square, which the pane draws at the desktop's scale (dpi). None
    when the pane shows no such image."""
    window = display.find_window()
    left, top, *_ = display.geometry(window)
    # Inside the border, which may be drawn more than a pixel wide at a scale.
    border = 1 if dpi == 96 else 2
    x, y, width, height = PANE.scaled(dpi)
    rgb = display.pixels(left + x + border, top + y + border, width - 2 * border,
                         height - 2 * border)
    width, height = width - 2 * border, height - 2 * border
    dot = SCALE * dpi / 96

    def dark(px, py):
        i = 3 * (py * width + px)
        return sum(rgb[i:i + 3]) < 3 * 120

    shown = [(px, py) for py in range(height) for px in range(width)
             if rgb[3 * (py * width + px):3 * (py * width + px) + 3] != b"\xff\xff\xff"]
    if not shown:
        return None
    image_x, image_y = min(p[0] for p in shown), min(p[1] for p in shown)
    image_width = max(p[0] for p in shown) - image_x + 1
    image_height = max(p[1] for p in shown) - image_y + 1
    glyph_width, glyph_height = 6 * dot, 7 * dot
    first = image_x + (image_width - count * glyph_width) / 2 + dot / 2

    def mismatches(digit, x0, y0):
        # Each dot read from its middle four pixels, two of them dark enough;
        # a line across a dot lightens one row of it at most.
        wrong = 0
        for row, bits in enumerate(DIGITS[digit]):
            for col, bit in enumerate(bits):
                cx = int(x0 + col * dot + dot / 2) - 1
                cy = int(y0 + row * dot + dot / 2) - 1
                if not (0 <= cx < width - 1 and 0 <= cy < height - 1):
                    return len(bits) * len(DIGITS[digit])
                ink = sum(dark(cx + dx, cy + dy) for dx in (0, 1) for dy in (0, 1)) >= 2
                wrong += ink != (bit == "1")
        return wrong

    code = ""
    for index in range(count):
        x0 = first + index * glyph_width
        rows = range(image_y, image_y + image_height - int(glyph_height) + 1)
        best = min((mismatches(d, x0, y0), d) for d in DIGITS for y0 in rows)
        if best[0] > 2:
            return None
        code += best[1]
    return code


class Window:
    """The program's window, driven through the display with the mouse and
    typing, at the desktop's scale (dpi): every click point scaled."""

    def __init__(self, display, binary, env=None, dpi=96):
        self.display = display
        self.dpi = dpi
        self.program = Program(display, binary, env=env)
        self.wait_ready()

    def wait_ready(self):
        """Waits until the window has the keyboard focus and shows its
        controls (the page-address box's black), so that no key or click
        given from now on is lost to a window still starting."""
        window = self.program.window

        def focused():
            if self.program.running() and self.display.active_window() == int(window):
                return True
            # The window manager gives a new window the focus; should it not
            # have yet, it is asked to.
            self.display.run(["xdotool", "windowactivate", window], check=False)
            return False
        wait_for("the window to have the focus", focused)
        # The page-address box is black where no text and no button is.
        x, y = scaled_point(PAGE_BOX, self.dpi)
        wait_for("the window drawn", lambda: self.pixel(x, y) == (0, 0, 0),
                 shows=lambda: f"{self.pixel(x, y)} at {x},{y}")

    def pixel(self, x, y):
        left, top, *_ = self.display.geometry(self.program.window)
        return tuple(self.display.pixels(left + x, top + y, 1, 1))

    def click(self, point):
        self.display.click(*scaled_point(point, self.dpi))

    def press(self, control):
        """Presses a button, by its name."""
        self.click(POINTS[control])

    def type_into(self, control, text):
        """Replaces the text of a box, by its name, with text: Ctrl+A selects
        what it held, typing replaces it."""
        self.click(POINTS[control])
        self.display.key("ctrl+a")
        self.display.type_text(text)

    def enter(self):
        self.display.key("Return")

    def copy_address(self):
        sentinel = "nothing copied yet %f" % time.monotonic()
        self.display.set_clipboard(sentinel)
        wait_for("the sentinel on the clipboard", lambda: self.display.clipboard() == sentinel)
        self.press("copyButton")
        return wait_for("Copy", lambda: (lambda c: c is not None and c != sentinel and [c])(
            self.display.clipboard()))[0]


class KeyboardWindow(Window):
    """The window driven by the keyboard alone: Tab or Shift+Tab, the shorter
    way round the window's order (window_table.TAB_ORDER), to the control
    wanted, from the one that has the focus (the first at the start); Space
    presses a button, Ctrl+A and typing replace a box's text."""

    def __init__(self, display, binary, env=None, dpi=96):
        super().__init__(display, binary, env, dpi)
        self.focus = TAB_ORDER[0]

    def focus_on(self, control):
        count = len(TAB_ORDER)
        ahead = (TAB_ORDER.index(control) - TAB_ORDER.index(self.focus)) % count
        if ahead:
            keys = ["Tab"] * ahead if ahead <= count - ahead else ["shift+Tab"] * (count - ahead)
            self.display.key(*keys)
        self.focus = control

    def press(self, control):
        self.focus_on(control)
        self.display.key("space")

    def type_into(self, control, text):
        self.focus_on(control)
        self.display.key("ctrl+a")
        self.display.type_text(text)


def one_flow(window, service, page, code_override=None):
    images_before = len(service.requests("GET", "/randcodeV2.php"))
    posts_before = len(service.requests("POST", "/guest_loginV2.php"))
    window.type_into("pageAddressBox", service.page(page))
    window.press("getButton")
    try:
        wait_for("the captcha image request",
                 lambda: len(service.requests("GET", "/randcodeV2.php")) > images_before)
    except AssertionError:
        print("requests so far: %r" % service.log())
        raise
    image = service.requests("GET", "/randcodeV2.php")[-1]
    drawn = wait_for("the captcha code", service.code)
    # The pane shows the image of this session's code once the Get is over.
    code = wait_for("the captcha's digits in the pane",
                    lambda: (lambda c: c == drawn and c)(read_captcha(window.display,
                                                                      dpi=window.dpi)),
                    shows=lambda: f"read {read_captcha(window.display, dpi=window.dpi)!r}, "
                    f"drawn {drawn!r}")
    window.type_into("captchaBox", code_override or code)
    window.enter()
    wait_for("the login POST",
             lambda: len(service.requests("POST", "/guest_loginV2.php")) > posts_before)
    post = service.requests("POST", "/guest_loginV2.php")[-1]
    return window.copy_address(), image, post


def client_area(display, window, dpi):
    """Whether the window's client area is the layout's at dpi, fixed in
    size; prints what it found."""
    _, _, width, height, _ = display.geometry(window.program.window)
    want = (scaled(CLIENT_SIZE[0], dpi), scaled(CLIENT_SIZE[1], dpi))
    _, hints = display.run(["xprop", "-id", window.program.window, "WM_NORMAL_HINTS"])
    fixed = (f"minimum size: {want[0]} by {want[1]}" in hints
             and f"maximum size: {want[0]} by {want[1]}" in hints)
    ok = (width, height) == want and fixed
    print("%s client area %dx%d at %d dpi, fixed %s" % ("ok  " if ok else "FAIL", width, height,
                                                        dpi, fixed), flush=True)
    return ok


def run_flows(display, binary, service, keyboard=False, dpi=96):
    """The flows in one window; returns the number of failed checks."""
    window = (KeyboardWindow if keyboard else Window)(display, binary, dpi=dpi)
    failures = 0
    try:
        if dpi != 96:
            failures += 0 if client_area(display, window, dpi) else 1
        for page in FLOWS + [NO_ADDRESS]:
            copied, image, post = one_flow(window, service, page)
            if page == NO_ADDRESS:
                ok = copied == ""
            else:
                fetched = curl(copied)
                ok = fetched == (0, "200", service.file_of(page))
                if not ok:
                    print("curl %r gave exit %d, HTTP %s" % (copied, fetched[0], fetched[1]))
            if "sharesid=" not in image.cookie:
                print("image request without the share page's cookie: %r" % image.cookie)
                ok = False
            if "codesid=" not in post.cookie or "sharesid=" not in post.cookie:
                print("POST without both cookies: %r" % post.cookie)
                ok = False
            print("%s %s: copied %r" % ("ok  " if ok else "FAIL", page, copied), flush=True)
            failures += 0 if ok else 1
        copied, _, _ = one_flow(window, service, "thunder", code_override="99999")
        ok = copied == ""
        print("%s wrong code: copied %r" % ("ok  " if ok else "FAIL", copied), flush=True)
        failures += 0 if ok else 1

        display.close_window(window.program.window)
        status = window.program.wait_exit()
        ok = status == 0
        print("%s closed through the window manager: exit status %d" % (
            "ok  " if ok else "FAIL", status), flush=True)
        failures += 0 if ok else 1
    except AssertionError:
        display.screenshot(os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                        "tovrel-flow-failure.png"))
        raise
    finally:
        window.program.end()
    return failures


def main():
    binary, script, host = sys.argv[1:4]
    options = sys.argv[4:]
    keyboard = "--keyboard" in options
    dpi = int(options[options.index("--dpi") + 1]) if "--dpi" in options else 96
    service = StandIn(host, script)
    try:
        with Display(dpi=dpi if dpi != 96 else None) as display:
            failures = run_flows(display, binary, service, keyboard=keyboard, dpi=dpi)
    finally:
        service.stop()
    checks = len(FLOWS) + 3 + (1 if dpi != 96 else 0)
    print("%d passed, %d failed" % (checks - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
