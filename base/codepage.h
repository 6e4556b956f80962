// Conversions between UTF-8, UTF-16 and code page 936 (Windows' GBK, where
// U+20AC is the byte 0x80). None of them adds a terminating zero.
//
// UTF-8 and UTF-16 convert into each other in one place, the same on every
// platform (utf16.cpp): a byte that starts no well-formed UTF-8 character, and
// a surrogate without its partner, become U+FFFD. Code page 936 is the
// platform's (iconv on Linux, Windows' own on Windows) behind
// codepage_backend.h. A character that has no code page 936 form becomes "?",
// never a look-alike; so do U+FFFD and every character beyond U+FFFF. Windows
// code takes std::wstring through base/wide_win32.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovrel {

// UTF-8 to UTF-16.
std::u16string utf8ToUtf16(std::string_view utf8);
// UTF-16 to UTF-8.
std::string utf16ToUtf8(std::u16string_view utf16);

// UTF-8 to code page 936, through UTF-16.
std::string utf8ToAnsi(std::string_view utf8);
// Code page 936 to UTF-8. A byte sequence that is not code page 936 becomes
// U+FFFD.
std::string ansiToUtf8(std::string_view ansi);

// Code page 936 and UTF-16, as the windows' text controls hold text: a valid
// code page 936 text converted to UTF-16 and back is byte-identical (the
// user-defined and unassigned codes are the private-use characters
// U+E000-U+E864, as on Windows).
std::u16string ansiToUtf16(std::string_view ansi);
std::string utf16ToAnsi(std::u16string_view utf16);

// The length (1 to 4) of the well-formed UTF-8 character at the start of text,
// or 0 when none starts there: no overlong form, no surrogate, nothing above
// U+10FFFF.
std::size_t utf8CharacterLength(std::string_view text);

// Appends byte as two upper-case hexadecimal digits.
void appendHexDigits(std::string& out, unsigned char byte);

// Each byte as "%" and two upper-case hexadecimal digits.
std::string percentEncoded(std::string_view bytes);

// UTF-8 to code page 936 without losing a character: one with no code page 936
// form, and a byte that starts no well-formed UTF-8 character, are written as
// their UTF-8 bytes percent-encoded ("%ED%95%9C" for U+D55C).
std::string utf8ToAnsiPercentEncoding(std::string_view utf8);

}  // namespace tovrel
