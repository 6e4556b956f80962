// The captcha in a Windows console: not drawn (there is no inline drawing on
// Windows yet; tovrel-get writes the image to --captcha-file instead).
#include "tools/captcha_view.h"

#include <windows.h>

namespace tovrel {

bool drawsInline() {
    return false;
}

TerminalSize terminalSize(int) {
    TerminalSize size;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != FALSE) {
        size.columns = info.srWindow.Right - info.srWindow.Left + 1;
        size.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
    return size;
}

std::string drawForTerminal(const Picture&, const TerminalSize&) {
    return {};
}

}  // namespace tovrel
