// The form of an address a downloader requests byte for byte, and the bytes
// its escapes stand for.
#include "base/uri.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrel {
namespace {

TEST(UriEncoded, EncodesWhatAnAddressMayNotHoldAndKeepsTheRest) {
    struct Row {
        std::string bytes;
        std::string encoded;
    };
    const Row rows[] = {
        {"", ""},
        // The edges of the control range, the space and DEL.
        {std::string("\x00\x1f", 2), "%00%1F"},
        {" !", "%20!"},
        {"~\x7f", "~%7F"},
        // Every byte from 0x80 up: 中 in code page 936 and in UTF-8.
        {"\x80\x81\xfe\xff", "%80%81%FE%FF"},
        {"/\xd6\xd0 1.zip", "/%D6%D0%201.zip"},
        {"/\xe4\xb8\xad", "/%E4%B8%AD"},
        // What an address may not hold as it stands.
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        // Reserved characters, escapes already there and the rest of ASCII.
        {"http://u:p@h:8/a;b/c?d=e&f=%41+g#h[i]!$'()*,",
         "http://u:p@h:8/a;b/c?d=e&f=%41+g#h[i]!$'()*,"},
        {"%E4%B8%AD%", "%E4%B8%AD%"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.bytes));
        EXPECT_EQ(uriEncoded(row.bytes), row.encoded);
        // Encoding what is encoded changes nothing.
        EXPECT_EQ(uriEncoded(row.encoded), row.encoded);
    }
}

TEST(UriDecoded, DecodesWhatTwoHexadecimalDigitsFollowAndKeepsEveryOtherPercent) {
    struct Row {
        std::string text;
        std::string decoded;
    };
    const Row rows[] = {
        {"", ""},
        {"plain/a+b", "plain/a+b"},
        // Either case; 中 in UTF-8 and in code page 936.
        {"%e4%B8%AD", "\xe4\xb8\xad"},
        {"%D6%D0.zip", "\xd6\xd0.zip"},
        // The edges of the digits: 0 9 A F a f, and the bytes just beyond.
        {"%09%AF%af", "\x09\xaf\xaf"},
        {"%/0%:0%@0%G0%`0%g0", "%/0%:0%@0%G0%`0%g0"},
        {"%00", std::string(1, '\0')},
        // A "%" without two digits after it, at the end or not.
        {"%", "%"},
        {"%4", "%4"},
        {"a%2Fb%2", "a/b%2"},
        {"%%41", "%A"},
        {"%2541", "%41"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.text));
        EXPECT_EQ(uriDecoded(row.text), row.decoded);
    }
    // What is encoded decodes to the same bytes, every byte but "%" once.
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        if (b != '%') bytes.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(uriDecoded(uriEncoded(bytes)), bytes);
}

}  // namespace
}  // namespace tovrel
