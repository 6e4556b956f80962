// The program's one window, mainWindow, with its twelve controls: the
// Windows API's build of the window that window/definition.h describes, laid
// out at the scale of the screen it is on.
#pragma once

#include <windows.h>

#include <array>
#include <utility>
#include <vector>

#include "win32/captcha_pane.h"
#include "window/definition.h"
#include "window/handlers.h"

namespace tovrel {

class MainWindow {
  public:
    explicit MainWindow(WindowActions actions = {});
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window and its controls at the scale of the primary
    // screen, centred on it, and shows it; false when the system gives no
    // window.
    bool create(HINSTANCE instance, int showCommand);

    // Null once the window has been destroyed.
    HWND handle() const { return window_; }
    // The control of a row of kControls; null once the window has gone.
    HWND control(ControlId id) const { return controls_[static_cast<std::size_t>(id)]; }
    HWND pageAddressBox() const { return control(ControlId::pageAddressBox); }
    HWND downloadAddressBox() const { return control(ControlId::downloadAddressBox); }
    HWND captchaBox() const { return control(ControlId::captchaBox); }
    CaptchaPane& browserPane() { return pane_; }
    // The dots per inch the window is laid out for.
    int dpi() const { return dpi_; }

    // The keyboard's handling before a message is dispatched, for a message
    // taken from the queue: Tab and Shift+Tab move the focus along
    // kTabOrder; the rest goes through the dialog manager (IsDialogMessage:
    // Space presses the focused button, Enter in a box types or does
    // nothing). True when the message has been handled, dispatch included.
    bool handleKeyboard(const MSG& message);

  private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    static LRESULT CALLBACK boxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void makeControls(HINSTANCE instance);
    // Gives the window, its corner at left, top, the outer size whose client
    // area is the layout's at dpi_: the size the frame asks for, corrected
    // by the client area it then has (a frame drawn otherwise than the
    // system tells, as Wine's at another scale than the system's).
    void fitToLayout(int left, int top);
    // Places the window's controls and gives them their fonts, at dpi_.
    void layOut();
    // Moves the focus as Tab does (Shift+Tab: backwards), a box's whole text
    // selected as the dialog manager selects it.
    void moveFocus(bool backwards);
    // The row of one of the window's controls, or null.
    const ControlDefinition* rowOf(HWND control) const;
    // The window's font for a row's font at dpi_, and its brush for a
    // colour, each made once.
    HFONT font(const Font& font);
    HBRUSH brush(const Colour& colour);
    // The colours of a label's or an edit box's text and background.
    LRESULT colourControl(HDC dc, HWND control);

    WindowActions actions_;
    HWND window_ = nullptr;
    std::array<HWND, kControlCount> controls_{};
    // The edit boxes and their own procedures, which the window's procedure
    // for them passes messages on to, to their end.
    struct Subclassed {
        HWND box;
        ControlId id;
        WNDPROC ordinary;
    };
    std::vector<Subclassed> boxes_;
    CaptchaPane pane_;
    // The control that had the keyboard when the window last lost its turn,
    // which has it again when the window comes back.
    HWND lastFocus_ = nullptr;
    int dpi_ = kBaseDpi;
    // The fonts the controls are drawn with, made for fontsDpi_, and the
    // brushes; the window owns them.
    std::vector<std::pair<Font, HFONT>> fonts_;
    int fontsDpi_ = kBaseDpi;
    std::vector<std::pair<Colour, HBRUSH>> brushes_;
};

}  // namespace tovrel
