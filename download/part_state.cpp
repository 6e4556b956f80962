/*
 * Converts a PartState to the text of its state file and back, and reads and writes that file in a
 * Folder. stateText writes the head line, then address, validator and length, and a ranges line
 * only when finished is set. parsedState reads the same lines back: the head must come first,
 * every line must end in a newline, and an address line must appear. Unknown keys are skipped, and
 * a repeated key keeps its last value.
 */
#include "download/part_state.h"

#include "http/answer.h"

#include <cstdint>
#include <limits>

namespace tovrel {

namespace {

constexpr std::string_view kStateHead = "tovrel part";

}  // namespace

std::string partOf(std::string_view name) {
    return std::string(name) + std::string(kPartSuffix);
}

std::string stateOf(std::string_view name) {
    return std::string(name) + std::string(kStateSuffix);
}

std::string stateText(const PartState& state) {
    std::string text = std::string(kStateHead) + "\naddress " + state.address + "\nvalidator " +
                       state.validator + "\nlength " + std::to_string(state.total) + "\n";
    if (state.finished) {
        text += "ranges";
        for (const ByteRange& range : *state.finished) {
            // Ranges are held half-open, but written with an inclusive last byte, so {0, 100}
            // becomes "0-99".
            text += ' ' + std::to_string(range.from) + '-' + std::to_string(range.to - 1);
        }
        text += '\n';
    }
    return text;
}

namespace {

// The ranges of a ranges line: "FIRST-LAST" separated by one blank, each after
// the one before; nothing for anything else.
std::optional<std::vector<ByteRange>> parsedRanges(std::string_view text) {
    std::vector<ByteRange> ranges;
    // The lowest byte the next range may start at; ranges may touch, so "0-9 10-19" passes, but
    // "5-9 3-4" does not.
    std::int64_t after = 0;
    while (!text.empty()) {
        const std::size_t end = text.find(' ');
        const std::string_view item = text.substr(0, end);
        // A doubled or leading blank yields an empty item, which has no dash, so the whole line is
        // rejected; a trailing blank is passed over.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos) return std::nullopt;
        const std::int64_t first = decimalValue(item.substr(0, dash));
        const std::int64_t last = decimalValue(item.substr(dash + 1));
        // decimalValue gives -1 for a non-number, so a bad FIRST fails first < after. A LAST at
        // the int64 maximum is refused because last + 1 would overflow.
        if (first < after || last < first || last == std::numeric_limits<std::int64_t>::max())
            return std::nullopt;
        ranges.push_back({first, last + 1});
        after = last + 1;
    }
    return ranges;
}

}  // namespace

std::optional<PartState> parsedState(std::string_view text) {
    PartState state;
    bool head = false;
    bool address = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A last line without its newline, such as a cut-off write, makes the whole text no state.
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::size_t blank = line.find(' ');
        const std::string_view key = line.substr(0, blank);
        const std::string_view value =
            blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
        if (!head) {
            // Only the exact head line is accepted, with nothing before or after it.
            if (line != kStateHead) return std::nullopt;
            head = true;
        } else if (key == "address") {
            state.address = std::string(value);
            address = true;
        } else if (key == "validator") {
            state.validator = std::string(value);
        } else if (key == "length") {
            // "-1" (no length), like anything else that is no length, is -1.
            state.total = decimalValue(value);
        } else if (key == "ranges") {
            // An empty ranges value gives an empty list, not nothing, so it stays distinct from a
            // state without the line.
            state.finished = parsedRanges(value);
            if (!state.finished) return std::nullopt;
        }
    }
    // A bare "address" line still counts, with an empty address.
    if (!address) return std::nullopt;
    return state;
}

std::optional<PartState> readState(const Folder& folder, std::string_view stateName) {
    std::string text;
    if (!folder.readSmall(stateName, kMostStateBytes, text)) return std::nullopt;
    return parsedState(text);
}

FileStatus writeState(const Folder& folder, std::string_view name, const PartState& state) {
    const std::string stateName = stateOf(name);
    // The old file goes first; only create, write and close give the status, and each runs only
    // when the one before succeeded.
    folder.remove(stateName);
    FolderFile file;
    FileStatus status = folder.create(stateName, file);
    if (status.ok()) status = file.write(stateText(state));
    if (status.ok()) status = file.close();
    return status;
}

}  // namespace tovrel
