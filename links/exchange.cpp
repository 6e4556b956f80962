/*
 * Runs the share-page and captcha exchanges against the service host and keeps their results in
 * process-wide session values. fetchSharePage cuts the file identifier and key from the page's
 * image script and points the browser pane at the captcha. submitCaptcha must follow it: it posts
 * those values with the typed answer and cuts the download link from the reply. fetchableAddress
 * then reads the address submitCaptcha last stored, and releaseSessionValues empties the values
 * once at exit.
 */
#include "links/exchange.h"

#include "base/uri.h"
#include "http/request.h"
#include "http/urls.h"
#include "links/address.h"
#include "links/screen.h"
#include "text/markers.h"

#include <cstdlib>

#ifndef TOVREL_SERVICE_HOST
#error "TOVREL_SERVICE_HOST names the service's host; the build sets it"
#endif

namespace tovrel {

namespace {

// Where the share page's script writes the captcha image.
constexpr TextView kScriptStart = "document.write(\"<img id='vfcode' src='/";
constexpr TextView kScriptEnd = "rand=\"";
// The anchor around the download link in the answer page.
constexpr TextView kLinkStart = "<a class=\"thunder\" href=\"";
constexpr TextView kLinkEnd = "\" id=\"thunder_downurl\"";
// The image address carries the same rand value on every request.
constexpr TextView kRandTail = "&rand=0.8889138259165008";
constexpr TextView kFormTail = "&Comfirm.x=109&Comfirm.y=40";

// A function-local static, created on the first call; empty means the built-in host.
Text& hostOverride() {
    static Text host;
    return host;
}

// "host" or "host:port": a host name or IPv4 address, and a port from 1 to
// 65535 without a sign or leading zeros.
bool isHostAndPort(TextView text) {
    const std::size_t colon = text.find(':');
    if (!isHostName(text.substr(0, colon))) return false;
    if (colon == TextView::npos) return true;
    const TextView port = text.substr(colon + 1);
    // At most five digits keep value far below the range of long; "080" and an empty port fail on
    // this first check, "65536" only on the last.
    if (port.empty() || port.size() > 5 || port.front() == '0') return false;
    long value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= 65535;
}

// Set by the first run of releaseSessionValues, so exitStepCount never passes 1.
bool exitStepDone = false;
int exitStepCount = 0;

}  // namespace

std::string currentFileId;
std::string currentKey;
DownloadAddress currentDownloadAddress;

Text serviceBaseAddress() {
    return concatText("http://", hostOverride().empty() ? TextView(TOVREL_SERVICE_HOST)
                                                        : TextView(hostOverride()));
}

bool setServiceHost(TextView hostAndPort) {
    // The empty text is accepted without validation, as the way back to the built-in host.
    if (!hostAndPort.empty() && !isHostAndPort(hostAndPort)) return false;
    hostOverride() = Text(hostAndPort);
    return true;
}

void fetchSharePage() {
    const Text url = getControlText(Control::pageAddressBox);
    const Text page =
        byteSetToText(httpRequest({.url = url, .whileWaiting = keepAliveWhileWaiting}).body);
    // The identifier and key are looked for only inside the script segment, and each ends at the
    // next "&".
    const Text segment = textBetween(page, kScriptStart, kScriptEnd);
    currentFileId = textBetween(segment, "fid=", "&");
    currentKey = textBetween(segment, "key=", "&");
    const Text imageAddress =
        concatText(serviceBaseAddress(), "/randcodeV2.php?fid=", currentFileId, "&key=", currentKey,
                   kRandTail);
    navigateBrowser(Control::browserPane, imageAddress);
}

void submitCaptcha() {
    const Text captcha = getControlText(Control::captchaBox);
    const Text form = concatText("file_id=", currentFileId, "&randcode=", captcha, kFormTail);
    const Text loginAddress = concatText(serviceBaseAddress(), "/guest_loginV2.php");
    const HttpResult answer = httpRequest({.url = loginAddress,
                                           .method = Verb::post,
                                           .postText = form,
                                           .whileWaiting = keepAliveWhileWaiting,
                                           .bodyAsSent = true});
    const Text page = byteSetToText(answer.body);
    // UTF-8 is cut as UTF-8 rather than converted first: a character that code
    // page 936 lacks would become "?" and the address would name another file.
    const bool utf8Page = declaresUtf8(answer.body, answer.rawHeaders);
    const Text link = utf8Page ? utf8TextBetween(page, kLinkStart, kLinkEnd)
                               : textBetween(page, kLinkStart, kLinkEnd);
    currentDownloadAddress =
        downloadAddress(link, utf8Page ? LinkCoding::utf8 : LinkCoding::codePage936);
    setControlText(Control::downloadAddressBox, "");
    setControlText(Control::downloadAddressBox, currentDownloadAddress.shown);
}

std::string fetchableAddress(TextView boxText) {
    // An empty box never matches, so it yields uriEncoded of the empty text rather than the stored
    // address.
    if (!boxText.empty() && boxText == currentDownloadAddress.shown) {
        return currentDownloadAddress.fetchable;
    }
    return uriEncoded(boxText);
}

void registerExitStep() {
    std::atexit(releaseSessionValues);
}

void releaseSessionValues() {
    // The flag keeps a direct call and the registered exit call from both running the step;
    // swapping with a fresh string releases the storage, which clear() need not do.
    if (exitStepDone) return;
    exitStepDone = true;
    ++exitStepCount;
    if (!currentFileId.empty()) std::string().swap(currentFileId);
    if (!currentKey.empty()) std::string().swap(currentKey);
    std::string().swap(currentDownloadAddress.shown);
    std::string().swap(currentDownloadAddress.fetchable);
}

int exitStepRuns() {
    return exitStepCount;
}

}  // namespace tovrel
