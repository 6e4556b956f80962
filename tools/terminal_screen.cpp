/*
 * Keeps each control's text in boxes_, indexed by the control's numeric value, and holds the last
 * browserPane address until takeImageAddress hands it over.
 */
#include "tools/terminal_screen.h"

#include "cli/console.h"

#include <cstddef>
#include <utility>

namespace tovrel {

namespace {

std::size_t slot(Control control) {
    return static_cast<std::size_t>(control);
}

}  // namespace

std::string TerminalScreen::getControlText(Control control) {
    return boxes_[slot(control)];
}

void TerminalScreen::setControlText(Control control, std::string_view text) {
    boxes_[slot(control)] = std::string(text);
}

void TerminalScreen::navigateBrowser(Control control, std::string_view url) {
    if (control == Control::browserPane) imageAddress_ = std::string(url);
}

bool TerminalScreen::setClipboardText(std::string_view) {
    return false;
}

bool TerminalScreen::keepAliveWhileWaiting() {
    // Waiting goes on only until an interrupt is requested.
    return !interruptRequested();
}

std::string TerminalScreen::takeImageAddress() {
    // The address is cleared as it is taken, so a second call returns empty.
    return std::exchange(imageAddress_, std::string());
}

}  // namespace tovrel
