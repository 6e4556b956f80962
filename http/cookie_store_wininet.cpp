// The process-wide cookie store on Windows: the project's own jar in memory
// (cookie_jar.h), used by the WinINet transport with WinINet's cookie handling
// off, so that no cookie reaches WinINet's persistent store. One lock guards
// it, as the transport's worker threads read and write it.
#include "http/cookie_store_backend.h"

#include <mutex>

namespace tovrel::net {

namespace {

struct Jar {
    std::mutex mutex;
    std::vector<StoredCookie> cookies;
};

Jar& jar() {
    static Jar instance;
    return instance;
}

}  // namespace

std::vector<StoredCookie> storedCookies() {
    const std::lock_guard lock(jar().mutex);
    return jar().cookies;
}

void storeCookie(const StoredCookie& cookie) {
    const std::lock_guard lock(jar().mutex);
    std::vector<StoredCookie>& cookies = jar().cookies;
    for (StoredCookie& held : cookies) {
        if (held.name == cookie.name && held.domain == cookie.domain && held.path == cookie.path) {
            held = cookie;
            return;
        }
    }
    cookies.push_back(cookie);
}

void replaceStoredCookies(const std::vector<StoredCookie>& cookies) {
    const std::lock_guard lock(jar().mutex);
    jar().cookies = cookies;
}

std::string cookieLineForStore(const CookieOrigin& origin, std::int64_t now) {
    const std::lock_guard lock(jar().mutex);
    return cookieLineFor(jar().cookies, origin, now);
}

void takeSetCookieIntoStore(const CookieOrigin& origin, std::string_view value, std::int64_t now) {
    const std::lock_guard lock(jar().mutex);
    takeSetCookie(jar().cookies, origin, value, now);
}

}  // namespace tovrel::net
