// The form of an address a downloader requests byte for byte.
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

}  // namespace
}  // namespace tovrel
