// The one reader of an answer's header text: the raw header block (status line
// first, lines ended by CR LF, as the transport gives it) read once into an
// Answer that every user of the headers asks: the request routine, both
// transports and the downloader. Whatever the bytes are, reading gives a
// defined Answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

// One header of an answer.
struct Header {
    // The name as sent (letter case kept): what stands before the line's
    // first colon.
    std::string name;
    // The value: what follows the colon without blanks and tabs at its ends,
    // continuation lines (lines that begin with a blank or a tab) joined to it
    // by one blank.
    std::string value;
    // What follows the colon on the header's own line, as sent: for a reader
    // that cuts the value by a rule of its own.
    std::string rawValue;

    // Whether the header is named lowerName (given in lower case), in any
    // letter case.
    bool is(std::string_view lowerName) const;
};

// A Content-Range value: "bytes FIRST-LAST/TOTAL", "bytes FIRST-LAST/*" or
// "bytes */TOTAL" (the unit in any letter case). A value that is none of
// these, whose LAST is before FIRST or not before TOTAL, is no range: every
// field -1.
struct ContentRange {
    // The first and last byte sent; -1 in the "*/TOTAL" form.
    std::int64_t first = -1;
    std::int64_t last = -1;
    // The whole file's length; -1 when the server wrote "*".
    std::int64_t total = -1;
};

// A parameter of a header value ("; name=value"): its name in lower case and
// its value without the quotes around it and with its "\" escapes undone.
struct HeaderParameter {
    std::string name;
    std::string value;
};

struct Answer {
    // The first line, "" for an empty text.
    std::string statusLine;
    // Its status code (see statusCodeOf), 0 when it has none.
    int status = 0;
    // The header lines up to the first empty line, in their order; a line
    // with no colon, or with nothing before it, is none.
    std::vector<Header> headers;
    // The first Content-Length as a number (see decimalValue); -1 when there
    // is none or it is no number.
    std::int64_t contentLength = -1;
    // The first Content-Range.
    ContentRange contentRange;
    // The parameters of the first Content-Disposition, in their order
    // (filename, filename*, ...); a ";" inside quotes belongs to a value.
    std::vector<HeaderParameter> disposition;
    // The first ETag and Last-Modified values, "" when there are none.
    std::string etag;
    std::string lastModified;

    // The value of the first or the last header named lowerName.
    std::optional<std::string_view> firstValue(std::string_view lowerName) const;
    std::optional<std::string_view> lastValue(std::string_view lowerName) const;
    // The values of every header named lowerName, in their order.
    std::vector<std::string_view> values(std::string_view lowerName) const;
};

// Reads a raw header text once.
Answer readAnswer(std::string_view rawHeaders);

// The status code of a status line "HTTP/VERSION CODE[ REASON]": CODE's three
// digits, followed by the line's end or a blank. 0 for any other line.
int statusCodeOf(std::string_view statusLine);

// A decimal number of digits only, as Content-Length and Content-Range write
// it; -1 for anything else (empty, a sign, a blank, a number over the largest
// 64-bit one).
std::int64_t decimalValue(std::string_view text);

// text without the blanks and tabs at its ends, the white space of a
// header's value and of the parts it is cut into.
std::string_view trimBlanksAndTabs(std::string_view text);

// 200 to 299.
bool isSuccessStatus(int status);
// The statuses whose Location a client follows by itself: 301, 302, 303, 307
// and 308 (not 304, 305 or 306).
bool isRedirectStatus(int status);

}  // namespace tovrel
