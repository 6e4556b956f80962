/*
 * Reads a raw HTTP response header block into an Answer: the status line, header lines with folded
 * continuation lines joined, and values taken from Content-Length, Content-Range,
 * Content-Disposition, ETag and Last-Modified. Headers are looked up by comparing names without
 * regard to case. Malformed numbers and ranges give sentinel values (-1, 0 or an empty
 * ContentRange) rather than errors, so callers must check those values.
 */
#include "http/answer.h"

#include "text/text.h"

#include <limits>
#include <utility>

namespace tovrel {

namespace {

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// The line at the start of rest, which then begins after its CR LF.
std::string_view nextLine(std::string_view& rest) {
    // Only CR LF ends a line; without one, the rest is the last line and rest empties.
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    return line;
}

// A continuation line's text joined to the value before it by one blank.
void join(std::string& value, std::string_view continuation) {
    continuation = trimBlanksAndTabs(continuation);
    // A blank-only continuation adds nothing, not even a separating blank.
    if (continuation.empty()) return;
    if (!value.empty()) value.push_back(' ');
    value.append(continuation);
}

// The header lines of a header text whose status line has been read.
std::vector<Header> headerLines(std::string_view rest) {
    std::vector<Header> headers;
    // Whether the line before was a header, which a continuation line joins.
    bool joinable = false;
    while (!rest.empty()) {
        const std::string_view line = nextLine(rest);
        // The empty line ends the headers; anything after it is ignored.
        if (line.empty()) break;
        if (isBlankOrTab(line.front())) {
            // A continuation line is dropped unless the line before was a header. Because joinable
            // starts false, back() is never read on an empty list.
            if (joinable) join(headers.back().value, line);
            continue;
        }
        const std::size_t colon = line.find(':');
        // A line without a colon, or with a colon first, is skipped and also stops later
        // continuation lines from joining.
        joinable = colon != std::string_view::npos && colon > 0;
        if (!joinable) continue;
        const std::string_view rawValue = line.substr(colon + 1);
        // The name keeps its case; both the trimmed value and the raw text after the colon are
        // stored.
        headers.push_back({std::string(line.substr(0, colon)),
                           std::string(trimBlanksAndTabs(rawValue)), std::string(rawValue)});
    }
    return headers;
}

// "FIRST-LAST" or "*" before the "/" of a Content-Range, "TOTAL" or "*" after.
ContentRange rangeOf(std::string_view span, std::string_view length) {
    ContentRange range;
    // "*" means an unknown total (-1); any other non-number rejects the whole header.
    range.total = length == "*" ? -1 : decimalValue(length);
    if (length != "*" && range.total < 0) return {};
    if (span == "*") return range.total >= 0 ? range : ContentRange{};
    const std::size_t dash = span.find('-');
    if (dash == std::string_view::npos) return {};
    range.first = decimalValue(span.substr(0, dash));
    range.last = decimalValue(span.substr(dash + 1));
    if (range.first < 0 || range.last < range.first) return {};
    // Example: "0-499/500" is accepted, but "0-500/500" is rejected because last must lie below
    // total.
    if (range.total >= 0 && range.last >= range.total) return {};
    return range;
}

ContentRange contentRangeOf(std::string_view value) {
    constexpr std::string_view kUnit = "bytes";
    // The unit is matched without regard to case and must be followed by a blank or tab, so
    // "bytes=0-1/2" is rejected.
    if (!startsWithIgnoringCase(value, kUnit) || value.size() == kUnit.size() ||
        !isBlankOrTab(value[kUnit.size()])) {
        return {};
    }
    const std::string_view rest = trimBlanksAndTabs(value.substr(kUnit.size()));
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    return rangeOf(rest.substr(0, slash), rest.substr(slash + 1));
}

// A quoted value starting after the quote at value[at]: its text up to the
// closing quote, "\" escapes undone; at ends on the closing quote (or the
// value's end).
std::string quoted(std::string_view value, std::size_t& at) {
    std::string text;
    for (++at; at < value.size() && value[at] != '"'; ++at) {
        // A backslash takes the next character as it is; a backslash at the very end is kept.
        if (value[at] == '\\' && at + 1 < value.size()) ++at;
        text.push_back(value[at]);
    }
    return text;
}

// The parameters after the first ";" of a header value.
std::vector<HeaderParameter> parametersOf(std::string_view value) {
    std::vector<HeaderParameter> found;
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;
        const std::size_t equals = value.find('=', i);
        // A segment without "=" ends the scan, so any later parameters are lost.
        if (equals == std::string_view::npos) break;
        HeaderParameter p;
        // Names are lowercased, while values keep their case.
        p.name = toLowerCase(trimBlanksAndTabs(value.substr(i, equals - i)));
        std::size_t at = equals + 1;
        while (at < value.size() && isBlankOrTab(value[at])) ++at;
        if (at < value.size() && value[at] == '"') {
            p.value = quoted(value, at);
            // Text between the closing quote and the next ";" is skipped. With an unclosed quote,
            // at is at the end and the loop stops.
            i = value.find(';', at);
        } else {
            const std::size_t end = value.find(';', at);
            p.value = std::string(trimBlanksAndTabs(value.substr(at, end - at)));
            // When there is no later ";", the value runs to the end and npos ends the loop.
            i = end;
        }
        found.push_back(std::move(p));
    }
    return found;
}

}  // namespace

