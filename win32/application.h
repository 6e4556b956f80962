// Start-up, the message loop and shut-down of the Windows window program.
#pragma once

#include <windows.h>

#include "window/handlers.h"

namespace tovrel {

// Runs the program: registers the exit step, creates and shows the window
// centred on the primary screen, and runs the message loop until the window
// has closed. Returns the exit status (0). A window that cannot be had ends
// the process with the "载入启动窗口失败" report.
int runApplication(HINSTANCE instance, int showCommand, WindowActions actions = {});

// The program's command line: gives true when the window is to open, else
// sets exitStatus. Help, version and usage errors go to the console when the
// program has one (standard streams, or its parent's console), else to a
// message box.
bool readWindowCommandLine(int& exitStatus);

}  // namespace tovrel
