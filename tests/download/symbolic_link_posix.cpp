/*
 * Makes the link with POSIX symlink, giving an empty string on success and otherwise the errno
 * text.
 */
#include "tests/download/symbolic_link.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tovrel::fakes {

std::string makeSymbolicLink(const std::string& target, const std::string& link) {
    if (::symlink(target.c_str(), link.c_str()) == 0) return {};
    return std::strerror(errno);
}

}  // namespace tovrel::fakes
