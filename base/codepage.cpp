// What of the code page conversions needs no platform: UTF-8 well-formedness,
// the way through UTF-16, the characters beyond U+FFFF and percent-encoding.
// Code page 936 itself is the backend's: codepage_iconv.cpp (Linux) or
// codepage_win32.cpp (Windows).
#include "base/codepage.h"

#include <algorithm>

#include "base/codepage_backend.h"

namespace tovrel {

namespace {

bool isSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

}  // namespace

std::u16string ansiToUtf16(std::string_view ansi) {
    return codepage_backend::fromAnsi(ansi);
}

// Code page 936 has no character beyond U+FFFF: a surrogate pair is one "?",
// and so is a surrogate without its partner ("?" is itself in code page 936).
std::string utf16ToAnsi(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 2);
    if (std::none_of(utf16.begin(), utf16.end(), isSurrogate)) {
        codepage_backend::appendAnsi(utf16, out);
        return out;
    }
    std::u16string withoutSurrogates;
    withoutSurrogates.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (!isSurrogate(unit)) {
            withoutSurrogates += unit;
            continue;
        }
        withoutSurrogates += u'?';
        if (unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF)
            ++i;
    }
    codepage_backend::appendAnsi(withoutSurrogates, out);
    return out;
}

std::string utf8ToAnsi(std::string_view utf8) {
    return utf16ToAnsi(utf8ToUtf16(utf8));
}

std::string ansiToUtf8(std::string_view ansi) {
    return utf16ToUtf8(ansiToUtf16(ansi));
}

std::string utf8ToAnsiPercentEncoding(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const std::size_t length = utf8CharacterLength(utf8);
        const std::string_view character = utf8.substr(0, length == 0 ? 1 : length);
        // ASCII is itself in code page 936; a character of four UTF-8 bytes
        // lies beyond U+FFFF, where code page 936 has none.
        if (length == 1) {
            out += character;
        } else if (length == 0 || length == 4 ||
                   !codepage_backend::appendAnsiExactly(utf8ToUtf16(character).front(), out)) {
            out += percentEncoded(character);
        }
        utf8.remove_prefix(character.size());
    }
    return out;
}

std::size_t utf8CharacterLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return 1;
    // The range of the second byte narrows for E0, ED, F0 and F4 so that
    // overlong forms, surrogates and code points past U+10FFFF fall out.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < low || second > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if (next < 0x80 || next > 0xBF) return 0;
    }
    return length;
}

void appendHexDigits(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

std::string percentEncoded(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        out += '%';
        appendHexDigits(out, static_cast<unsigned char>(c));
    }
    return out;
}

}  // namespace tovrel
