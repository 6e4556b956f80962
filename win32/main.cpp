/*
 * Enters the program: a command line that ends the run returns its status; otherwise the
 * application runs.
 */
#include <windows.h>

#include "win32/application.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    int status = 0;
    if (!tovrel::readWindowCommandLine(status)) return status;
    return tovrel::runApplication(instance, showCommand);
}
