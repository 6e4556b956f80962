// The name a download is saved under: the one the answer gives, or else the
// address's; made safe to create in the folder; numbered when it is taken.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "download/folder.h"
#include "http/answer.h"

namespace tovrel {

// The longest name a download gets, in bytes: NAME.part.tovrel must still fit
// in the 255 bytes a file name may have.
inline constexpr std::size_t kMostNameBytes = 243;

// The file name an answer's Content-Disposition gives, as UTF-8:
// filename*=UTF-8''... (percent-encoded UTF-8) first, then filename=...,
// quoted or not, read as code page 936 unless it is UTF-8 (see
// isUtf8Address). Empty when there is none.
std::string nameFromDisposition(const Answer& answer);

// The last path segment of an address (before any query), percent-decoded, as
// UTF-8: code page 936 bytes are converted unless they are UTF-8.
std::string nameFromAddress(std::string_view address);

// name made safe to create in a folder: what follows its last "/" or "\",
// every control character (and a byte that begins no UTF-8 character) made
// "_", cut to kMostNameBytes at a character's boundary. Empty when nothing of
// it is left, or when it is "." or "..".
std::string safeFileName(std::string_view name);

// name with " (number)" before its extension ("a (1).zip"), the part before
// cut so that the whole stays within kMostNameBytes.
std::string numberedName(std::string_view name, int number);

// The one probe for a free name: offers name, then numberedName(name, 1),
// (name, 2)... up to 9999 to take, until take gives anything but
// FileFault::exists, and gives what take gave then; exists ("every name is
// taken") when every one was.
FileStatus takeFirstFreeName(std::string_view name,
                             const std::function<FileStatus(const std::string& name)>& take);

}  // namespace tovrel
