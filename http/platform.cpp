// What of the transport needs no platform: the limits in force, the failure
// line, the redirect rule, and the escaping and proxy choice of a request.
// The exchanges themselves are in platform_curl.cpp (Linux) and
// platform_wininet.cpp (Windows).
#include "http/platform.h"

#include "base/printable.h"
#include "base/uri.h"
#include "http/platform_common.h"
#include "http/urls.h"

#include <cstdio>
#include <utility>

namespace tovrel::net {

Settings& settings() {
    static Settings current;
    return current;
}

namespace {
// Each thread's own: a download on a worker thread hears its failures while
// the window's thread hears its exchanges'.
thread_local RequestFailureReceiver failureReceiver = nullptr;
}  // namespace

RequestFailureReceiver setRequestFailureReceiver(RequestFailureReceiver receiver) {
    const RequestFailureReceiver previous = failureReceiver;
    failureReceiver = receiver;
    return previous;
}

void reportRequestFailure(std::string_view address, std::string_view reason) {
    if (failureReceiver != nullptr) {
        failureReceiver(address, reason);
        return;
    }
    // The address may come from a server's Location, the reason quote it.
    const std::string line =
        "tovrel: request for " + printable(address) + " failed: " + printable(reason) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool redirectAllowed(std::uint32_t flags, bool toSecure) {
    if ((flags & kFlagSecure) != 0) return toSecure;
    return !toSecure || (flags & kFlagIgnoreRedirectToHttps) != 0;
}

std::int64_t mostBodyBytes() {
    return settings().bodyBytes;
}

std::chrono::milliseconds mostTimeInAll() {
    return settings().timeInAll;
}

std::string bodyTooLargeReason() {
    const std::int64_t limit = settings().bodyBytes;
    return "the body is larger than " +
           (limit % (std::int64_t{1024} * 1024) == 0 ? std::to_string(limit >> 20) + " MiB"
                                                     : std::to_string(limit) + " bytes") +
           "; abandoned";
}

std::string timeInAllReason() {
    char reason[80];
    std::snprintf(reason, sizeof reason, "no complete answer within %.1f s in all; abandoned",
                  static_cast<double>(settings().timeInAll.count()) / 1000.0);
    return reason;
}

// The object path as a request sends it: what an address may not hold as it
// stands is percent-encoded, which a server decodes back to the same bytes.
std::string escapedObject(std::string_view object) {
    std::string out;
    if (object.empty() || object.front() != '/') out.push_back('/');
    out += uriEncoded(object);
    return out;
}

int portOf(const Target& target) {
    if (target.port != 0) return target.port;
    return (target.flags & kFlagSecure) != 0 ? 443 : 80;
}

std::optional<std::string> checkedAddress(const Target& target) {
    const bool secure = (target.flags & kFlagSecure) != 0;
    std::string address = std::string(secure ? "https://" : "http://") + std::string(target.host) +
                          ":" + std::to_string(portOf(target)) + escapedObject(target.object);
    if (!isHostName(target.host) || target.port < 0 || target.port > 65535) {
        reportRequestFailure(target.url, "not a host name or address that can be connected to");
        return std::nullopt;
    }
    if (target.version != "HTTP/1.1" || target.verb.empty()) {
        reportRequestFailure(address, "unsupported verb or protocol version");
        return std::nullopt;
    }
    return address;
}

std::string proxyFor(const std::optional<std::string>& proxyList, std::string_view scheme) {
    if (!proxyList) return {};
    std::string general;
    std::string_view rest = *proxyList;
    while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        const std::string_view entry = rest.substr(0, blank);
        rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
        if (entry.empty()) continue;
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (general.empty()) general = entry;
        } else if (entry.substr(0, equals) == scheme) {
            return std::string(entry.substr(equals + 1));
        }
    }
    return general;
}

void setTimeoutsForTesting(std::chrono::milliseconds connect, std::chrono::seconds idle) {
    settings().connectTimeout = connect;
    settings().idleTimeout = idle;
}

void setLimitsForTesting(std::chrono::milliseconds inAll, std::int64_t bodyBytes) {
    settings().timeInAll = inAll;
    settings().bodyBytes = bodyBytes;
}

void setCaFileForTesting(std::string path) {
    settings().caFile = std::move(path);
}

void resetSettingsForTesting() {
    settings() = Settings{};
}

}  // namespace tovrel::net
