/*
 * Windows versions of the console helpers: a terminal test, binary standard streams, byte-by-byte
 * line reading, a Ctrl-C flag set by a console handler and read by interruptRequested, and wide
 * arguments turned into UTF-8.
 */
#include "cli/console.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>

#include "base/wide_win32.h"

namespace tovrel {

namespace {

std::atomic<bool> interruptSeen{false};

// The first Ctrl-C (or Ctrl-Break) is taken; the next one ends the process
// as Windows ends it.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // exchange returns the earlier value: the first event sets the flag and is handled, and any
    // later one returns FALSE so Windows ends the process.
    return interruptSeen.exchange(true) ? FALSE : TRUE;
}

}  // namespace

bool isTerminal(int fd) {
    return _isatty(fd) != 0;
}

void useBinaryStandardStreams() {
    // Binary mode stops the CRLF translation on all three streams.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool readLine(std::FILE* file, std::string& line) {
    line.clear();
    for (;;) {
        const int c = std::fgetc(file);
        // A last line without a newline is still returned; EOF before any byte gives false.
        if (c == EOF) return !line.empty();
        line += static_cast<char>(c);
        if (c == '\n') return true;
    }
}

void catchInterrupt() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool interruptRequested() {
    return interruptSeen.load();
}

std::vector<std::string> utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) arguments.push_back(wideToUtf8(argv[i]));
    return arguments;
}

}  // namespace tovrel
