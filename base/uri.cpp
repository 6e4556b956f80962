/*
 * Percent-encodes and decodes address bytes: uriEncoded keeps each byte standsAsItIs accepts and
 * writes every other one as "%" with two upper-case hex digits through appendHexDigits; uriDecoded
 * turns each "%" and two hex digits back into one byte and copies anything else unchanged.
 */
#include "base/uri.h"

#include "base/codepage.h"

namespace tovrel {

namespace {

// False for control bytes, the space, 0x7F, every byte at or above 0x80 and the nine listed
// characters; "%" passes, so existing escapes are not encoded again.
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

// The value of a hexadecimal digit, -1 for any other byte.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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

std::string uriDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside text: a trailing "%4" is copied as it is, while "%41" gives
        // 4 * 16 + 1 = 0x41, "A".
        const int high = i + 2 < text.size() && text[i] == '%' ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace tovrel
