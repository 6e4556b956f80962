// Feeds arbitrary bytes to the naming of a download, as a Content-Disposition
// value and as an address, and checks that every name that comes out is one
// that can only ever name an entry inside the folder: no separator, no
// control byte, not "." or "..", well-formed UTF-8, at most kMostNameBytes.
// The same bytes read as a part-state file give a state that is written and
// read back unchanged, or none.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/codepage.h"
#include "download/file_name.h"
#include "download/part_state.h"
#include "http/answer.h"

using namespace tovrel;

namespace {

void checkSafe(const std::string& name) {
    if (name.size() > kMostNameBytes || name == "." || name == "..") __builtin_trap();
    std::string_view rest = name;
    while (!rest.empty()) {
        const std::size_t length = utf8CharacterLength(rest);
        if (length == 0) __builtin_trap();
        rest.remove_prefix(length);
    }
    for (const char c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string headers =
        "HTTP/1.1 200 OK\r\nContent-Disposition: " + std::string(input) + "\r\n\r\n";
    for (const std::string& name :
         {nameFromDisposition(readAnswer(headers)), nameFromAddress(input), std::string(input)}) {
        const std::string safe = safeFileName(name);
        checkSafe(safe);
        if (!safe.empty()) checkSafe(numberedName(safe, 9999));
    }
    if (const std::optional<PartState> state = parsedState(input)) {
        const std::optional<PartState> again = parsedState(stateText(*state));
        if (!again || again->address != state->address || again->validator != state->validator ||
            again->total != state->total) {
            __builtin_trap();
        }
    }
    return 0;
}
