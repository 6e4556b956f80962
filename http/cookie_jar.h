// Cookies kept as a browser keeps them, for a transport without a store of
// its own (WinINet with its cookie handling off): reading a Set-Cookie value
// into a jar, and the Cookie line a jar gives a request.
#pragma once

#include "http/cookie_store.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::net {

// Where a request went: the host (lower case, no port), the object path and
// whether it was https.
struct CookieOrigin {
    std::string_view host;
    std::string_view path;
    bool secure = false;
};

// Reads one Set-Cookie value (name=value and its attributes) sent in answer
// to a request to origin and puts the cookie into jar, replacing one of the
// same name, domain and path; an expired one (Max-Age 0 or less, Expires in
// the past) removes that cookie instead. A value without a name, or with a
// Domain that the host is not in, changes nothing. now: seconds since the
// epoch. A name or value holding a control byte is no cookie either.
void takeSetCookie(std::vector<StoredCookie>& jar, const CookieOrigin& origin,
                   std::string_view value, std::int64_t now);

// The Cookie line's value for a request to origin: each cookie whose domain
// and path match and that has not expired (secure ones only over https),
// longer paths first, as "name=value" joined by "; ". Empty for none.
std::string cookieLineFor(const std::vector<StoredCookie>& jar, const CookieOrigin& origin,
                          std::int64_t now);

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT" and the other two forms) as
// seconds since the epoch; -1 when it cannot be read.
std::int64_t parseHttpDate(std::string_view date);

}  // namespace tovrel::net
