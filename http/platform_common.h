// What both transport backends (platform_curl.cpp, platform_wininet.cpp) share:
// the limits in force, and the pieces of a request that need no platform.
// Included by the backends only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/platform.h"

namespace tovrel::net {

// How long one wait for the network lasts before the caller's whileWaiting
// is asked again.
inline constexpr int kWaitSliceMs = 40;

struct Settings {
    std::chrono::milliseconds connectTimeout{60000};
    std::chrono::seconds idleTimeout{30};
    std::chrono::milliseconds timeInAll{120000};
    std::int64_t bodyBytes = std::int64_t{128} * 1024 * 1024;
    std::string caFile;
};

// The settings in force (the shipped limits unless a test changed them).
Settings& settings();

// The object path as it goes on the wire: what an address may not hold as it
// stands percent-encoded (uriEncoded), which a server decodes back to the same
// bytes; a leading "/" added when it has none.
std::string escapedObject(std::string_view object);

// The port a target connects to: its own, or its scheme's default.
int portOf(const Target& target);

// "http(s)://host:port/object" for a target, after the checks every backend
// makes before opening it: a host name or IPv4 address, a port from 0 to
// 65535, HTTP/1.1 and a verb. Nothing, with the failure line written, when a
// check fails.
std::optional<std::string> checkedAddress(const Target& target);

// The proxy that serves scheme in a blank-separated proxy list, or "" for
// direct.
std::string proxyFor(const std::optional<std::string>& proxyList, std::string_view scheme);

// The reason written when a body goes over the limit.
std::string bodyTooLargeReason();
// The reason written when the time in all has run out.
std::string timeInAllReason();

}  // namespace tovrel::net
