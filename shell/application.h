// Start-up, the message loop and shut-down of the window program.
#pragma once

#include "window/handlers.h"

namespace tovrel {

// Runs the program: registers the exit step, creates and shows the window
// centred on the primary screen, and runs the message loop until the window
// has closed. Returns the exit status (0). A window that cannot be had ends
// the process with the "载入启动窗口失败" report.
int runApplication(const char* programPath, WindowActions actions = {});

}  // namespace tovrel
