#include "window/pane.h"

#include "links/captcha_image.h"

namespace tovrel {

void loadIntoPane(std::string_view address, const std::function<bool()>& paneAlive,
                  const ShowPicture& show) {
    const ByteSet loaded = loadCaptchaImage(address);
    if (loaded.bytes.empty() || !paneAlive()) return;
    showInPane(address, loaded.bytes, show);
}

void showInPane(std::string_view address, const std::string& bytes, const ShowPicture& show) {
    const std::string why = show(bytes);
    if (!why.empty()) reportCaptchaImageRefused(address, why);
}

}  // namespace tovrel
