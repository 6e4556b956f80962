// UTF-8 and UTF-16, into each other: the project's one conversion between
// them, written out here rather than asked of the platform, so that both
// platforms give the same units for the same bytes, malformed ones included.
#include "base/codepage.h"

namespace tovrel {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Chooses 1 to 4 bytes by the code point's range; U+00E9 is below 0x800, so it gives 0xC0 | (0xE9
// >> 6) = C3 and 0x80 | 0x29 = A9.
void appendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8) {
    // The value bits of a lead byte, by the character's length.
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        // Only non-ASCII leads reach utf8CharacterLength; a malformed start gives one U+FFFD and
        // advances a single byte, so the following byte is tried as a new start.
        const std::size_t length = utf8CharacterLength(utf8.substr(i));
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // kLeadBits keeps the lead's value bits and each continuation byte adds six more: E4 B8 AD
        // gives 4 << 12 | 0x38 << 6 | 0x2D = U+4E2D.
        char32_t point = lead & kLeadBits[length];
        for (std::size_t k = 1; k < length; ++k)
            point = point << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        // A point above U+FFFF becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which
        // gives D800 | 0x3D = D83D and DC00 | 0x200 = DE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (point >> 10));
            out += static_cast<char16_t>(0xDC00 | (point & 0x3FF));
        } else {
            out += static_cast<char16_t>(point);
        }
        i += length;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() + utf16.size() / 2);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        // A high surrogate forms a character only when a low one follows it directly; the pair is
        // combined into one point and both units are consumed.
        if (isHighSurrogate(unit) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(utf16[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace tovrel
