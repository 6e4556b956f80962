#include "download/part_state.h"

#include "http/answer.h"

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
    return std::string(kStateHead) + "\naddress " + state.address + "\nvalidator " +
           state.validator + "\nlength " + std::to_string(state.total) + "\n";
}

std::optional<PartState> parsedState(std::string_view text) {
    PartState state;
    bool head = false;
    bool address = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::size_t blank = line.find(' ');
        const std::string_view key = line.substr(0, blank);
        const std::string_view value =
            blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
        if (!head) {
            if (line != kStateHead) return std::nullopt;
            head = true;
        } else if (key == "address") {
            state.address = std::string(value);
            address = true;
        } else if (key == "validator") {
            state.validator = std::string(value);
        } else if (key == "length") {
            state.total = value == "-1" ? -1 : decimalValue(value);
        }
    }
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
    folder.remove(stateName);
    FolderFile file;
    FileStatus status = folder.create(stateName, file);
    if (status.ok()) status = file.write(stateText(state));
    if (status.ok()) status = file.close();
    return status;
}

}  // namespace tovrel
