// What both transport backends (platform_curl.cpp, platform_wininet.cpp) share:
// the limits in force, and the pieces of a request that need no platform.
// Included by the backends only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The object path as it goes on the wire: controls, blanks and bytes from
// 0x7F up percent-encoded, which a server decodes back to the same bytes;
// a leading "/" added when it has none.
std::string escapedObject(std::string_view object);

// The proxy that serves scheme in a blank-separated proxy list, or "" for
// direct.
std::string proxyFor(const std::optional<std::string>& proxyList, std::string_view scheme);

// The reason written when a body goes over the limit.
std::string bodyTooLargeReason();
// The reason written when the time in all has run out.
std::string timeInAllReason();

}  // namespace tovrel::net
