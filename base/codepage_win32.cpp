// Code page 936 with Windows' own MultiByteToWideChar and WideCharToMultiByte,
// always with code page 936 named (the system's ANSI code page is 1252 on an
// English Windows) and best-fit mappings off, so that a text converts as it
// does on Linux: what has no form becomes "?", never a look-alike. And the
// std::wstring forms of base/codepage.h's conversions (base/wide_win32.h).
#include <windows.h>

#include <string>

#include "base/codepage.h"
#include "base/codepage_backend.h"
#include "base/wide_win32.h"

namespace tovrel {

namespace {

constexpr UINT kCodePage936 = 936;
constexpr wchar_t kReplacement = 0xFFFD;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

std::wstring toWstring(std::u16string_view units) {
    return {units.begin(), units.end()};
}

std::u16string toU16string(std::wstring_view units) {
    return {units.begin(), units.end()};
}

// Appends the code page 936 bytes' characters to out; false, with out
// unchanged, when they are not all code page 936.
bool appendExactUnits(std::wstring& out, std::string_view bytes) {
    const int size = static_cast<int>(bytes.size());
    const int units =
        MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (units <= 0) return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(units));
    MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS, bytes.data(), size, out.data() + at,
                        units);
    return true;
}

// UTF-16 units to code page 936; a character with no form becomes "?", never
// a look-alike. usedDefault (when given) tells whether one did.
std::string narrow(std::wstring_view wide, bool* usedDefault = nullptr) {
    std::string out;
    if (wide.empty()) return out;
    const int size = static_cast<int>(wide.size());
    BOOL defaulted = FALSE;
    const int bytes = WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                                          nullptr, 0, "?", nullptr);
    if (bytes <= 0) return out;
    out.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), bytes,
                        "?", &defaulted);
    if (usedDefault != nullptr) *usedDefault = defaulted != FALSE;
    return out;
}

// A code page 936 character: a lead byte takes its trail byte with it.
std::size_t ansiCharacterLength(std::string_view rest) {
    return static_cast<unsigned char>(rest[0]) >= 0x80 && rest.size() >= 2 ? 2 : 1;
}

}  // namespace

namespace codepage_backend {

std::u16string fromAnsi(std::string_view ansi) {
    std::wstring wide;
    if (ansi.empty()) return {};
    wide.reserve(ansi.size());
    if (!appendExactUnits(wide, ansi)) {
        // Character by character: one that is not code page 936 becomes U+FFFD.
        std::size_t i = 0;
        while (i < ansi.size()) {
            const std::string_view character = ansi.substr(i, ansiCharacterLength(ansi.substr(i)));
            if (!appendExactUnits(wide, character)) wide.push_back(kReplacement);
            i += character.size();
        }
    }
    return toU16string(wide);
}

void appendAnsi(std::u16string_view utf16, std::string& out) {
    out += narrow(toWstring(utf16));
}

bool appendAnsiExactly(char16_t character, std::string& out) {
    bool usedDefault = true;
    const std::string ansi = narrow(std::wstring(1, static_cast<wchar_t>(character)), &usedDefault);
    if (usedDefault || ansi.empty()) return false;
    out += ansi;
    return true;
}

}  // namespace codepage_backend

std::wstring utf8ToWide(std::string_view utf8) {
    return toWstring(utf8ToUtf16(utf8));
}

std::string wideToUtf8(std::wstring_view wide) {
    return utf16ToUtf8(toU16string(wide));
}

std::wstring ansiToWide(std::string_view ansi) {
    return toWstring(ansiToUtf16(ansi));
}

std::string wideToAnsi(std::wstring_view wide) {
    return utf16ToAnsi(toU16string(wide));
}

}  // namespace tovrel
