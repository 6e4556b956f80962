// Feeds arbitrary bytes to the address operations, the cookie merge, the
// reading of a response's raw headers (the answer reader and the request
// routine's collection) and the cookie jar's reading of a Set-Cookie value. The input is split at
// its first zero byte into a first and a second text; the first is also read as an address and as
// raw headers, the second as a cookie text and a Location value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/answer.h"
#include "http/cookie_jar.h"
#include "http/cookies.h"
#include "http/request.h"
#include "http/urls.h"

using namespace tovrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const Text first = byteSetToText(ByteSet{std::string(all)});
    const std::string_view rest = all.substr(std::min(all.size(), first.size() + 1));
    const Text second = byteSetToText(ByteSet{std::string(rest)});

    for (const bool domainOnly : {false, true}) {
        for (const bool keepPort : {false, true}) urlHost(first, domainOnly, keepPort);
    }
    urlPort(first);
    const Text path = urlPath(first);
    if (path.empty() || path[0] != '/') __builtin_trap();

    Text cookies = first;
    Text newCookies = second;
    const Text merged = mergeCookies(cookies, newCookies);
    if (merged != cookies || removeAllSpaces(newCookies) != newCookies) __builtin_trap();
    joinUnique(first, second);
    cookieName(second);

    // The answer reader: a range it gives is one, a length a number, a
    // header's name a name.
    const Answer answer = readAnswer(all);
    const ContentRange& range = answer.contentRange;
    if (range.first >= 0 &&
        (range.last < range.first || (range.total >= 0 && range.last >= range.total))) {
        __builtin_trap();
    }
    if ((range.first < 0 && range.last != -1) || answer.contentLength < -1) __builtin_trap();
    for (const Header& header : answer.headers) {
        if (header.name.empty() || header.name.find(':') != std::string::npos ||
            header.name.front() == ' ' || header.name.front() == '\t') {
            __builtin_trap();
        }
    }

    // The header reading, with and without a cookie text of the caller's.
    Text returned;
    Text location;
    Text given = second;
    collectResponseHeaders(first, returned, location, &given);
    Text otherReturned;
    Text otherLocation = second;
    collectResponseHeaders(first, otherReturned, otherLocation, nullptr);
    if (location.empty() && !first.empty()) __builtin_trap();
    declaresUtf8(ByteSet{std::string(all)}, first);
    redirectTarget(first, second);
    redirectTarget(second, location);

    // Set-Cookie values from a server at the first text's host and path:
    // whatever they are, the jar gives a Cookie line of one line.
    std::vector<StoredCookie> jar;
    const Text host = urlHost(first);
    const net::CookieOrigin origin{.host = host, .path = path, .secure = true};
    net::takeSetCookie(jar, origin, second, 1800000000);
    net::takeSetCookie(jar, origin, first, 1800000000);
    const std::string line = net::cookieLineFor(jar, origin, 1800000000);
    if (line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    net::parseHttpDate(second);
    return 0;
}
