// libcurl verifies against the test CA's file in place of the system's store.
#include "tests/support/trusted_ca.h"

#include "http/platform.h"

namespace tovrel::fakes {

void trustTestCa(const std::string& caFile) {
    net::setCaFileForTesting(caFile);
}

}  // namespace tovrel::fakes
