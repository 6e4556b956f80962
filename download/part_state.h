// The part-state file: beside a part NAME.part stands NAME.part.tovrel, a few
// lines of text that say what resuming the part needs to know:
//
//   tovrel part
//   address ADDRESS        the address the part is fetched from
//   validator VALIDATOR    the answer's ETag, or its Last-Modified date
//   length LENGTH          the length the answer announced, -1 for none
//   ranges FIRST-LAST ...  the ranges of the part that are finished (first
//                          and last byte, as HTTP writes them)
//
// A state without a ranges line (as an earlier version wrote it) has one
// finished range: the part from its start, as long as it is. A line of
// another key is passed over; a ranges line with anything but ranges in order
// is no state; a text without its first line or its
// address, or with a last line that is not ended, is no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/folder.h"
#include "download/range_plan.h"

namespace tovrel {

inline constexpr std::string_view kPartSuffix = ".part";
inline constexpr std::string_view kStateSuffix = ".part.tovrel";
// A state file larger than this is none.
inline constexpr std::size_t kMostStateBytes = std::size_t{16} * 1024;

struct PartState {
    std::string address;
    std::string validator;
    // The whole file's length, -1 when not known.
    std::int64_t total = -1;
    // The finished ranges, in order; nothing for a state without its line.
    std::optional<std::vector<ByteRange>> finished{};
};

// NAME.part and NAME.part.tovrel for the file name.
std::string partOf(std::string_view name);
std::string stateOf(std::string_view name);

// The state file's text, and the state a text gives (nothing when it is none).
std::string stateText(const PartState& state);
std::optional<PartState> parsedState(std::string_view text);

// The state in the folder's file stateName; nothing when it cannot be read,
// is no state or is over kMostStateBytes.
std::optional<PartState> readState(const Folder& folder, std::string_view stateName);
// Writes state as the state file of the file name, in place of the one there.
FileStatus writeState(const Folder& folder, std::string_view name, const PartState& state);

}  // namespace tovrel
