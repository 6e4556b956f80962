// What the commands need of the platform's console and standard streams
// (console_posix.cpp, console_win32.cpp), and their entry point: each command
// defines `int run(std::vector<std::string> arguments)` over UTF-8 arguments
// (the program's name first) and names it in TOVREL_COMMAND_MAIN.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tovrel {

// Whether standard input (0) or standard error (2) is a terminal.
bool isTerminal(int fd);

// Makes standard input, output and error carry bytes as they are: no line-end
// translation (Windows' text mode turns LF into CR LF), so that the commands
// write the same bytes on every platform.
void useBinaryStandardStreams();

// Reads one line from file, its LF included when one ends it; false at the
// end of the input with nothing read, or when a wait for input was cut short.
bool readLine(std::FILE* file, std::string& line);

// Makes Ctrl-C ask the command to stop: the first one sets the flag that
// interruptRequested() reads and cuts a wait for input short where the
// platform allows; a second one ends the process as usual.
void catchInterrupt();
bool interruptRequested();

}  // namespace tovrel

#ifdef _WIN32
namespace tovrel {
// The arguments of wmain as UTF-8.
std::vector<std::string> utf8Arguments(int argc, wchar_t** argv);
}  // namespace tovrel

// Windows hands arguments over as UTF-16; they become the UTF-8 they are on
// Linux.
#define TOVREL_COMMAND_MAIN(run)                         \
    int wmain(int argc, wchar_t** argv) {                \
        return run(::tovrel::utf8Arguments(argc, argv)); \
    }
#else
#define TOVREL_COMMAND_MAIN(run)                                 \
    int main(int argc, char** argv) {                            \
        return run(std::vector<std::string>(argv, argv + argc)); \
    }
#endif
