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

The stand-in listens where the binary looks: on the port of the host it is
built for, which must be on loopback (port 80 when the host names none).

    flow_test.py TOVREL_BINARY STAND_IN_SCRIPT HOST[:PORT]
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop import (CAPTCHA_BOX, COPY_BUTTON, GET_BUTTON, PAGE_BOX, PANE,  # noqa: E402
                     Display, Program, wait_for)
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


def read_captcha(display, count=4):
    """The digits the pane shows, read off the screen: the image is the
    part of the pane inside its border that is not the white page; the
    stand-in draws count digits of 5 x 7 dots side by side in its middle,
    dark on a light ground with thin lighter lines across. None when the pane
    shows no such image."""
    window = display.find_window()
    left, top, *_ = display.geometry(window)
    x, y, width, height = PANE
    rgb = display.pixels(left + x + 1, top + y + 1, width - 2, height - 2)
    width, height = width - 2, height - 2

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
    glyph_width, glyph_height = 6 * SCALE, 7 * SCALE
    first = image_x + (image_width - count * glyph_width) // 2 + SCALE // 2

    def mismatches(digit, x0, y0):
        # Each dot read from its middle four pixels, two of them dark enough;
        # a line across a dot lightens one row of it at most.
        wrong = 0
        for row, bits in enumerate(DIGITS[digit]):
            for col, bit in enumerate(bits):
                cx, cy = x0 + col * SCALE + 1, y0 + row * SCALE + 1
                ink = sum(dark(cx + dx, cy + dy) for dx in (0, 1) for dy in (0, 1)) >= 2
                wrong += ink != (bit == "1")
        return wrong

    code = ""
    for index in range(count):
        x0 = first + index * glyph_width
        rows = range(image_y, image_y + image_height - glyph_height + 1)
        best = min((mismatches(d, x0, y0), d) for d in DIGITS for y0 in rows)
        if best[0] > 2:
            return None
        code += best[1]
    return code


class Window:
    """The program's window, driven through the display."""

    def __init__(self, display, binary, env=None):
        self.display = display
        self.program = Program(display, binary, env=env)

    def click(self, point):
        self.display.click(*point)

    def type_into(self, point, text):
        self.click(point)
        self.display.key("ctrl+a", "BackSpace")
        self.display.type_text(text)

    def enter(self):
        self.display.key("Return")

    def copy_address(self):
        sentinel = "nothing copied yet %f" % time.monotonic()
        self.display.set_clipboard(sentinel)
        wait_for("the sentinel on the clipboard", lambda: self.display.clipboard() == sentinel)
        self.click(COPY_BUTTON)
        return wait_for("Copy", lambda: (lambda c: c is not None and c != sentinel and [c])(
            self.display.clipboard()))[0]


def one_flow(window, service, page, code_override=None):
    images_before = len(service.requests("GET", "/randcodeV2.php"))
    posts_before = len(service.requests("POST", "/guest_loginV2.php"))
    window.type_into(PAGE_BOX, service.page(page))
    window.click(GET_BUTTON)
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
                    lambda: (lambda c: c == drawn and c)(read_captcha(window.display)),
                    shows=lambda: f"read {read_captcha(window.display)!r}, drawn {drawn!r}")
    window.type_into(CAPTCHA_BOX, code_override or code)
    window.enter()
    wait_for("the login POST",
             lambda: len(service.requests("POST", "/guest_loginV2.php")) > posts_before)
    post = service.requests("POST", "/guest_loginV2.php")[-1]
    return window.copy_address(), image, post


def run_flows(display, binary, service):
    """The flows in one window; returns the number of failed checks."""
    window = Window(display, binary)
    failures = 0
    try:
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
    service = StandIn(host, script)
    try:
        with Display() as display:
            failures = run_flows(display, binary, service)
    finally:
        service.stop()
    print("%d passed, %d failed" % (len(FLOWS) + 3 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
