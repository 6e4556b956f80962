// Code page conversions with iconv. glibc's CP936 lacks the user-defined
// areas and the unassigned two-byte codes that Windows' code page 936 maps to
// the private-use characters U+E000-U+E864; they are mapped here as Windows
// maps them, so that every two-byte code converts as it does on Windows and a
// valid code page 936 text converted to UTF-8 and back is byte-identical.
#include "base/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <vector>

namespace tovrel {

namespace {

// One iconv conversion descriptor, closed on every path.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts input, handing the output to sink in pieces; at a sequence
    // the source cannot decode (or the target cannot encode), hands sink the
    // replacement and skips skipBytes(rest) input bytes. Every piece ends at
    // a character boundary.
    template <class Skip, class Sink>
    void convert(std::string_view input, std::string_view replacement, Skip skipBytes, Sink sink) {
        if (!ok()) return;
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buffer[16384];
        while (inLeft > 0) {
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t rc = iconv(cd_, &in, &inLeft, &dst, &dstLeft);
            if (dst != buffer)
                sink(std::string_view(buffer, static_cast<std::size_t>(dst - buffer)));
            if (rc != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (a sequence cut short at the end).
            sink(replacement);
            const std::size_t skip = skipBytes(std::string_view(in, inLeft));
            in += skip;
            inLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        if (dst != buffer) sink(std::string_view(buffer, static_cast<std::size_t>(dst - buffer)));
    }

    template <class Skip>
    std::string run(std::string_view input, std::string_view replacement, Skip skipBytes) {
        std::string out;
        if (!ok()) return out;
        out.reserve(input.size() + input.size() / 2 + 16);
        convert(input, replacement, skipBytes,
                [&out](std::string_view piece) { out.append(piece); });
        return out;
    }

    // Converts one whole character and appends it to out; false, with out
    // unchanged, when the target has no exact form for it.
    bool convertExactly(std::string_view character, std::string& out) {
        if (!ok()) return false;
        char* in = const_cast<char*>(character.data());
        std::size_t inLeft = character.size();
        char buffer[16];
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t rc = iconv(cd_, &in, &inLeft, &dst, &dstLeft);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (rc != 0 || inLeft != 0) return false;
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        return true;
    }

  private:
    iconv_t cd_;
};

// U+FFFD in UTF-16LE and in UTF-8.
constexpr std::string_view kWideReplacement{"\xfd\xff", 2};
constexpr std::string_view kUtf8Replacement{"\xef\xbf\xbd", 3};

std::size_t oneByte(std::string_view) {
    return 1;
}

// A UTF-16LE unit, or a surrogate pair when one stands there.
std::size_t oneWideCharacter(std::string_view rest) {
    if (rest.size() >= 4) {
        const auto high = static_cast<unsigned char>(rest[1]);
        const auto nextHigh = static_cast<unsigned char>(rest[3]);
        if (high >= 0xD8 && high <= 0xDB && nextHigh >= 0xDC && nextHigh <= 0xDF) return 4;
    }
    return rest.size() >= 2 ? 2 : rest.size();
}

// A code page 936 character: a lead byte takes its trail byte with it.
std::size_t oneAnsiCharacter(std::string_view rest) {
    return static_cast<unsigned char>(rest[0]) >= 0x80 && rest.size() >= 2 ? 2 : 1;
}

// The unassigned codes between the standard rows, ascending; together they
// take U+E766-U+E864 one after another.
struct CodeRange {
    unsigned first;
    unsigned last;
};
constexpr std::array<CodeRange, 26> kUnassigned{{
    {0xa2ab, 0xa2b0}, {0xa2e3, 0xa2e4}, {0xa2ef, 0xa2f0}, {0xa2fd, 0xa2fe}, {0xa4f4, 0xa4fe},
    {0xa5f7, 0xa5fe}, {0xa6b9, 0xa6c0}, {0xa6d9, 0xa6df}, {0xa6ec, 0xa6ed}, {0xa6f3, 0xa6f3},
    {0xa6f6, 0xa6fe}, {0xa7c2, 0xa7d0}, {0xa7f2, 0xa7fe}, {0xa896, 0xa8a0}, {0xa8bc, 0xa8bc},
    {0xa8bf, 0xa8bf}, {0xa8c1, 0xa8c4}, {0xa8ea, 0xa8fe}, {0xa958, 0xa958}, {0xa95b, 0xa95b},
    {0xa95d, 0xa95f}, {0xa989, 0xa995}, {0xa997, 0xa9a3}, {0xa9f0, 0xa9fe}, {0xd7fa, 0xd7fe},
    {0xfe50, 0xfea0},
}};

constexpr char16_t kPrivateFirst = 0xE000;
constexpr char16_t kUnassignedFirst = 0xE766;
constexpr char16_t kPrivateLast = 0xE864;

// A valid trail byte: 40-7E or 80-FE.
bool validTrail(unsigned trail) {
    return trail >= 0x40 && trail <= 0xfe && trail != 0x7f;
}

// The unassigned codes one by one, in order.
const std::vector<unsigned>& unassignedCodes() {
    static const std::vector<unsigned> codes = [] {
        std::vector<unsigned> all;
        for (const CodeRange& range : kUnassigned)
            for (unsigned code = range.first; code <= range.last; ++code)
                if (validTrail(code & 0xff)) all.push_back(code);
        return all;
    }();
    return codes;
}

// Position of a trail byte in a row of the third user-defined area (40-A0).
unsigned lowTrailIndex(unsigned trail) {
    return trail < 0x7f ? trail - 0x40 : trail - 0x41;
}

// The private-use character of a two-byte code, if it has one.
std::optional<char16_t> privateCharacter(unsigned lead, unsigned trail) {
    if (!validTrail(trail)) return std::nullopt;
    if (lead >= 0xaa && lead <= 0xaf && trail >= 0xa1)
        return static_cast<char16_t>(0xE000 + (lead - 0xaa) * 94 + (trail - 0xa1));
    if (lead >= 0xf8 && lead <= 0xfe && trail >= 0xa1)
        return static_cast<char16_t>(0xE234 + (lead - 0xf8) * 94 + (trail - 0xa1));
    if (lead >= 0xa1 && lead <= 0xa7 && trail <= 0xa0)
        return static_cast<char16_t>(0xE4C6 + (lead - 0xa1) * 96 + lowTrailIndex(trail));
    const std::vector<unsigned>& codes = unassignedCodes();
    const auto found = std::lower_bound(codes.begin(), codes.end(), lead << 8 | trail);
    if (found == codes.end() || *found != (lead << 8 | trail)) return std::nullopt;
    return static_cast<char16_t>(kUnassignedFirst + (found - codes.begin()));
}

// The two-byte code of a private-use character in U+E000-U+E864.
std::string privateCode(char16_t ch) {
    unsigned code = 0;
    if (ch < 0xE234) {
        code = (0xaa + (ch - 0xE000) / 94) << 8 | (0xa1 + (ch - 0xE000) % 94);
    } else if (ch < 0xE4C6) {
        code = (0xf8 + (ch - 0xE234) / 94) << 8 | (0xa1 + (ch - 0xE234) % 94);
    } else if (ch < kUnassignedFirst) {
        const unsigned index = (ch - 0xE4C6) % 96;
        code = (0xa1 + (ch - 0xE4C6) / 96) << 8 | (index < 0x3f ? 0x40 + index : 0x41 + index);
    } else {
        code = unassignedCodes().at(ch - kUnassignedFirst);
    }
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
}

// The private-use character at the start of UTF-8 text, if one of
// U+E000-U+E864 stands there (three bytes, EE 80 80 to EE A1 A4).
std::optional<char16_t> privateUseAt(std::string_view utf8) {
    if (utf8.size() < 3 || static_cast<unsigned char>(utf8[0]) != 0xEE) return std::nullopt;
    if (utf8CharacterLength(utf8) != 3) return std::nullopt;
    const char16_t ch =
        static_cast<char16_t>(0xE000 | (static_cast<unsigned char>(utf8[1]) & 0x3F) << 6 |
                              (static_cast<unsigned char>(utf8[2]) & 0x3F));
    if (ch < kPrivateFirst || ch > kPrivateLast) return std::nullopt;
    return ch;
}

void appendUtf8(std::string& out, char16_t ch) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
}

// Converts utf8 in runs between the private-use characters, which go to
// their two-byte codes; convertRun(run, out) appends a run's conversion.
template <class ConvertRun>
std::string withPrivateUse(std::string_view utf8, ConvertRun convertRun) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::optional<char16_t> ch = privateUseAt(utf8.substr(i));
        if (!ch) {
            ++i;
            continue;
        }
        if (i > runStart) convertRun(utf8.substr(runStart, i - runStart), out);
        out += privateCode(*ch);
        i += 3;
        runStart = i;
    }
    if (utf8.size() > runStart) convertRun(utf8.substr(runStart), out);
    return out;
}

}  // namespace

