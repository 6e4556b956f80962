// The program's one window, mainWindow, with its twelve controls, made with
// the Windows API.
#pragma once

#include <windows.h>

#include "win32/captcha_pane.h"
#include "window/handlers.h"

namespace tovrel {

class MainWindow {
  public:
    // The window's outer size, frame and caption included.
    static constexpr int kOuterWidth = 428;
    static constexpr int kOuterHeight = 314;

    explicit MainWindow(WindowActions actions = {});
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window and its controls, centred on the primary screen,
    // and shows it; false when the system gives no window.
    bool create(HINSTANCE instance, int showCommand);

    // Null once the window has been destroyed.
    HWND handle() const { return window_; }
    HWND pageAddressBox() const { return pageAddressBox_; }
    HWND downloadAddressBox() const { return downloadAddressBox_; }
    HWND captchaBox() const { return captchaBox_; }
    CaptchaPane& browserPane() { return pane_; }

  private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    static LRESULT CALLBACK captchaBoxProcedure(HWND box, UINT message, WPARAM wParam,
                                                LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void makeControls(HINSTANCE instance);
    HWND makeChild(const wchar_t* windowClass, const wchar_t* text, DWORD style, int left, int top,
                   int width, int height, int id, HFONT font);

    WindowActions actions_;
    HWND window_ = nullptr;
    HWND pageAddressBox_ = nullptr;
    HWND downloadAddressBox_ = nullptr;
    HWND captchaBox_ = nullptr;
    HWND downloadAddressLabel_ = nullptr;
    HWND creditsLabel_ = nullptr;
    HWND instructionLabel_ = nullptr;
    WNDPROC captchaBoxDefault_ = nullptr;
    CaptchaPane pane_;
    // The fonts the controls are drawn with; the window owns them.
    HFONT guiFont_ = nullptr;
    HFONT boldLabelFont_ = nullptr;
    HFONT creditsFont_ = nullptr;
    HFONT pageBoxFont_ = nullptr;
    HFONT addressBoxFont_ = nullptr;
    HFONT captchaBoxFont_ = nullptr;
    HBRUSH black_ = nullptr;
    HBRUSH white_ = nullptr;
};

// The window's outer top-left corner on a screen of this size: centred, each
// quotient truncated.
POINT startPosition(int screenWidth, int screenHeight);

}  // namespace tovrel
