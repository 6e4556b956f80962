// The browser pane's part that needs no toolkit, the same in both windows:
// the captcha image loaded through the core's loader (links/captcha_image.h)
// and the one line for an image that is refused. Each window's pane keeps
// only its toolkit's decoding and drawing, which it passes in as show.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tovrel {

// The toolkit's side: decodes the picture in bytes and shows it, giving the
// empty text; or shows nothing and gives why ("not an image", or
// captchaPixelsRefusal's reason).
using ShowPicture = std::function<std::string(const std::string& bytes)>;

// Loads the image at address and hands its bytes to show, unless the load
// failed (its line is written) or paneAlive() no longer holds once it is over
// (the window was closed while the request waited). The caller has emptied
// the pane before: a refused image leaves it empty.
void loadIntoPane(std::string_view address, const std::function<bool()>& paneAlive,
                  const ShowPicture& show);

// Hands bytes taken from address to show; a refusal gets its one line.
void showInPane(std::string_view address, const std::string& bytes, const ShowPicture& show);

}  // namespace tovrel
