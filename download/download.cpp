#include "download/download.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>

#include "base/codepage.h"
#include "http/request.h"
#include "links/address.h"
#include "text/text.h"

namespace tovrel {

namespace {

constexpr std::string_view kPartSuffix = ".part";
constexpr std::string_view kStateSuffix = ".part.tovrel";
constexpr std::string_view kStateHead = "tovrel part";
constexpr std::size_t kMostStateBytes = std::size_t{16} * 1024;
// An extension longer than this is no extension to keep when a name is cut.
constexpr std::size_t kMostExtensionBytes = 32;
// Names tried with a number before giving up.
constexpr int kMostNumbers = 9999;
constexpr auto kAskEvery = std::chrono::milliseconds(50);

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

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" escapes decoded; a "%" without two hexadecimal digits stays.
std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool isWellFormedUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = utf8CharacterLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The value of the header name (lower case) in a raw header text, the first
// such line's; nothing when there is none.
std::optional<std::string_view> headerValue(std::string_view rawHeaders, std::string_view name) {
    std::string_view rest = rawHeaders;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        if (first) {  // the status line
            first = false;
            continue;
        }
        if (line.size() > name.size() && line[name.size()] == ':' &&
            startsWithIgnoringCase(line, name)) {
            return trimmed(line.substr(name.size() + 1));
        }
    }
    return std::nullopt;
}

int statusCode(std::string_view rawHeaders) {
    if (rawHeaders.substr(0, 5) != "HTTP/") return 0;
    const std::size_t blank = rawHeaders.find(' ');
    if (blank == std::string_view::npos || blank + 4 > rawHeaders.size()) return 0;
    int code = 0;
    for (std::size_t i = blank + 1; i < blank + 4; ++i) {
        const char c = rawHeaders[i];
        if (c < '0' || c > '9') return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

// A decimal number of up to 18 digits; -1 when the text is none.
std::int64_t decimal(std::string_view text) {
    if (text.empty() || text.size() > 18) return -1;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// One parameter of a header value: its name in lower case and its value,
// unquoted.
struct Parameter {
    std::string name;
    std::string value;
};

// The parameters after the first ";" of a Content-Disposition value; a ";"
// inside quotes belongs to the value.
std::vector<Parameter> parameters(std::string_view value) {
    std::vector<Parameter> found;
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;
        const std::size_t equals = value.find('=', i);
        if (equals == std::string_view::npos) break;
        Parameter p;
        for (const char c : trimmed(value.substr(i, equals - i))) {
            p.name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
        std::size_t at = equals + 1;
        while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
        if (at < value.size() && value[at] == '"') {
            for (++at; at < value.size() && value[at] != '"'; ++at) {
                if (value[at] == '\\' && at + 1 < value.size()) ++at;
                p.value.push_back(value[at]);
            }
            i = value.find(';', at);
        } else {
            const std::size_t end = value.find(';', at);
            p.value = std::string(trimmed(value.substr(at, end - at)));
            i = end;
        }
        found.push_back(std::move(p));
    }
    return found;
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
    std::string name = percentDecoded(value.substr(second + 1));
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
    std::size_t keep = tail.size() >= kMostNameBytes ? 0 : kMostNameBytes - tail.size();
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    std::string whole(stem.substr(0, keep));
    whole.append(tail.substr(0, kMostNameBytes - whole.size()));
    return whole;
}

std::string numberText(std::int64_t value) {
    return std::to_string(value);
}

// --- the resume state beside a part ---------------------------------------------

struct PartState {
    std::string address;
    std::string validator;
    std::int64_t total = -1;
};

std::string stateText(const PartState& state) {
    return std::string(kStateHead) + "\naddress " + state.address + "\nvalidator " +
           state.validator + "\nlength " + numberText(state.total) + "\n";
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
            state.total = value == "-1" ? -1 : decimal(value);
        }
    }
    if (!address) return std::nullopt;
    return state;
}

// --- one download ----------------------------------------------------------------

class Download {
  public:
    Download(const DownloadRequest& request, const Folder& folder)
        : request_(request), folder_(folder) {}

    DownloadResult run();

  private:
    enum class Step { done, again, failed };

    void resumeEarlierPart();
    Step attempt();
    bool headersArrived(std::string_view rawHeaders);
    bool blockArrived(std::string_view block);
    bool mayGoOn();
    bool startPart(std::string_view rawHeaders);
    FileStatus writeState();
    Step finish();
    void dropPart();
    void tell();
    DownloadResult failed(DownloadFailure failure);

    const DownloadRequest& request_;
    const Folder& folder_;
    std::string name_;
    FolderFile part_;
    PartState state_{request_.address, {}, -1};
    std::int64_t bytes_ = 0;
    std::int64_t resumedAt_ = -1;
    // This attempt: where its Range asked to start, and what stopped it.
    std::int64_t askedFrom_ = 0;
    bool began_ = false;
    bool interrupted_ = false;
    bool startOver_ = false;
    std::string statusLine_;
    FileStatus fileStatus_;
    std::chrono::steady_clock::time_point lastAsked_{};
};

std::string partOf(std::string_view name) {
    return std::string(name) + std::string(kPartSuffix);
}

std::string stateOf(std::string_view name) {
    return std::string(name) + std::string(kStateSuffix);
}

void Download::resumeEarlierPart() {
    for (const std::string& stateName : folder_.namesEndingWith(kStateSuffix)) {
        std::string text;
        if (!folder_.readSmall(stateName, kMostStateBytes, text)) continue;
        const std::optional<PartState> state = parsedState(text);
        if (!state || state->address != request_.address) continue;
        const std::string name = stateName.substr(0, stateName.size() - kStateSuffix.size());
        FolderFile part;
        if (!folder_.openToAppend(partOf(name), part).ok()) {
            // A state without its part tells nothing any more.
            if (!folder_.has(partOf(name))) folder_.remove(stateName);
            continue;
        }
        name_ = name;
        part_ = std::move(part);
        state_ = *state;
        bytes_ = part_.size();
        // A part longer than the file it is part of is no part of it.
        if (bytes_ < 0 || (state_.total >= 0 && bytes_ > state_.total)) {
            part_.truncate(0);
            bytes_ = 0;
        }
        return;
    }
}

bool Download::mayGoOn() {
    if (!request_.whileWaiting || request_.whileWaiting()) return true;
    interrupted_ = true;
    return false;
}

void Download::tell() {
    if (request_.progress) {
        request_.progress({name_, bytes_, state_.total, std::max<std::int64_t>(resumedAt_, 0)});
    }
}

FileStatus Download::writeState() {
    const std::string stateName = stateOf(name_);
    folder_.remove(stateName);
    FolderFile file;
    FileStatus status = folder_.create(stateName, file);
    if (status.ok()) status = file.write(stateText(state_));
    if (status.ok()) status = file.close();
    return status;
}

// The answer's validator: a strong ETag, else its Last-Modified date.
std::string validatorOf(std::string_view rawHeaders) {
    const std::optional<std::string_view> etag = headerValue(rawHeaders, "etag");
    if (etag && !etag->empty() && etag->substr(0, 2) != "W/") return std::string(*etag);
    const std::optional<std::string_view> modified = headerValue(rawHeaders, "last-modified");
    return modified ? std::string(*modified) : std::string();
}

// Names the part after the answer (the first free name) and creates it, or
// empties the part there is: the whole file comes now.
bool Download::startPart(std::string_view rawHeaders) {
    bytes_ = 0;
    state_.validator = validatorOf(rawHeaders);
    const std::optional<std::string_view> length = headerValue(rawHeaders, "content-length");
    state_.total = length ? decimal(*length) : -1;
    if (part_.isOpen()) {
        fileStatus_ = part_.truncate(0);
    } else {
        std::string base = safeFileName(nameFromDisposition(rawHeaders));
        if (base.empty()) base = safeFileName(nameFromAddress(request_.address));
        base = base.empty() ? std::string("download") : folder_.allowedName(base);
        fileStatus_ = {FileFault::exists, "every name is taken"};
        for (int number = 0; number <= kMostNumbers; ++number) {
            std::string name = number == 0 ? base : numberedName(base, number);
            if (folder_.has(name) || folder_.has(partOf(name)) || folder_.has(stateOf(name))) {
                continue;
            }
            fileStatus_ = folder_.create(partOf(name), part_);
            if (fileStatus_.fault == FileFault::exists) continue;
            if (fileStatus_.ok()) name_ = std::move(name);
            break;
        }
    }
    if (fileStatus_.ok()) fileStatus_ = writeState();
    return fileStatus_.ok();
}

bool Download::headersArrived(std::string_view rawHeaders) {
    began_ = true;
    const int status = statusCode(rawHeaders);
    bool going = false;
    if (status == 206 && askedFrom_ > 0) {
        // "bytes FIRST-LAST/TOTAL": appended only when it starts where the
        // part ends.
        const std::string_view range = headerValue(rawHeaders, "content-range").value_or("");
        const std::size_t dash = range.find('-');
        const std::size_t slash = range.find('/');
        if (range.substr(0, 6) == "bytes " && dash != std::string_view::npos &&
            slash != std::string_view::npos && decimal(range.substr(6, dash - 6)) == askedFrom_) {
            const std::int64_t total = decimal(range.substr(slash + 1));
            if (total >= 0) state_.total = total;
            going = true;
        } else {
            startOver_ = true;
            return false;
        }
    } else if (status == 416 && askedFrom_ > 0) {
        // The part is as long as the file or longer: the file changed.
        startOver_ = true;
        return false;
    } else if (status >= 200 && status < 300 && status != 206) {
        going = startPart(rawHeaders);
        if (!going) return false;
    } else {
        statusLine_ = std::string(rawHeaders.substr(0, rawHeaders.find("\r\n")));
        if (statusLine_.empty()) statusLine_ = "no status line";
        return false;
    }
    if (resumedAt_ < 0) resumedAt_ = bytes_;
    tell();
    return going;
}

bool Download::blockArrived(std::string_view block) {
    fileStatus_ = part_.write(block);
    if (!fileStatus_.ok()) return false;
    bytes_ += static_cast<std::int64_t>(block.size());
    tell();
    // A fast answer never makes the request wait: ask here too.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastAsked_ >= kAskEvery) {
        lastAsked_ = now;
        return mayGoOn();
    }
    return true;
}

Download::Step Download::attempt() {
    began_ = false;
    startOver_ = false;
    std::string headers = "Referer: " + request_.referrer;
    askedFrom_ = 0;
    if (part_.isOpen() && bytes_ > 0 && !state_.validator.empty()) {
        askedFrom_ = bytes_;
        headers += "\r\nRange: bytes=" + numberText(bytes_) + "-\r\nIf-Range: " + state_.validator;
    }
    const HttpResult answer =
        httpRequest({.url = request_.address,
                     .extraHeaders = headers,
                     .whileWaiting = [this] { return mayGoOn(); },
                     .bodyAsSent = true,
                     .bodySink = [this](std::string_view block) { return blockArrived(block); },
                     .headersArrived = [this](std::string_view raw) { return headersArrived(raw); },
                     .download = true});
    if (interrupted_) return Step::failed;
    if (!fileStatus_.ok() || !statusLine_.empty()) return Step::failed;
    if (startOver_) {
        // The server sent another range than the one asked for, or none at
        // all: the next try asks for the whole file.
        state_.validator.clear();
        return Step::again;
    }
    if (!began_ || answer.cutShort) return Step::again;
    if (state_.total >= 0 && bytes_ != state_.total) return Step::again;
    return Step::done;
}

void Download::dropPart() {
    if (!part_.isOpen()) return;
    part_.close();
    folder_.remove(partOf(name_));
    folder_.remove(stateOf(name_));
}

DownloadResult Download::failed(DownloadFailure failure) {
    DownloadResult result;
    result.failure = failure;
    result.name = failure == DownloadFailure::httpStatus || name_.empty() ? "" : partOf(name_);
    result.statusLine = statusLine_;
    result.fileStatus = fileStatus_;
    result.bytes = bytes_;
    result.total = state_.total;
    return result;
}

Download::Step Download::finish() {
    fileStatus_ = part_.close();
    if (!fileStatus_.ok()) return Step::failed;
    const std::string base = name_;
    for (int number = 0; number <= kMostNumbers; ++number) {
        const std::string name = number == 0 ? base : numberedName(base, number);
        fileStatus_ = folder_.renameWithoutReplacing(partOf(base), name);
        if (fileStatus_.fault == FileFault::exists) continue;
        if (!fileStatus_.ok()) return Step::failed;
        folder_.remove(stateOf(base));
        name_ = name;
        return Step::done;
    }
    return Step::failed;
}

DownloadResult Download::run() {
    resumeEarlierPart();
    int tries = 0;
    for (;;) {
        // A part that holds the whole file already needs only its name.
        const bool whole =
            part_.isOpen() && state_.total >= 0 && bytes_ == state_.total && state_.total > 0;
        const Step step = whole ? Step::done : attempt();
        if (step == Step::done) break;
        if (step == Step::failed) {
            if (interrupted_) return failed(DownloadFailure::interrupted);
            if (!statusLine_.empty()) {
                // An error status leaves nothing behind.
                dropPart();
                return failed(DownloadFailure::httpStatus);
            }
            return failed(DownloadFailure::file);
        }
        if (++tries > request_.retries) {
            return failed(began_ || part_.isOpen() ? DownloadFailure::cut
                                                   : DownloadFailure::noAnswer);
        }
    }
    if (finish() != Step::done) return failed(DownloadFailure::file);
    DownloadResult result;
    result.name = name_;
    result.bytes = bytes_;
    result.total = state_.total;
    return result;
}

}  // namespace

std::string nameFromDisposition(std::string_view rawHeaders) {
    const std::optional<std::string_view> value = headerValue(rawHeaders, "content-disposition");
    if (!value) return {};
    const std::vector<Parameter> found = parameters(*value);
    for (const Parameter& p : found) {
        if (p.name == "filename*") {
            std::string name = extendedValueName(p.value);
            if (!name.empty()) return name;
        }
    }
    for (const Parameter& p : found) {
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
    return nameAsUtf8(percentDecoded(path));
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
    const std::string_view bare = trimmed(safe);
    if (bare.empty() || bare == "." || bare == "..") return {};
    const std::size_t dot = extensionStart(bare);
    return fitted(bare.substr(0, dot), bare.substr(dot));
}

std::string numberedName(std::string_view name, int number) {
    const std::size_t dot = extensionStart(name);
    return fitted(name.substr(0, dot),
                  " (" + numberText(number) + ")" + std::string(name.substr(dot)));
}

DownloadResult downloadFile(const DownloadRequest& request, const Folder& folder) {
    Download download(request, folder);
    return download.run();
}

}  // namespace tovrel
