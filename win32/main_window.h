// The program's one window, mainWindow, with its twelve controls: the
// Windows API's build of the window that window/definition.h describes.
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

    // Creates the window and its controls, centred on the primary screen,
    // and shows it; false when the system gives no window.
    bool create(HINSTANCE instance, int showCommand);

    // Null once the window has been destroyed.
    HWND handle() const { return window_; }
    // The control of a row of kControls; null once the window has gone.
    HWND control(ControlId id) const { return controls_[static_cast<std::size_t>(id)]; }
    HWND pageAddressBox() const { return control(ControlId::pageAddressBox); }
    HWND downloadAddressBox() const { return control(ControlId::downloadAddressBox); }
    HWND captchaBox() const { return control(ControlId::captchaBox); }
    CaptchaPane& browserPane() { return pane_; }

  private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    static LRESULT CALLBACK captchaBoxProcedure(HWND box, UINT message, WPARAM wParam,
                                                LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void makeControls(HINSTANCE instance);
    // The row of one of the window's controls, or null.
    const ControlDefinition* rowOf(HWND control) const;
    // The window's font and brush for a row's font and colour, each made once.
    HFONT font(const Font& font);
    HBRUSH brush(const Colour& colour);
    // The colours of a label's or an edit box's text and background.
    LRESULT colourControl(HDC dc, HWND control);

    WindowActions actions_;
    HWND window_ = nullptr;
    std::array<HWND, kControlCount> controls_{};
    WNDPROC captchaBoxDefault_ = nullptr;
    CaptchaPane pane_;
    // The fonts and brushes the controls are drawn with; the window owns them.
    std::vector<std::pair<Font, HFONT>> fonts_;
    std::vector<std::pair<Colour, HBRUSH>> brushes_;
};

}  // namespace tovrel
