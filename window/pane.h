// The browser pane's part that needs no toolkit, the same in both windows:
// the captcha image loaded through the core's loader (links/captcha_image.h),
// what a drop onto the pane does, and the one line for an image that is
// refused. Each window's pane keeps only its toolkit's decoding, drawing and
// drop events, and passes the decoding in as show.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovrel {

// The toolkit's side: decodes the picture in bytes and shows it, giving the
// empty text; or shows nothing, keeping what the pane showed, and gives why
// ("not an image", or captchaPixelsRefusal's reason).
using ShowPicture = std::function<std::string(const std::string& bytes)>;

// Loads the image at address and hands its bytes to show, unless the load
// failed (its line is written) or paneAlive() no longer holds once it is over
// (the window was closed while the request waited). A failed load or a
// refused image leaves the pane as the caller left it (a navigation empties
// it first).
void loadIntoPane(std::string_view address, const std::function<bool()>& paneAlive,
                  const ShowPicture& show);

// Hands bytes taken from address to show; a refusal gets its one line.
void showInPane(std::string_view address, const std::string& bytes, const ShowPicture& show);

// Something dropped onto the pane, as the toolkit hands it over.
struct PaneDrop {
    // A file from a file manager; otherwise a link, or whatever text came.
    bool file = false;
    // The file's name or the link, as the one line on standard error names
    // it; a link is also the address its image is loaded from.
    std::string name;
};

// Reads at most most bytes of the dropped file; nothing when it cannot be
// opened or read.
using ReadDroppedFile = std::function<std::optional<std::string>(std::size_t most)>;

// What a drop onto the pane does in both windows:
// - a file that the loader takes as a picture (PNG, JPEG, GIF or BMP of at
//   most kMostCaptchaImageBytes) and show decodes is shown;
// - an http or https link is loaded through the loader, with the process-wide
//   cookie store, as a navigation is, and its picture shown;
// - anything else, and a file or an answer that is no picture, gets one line
//   on standard error.
// Only a picture shown replaces what the pane showed: a drop that fails
// leaves the pane as it was.
void dropOntoPane(const PaneDrop& drop, const ReadDroppedFile& read,
                  const std::function<bool()>& paneAlive, const ShowPicture& show);

// Whether text is an http or https link (the scheme in any case, and
// something after it).
bool isWebLink(std::string_view text);

}  // namespace tovrel
