// The screen's scale as the Windows window reads it: the calls of Windows 10
// (1607 and later) where the system has them, looked up at run time so that
// the program still starts on Windows 7 and 8, and the system's scale before
// them.
#pragma once

#include <windows.h>

#include "window/definition.h"

namespace tovrel {

// The dots per inch of the screen the window is on (GetDpiForWindow), or the
// system's where that call is missing.
int windowDpi(HWND window);

// The system's dots per inch: what the stock objects are made for.
int systemDpi();

// The system's default GUI font at dpi (the stock font is made for the
// system's scale), asked for with the GB2312 character set so that Chinese
// texts find their glyphs. The caller deletes it.
HFONT makeGuiFont(int dpi);

// The outer size of a window of this style whose client area is client, at
// dpi (AdjustWindowRectExForDpi; AdjustWindowRectEx, at the system's scale,
// where that call is missing).
Size outerSize(Size client, DWORD style, DWORD exStyle, int dpi);

// Gives window, of its own style, the client area client at dpi, its outer
// corner at (left, top) unless keepPlace: the outer size from outerSize, then
// set right by what the frame really took (Wine draws frames at the system's
// scale whatever the window's).
void fitClientArea(HWND window, Size client, int dpi, int left, int top, bool keepPlace = false);

}  // namespace tovrel
