#include "links/captcha_image.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/printable.h"
#include "http/platform.h"
#include "http/request.h"
#include "links/screen.h"

namespace tovrel {

namespace {

// The formats captchas come in, by their first bytes. The image comes from a
// server, so a decoder sees nothing else: the readers of rarer formats are
// seldom exercised.
constexpr std::string_view kSignatures[] = {"\x89PNG\r\n\x1a\n", "\xff\xd8\xff", "GIF87a", "GIF89a",
                                            "BM"};

// The failures the request routine reports while the image loads, held back
// and passed on once it is over; they tell the loader that the request failed
// rather than that it answered with nothing.
struct Failure {
    std::string address;
    std::string reason;
};
std::vector<Failure>* heldFailures = nullptr;

void holdFailure(std::string_view address, std::string_view reason) {
    if (heldFailures != nullptr)
        heldFailures->push_back({std::string(address), std::string(reason)});
}

// While it lives, request failures are held in failures; then they go where
// they went before, in order.
class FailuresHeld {
  public:
    explicit FailuresHeld(std::vector<Failure>& failures)
        : outer_(std::exchange(heldFailures, &failures)),
          previous_(net::setRequestFailureReceiver(holdFailure)) {}
    ~FailuresHeld() {
        std::vector<Failure>* mine = std::exchange(heldFailures, outer_);
        net::setRequestFailureReceiver(previous_);
        for (const Failure& failure : *mine)
            net::reportRequestFailure(failure.address, failure.reason);
    }
    FailuresHeld(const FailuresHeld&) = delete;
    FailuresHeld& operator=(const FailuresHeld&) = delete;

  private:
    std::vector<Failure>* outer_;
    net::RequestFailureReceiver previous_;
};

}  // namespace

std::string captchaImageRefusal(std::string_view bytes) {
    if (bytes.size() > kMostCaptchaImageBytes)
        return "too large an image (" + std::to_string(bytes.size()) + " bytes)";
    const bool signed_ =
        std::any_of(std::begin(kSignatures), std::end(kSignatures),
                    [bytes](std::string_view signature) { return bytes.starts_with(signature); });
    return signed_ ? std::string() : std::string("not an image");
}

std::string captchaPixelsRefusal(long long width, long long height) {
    if (width <= kMostCaptchaPixels && height <= kMostCaptchaPixels &&
        width * height <= kMostCaptchaPixels)
        return {};
    return "too large an image (" + std::to_string(width) + "x" + std::to_string(height) + ")";
}

void reportCaptchaImageRefused(TextView address, std::string_view why) {
    // The address and the reason may quote what a server sent.
    const std::string line =
        "tovrel: captcha image " + printable(address) + " is " + printable(why) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

ByteSet loadCaptchaImage(TextView address, std::string* why) {
    std::vector<Failure> failures;
    bool givenUp = false;
    ByteSet image;
    {
        const FailuresHeld held(failures);
        image = httpRequest({.url = Text(address),
                             .whileWaiting =
                                 [&givenUp] {
                                     givenUp = !keepAliveWhileWaiting();
                                     return !givenUp;
                                 },
                             .bodyAsSent = true})
                    .body;
    }
    // The routine's line has said why, or no one waits for the image any more.
    if (!failures.empty() || givenUp) return {};
    std::string refusal = captchaImageRefusal(image.bytes);
    if (refusal.empty()) return image;
    if (why != nullptr) {
        *why = std::move(refusal);
    } else {
        reportCaptchaImageRefused(address, refusal);
    }
    return {};
}

}  // namespace tovrel
