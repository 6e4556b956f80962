// The core's screen port served by the Windows API window, with the message
// loop it shares with the window program: input that arrives while a request
// waits is held back and handed out, in its order, before any later message.
#pragma once

#include <windows.h>

#include <array>
#include <deque>
#include <string>
#include <string_view>

#include "base/fatal.h"
#include "links/screen.h"
#include "win32/main_window.h"

namespace tovrel {

class Win32ScreenPort final : public ScreenPort {
  public:
    // Installs itself and the message-box fatal report; the destructor puts
    // back what it replaced.
    explicit Win32ScreenPort(MainWindow& window);
    ~Win32ScreenPort() override;
    Win32ScreenPort(const Win32ScreenPort&) = delete;
    Win32ScreenPort& operator=(const Win32ScreenPort&) = delete;

    std::string getControlText(Control control) override;
    void setControlText(Control control, std::string_view text) override;
    void navigateBrowser(Control control, std::string_view url) override;
    bool setClipboardText(std::string_view text) override;
    // Runs the messages waiting in the thread's queue (held input first) and
    // returns once it is empty; a quit message stays for the main loop.
    void processEvents() override;
    // Runs the waiting messages but holds keyboard and mouse input back for
    // later; gives false once the window has gone: no one waits for the
    // answer.
    bool keepAliveWhileWaiting() override;

    // The main message loop: runs until the quit message and gives its code.
    int runMessageLoop();

  private:
    // Dispatches one message as the main loop does, the window's keyboard
    // handling (MainWindow::handleKeyboard) and translation included; the
    // characters a held key gives are dispatched with it.
    void dispatch(const MSG& message, bool held);
    void replayHeld();
    HWND box(Control control) const;

    // A held message with the keyboard's state as it was when the message
    // was taken from the queue (Shift for a typed capital, for Shift+Home in
    // a box): the state is put back while the message is handled.
    struct HeldInput {
        MSG message;
        std::array<BYTE, 256> keys;
    };

    MainWindow& window_;
    std::deque<HeldInput> held_;
    ScreenPort* previous_;
    FatalReportHandler previousFatalReport_;
};

// The fatal report as a message box of its own, with no owner window, which
// blocks the program until the person presses OK.
void showFatalReportBox(std::string_view reportText);

}  // namespace tovrel
