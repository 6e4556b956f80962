/*
 * Builds the lines shown about a download: it measures UTF-8 text in terminal columns, formats
 * byte counts and durations, and assembles the progress line and the final summary. The progress
 * line puts the right-hand fields first and gives the name only the room they leave. Speed is
 * counted only from bytes past resumedAt, so a resumed download shows this run's rate.
 */
#include "tools/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/codepage.h"

namespace tovrel {

namespace {

// The code point of a well-formed UTF-8 character of length bytes.
std::uint32_t codePoint(std::string_view c) {
    // Masks with 0xFF because char may be signed, which would otherwise spread ones into the high
    // bits.
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(c[i]) & 0xFF; };
    switch (c.size()) {
        case 1:
            return b(0);
        case 2:
            return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3:
            return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default:
            return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
                   (b(3) & 0x3F);
    }
}

// Code points in these ranges count as two columns; 0x303F, inside one range, counts as one.
bool isWide(std::uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
           (cp >= 0x20000 && cp <= 0x3FFFD);
}

// The length of the character at the start of text; 1 for a byte that begins
// none.
std::size_t characterLength(std::string_view text) {
    // utf8CharacterLength gives 0 for a byte that begins no character; stepping one byte keeps the
    // callers' loops moving.
    const std::size_t length = utf8CharacterLength(text);
    return length == 0 ? 1 : length;
}

int columnsOf(std::string_view character) {
    // A single byte is never wide, so codePoint is only used on multi-byte characters.
    return utf8CharacterLength(character) > 1 && isWide(codePoint(character)) ? 2 : 1;
}

// text cut to at most columns columns, "…" marking the cut.
std::string cutToColumns(std::string_view text, int columns) {
    // Text that already fits is returned whole, with no ellipsis.
    if (displayColumns(text) <= columns) return std::string(text);
    std::string out;
    int used = 0;
    while (!text.empty()) {
        const std::size_t length = characterLength(text);
        const int width = columnsOf(text.substr(0, length));
        // One column is held back for the ellipsis: "abcdef" cut to 4 columns gives "abc…". A wide
        // character that would cross that limit is dropped whole.
        if (used + width > columns - 1) break;
        out.append(text.substr(0, length));
        used += width;
        text.remove_prefix(length);
    }
    // With columns 0 or less the result stays empty; with 1 it is the ellipsis alone.
    if (columns > 0) out += "\u2026";
    return out;
}

std::string formatted(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string duration(double seconds) {
    // Negative times count as zero and fractions are rounded: 125 s gives "2:05", and 3725 s gives
    // "1:02:05".
    const auto whole = static_cast<std::int64_t>(std::llround(std::max(0.0, seconds)));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                      static_cast<long long>(whole % 60));
    }
    return text;
}

double speedOf(const DownloadProgress& progress, double seconds) {
    // Zero elapsed seconds gives a speed of 0 rather than dividing by zero.
    return seconds > 0 ? static_cast<double>(progress.bytes - progress.resumedAt) / seconds : 0.0;
}

}  // namespace

int displayColumns(std::string_view utf8) {
    int columns = 0;
    while (!utf8.empty()) {
        const std::size_t length = characterLength(utf8);
        columns += columnsOf(utf8.substr(0, length));
        utf8.remove_prefix(length);
    }
    return columns;
}

std::string byteCount(std::int64_t bytes) {
    // Counts under 1024, negative ones included, are printed exactly.
    if (bytes < 1024) return std::to_string(bytes) + " B";
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // Stops at TiB however large the count: 1536 bytes gives "1.5 KiB".
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return formatted("%.1f ", value) + units[unit];
}

std::string progressLine(const DownloadProgress& progress, double seconds, int columns) {
    const double speed = speedOf(progress, seconds);
    std::string right;
    // A positive total is a known length; the share is capped at 100 in case more bytes arrive
    // than announced.
    if (progress.total > 0) {
        const double share =
            static_cast<double>(progress.bytes) * 100.0 / static_cast<double>(progress.total);
        right = formatted("%5.1f%%", std::min(share, 100.0)) + "  " + byteCount(progress.bytes) +
                " / " + byteCount(progress.total);
    } else if (progress.total == 0) {
        right = "100.0%  0 B / 0 B";
    } else {
        right = byteCount(progress.bytes) + " / ?";
    }
    right += "  " + byteCount(static_cast<std::int64_t>(speed)) + "/s";
    // The time left needs both a known length and a positive speed.
    if (progress.total > 0 && speed > 0) {
        right +=
            "  " + duration(static_cast<double>(progress.total - progress.bytes) / speed) + " left";
    }
    if (progress.connections > 0) {
        right += "  " + std::to_string(progress.connections) +
                 (progress.connections == 1 ? " connection" : " connections");
    }
    // The last column is left free so the line never reaches the terminal's edge.
    const int room = columns - 1;
    // The right-hand part is ASCII, so its byte size equals its width. For 80 columns and a
    // 50-byte right part, the name gets 79 - 50 - 2 = 27 columns.
    const int nameRoom = room - static_cast<int>(right.size()) - 2;
    if (nameRoom < 4) return cutToColumns(right, room);
    return cutToColumns(progress.name, nameRoom) + "  " + right;
}

std::string summaryLine(std::string_view path, const DownloadProgress& progress, double seconds) {
    std::string line = std::string(path) + ": " + byteCount(progress.bytes - progress.resumedAt) +
                       " in " + formatted("%.1f s", seconds) + ", " +
                       byteCount(static_cast<std::int64_t>(speedOf(progress, seconds))) + "/s";
    // The resume point appears only when this run started past byte 0.
    if (progress.resumedAt > 0) line += " (resumed at " + byteCount(progress.resumedAt) + ")";
    return line;
}

}  // namespace tovrel