bool Header::is(std::string_view lowerName) const {
    // Equal length plus a case-ignoring prefix match amounts to equality without regard to case.
    return name.size() == lowerName.size() && startsWithIgnoringCase(name, lowerName);
}

std::optional<std::string_view> Answer::firstValue(std::string_view lowerName) const {
    for (const Header& header : headers) {
        if (header.is(lowerName)) return header.value;
    }
    return std::nullopt;
}

// For repeated headers, firstValue takes the first and lastValue the last.
std::optional<std::string_view> Answer::lastValue(std::string_view lowerName) const {
    for (auto header = headers.rbegin(); header != headers.rend(); ++header) {
        if (header->is(lowerName)) return header->value;
    }
    return std::nullopt;
}

std::vector<std::string_view> Answer::values(std::string_view lowerName) const {
    std::vector<std::string_view> found;
    for (const Header& header : headers) {
        if (header.is(lowerName)) found.emplace_back(header.value);
    }
    return found;
}

Answer readAnswer(std::string_view rawHeaders) {
    Answer answer;
    answer.statusLine = std::string(nextLine(rawHeaders));
    answer.status = statusCodeOf(answer.statusLine);
    answer.headers = headerLines(rawHeaders);
    // Only the first Content-Length counts; a non-number gives -1.
    if (const auto length = answer.firstValue("content-length")) {
        answer.contentLength = decimalValue(*length);
    }
    if (const auto range = answer.firstValue("content-range")) {
        answer.contentRange = contentRangeOf(*range);
    }
    if (const auto disposition = answer.firstValue("content-disposition")) {
        answer.disposition = parametersOf(*disposition);
    }
    // A missing ETag or Last-Modified leaves an empty string.
    answer.etag = std::string(answer.firstValue("etag").value_or(""));
    answer.lastModified = std::string(answer.firstValue("last-modified").value_or(""));
    return answer;
}

std::string_view trimBlanksAndTabs(std::string_view text) {
    while (!text.empty() && isBlankOrTab(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlankOrTab(text.back())) text.remove_suffix(1);
    return text;
}

int statusCodeOf(std::string_view statusLine) {
    // Example: "HTTP/1.1 200 OK" gives 200, while "HTTP/1.1 2000" and "HTTP/1.1 20x" give 0.
    if (!statusLine.starts_with("HTTP/")) return 0;
    const std::size_t blank = statusLine.find(' ');
    if (blank == std::string_view::npos) return 0;
    const std::string_view code = statusLine.substr(blank + 1, 3);
    const std::string_view after = statusLine.substr(blank + 1 + code.size());
    if (code.size() != 3 || (!after.empty() && after.front() != ' ')) return 0;
    int value = 0;
    for (const char c : code) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::int64_t decimalValue(std::string_view text) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    // -1 stands for an empty text, any non-digit (including signs and blanks) and overflow. The
    // check value > (max - digit) / 10 keeps value * 10 + digit within int64.
    if (text.empty()) return -1;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        const int digit = c - '0';
        if (value > (kMost - digit) / 10) return -1;
        value = value * 10 + digit;
    }
    return value;
}

bool isSuccessStatus(int status) {
    return status >= 200 && status <= 299;
}

bool isRedirectStatus(int status) {
    // Only these five codes are redirects; 300, 304 and 305 are not.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace tovrel
