// What a platform's code page 936 conversion gives base/codepage.cpp: code
// page 936 to and from UTF-16, nothing else. codepage_iconv.cpp (Linux) and
// codepage_win32.cpp (Windows) each fill it in; only base/ includes this.
#pragma once

#include <string>
#include <string_view>

namespace tovrel::codepage_backend {

// Code page 936 to UTF-16. A byte sequence that is not code page 936 (a lead
// byte takes its trail byte with it) becomes U+FFFD.
std::u16string fromAnsi(std::string_view ansi);

// Appends utf16, which holds no surrogate, in code page 936; a character with
// no form there becomes "?".
void appendAnsi(std::u16string_view utf16, std::string& out);

// Appends the code page 936 form of character (not a surrogate) and gives
// true, or gives false with out unchanged when it has none.
bool appendAnsiExactly(char16_t character, std::string& out);

}  // namespace tovrel::codepage_backend
