// The browser pane: the captcha image on a white page inside a plain
// one-pixel border. It is given only the captcha image's address; the image
// is loaded by the core's loader through the process-wide cookie store
// (window/pane.h), decoded with the Windows Imaging Component and drawn with
// GDI where window/definition.h's imagePlace puts it at the window's scale.
// Files dropped onto it from the shell (WM_DROPFILES) go to window/pane.h's
// dropOntoPane.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "window/definition.h"

namespace tovrel {

class CaptchaPane {
  public:
    CaptchaPane() = default;
    CaptchaPane(const CaptchaPane&) = delete;
    CaptchaPane& operator=(const CaptchaPane&) = delete;

    static bool registerClass(HINSTANCE instance);
    // Makes the pane's window, which its parent then places.
    bool create(HWND parent, HINSTANCE instance);
    // Null before create and once the pane's window has been destroyed.
    HWND handle() const { return pane_; }
    // The pane's window has been destroyed with its parent.
    void forget() { pane_ = nullptr; }

    // Empties the pane, loads the image at address and shows it, before it
    // returns: the window is kept alive while the request waits. A failed
    // load, or an answer that is no image, leaves the pane empty with one line
    // on standard error.
    void navigate(std::string_view address);

    // The dots per inch the pane draws its image for.
    void setDpi(int dpi);
    // Whether an image is shown, and where it is drawn in the pane's client
    // area (an empty rectangle while it is empty).
    bool showsImage() const { return !pixels_.empty(); }
    Rect imageRect() const;

  private:
    static LRESULT CALLBACK procedure(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc) const;
    // A file dropped onto the pane, by its path.
    void dropFile(const std::wstring& path);
    // Takes the decoded picture in bytes, giving the empty text, or gives
    // why the pane stays empty.
    std::string show(const std::string& bytes);

    HWND pane_ = nullptr;
    // The image as top-down 32-bit BGR rows, already laid on the white page.
    std::vector<unsigned char> pixels_;
    int width_ = 0;
    int height_ = 0;
    int dpi_ = kBaseDpi;
};

}  // namespace tovrel
