// The window's four event handlers, shared by both window front ends (Qt and
// the Windows API). They touch the screen only through the core's screen
// port, so they hold no toolkit and no link logic of their own.
#pragma once

#include <functional>

#include "links/exchange.h"
#include "window/definition.h"

namespace tovrel {

// What the window's Get and Enter run: the real exchanges unless a test or a
// probe gives others.
struct WindowActions {
    std::function<void()> get = fetchSharePage;
    std::function<void()> enter = submitCaptcha;
};

// The start-up failure's message, "载入启动窗口失败" (code page 936): no window
// could be made.
inline constexpr const char* kWindowFailed =
    "\xd4\xd8\xc8\xeb\xc6\xf4\xb6\xaf\xb4\xb0\xbf\xda\xca\xa7\xb0\xdc";

// The virtual-key code of Enter (main block and numeric keypad).
inline constexpr int kEnterKeyCode = 13;

// The keyboard's modifiers as the key handler takes them: Ctrl, Shift and Alt
// as the bits 1, 2 and 4.
constexpr int modifierBits(bool ctrl, bool shift, bool alt) {
    return (ctrl ? 1 : 0) | (shift ? 2 : 0) | (alt ? 4 : 0);
}

void onGetClicked(const WindowActions& actions);
void onClearClicked();
void onCopyClicked();
// A button of kControls was clicked: Get, Clear or Copy runs its handler; any
// other control does nothing.
void onButtonClicked(ControlId button, const WindowActions& actions);
// A key was released while the captcha box has the focus. modifiers is not used.
void onCaptchaKeyReleased(int keyCode, int modifiers, const WindowActions& actions);

}  // namespace tovrel
