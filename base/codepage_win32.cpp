// Code page conversions with Windows' own: MultiByteToWideChar and
// WideCharToMultiByte, always with code page 936 or UTF-8 named (the system's
// ANSI code page is 1252 on an English Windows). Malformed input is replaced
// byte by byte before Windows sees it, and best-fit mappings are off, so a
// text converts as it does on Linux: what has no form becomes "?" (or U+FFFD
// on the way to UTF-8).
#include "base/codepage.h"

#include <windows.h>

#include <string>

namespace tovrel {

namespace {

constexpr UINT kCodePage936 = 936;
constexpr wchar_t kReplacement = 0xFFFD;

void appendUnits(std::wstring& out, std::string_view bytes, UINT codePage, DWORD flags) {
    if (bytes.empty()) return;
    const int size = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    if (units <= 0) return;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(units));
    MultiByteToWideChar(codePage, flags, bytes.data(), size, out.data() + at, units);
}

// UTF-8 to UTF-16 units: well-formed runs through Windows, each byte that
// starts no well-formed character as U+FFFD.
std::wstring wideFromUtf8(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t length = utf8CharacterLength(utf8.substr(i));
        if (length != 0) {
            i += length;
            continue;
        }
        appendUnits(out, utf8.substr(runStart, i - runStart), CP_UTF8, 0);
        out.push_back(kReplacement);
        runStart = ++i;
    }
    appendUnits(out, utf8.substr(runStart), CP_UTF8, 0);
    return out;
}

// UTF-16 units to code page 936 (or UTF-8); a character with no form becomes
// "?", never a look-alike. usedDefault (when given) tells whether one did.
std::string narrow(std::wstring_view wide, UINT codePage, bool* usedDefault = nullptr) {
    std::string out;
    if (wide.empty()) return out;
    const int size = static_cast<int>(wide.size());
    const bool ansi = codePage == kCodePage936;
    const DWORD flags = ansi ? WC_NO_BEST_FIT_CHARS : 0;
    const char* defaultChar = ansi ? "?" : nullptr;
    BOOL defaulted = FALSE;
    BOOL* defaultedOut = ansi ? &defaulted : nullptr;
    const int bytes =
        WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, defaultChar, nullptr);
    if (bytes <= 0) return out;
    out.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(codePage, flags, wide.data(), size, out.data(), bytes, defaultChar,
                        defaultedOut);
    if (usedDefault != nullptr) *usedDefault = defaulted != FALSE;
    return out;
}

// Each character beyond U+FFFF (a surrogate pair) as one "?": code page 936
// has none of them, and Windows would write a "?" for each half.
std::wstring withoutSupplementary(std::wstring wide) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t unit = wide[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            wide[out++] = L'?';
            ++i;
        } else {
            wide[out++] = unit;
        }
    }
    wide.resize(out);
    return wide;
}

// A code page 936 character: a lead byte takes its trail byte with it.
std::size_t ansiCharacterLength(std::string_view rest) {
    return static_cast<unsigned char>(rest[0]) >= 0x80 && rest.size() >= 2 ? 2 : 1;
}

}  // namespace

std::string utf8ToWide(std::string_view utf8) {
    const std::wstring wide = wideFromUtf8(utf8);
    std::string out;
    out.reserve(wide.size() * 2);
    for (const wchar_t unit : wide) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>((unit >> 8) & 0xFF);
    }
    return out;
}

std::string utf8ToAnsi(std::string_view utf8) {
    return narrow(withoutSupplementary(wideFromUtf8(utf8)), kCodePage936);
}

std::string ansiToUtf8(std::string_view ansi) {
    std::wstring wide;
    wide.reserve(ansi.size());
    const int size = static_cast<int>(ansi.size());
    if (!ansi.empty() && MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, ansi.data(), size,
                                             nullptr, 0) > 0) {
        appendUnits(wide, ansi, kCodePage936, MB_ERR_INVALID_CHARS);
    } else {
        // Character by character: one that is not code page 936 becomes U+FFFD.
        std::size_t i = 0;
        while (i < ansi.size()) {
            const std::string_view character = ansi.substr(i, ansiCharacterLength(ansi.substr(i)));
            const std::size_t before = wide.size();
            appendUnits(wide, character, kCodePage936, MB_ERR_INVALID_CHARS);
            if (wide.size() == before) wide.push_back(kReplacement);
            i += character.size();
        }
    }
    return narrow(wide, CP_UTF8);
}

std::string utf8ToAnsiPercentEncoding(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const std::size_t length = utf8CharacterLength(utf8);
        const std::string_view character = utf8.substr(0, length == 0 ? 1 : length);
        bool usedDefault = true;
        std::string ansi;
        if (length != 0 && length < 4)
            ansi = narrow(wideFromUtf8(character), kCodePage936, &usedDefault);
        out += usedDefault || ansi.empty() ? percentEncoded(character) : ansi;
        utf8.remove_prefix(character.size());
    }
    return out;
}

}  // namespace tovrel
