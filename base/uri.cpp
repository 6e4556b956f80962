#include "base/uri.h"

#include "base/codepage.h"

namespace tovrel {

namespace {

bool standsAsItIs(unsigned char byte) {
    if (byte <= 0x20 || byte >= 0x7F) return false;
    switch (byte) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return false;
        default:
            return true;
    }
}

}  // namespace

std::string uriEncoded(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (standsAsItIs(byte)) {
            out += c;
        } else {
            out += '%';
            appendHexDigits(out, byte);
        }
    }
    return out;
}

}  // namespace tovrel
