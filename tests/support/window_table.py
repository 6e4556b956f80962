"""The window as window/definition.h describes it to both windows, read from
that file: the title, each control's rectangle in the client area and the
order Tab goes in, so that the end-to-end tests find the window by its title,
click where the windows put their controls and tab to them; and the layout
at another scale, rounded as that file's scaled() rounds. A file this reader
no longer understands fails loudly."""

import os
import re
from collections import namedtuple

HERE = os.path.dirname(os.path.abspath(__file__))
DEFINITION = os.path.join(os.path.dirname(os.path.dirname(HERE)), "window", "definition.h")

_TAB_ORDER = re.compile(r'\bkTabOrder\{([^}]*)\}')
_ROW = re.compile(r'\{ControlId::(\w+),\s*"(\w+)",\s*ControlKind::\w+,\s*'
                  r'\{(-?\d+),\s*(-?\d+),\s*(-?\d+),\s*(-?\d+)\}')


class Rect(namedtuple("Rect", "x y width height")):
    """A control's rectangle in the client area."""

    @property
    def right(self):
        return self.x + self.width

    @property
    def bottom(self):
        return self.y + self.height

    @property
    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def scaled(self, dpi):
        """The rectangle at dpi: its edges scaled."""
        left, top = scaled(self.x, dpi), scaled(self.y, dpi)
        return Rect(left, top, scaled(self.right, dpi) - left, scaled(self.bottom, dpi) - top)


BASE_DPI = 96


def scaled(length, dpi):
    """A length of the 96-dpi layout at dpi, to the nearest pixel (a half away
    from zero), as window/definition.h's scaled()."""
    product = length * dpi
    magnitude = (abs(product) + BASE_DPI // 2) // BASE_DPI
    return magnitude if product >= 0 else -magnitude


def scaled_point(point, dpi):
    return scaled(point[0], dpi), scaled(point[1], dpi)


def _read():
    with open(DEFINITION, encoding="utf-8") as source:
        text = source.read()
    title = re.search(r'\bkWindowTitle\s*=\s*"([^"\\]*)";', text)
    count = re.search(r'\bkControlCount\s*=\s*(\d+);', text)
    client = re.search(r'\bkClientWidth\s*=\s*(\d+);.*?\bkClientHeight\s*=\s*(\d+);', text,
                       re.S)
    rows = _ROW.findall(text)
    order = _TAB_ORDER.search(text)
    tab_order = re.findall(r'ControlId::(\w+)', order.group(1)) if order else []
    if not title or not count or not client or len(rows) != int(count.group(1)) or not tab_order:
        raise AssertionError(f"{DEFINITION}: no title, client size or tab order, or not one row "
                             f"per control ({len(rows)} rows read)")
    controls = {}
    for control_id, name, *rect in rows:
        if control_id != name:
            raise AssertionError(f"{DEFINITION}: the row of {control_id} is named {name}")
        controls[name] = Rect(*(int(n) for n in rect))
    if any(name not in controls for name in tab_order):
        raise AssertionError(f"{DEFINITION}: kTabOrder names a control with no row")
    return (title.group(1), (int(client.group(1)), int(client.group(2))), controls, tab_order)


TITLE, CLIENT_SIZE, CONTROLS, TAB_ORDER = _read()
