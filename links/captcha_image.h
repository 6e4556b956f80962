// The captcha image that the browser pane shows: loaded through the core's own
// request routine, so that the share page, the image and the answer's post
// share the process-wide cookie store, and checked to be a picture before any
// decoder sees it. Every front end shows what this gives: the Qt window
// decodes it with Qt's image readers, tovrel-get draws it in the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/text.h"

namespace tovrel {

// A captcha is a few kilobytes and a few hundred pixels wide. An answer of
// more bytes is refused; a decoder refuses a picture of more pixels before
// allocating them.
inline constexpr std::size_t kMostCaptchaImageBytes = std::size_t{1} << 20;
inline constexpr long long kMostCaptchaPixels = 4096LL * 4096LL;

// Why bytes are not taken as a captcha image, or the empty text when they
// are: a PNG, JPEG, GIF or BMP by its first bytes ("not an image" otherwise),
// of at most kMostCaptchaImageBytes ("too large an image (N bytes)").
std::string captchaImageRefusal(std::string_view bytes);

// Why a decoder refuses a picture of width x height pixels before allocating
// them ("too large an image (WxH)"), or the empty text when it has at most
// kMostCaptchaPixels.
std::string captchaPixelsRefusal(long long width, long long height);

// The one line a refused image gets on standard error (why as
// captchaImageRefusal gives it, or a decoder's reason).
void reportCaptchaImageRefused(TextView address, std::string_view why);

// Loads the image at address (what navigateBrowser is given) with
// httpRequest: a plain GET through the process-wide cookie store, its body as
// sent, the front end kept alive while it waits (keepAliveWhileWaiting).
// Gives the image's bytes, or the empty set:
// - the request failed: the request routine's one line says why;
// - the front end gave up the wait: nothing is said;
// - the answer is no image: why is set to the reason when given, else
//   reportCaptchaImageRefused writes the line.
ByteSet loadCaptchaImage(TextView address, std::string* why = nullptr);

}  // namespace tovrel
