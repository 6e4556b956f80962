// Code page 936 with iconv. glibc's CP936 lacks the user-defined areas and
// the unassigned two-byte codes that Windows' code page 936 maps to the
// private-use characters U+E000-U+E864; they are mapped here as Windows maps
// them, so that every two-byte code converts as it does on Windows and a valid
// code page 936 text converted to UTF-16 and back is byte-identical.
#include "base/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "base/codepage_backend.h"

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

// UTF-16 in this machine's byte order, as a std::u16string holds it.
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

constexpr char16_t kReplacement = 0xFFFD;

// The bytes of UTF-16 units, as iconv reads them.
std::string_view unitBytes(const char16_t* units, std::size_t count) {
    return {reinterpret_cast<const char*>(units), count * sizeof(char16_t)};
}

// Appends UTF-16 units that iconv wrote (whole characters) to out.
void appendUnits(std::u16string& out, std::string_view bytes) {
    const std::size_t count = bytes.size() / sizeof(char16_t);
    const std::size_t at = out.size();
    out.resize(at + count);
    std::memcpy(out.data() + at, bytes.data(), count * sizeof(char16_t));
}

// How many UTF-16 units go to iconv at once.
constexpr std::size_t kUnitsAtOnce = 256;

std::size_t oneUnit(std::string_view) {
    return sizeof(char16_t);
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

bool isPrivateUse(char16_t unit) {
    return unit >= kPrivateFirst && unit <= kPrivateLast;
}

}  // namespace

namespace codepage_backend {

std::u16string fromAnsi(std::string_view ansi) {
    Converter toUtf16(kUtf16, "CP936");
    std::u16string out;
    out.reserve(ansi.size());
    const std::string_view replacement = unitBytes(&kReplacement, 1);
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) {
        if (end > runStart)
            toUtf16.convert(ansi.substr(runStart, end - runStart), replacement, oneAnsiCharacter,
                            [&out](std::string_view units) { appendUnits(out, units); });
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
            out += *ch;
            runStart = i + 2;
        }
        i += 2;
    }
    flush(ansi.size());
    return out;
}

// The private-use characters go to their two-byte codes; the runs between
// them go through iconv.
void appendAnsi(std::u16string_view utf16, std::string& out) {
    Converter toAnsi("CP936", kUtf16);
    // In short pieces: glibc's iconv pays for a character it cannot
    // convert in proportion to the input it was given in that call.
    auto convertRun = [&](std::u16string_view run) {
        while (!run.empty()) {
            const std::u16string_view piece = run.substr(0, kUnitsAtOnce);
            toAnsi.convert(unitBytes(piece.data(), piece.size()), "?", oneUnit,
                           [&out](std::string_view ansi) { out.append(ansi); });
            run.remove_prefix(piece.size());
        }
    };
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        if (!isPrivateUse(utf16[i])) continue;
        convertRun(utf16.substr(runStart, i - runStart));
        out += privateCode(utf16[i]);
        runStart = i + 1;
    }
    convertRun(utf16.substr(runStart));
}

bool appendAnsiExactly(char16_t character, std::string& out) {
    if (isPrivateUse(character)) {
        out += privateCode(character);
        return true;
    }
    Converter toAnsi("CP936", kUtf16);
    return toAnsi.convertExactly(unitBytes(&character, 1), out);
}

}  // namespace codepage_backend

}  // namespace tovrel
