#include "window/handlers.h"

#include <string>

#include "links/screen.h"

namespace tovrel {

void onGetClicked(const WindowActions& actions) {
    if (actions.get) actions.get();
}

void onClearClicked() {
    setControlText(Control::pageAddressBox, "");
}

// The clipboard gets the address in the form a downloader fetches byte for
// byte; the box goes on showing it readably.
void onCopyClicked() {
    const std::string shown = getControlText(Control::downloadAddressBox);
    setClipboardText(fetchableAddress(shown));
}

void onButtonClicked(ControlId button, const WindowActions& actions) {
    switch (button) {
        case ControlId::getButton:
            onGetClicked(actions);
            break;
        case ControlId::clearButton:
            onClearClicked();
            break;
        case ControlId::copyButton:
            onCopyClicked();
            break;
        default:
            break;
    }
}

void onCaptchaKeyReleased(int keyCode, int /*modifiers*/, const WindowActions& actions) {
    if (keyCode != kEnterKeyCode) return;
    if (actions.enter) actions.enter();
    setControlText(Control::captchaBox, "");
}

}  // namespace tovrel
