// The browser pane: the captcha image on a white page inside a plain
// one-pixel border. It is given only the captcha image's address; the image
// is loaded by the core's loader (links/captcha_image.h) through the
// process-wide cookie store, decoded with the Windows Imaging Component and
// drawn with GDI.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

namespace tovrel {

class CaptchaPane {
  public:
    CaptchaPane() = default;
    CaptchaPane(const CaptchaPane&) = delete;
    CaptchaPane& operator=(const CaptchaPane&) = delete;

    static bool registerClass(HINSTANCE instance);
    bool create(HWND parent, HINSTANCE instance, int left, int top, int width, int height);
    // The pane's window has been destroyed with its parent.
    void forget() { pane_ = nullptr; }

    // Empties the pane, loads the image at address and shows it, before it
    // returns: the window is kept alive while the request waits. A failed
    // load, or an answer that is no image, leaves the pane empty with one line
    // on standard error.
    void navigate(std::string_view address);

  private:
    static LRESULT CALLBACK procedure(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc, const RECT& inside) const;

    HWND pane_ = nullptr;
    // The image as top-down 32-bit BGR rows, already laid on the white page.
    std::vector<unsigned char> pixels_;
    int width_ = 0;
    int height_ = 0;
};

// Where an image of this size is drawn inside the border: centred at its
// natural size, or scaled down to fit, keeping its shape, when it is larger.
RECT imagePlace(const RECT& inside, int imageWidth, int imageHeight);

}  // namespace tovrel
