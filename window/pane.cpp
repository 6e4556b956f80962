/*
 * Routes a captcha picture into the browser pane, either loaded from a link or read from a dropped
 * file. Each picture is checked, then handed to the toolkit's show callback. A path that stops
 * before show reports one refusal line and leaves the pane as it was, and a refusal from show is
 * reported the same way.
 */
#include "window/pane.h"

#include <algorithm>
#include <cctype>

#include "links/captcha_image.h"

namespace tovrel {

void loadIntoPane(std::string_view address, const std::function<bool()>& paneAlive,
                  const ShowPicture& show) {
    const ByteSet loaded = loadCaptchaImage(address);
    // An empty result stands for a failed load. paneAlive is asked only after the load, since the
    // window may have closed while it waited.
    if (loaded.bytes.empty() || !paneAlive()) return;
    showInPane(address, loaded.bytes, show);
}

void showInPane(std::string_view address, const std::string& bytes, const ShowPicture& show) {
    const std::string why = show(bytes);
    if (!why.empty()) reportCaptchaImageRefused(address, why);
}

bool isWebLink(std::string_view text) {
    const auto startsWith = [text](std::string_view scheme) {
        return text.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    return startsWith("http://") || startsWith("https://");
}

void dropOntoPane(const PaneDrop& drop, const ReadDroppedFile& read,
                  const std::function<bool()>& paneAlive, const ShowPicture& show) {
    if (!drop.file) {
        if (isWebLink(drop.name)) {
            loadIntoPane(drop.name, paneAlive, show);
        } else {
            reportCaptchaImageRefused(drop.name, "not a picture file or an http or https link");
        }
        return;
    }
    // One byte past the bound is enough to refuse a file that is too large.
    const std::optional<std::string> bytes = read ? read(kMostCaptchaImageBytes + 1) : std::nullopt;
    if (!bytes) {
        reportCaptchaImageRefused(drop.name, "a file that cannot be read");
        return;
    }
    if (bytes->size() > kMostCaptchaImageBytes) {
        reportCaptchaImageRefused(
            drop.name,
            "too large an image (more than " + std::to_string(kMostCaptchaImageBytes) + " bytes)");
        return;
    }
    // The size is checked first and the loader's format check second, both before show decodes
    // anything.
    const std::string refusal = captchaImageRefusal(*bytes);
    if (!refusal.empty()) {
        reportCaptchaImageRefused(drop.name, refusal);
        return;
    }
    showInPane(drop.name, *bytes, show);
}

}  // namespace tovrel
