// The process-wide cookie store's primitives, one set per backend
// (cookie_store_curl.cpp: a libcurl share handle; cookie_store_wininet.cpp: the
// project's own jar). cookie_store.cpp builds the store's interface and its
// bounds on them.
#pragma once

#include "http/cookie_jar.h"
#include "http/cookie_store.h"

#include <vector>

namespace tovrel::net {

// Every cookie the store holds, in the store's order.
std::vector<StoredCookie> storedCookies();
// Adds one, replacing one of the same name, domain and path.
void storeCookie(const StoredCookie& cookie);
// Empties the store, then adds cookies in their order.
void replaceStoredCookies(const std::vector<StoredCookie>& cookies);

// For a transport that keeps the store itself (WinINet): the Cookie line the
// store gives a request to origin, and a Set-Cookie value its answer sent.
// Safe to call from the transport's worker threads.
std::string cookieLineForStore(const CookieOrigin& origin, std::int64_t now);
void takeSetCookieIntoStore(const CookieOrigin& origin, std::string_view value, std::int64_t now);

}  // namespace tovrel::net
