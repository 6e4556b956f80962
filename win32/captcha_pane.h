// The browser pane: the captcha image on a white page inside a plain
// one-pixel border. It is given only the captcha image's address; the image
// is loaded by the core's loader through the process-wide cookie store
// (window/pane.h), decoded with the Windows Imaging Component and drawn with
// GDI where window/definition.h's imagePlace puts it at the window's scale.
// What is dropped onto it goes to window/pane.h's dropOntoPane: files and
// links through OLE drag and drop (a drop target registered for the pane
// where OLE is initialized), files also as WM_DROPFILES.
#pragma once

#include <ole2.h>
#include <windows.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "window/definition.h"

namespace tovrel {

class CaptchaPane {
  public:
    CaptchaPane() = default;
    ~CaptchaPane();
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

    // The pane's OLE drop target (null where OLE could not take it), as
    // the system calls it while something is dragged over the pane.
    IDropTarget* dropTarget() const { return registered_ ? target_ : nullptr; }

    // Something an OLE drop handed over, for the pane's next turn: a file's
    // path or a link's text.
    struct Dropped {
        bool file;
        std::wstring text;
    };
    // Keeps what was dropped and handles it once the drop is over: the
    // program the drag came from waits for the drop to return, and a link
    // takes a request.
    void takeDrop(Dropped dropped);

  private:
    static LRESULT CALLBACK procedure(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc) const;
    // A file dropped onto the pane, by its path; a link, by its text.
    void dropFile(const std::wstring& path);
    void dropLink(const std::wstring& text);
    // Takes the decoded picture in bytes, giving the empty text, or gives
    // why the pane stays empty.
    std::string show(const std::string& bytes);

    HWND pane_ = nullptr;
    // The image as top-down 32-bit BGR rows, already laid on the white page.
    std::vector<unsigned char> pixels_;
    int width_ = 0;
    int height_ = 0;
    int dpi_ = kBaseDpi;
    IDropTarget* target_ = nullptr;
    bool registered_ = false;
    std::deque<Dropped> dropped_;
};

}  // namespace tovrel
