// Making a symbolic link for a test of the folder, one file per platform
// (symbolic_link_posix.cpp, symbolic_link_win32.cpp).
#pragma once

#include <string>

namespace tovrel::fakes {

// Makes link a symbolic link to target (which need not be there). Empty when
// it was made, else why not.
std::string makeSymbolicLink(const std::string& target, const std::string& link);

}  // namespace tovrel::fakes
