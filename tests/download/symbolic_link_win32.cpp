#include "tests/download/symbolic_link.h"

#include <windows.h>

#include <filesystem>

namespace tovrel::fakes {

namespace {

// Lets a process without the privilege make a link where the system allows
// it (developer mode).
constexpr DWORD kUnprivileged = 0x2;

}  // namespace

std::string makeSymbolicLink(const std::string& target, const std::string& link) {
    const std::wstring from = std::filesystem::path(link).make_preferred().wstring();
    const std::wstring to = std::filesystem::path(target).make_preferred().wstring();
    if (CreateSymbolicLinkW(from.c_str(), to.c_str(), kUnprivileged) == 0) {
        return "CreateSymbolicLinkW failed with error " + std::to_string(GetLastError());
    }
    // The link itself, not what it points to: a reparse point. (Wine's
    // CreateSymbolicLinkW says it made one and makes nothing.)
    const DWORD attributes = GetFileAttributesW(from.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return "CreateSymbolicLinkW made no link";
    }
    return {};
}

}  // namespace tovrel::fakes
