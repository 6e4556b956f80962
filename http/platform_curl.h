// What the libcurl backend's files share (platform_curl.cpp,
// cookie_store_curl.cpp, libcurl_on_demand.cpp's users).
#pragma once

namespace tovrel::net {

// Sets libcurl up for the process, once; false when it cannot be.
bool libcurlReady();

// The libcurl share handle that holds the process-wide cookie store.
void* cookieShareHandle();

}  // namespace tovrel::net
