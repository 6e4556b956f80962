/*
 * Reads the command line, then starts the Qt application only when a window is wanted.
 */
#include <cstdio>

#include "shell/application.h"
#include "window/command_line.h"

int main(int argc, char** argv) {
    const tovrel::CommandLineOutcome outcome = tovrel::readCommandLine(argc, argv, stdout, stderr);
    if (!outcome.openWindow) return outcome.exitStatus;
    return tovrel::runApplication(argv[0]);
}
