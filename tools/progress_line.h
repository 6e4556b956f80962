// The lines tovrel-get writes about a download on standard error: the
// progress line a terminal redraws in place, and the summary that replaces it
// at the end (the only line written to a pipe).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "download/download.h"

namespace tovrel {

// The columns text takes on a terminal: two for a wide (East Asian)
// character, one for any other.
int displayColumns(std::string_view utf8);

// A byte count for people: "512 B", "20.3 KiB", "1.0 GiB".
std::string byteCount(std::int64_t bytes);

// The progress line of at most columns - 1 columns: the name (cut to fit),
// the percentage or, when the length is not known, the bytes so far, the
// bytes so far and in all (over every connection), the speed, the time left
// and the connections that fetch now. seconds is the time
// this run has taken so far.
std::string progressLine(const DownloadProgress& progress, double seconds, int columns);

// The summary: the path, the bytes this run brought in how long and at what
// speed, and where it resumed when it did.
std::string summaryLine(std::string_view path, const DownloadProgress& progress, double seconds);

}  // namespace tovrel
