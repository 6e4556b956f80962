#include "base/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrel {
namespace {

TEST(Printable, WritesControlBytesAsEscapesAndKeepsTheRest) {
    struct Row {
        std::string text;
        std::string want;
    };
    const Row rows[] = {
        {"http://host/a.zip", "http://host/a.zip"},
        {"a\r\necho PASTED", "a\\x0D\\x0Aecho PASTED"},
        {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7F"},
        // Code page 936 and UTF-8 bytes stay as they are.
        {"\xd6\xd0 \xe4\xb8\xad", "\xd6\xd0 \xe4\xb8\xad"},
        {"", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(printable(row.text), row.want);
}

// A cut never ends inside a UTF-8 character: a continuation byte (0x80 to
// 0xBF) at the cut takes the character's start with it; any other byte
// (ASCII up to 0x7F, a lead byte from 0xC0) starts one, so the cut stays.
TEST(Printable, CutsAtACharactersBoundary) {
    struct Row {
        std::string text;
        std::size_t most;
        std::string want;
    };
    const std::string han = "\xe4\xb8\xad";  // one character of three bytes
    const Row rows[] = {
        {"abcd", 4, "abcd"},         {"abcd", 5, "abcd"},
        {"abcd", 3, "abc"},          {"abcd", 0, ""},
        {"ab" + han, 5, "ab" + han}, {"ab" + han, 4, "ab"},
        {"ab" + han, 3, "ab"},       {"ab" + han + "c", 5, "ab" + han},
        {"ab\x7f", 2, "ab"},         {"ab\xc0\x80", 2, "ab"},
        {"ab\xc0\x80", 3, "ab"},     {"ab\xbf\xbf", 3, "a"},
        {"\x80\x80\x80", 2, ""},     {han + han, 3, han},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text + " at " + std::to_string(row.most));
        EXPECT_EQ(cutAtCharacter(row.text, row.most), row.want);
    }
}

}  // namespace
}  // namespace tovrel
