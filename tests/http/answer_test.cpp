// The one reader of an answer's header text: the status, the header lines and
// the values read out of them.
#include "http/answer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tovrel {
namespace {

// The largest int64_t, the greatest length and total that are read.
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

// A header text of the status line "HTTP/1.1 200 OK" and lines, then the empty
// line.
std::string answerWith(const std::string& lines) {
    // Each of the lines brings its own CRLF; the last CRLF makes the empty line that ends the
    // header.
    return "HTTP/1.1 200 OK\r\n" + lines + "\r\n";
}

// A status is three digits after "HTTP/", a version and exactly one blank, then a blank or the
// end, and anything else gives 0; success is 200 to 299, and only 301, 302, 303, 307 and 308 count
// as redirects.
TEST(AnswerReader, ReadsTheStatusLine) {
    struct Row {
        std::string statusLine;
        int status;
        bool success;
        bool redirect;
    };
    const Row rows[] = {
        {"HTTP/1.1 199 Early", 199, false, false},
        {"HTTP/1.1 200 OK", 200, true, false},
        {"HTTP/1.1 299 Last", 299, true, false},
        {"HTTP/1.1 300 Multiple Choices", 300, false, false},
        {"HTTP/1.1 301 Moved Permanently", 301, false, true},
        {"HTTP/1.1 302 Found", 302, false, true},
        {"HTTP/1.1 303 See Other", 303, false, true},
        {"HTTP/1.1 304 Not Modified", 304, false, false},
        {"HTTP/1.1 305 Use Proxy", 305, false, false},
        {"HTTP/1.1 306 Unused", 306, false, false},
        {"HTTP/1.1 307 Temporary Redirect", 307, false, true},
        {"HTTP/1.1 308 Permanent Redirect", 308, false, true},
        {"HTTP/1.0 404 Not Found", 404, false, false},
        // No reason phrase: the code alone.
        {"HTTP/1.1 206", 206, true, false},
        // No status line: not three digits, or not after "HTTP/".
        {"HTTP/1.1 2000 OK", 0, false, false},
        {"HTTP/1.1 20 OK", 0, false, false},
        {"HTTP/1.1 2x0 OK", 0, false, false},
        {"HTTP/1.1  200 OK", 0, false, false},
        {"HTTP/1.1", 0, false, false},
        {"ICY 200 OK", 0, false, false},
        {"", 0, false, false},
        {std::string(5000, ' '), 0, false, false},
    };
    for (const Row& row : rows) {
        // Cut to 40 characters so the row of 5000 blanks keeps the trace short.
        SCOPED_TRACE(row.statusLine.substr(0, 40));
        // A header line after the status shows that the status line ends at its CRLF, and
        // statusCodeOf on the bare line must give the same code.
        const Answer answer = readAnswer(row.statusLine + "\r\nA: 1\r\n\r\n");
        EXPECT_EQ(answer.statusLine, row.statusLine);
        EXPECT_EQ(answer.status, row.status);
        EXPECT_EQ(statusCodeOf(row.statusLine), row.status);
        EXPECT_EQ(isSuccessStatus(answer.status), row.success);
        EXPECT_EQ(isRedirectStatus(answer.status), row.redirect);
    }
}

// A line starting with a blank or tab continues the header before it, joined by one blank and
// trimmed, and is dropped when no header precedes it; a blank before the colon makes no header,
// the name must match whole, a bare LF ends no line, and nothing after the empty line is read.
TEST(AnswerReader, FindsHeadersByNameInAnyCase) {
    struct Row {
        const char* why;
        std::string raw;
        std::string name;
        std::vector<std::string> values;  // in their order: the first and the last
    };
    const std::vector<Row> rows = {
        {"any letter case", answerWith("LOCATION: /a\r\n"), "location", {"/a"}},
        {"duplicates in their order",
         answerWith("Set-Cookie: a=1\r\nX: y\r\nset-cookie: b=2\r\n"),
         "set-cookie",
         {"a=1", "b=2"}},
        {"blanks and tabs around the value",
         answerWith("A: \t spaced out \t\r\n"),
         "a",
         {"spaced out"}},
        {"an empty value", answerWith("A:\r\n"), "a", {""}},
        {"a colon in the value", answerWith("A: b:c: d\r\n"), "a", {"b:c: d"}},
        {"continuation lines join with one blank",
         answerWith("A: first\r\n   second \r\n\tthird\r\nB: b\r\n"),
         "a",
         {"first second third"}},
        {"a continuation is no header of its own", answerWith("A: x\r\n B: y\r\n"), "b", {}},
        {"a continuation of a line that is no header",
         answerWith("no colon\r\n A: y\r\n"),
         "a",
         {}},
        {"a continuation right after the status line", "HTTP/1.1 200 OK\r\n A: y\r\n\r\n", "a", {}},
        {"a line without a colon is none", answerWith("A\r\nA: 2\r\n"), "a", {"2"}},
        {"nothing before the colon", answerWith(": x\r\n"), "", {}},
        {"a blank before the colon", answerWith("A : x\r\n"), "a", {}},
        {"the name whole, not a part of it", answerWith("X-A: x\r\nAA: y\r\n"), "a", {}},
        {"nothing after the empty line", "HTTP/1.1 200 OK\r\nA: 1\r\n\r\nA: 2\r\n", "a", {"1"}},
        {"a text without its last line end", "HTTP/1.1 200 OK\r\nA: 1\r\nA: 2", "a", {"1", "2"}},
        {"a bare LF is no line end", answerWith("A: 1\nB: 2\r\n"), "b", {}},
        {"an empty text", "", "a", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const Answer answer = readAnswer(row.raw);
        // values gives string_views, copied to strings here to compare with the table.
        const std::vector<std::string_view> values = answer.values(row.name);
        EXPECT_EQ(std::vector<std::string>(values.begin(), values.end()), row.values);
        // With no value, firstValue and lastValue are both empty optionals.
        if (row.values.empty()) {
            EXPECT_FALSE(answer.firstValue(row.name).has_value());
            EXPECT_FALSE(answer.lastValue(row.name).has_value());
        } else {
            EXPECT_EQ(answer.firstValue(row.name), row.values.front());
            EXPECT_EQ(answer.lastValue(row.name), row.values.back());
        }
    }
}

TEST(AnswerReader, KeepsTheNameAndWhatFollowsTheColonAsSent) {
    // The name keeps its case; value is trimmed and folded, while rawValue is the first line's
    // text after the colon as sent, without the fold.
    const Answer answer = readAnswer(answerWith("Set-COOKIE:\ta=1 ; path=/ \r\n  folded\r\n"));
    ASSERT_EQ(answer.headers.size(), 1u);
    EXPECT_EQ(answer.headers[0].name, "Set-COOKIE");
    EXPECT_EQ(answer.headers[0].value, "a=1 ; path=/ folded");
    EXPECT_EQ(answer.headers[0].rawValue, "\ta=1 ; path=/ ");
    // is compares the whole name in any letter case.
    EXPECT_TRUE(answer.headers[0].is("set-cookie"));
    EXPECT_FALSE(answer.headers[0].is("set-cookie2"));
}

// Content-Length is decimal digits only, with blanks around them and leading zeros allowed;
// absent, signed, split, hexadecimal or beyond the int64_t maximum gives -1, and of two headers
// the first counts.
TEST(AnswerReader, ReadsContentLength) {
    struct Row {
        std::string lines;
        std::int64_t length;
    };
    const Row rows[] = {
        {"Content-Length: 5\r\n", 5},
        {"content-length: 0\r\n", 0},
        {"Content-Length:  007 \r\n", 7},
        {"Content-Length: 9223372036854775807\r\n", kMost},
        // No number: none, a sign, a blank inside, hexadecimal, overflow.
        {"", -1},
        {"Content-Length:\r\n", -1},
        {"Content-Length: -1\r\n", -1},
        {"Content-Length: +5\r\n", -1},
        {"Content-Length: 1 2\r\n", -1},
        {"Content-Length: 0x10\r\n", -1},
        {"Content-Length: 9223372036854775808\r\n", -1},
        {"Content-Length: 99999999999999999999999\r\n", -1},
        // The first of two.
        {"Content-Length: 3\r\nContent-Length: 4\r\n", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lines);
        EXPECT_EQ(readAnswer(answerWith(row.lines)).contentLength, row.length);
    }
}

TEST(AnswerReader, ReadsContentRange) {
    struct Row {
        std::string value;
        std::int64_t first;
        std::int64_t last;
        std::int64_t total;
    };
    const Row rows[] = {
        {"bytes 0-499/1000", 0, 499, 1000},
        {"bytes 0-0/1", 0, 0, 1},
        {"bytes 3-3/5", 3, 3, 5},
        {"bytes 4-7/*", 4, 7, -1},
        {"Bytes  4-7/8", 4, 7, 8},
        {"bytes */1000", -1, -1, 1000},
        {"bytes 0-9223372036854775806/9223372036854775807", 0, kMost - 1, kMost},
        // No range: the last byte before the first or not before the total.
        {"bytes 1-0/5", -1, -1, -1},
        {"bytes 0-1/1", -1, -1, -1},
        {"bytes 0-0/0", -1, -1, -1},
        {"bytes */*", -1, -1, -1},
        // Malformed, negative or overflowing numbers, another unit.
        {"bytes -1-7/8", -1, -1, -1},
        {"bytes 4--7/8", -1, -1, -1},
        {"bytes 4-7", -1, -1, -1},
        {"bytes 4-7/8x", -1, -1, -1},
        {"bytes 4-/8", -1, -1, -1},
        {"bytes 99999999999999999999-1/2", -1, -1, -1},
        {"bytes 0-1/99999999999999999999", -1, -1, -1},
        {"bytes=4-7/8", -1, -1, -1},
        {"bytes", -1, -1, -1},
        {"items 0-1/2", -1, -1, -1},
        {"", -1, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const ContentRange range =
            readAnswer(answerWith("Content-Range: " + row.value + "\r\n")).contentRange;
        EXPECT_EQ(range.first, row.first);
        EXPECT_EQ(range.last, row.last);
        EXPECT_EQ(range.total, row.total);
    }
    // With no Content-Range header the total is -1 as well.
    EXPECT_EQ(readAnswer(answerWith("")).contentRange.total, -1);
}

// Parameter names are lowercased and quoted values unquoted, with backslash escapes undone and
// semicolons inside quotes kept; an unclosed quote runs to the line end, a name without = is left
// out, filename* stays undecoded, and only the first Content-Disposition header is read.
TEST(AnswerReader, ReadsContentDispositionParameters) {
    struct Row {
        std::string lines;
        std::vector<std::pair<std::string, std::string>> parameters;
    };
    const std::vector<Row> rows = {
        {"Content-Disposition: attachment; filename=\"a;b \\\"c\\\".zip\"\r\n",
         {{"filename", "a;b \"c\".zip"}}},
        {"content-disposition: attachment;filename=plain.txt ; SIZE=3\r\n",
         {{"filename", "plain.txt"}, {"size", "3"}}},
        {"Content-Disposition: attachment; FileName*=UTF-8''%E4.zip; filename=\"e.zip\"\r\n",
         {{"filename*", "UTF-8''%E4.zip"}, {"filename", "e.zip"}}},
        {"Content-Disposition: attachment; filename=\"unterminated\r\n",
         {{"filename", "unterminated"}}},
        // A value folded onto a second line.
        {"Content-Disposition: attachment;\r\n filename=x.zip\r\n", {{"filename", "x.zip"}}},
        // The first of two.
        {"Content-Disposition: attachment; filename=1\r\nContent-Disposition: inline; "
         "filename=2\r\n",
         {{"filename", "1"}}},
        {"Content-Disposition: inline\r\n", {}},
        {"Content-Disposition: attachment; filename\r\n", {}},
        {"X-Content-Disposition: attachment; filename=x\r\n", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lines);
        std::vector<std::pair<std::string, std::string>> read;
        // The disposition type itself, attachment or inline, is not among the parameters.
        for (const HeaderParameter& p : readAnswer(answerWith(row.lines)).disposition) {
            read.emplace_back(p.name, p.value);
        }
        EXPECT_EQ(read, row.parameters);
    }
}

TEST(AnswerReader, ReadsTheValidators) {
    // Of two ETag headers, in any letter case, the first is kept; Last-Modified is kept as sent.
    const Answer both = readAnswer(answerWith(
        "ETag: \"v1\"\r\nLast-Modified: Tue, 01 Dec 2026 10:00:00 GMT\r\nEtag: \"v2\"\r\n"));
    EXPECT_EQ(both.etag, "\"v1\"");
    EXPECT_EQ(both.lastModified, "Tue, 01 Dec 2026 10:00:00 GMT");
    // A header whose name only contains ETag is not read, and missing validators are empty
    // strings.
    const Answer none = readAnswer(answerWith("X-ETag: \"x\"\r\n"));
    EXPECT_EQ(none.etag, "");
    EXPECT_EQ(none.lastModified, "");
}

}  // namespace
}  // namespace tovrel
