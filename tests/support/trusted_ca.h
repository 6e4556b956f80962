// The test CA made trusted by the HTTP client under test: libcurl is given
// its file (trusted_ca_posix.cpp); WinINet, which reads the system's trusted
// roots only, finds it among the current user's (trusted_ca_win32.cpp).
#pragma once

#include <string>

namespace tovrel::fakes {

// Makes the CA certificate in the PEM file caFile trusted from now on; an
// empty caFile trusts the system's own roots again.
void trustTestCa(const std::string& caFile);

}  // namespace tovrel::fakes
