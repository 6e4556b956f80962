#include "win32/win32_screen.h"

#include <cstring>

#include "base/wide_win32.h"
#include "win32/download_window.h"
#include "window/definition.h"

namespace tovrel {

namespace {

// Keyboard and mouse input, which waits while a request does. Alt+F4 is a
// request to close and goes through; so do mere mouse moves.
bool isHeldInput(const MSG& message) {
    if (message.message == WM_SYSKEYDOWN && message.wParam == VK_F4) return false;
    if (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) return true;
    return message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST &&
           message.message != WM_MOUSEMOVE;
}

bool isKeyDown(const MSG& message) {
    return message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
}

// A movable block holding bytes and a terminating zero of size zero, or null
// when no memory is to be had.
HGLOBAL globalCopy(const void* bytes, std::size_t size, std::size_t zeroSize) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + zeroSize);
    if (block == nullptr) return nullptr;
    void* inside = GlobalLock(block);
    if (inside == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    if (size != 0) std::memcpy(inside, bytes, size);
    GlobalUnlock(block);
    return block;
}

}  // namespace

Win32ScreenPort::Win32ScreenPort(MainWindow& window)
    : window_(window),
      previous_(installScreenPort(this)),
      previousFatalReport_(installFatalReportHandler(showFatalReportBox)) {}

Win32ScreenPort::~Win32ScreenPort() {
    installFatalReportHandler(previousFatalReport_);
    installScreenPort(previous_);
}

HWND Win32ScreenPort::box(Control control) const {
    switch (control) {
        case Control::pageAddressBox:
            return window_.pageAddressBox();
        case Control::downloadAddressBox:
            return window_.downloadAddressBox();
        case Control::captchaBox:
            return window_.captchaBox();
        case Control::browserPane:
            return nullptr;
    }
    return nullptr;
}

std::string Win32ScreenPort::getControlText(Control control) {
    const HWND edit = box(control);
    if (edit == nullptr) return {};
    const int length = GetWindowTextLengthW(edit);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), length + 1)));
    return wideToAnsi(text);
}

void Win32ScreenPort::setControlText(Control control, std::string_view text) {
    // After the window has gone, a late write is dropped.
    const HWND edit = box(control);
    if (edit != nullptr) SetWindowTextW(edit, ansiToWide(text).c_str());
}

void Win32ScreenPort::navigateBrowser(Control control, std::string_view url) {
    if (control != Control::browserPane || window_.handle() == nullptr) return;
    // A plain GET of the image through the process-wide cookie store. It
    // returns once the image is shown or refused; the window is kept alive
    // meanwhile, as for the other requests.
    window_.browserPane().navigate(url);
}

bool Win32ScreenPort::setClipboardText(std::string_view text) {
    // No owner window: the clipboard keeps the text after the program.
    if (OpenClipboard(nullptr) == FALSE) return false;
    EmptyClipboard();
    // The text as it is (code page 936, for programs that read 8-bit text)
    // and as UTF-16 (for the rest, and for Wine's X clipboard, which hands
    // the 8-bit form out in the desktop's locale).
    const std::wstring wide = ansiToWide(text);
    const HGLOBAL ansiBlock = globalCopy(text.data(), text.size(), 1);
    const HGLOBAL wideBlock =
        globalCopy(wide.data(), wide.size() * sizeof(wchar_t), sizeof(wchar_t));
    bool placed = false;
    if (ansiBlock != nullptr && wideBlock != nullptr) {
        // A block the clipboard took is the clipboard's; the rest are freed.
        const bool wideSet = SetClipboardData(CF_UNICODETEXT, wideBlock) != nullptr;
        placed = wideSet && SetClipboardData(CF_TEXT, ansiBlock) != nullptr;
        if (!wideSet) GlobalFree(wideBlock);
        if (!placed) {
            GlobalFree(ansiBlock);
            EmptyClipboard();
        }
    } else {
        // No memory: the clipboard is left empty.
        if (ansiBlock != nullptr) GlobalFree(ansiBlock);
        if (wideBlock != nullptr) GlobalFree(wideBlock);
    }
    CloseClipboard();
    return placed;
}

void Win32ScreenPort::dispatch(const MSG& message, bool held) {
    // The window's keyboard handling first (Tab, then the dialog manager's),
    // which dispatches what it takes; the rest as the main loop does it.
    const auto one = [this](const MSG& taken) {
        // Ctrl+S anywhere in the main window saves the file; Tab in a
        // progress window moves along its buttons.
        if (startDownloadOnKey(window_, taken) || moveDownloadWindowFocusOnTab(taken)) return;
        if (window_.handleKeyboard(taken)) return;
        TranslateMessage(&taken);
        DispatchMessageW(&taken);
    };
    one(message);
    if (!held || !isKeyDown(message)) return;
    // The characters of a held key are typed now, before the next held
    // message (an Enter after typed digits must find them in the box).
    MSG typed;
    while (PeekMessageW(&typed, nullptr, WM_CHAR, WM_DEADCHAR, PM_REMOVE) != FALSE ||
           PeekMessageW(&typed, nullptr, WM_SYSCHAR, WM_SYSDEADCHAR, PM_REMOVE) != FALSE)
        one(typed);
}

void Win32ScreenPort::replayHeld() {
    if (held_.empty()) return;
    std::array<BYTE, 256> now{};
    const bool known = GetKeyboardState(now.data()) != FALSE;
    while (!held_.empty()) {
        // Input for a window that has closed meanwhile is dropped: the person
        // has left.
        if (window_.handle() == nullptr) {
            held_.clear();
            break;
        }
        HeldInput input = held_.front();
        held_.pop_front();
        // A key goes where the focus is now, as it would have had it waited
        // in the queue: a held click may have moved the focus since.
        if (input.message.message >= WM_KEYFIRST && input.message.message <= WM_KEYLAST &&
            GetFocus() != nullptr)
            input.message.hwnd = GetFocus();
        SetKeyboardState(input.keys.data());
        dispatch(input.message, true);
    }
    if (known) SetKeyboardState(now.data());
}

void Win32ScreenPort::processEvents() {
    replayHeld();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        if (message.message == WM_QUIT) {
            // It stays for the main loop, which ends once the running handler
            // has returned.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        dispatch(message, false);
    }
}

bool Win32ScreenPort::keepAliveWhileWaiting() {
    if (window_.handle() == nullptr) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // A progress window's input is not held: a download is no request.
        if (isHeldInput(message) && !isDownloadWindowMessage(message)) {
            HeldInput input{message, {}};
            GetKeyboardState(input.keys.data());
            held_.push_back(input);
        } else
            dispatch(message, false);
    }
    // A closed window stays closed; the request is abandoned and the main
    // loop ends once the handler has returned.
    return window_.handle() != nullptr;
}

int Win32ScreenPort::runMessageLoop() {
    for (;;) {
        replayHeld();
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        if (got == -1) return 0;
        dispatch(message, false);
    }
}

void showFatalReportBox(std::string_view reportText) {
    // No owner window: the box stands on its own and blocks the program.
    MessageBoxW(nullptr, ansiToWide(reportText).c_str(), utf8ToWide(kFatalReportTitle).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace tovrel