std::string utf8ToWide(std::string_view utf8) {
    Converter toWide("UTF-16LE", "UTF-8");
    return toWide.run(utf8, kWideReplacement, oneByte);
}

namespace {

void appendAnsi(std::string_view utf8, std::string& out) {
    // UTF-16LE pieces go on to code page 936 as they come, so no copy of the
    // whole text in UTF-16 is made. The result is never longer than the input:
    // each character, and each malformed byte, takes no more bytes in code
    // page 936 than in UTF-8.
    Converter toWide("UTF-16LE", "UTF-8");
    Converter toAnsi("CP936", "UTF-16LE");
    if (!toWide.ok() || !toAnsi.ok()) return;
    toWide.convert(utf8, kWideReplacement, oneByte, [&](std::string_view wide) {
        toAnsi.convert(wide, "?", oneWideCharacter,
                       [&out](std::string_view ansi) { out.append(ansi); });
    });
}

}  // namespace

std::string utf8ToAnsi(std::string_view utf8) {
    return withPrivateUse(utf8, appendAnsi);
}

std::string ansiToUtf8(std::string_view ansi) {
    Converter toUtf8("UTF-8", "CP936");
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 2);
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) {
        if (end > runStart)
            out += toUtf8.run(ansi.substr(runStart, end - runStart), kUtf8Replacement,
                              oneAnsiCharacter);
    };
    std::size_t i = 0;
    while (i < ansi.size()) {
        const auto lead = static_cast<unsigned char>(ansi[i]);
        if (lead < 0x81 || lead == 0xff || i + 1 == ansi.size()) {
            ++i;
            continue;
        }
        const auto trail = static_cast<unsigned char>(ansi[i + 1]);
        if (const auto ch = privateCharacter(lead, trail)) {
            flush(i);
            appendUtf8(out, *ch);
            runStart = i + 2;
        }
        i += 2;
    }
    flush(ansi.size());
    return out;
}

std::string utf8ToAnsiPercentEncoding(std::string_view utf8) {
    Converter toAnsi("CP936", "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const std::size_t length = utf8CharacterLength(utf8);
        const std::string_view character = utf8.substr(0, length == 0 ? 1 : length);
        if (const auto ch = length == 3 ? privateUseAt(character) : std::nullopt) {
            out += privateCode(*ch);
        } else if (length == 0 || !toAnsi.convertExactly(character, out)) {
            out += percentEncoded(character);
        }
        utf8.remove_prefix(character.size());
    }
    return out;
}

}  // namespace tovrel
