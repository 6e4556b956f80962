// The exit status a test reads from a process that ended with exit(-1), as
// the fatal report ends it: its low byte, 255, on Linux; -1 itself on Windows.
#pragma once

namespace tovrel::fakes {

#ifdef _WIN32
inline constexpr int kFatalExitStatus = -1;
#else
inline constexpr int kFatalExitStatus = 255;
#endif

}  // namespace tovrel::fakes
