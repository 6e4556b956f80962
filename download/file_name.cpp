#include "download/file_name.h"

#include "base/codepage.h"
#include "base/printable.h"
#include "base/uri.h"
#include "links/address.h"
#include "text/text.h"

namespace tovrel {

namespace {

// An extension longer than this is no extension to keep when a name is cut.
constexpr std::size_t kMostExtensionBytes = 32;
// Names tried with a number before giving up.
constexpr int kMostNumbers = 9999;

bool isAscii(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Bytes of a name as UTF-8: kept when they are UTF-8 (or ASCII), else read
// as code page 936.
std::string nameAsUtf8(std::string_view bytes) {
    if (isAscii(bytes) || isUtf8Address(bytes)) return std::string(bytes);
    return ansiToUtf8(bytes);
}

bool isWellFormedUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = utf8CharacterLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

// The name an RFC 5987 value (charset'language'percent-encoded) gives in
// UTF-8; empty unless its charset is UTF-8 and it decodes to UTF-8.
std::string extendedValueName(std::string_view value) {
    const std::size_t first = value.find('\'');
    if (first == std::string_view::npos) return {};
    const std::size_t second = value.find('\'', first + 1);
    if (second == std::string_view::npos) return {};
    const std::string_view charset = value.substr(0, first);
    if (charset.size() != 5 || !startsWithIgnoringCase(charset, "utf-8")) return {};
    std::string name = uriDecoded(value.substr(second + 1));
    return isWellFormedUtf8(name) ? name : std::string();
}

bool isControlCharacter(std::string_view character) {
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
    if (character.size() == 2) {
        // U+0080 to U+009F.
        return lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
    }
    // The marks that turn a line's direction (U+202A to U+202E, U+2066 to
    // U+2069), which would show a name as another, and the line and paragraph
    // separators.
    if (character.size() == 3 && lead == 0xE2) {
        const auto second = static_cast<unsigned char>(character[1]);
        const auto third = static_cast<unsigned char>(character[2]);
        if (second == 0x80 && third >= 0xA8 && third <= 0xAE) return true;
        if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return true;
    }
    return false;
}

// The start of the extension to keep when a name is cut or numbered: its
// last "." that is not its first byte, with a short tail after it.
std::size_t extensionStart(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMostExtensionBytes) {
        return name.size();
    }
    return dot;
}

// stem cut at a character boundary so that it and tail fit in the most bytes.
std::string fitted(std::string_view stem, std::string_view tail) {
    if (stem.size() + tail.size() <= kMostNameBytes) return std::string(stem) + std::string(tail);
    const std::size_t keep = tail.size() >= kMostNameBytes ? 0 : kMostNameBytes - tail.size();
    std::string whole(cutAtCharacter(stem, keep));
    whole.append(tail.substr(0, kMostNameBytes - whole.size()));
    return whole;
}

}  // namespace

std::string nameFromDisposition(const Answer& answer) {
    for (const HeaderParameter& p : answer.disposition) {
        if (p.name == "filename*") {
            std::string name = extendedValueName(p.value);
            if (!name.empty()) return name;
        }
    }
    for (const HeaderParameter& p : answer.disposition) {
        if (p.name == "filename") return nameAsUtf8(p.value);
    }
    return {};
}

std::string nameFromAddress(std::string_view address) {
    std::string_view path = address;
    const std::size_t scheme = path.find("://");
    if (scheme != std::string_view::npos) {
        path.remove_prefix(scheme + 3);
        const std::size_t slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
    }
    path = path.substr(0, path.find_first_of("?#"));
    const std::size_t last = path.rfind('/');
    if (last != std::string_view::npos) path.remove_prefix(last + 1);
    return nameAsUtf8(uriDecoded(path));
}

std::string safeFileName(std::string_view name) {
    const std::size_t separator = name.find_last_of("/\\");
    if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
    std::string safe;
    while (!name.empty()) {
        const std::size_t length = utf8CharacterLength(name);
        if (length == 0 || isControlCharacter(name.substr(0, length))) {
            safe.push_back('_');
            name.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        safe.append(name.substr(0, length));
        name.remove_prefix(length);
    }
    const std::string_view bare = trimBlanksAndTabs(safe);
    if (bare.empty() || bare == "." || bare == "..") return {};
    const std::size_t dot = extensionStart(bare);
    return fitted(bare.substr(0, dot), bare.substr(dot));
}

std::string numberedName(std::string_view name, int number) {
    const std::size_t dot = extensionStart(name);
    return fitted(name.substr(0, dot),
                  " (" + std::to_string(number) + ")" + std::string(name.substr(dot)));
}

FileStatus takeFirstFreeName(std::string_view name,
                             const std::function<FileStatus(const std::string& name)>& take) {
    for (int number = 0; number <= kMostNumbers; ++number) {
        FileStatus status = take(number == 0 ? std::string(name) : numberedName(name, number));
        if (status.fault != FileFault::exists) return status;
    }
    return {FileFault::exists, "every name is taken"};
}

}  // namespace tovrel
