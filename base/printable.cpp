/*
 * Readies bytes for one terminal line: printable writes each control byte as \xHH and passes every
 * other byte, and cutAtCharacter trims text to a byte limit without splitting a UTF-8 character.
 */
#include "base/printable.h"

#include "base/codepage.h"

namespace tovrel {

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            appendHexDigits(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::string_view cutAtCharacter(std::string_view text, std::size_t most) {
    if (text.size() <= most) return text;
    // text[most] is the first byte dropped; when it is not a 10xxxxxx continuation byte, cutting
    // at most splits nothing.
    std::size_t cut = most;
    // Back to the start of a UTF-8 character: 10xxxxxx bytes continue one.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace tovrel
