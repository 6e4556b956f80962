// Downloading the file behind an address into a folder: the body streamed to
// NAME.part through the request routine (the process-wide cookie store, the
// agent string, the share page as referrer), flushed to the disk and renamed
// to NAME once complete; a cut resumed with a Range request, in the same run
// and in the next one. NAME is the answer's or the address's (file_name.h).
//
// Once the first answer shows that the server takes ranges (a 206 to a
// Range, or "Accept-Ranges: bytes" with a length) and names a validator, the
// file is fetched over several connections at once (range_plan.h), each range
// written at its offset, each request with If-Range: a 200 answer or another
// validator starts the file over. A connection the server refuses (503, 429,
// refused, reset) while others work tells that it takes fewer: the download
// stays at the number that worked. NAME.part is locked while a run writes it.
//
// Beside NAME.part stands its state, NAME.part.tovrel (part_state.h): the
// address, the validator the server gave (its ETag, or its Last-Modified date)
// and the length it announced. A part whose server gave no validator is not
// resumed but fetched again from its start, since nothing would tell a changed
// file from the same one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "download/folder.h"

namespace tovrel {

// The retries after a cut that a download makes unless told otherwise.
inline constexpr int kDefaultRetries = 3;
// The connections a download opens at most unless told otherwise, and the
// range allowed.
inline constexpr int kDefaultConnections = 4;
inline constexpr int kFewestConnections = 1;
inline constexpr int kMostConnections = 16;

// How far a download is, handed on as the bytes arrive.
struct DownloadProgress {
    std::string name;            // the file's name, UTF-8
    std::int64_t bytes = 0;      // bytes in the part so far
    std::int64_t total = -1;     // the whole file's length, -1 when not known
    std::int64_t resumedAt = 0;  // the bytes the part held when this run began
    int connections = 0;         // the connections that fetch now
};

struct DownloadRequest {
    // The address in the form that is fetched byte for byte.
    std::string address;
    // The share page, sent as the referrer.
    std::string referrer;
    // Retries after a cut (a broken connection, 30 s without a byte), each
    // from where the last stopped.
    int retries = kDefaultRetries;
    // The connections at most (kFewestConnections to kMostConnections; a
    // number outside is brought to the nearest end).
    int connections = kDefaultConnections;
    // Asked at least every 50 ms; false stops the download, keeping the part.
    std::function<bool()> whileWaiting{};
    // Told how far the download is as its bytes arrive.
    std::function<void(const DownloadProgress&)> progress{};
};

enum class DownloadFailure {
    none,
    noAnswer,     // the request failed before an answer came, after the retries
    httpStatus,   // the server answered with an error status: nothing kept
    file,         // the folder or a file could not be written: the part kept
    cut,          // still cut after the retries: the part kept
    interrupted,  // whileWaiting said stop: the part kept
    inUse,        // another run writes the part of this address (name): nothing done
};

struct DownloadResult {
    DownloadFailure failure = DownloadFailure::none;
    // The saved file's name (UTF-8), or the part's when one was kept.
    std::string name;
    // The answer's status line, for an error status.
    std::string statusLine;
    // The file fault, for a failure to write.
    FileStatus fileStatus;
    // The bytes saved, and the length the answer announced (-1: none).
    std::int64_t bytes = 0;
    std::int64_t total = -1;
};

// Downloads request.address into folder (see the file's head). A part that
// an earlier run left for the same address is resumed; a name that is taken
// gets " (1)", " (2)" and so on. Request failures go where the request
// routine sends them.
DownloadResult downloadFile(const DownloadRequest& request, const Folder& folder);

}  // namespace tovrel
