"""The window as window/definition.h describes it to both windows, read from
that file: the title and each control's rectangle in the client area, so that
the end-to-end tests find the window by its title and click where the windows
put their controls. A file this reader no longer understands fails loudly."""

import os
import re
from collections import namedtuple

HERE = os.path.dirname(os.path.abspath(__file__))
DEFINITION = os.path.join(os.path.dirname(os.path.dirname(HERE)), "window", "definition.h")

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


def _read():
    with open(DEFINITION, encoding="utf-8") as source:
        text = source.read()
    title = re.search(r'\bkWindowTitle\s*=\s*"([^"\\]*)";', text)
    count = re.search(r'\bkControlCount\s*=\s*(\d+);', text)
    rows = _ROW.findall(text)
    if not title or not count or len(rows) != int(count.group(1)):
        raise AssertionError(f"{DEFINITION}: no title, or not one row per control "
                             f"({len(rows)} rows read)")
    controls = {}
    for control_id, name, *rect in rows:
        if control_id != name:
            raise AssertionError(f"{DEFINITION}: the row of {control_id} is named {name}")
        controls[name] = Rect(*(int(n) for n in rect))
    return title.group(1), controls


TITLE, CONTROLS = _read()
