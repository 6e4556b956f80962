// The conversions of base/codepage.h for Windows code, whose text is
// std::wstring (UTF-16 units): the window's controls, file names, the
// command line, the system's messages. Only Windows code includes this.
#pragma once

#include <string>
#include <string_view>

namespace tovrel {

// UTF-8 and UTF-16, as utf8ToUtf16 and utf16ToUtf8.
std::wstring utf8ToWide(std::string_view utf8);
std::string wideToUtf8(std::wstring_view wide);

// Code page 936 and UTF-16, as ansiToUtf16 and utf16ToAnsi: the windows'
// controls hold what the core's code page 936 texts say.
std::wstring ansiToWide(std::string_view ansi);
std::string wideToAnsi(std::wstring_view wide);

}  // namespace tovrel
