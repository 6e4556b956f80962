#include "base/codepage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tovrel {
namespace {

TEST(Codepage, Utf8ToAnsi) {
    struct Row {
        std::string utf8, ansi;
    };
    const Row rows[] = {
        {"", ""},
        {"abc", "abc"},
        // 汉字
        {"\xe6\xb1\x89\xe5\xad\x97", "\xba\xba\xd7\xd6"},
        // U+20AC is the single byte 0x80 in code page 936.
        {"\xe2\x82\xac", "\x80"},
        // A Thai letter and an emoji have no form in code page 936.
        {"a\xe0\xb8\x81"
         "b",
         "a?b"},
        {"\xf0\x9f\x98\x80", "?"},
        // Malformed: a lone trail byte, a cut-off sequence, an overlong form.
        {"a\x80"
         "b",
         "a?b"},
        {"x\xe6\xb1", "x??"},
        {"\xc0\xaf", "??"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.utf8);
        EXPECT_EQ(utf8ToAnsi(row.utf8), row.ansi);
    }
}

TEST(Codepage, LongTextsConvertAcrossInternalBuffers) {
    // Pieces of 1 to 4 UTF-8 bytes and a malformed byte, repeated far past any
    // buffer the conversion works through.
    const std::string piece =
        "\xe6\xb1\x89"
        "a\x80\xf0\x9f\x98\x80\xc3\xa9";
    const std::string ansiPiece =
        "\xba\xba"
        "a??\xa8\xa6";
    std::string utf8;
    std::string ansi;
    for (int i = 0; i < 50000; ++i) {
        utf8 += piece;
        ansi += ansiPiece;
    }
    EXPECT_EQ(utf8ToAnsi(utf8), ansi);
    EXPECT_EQ(utf8ToAnsi(utf8 + "\xe6\xb1"), ansi + "??");
}

TEST(Codepage, Utf8CharacterLength) {
    struct Row {
        std::string text;
        std::size_t length;
    };
    const Row rows[] = {
        {"", 0},
        {"a\x80", 1},
        {"\xc3\xa9x", 2},
        {"\xe6\xb1\x89", 3},
        {"\xf0\x9f\x98\x80", 4},
        // The edges of each lead byte's second byte.
        {"\xc1\xbf", 0},  // overlong
        {"\xc2\x80", 2},
        {"\xe0\x9f\xbf", 0},  // overlong
        {"\xe0\xa0\x80", 3},
        {"\xed\x9f\xbf", 3},
        {"\xed\xa0\x80", 0},      // a surrogate
        {"\xf0\x8f\xbf\xbf", 0},  // overlong
        {"\xf0\x90\x80\x80", 4},
        {"\xf4\x8f\xbf\xbf", 4},
        {"\xf4\x90\x80\x80", 0},  // past U+10FFFF
        {"\xf5\x80\x80\x80", 0},
        {"\xff", 0},
        // A lone trail byte, a sequence cut short or broken by ASCII.
        {"\x80", 0},
        {"\xe6\xb1", 0},
        {"\xe6\xb1\x41", 0},
        {"\xe6\x41\x89", 0},
        {"\xf0\x9f\x98", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.text));
        EXPECT_EQ(utf8CharacterLength(row.text), row.length);
    }
}

TEST(Codepage, Utf8ToAnsiPercentEncodingLosesNoCharacter) {
    struct Row {
        std::string utf8, ansi;
    };
    const Row rows[] = {
        {"", ""},
        {"a b%41?", "a b%41?"},
        // 汉字, テ, é and U+20AC have code page 936 forms.
        {"\xe6\xb1\x89\xe5\xad\x97", "\xba\xba\xd7\xd6"},
        {"\xe3\x83\x86", "\xa5\xc6"},
        {"\xc3\xa9", "\xa8\xa6"},
        {"\xe2\x82\xac", "\x80"},
        // U+E000, the first of the private-use characters code page 936 maps
        // to its user-defined codes, is AAA1.
        {"\xee\x80\x80", "\xaa\xa1"},
        // 한, a Thai letter, an emoji and a private-use character past those
        // (U+E865) have none.
        {"a\xed\x95\x9c"
         "b",
         "a%ED%95%9Cb"},
        {"\xe0\xb8\x81", "%E0%B8%81"},
        {"\xf0\x9f\x98\x80", "%F0%9F%98%80"},
        {"\xee\xa1\xa5", "%EE%A1%A5"},
        // Malformed bytes keep their values too.
        {"a\x80"
         "b",
         "a%80b"},
        {"x\xe6\xb1", "x%E6%B1"},
        {"\xc0\xaf", "%C0%AF"},
        {"\xed\xa0\x80\xe6\xb1\x89", "%ED%A0%80\xba\xba"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.utf8));
        EXPECT_EQ(utf8ToAnsiPercentEncoding(row.utf8), row.ansi);
    }
}

// UTF-8 and UTF-16, both ways: each length of UTF-8 on both sides of its
// edge, the surrogates' neighbours, the first and last pair.
TEST(Utf16, WellFormedTextsConvertBothWays) {
    struct Row {
        std::string utf8;
        std::u16string utf16;
    };
    const Row rows[] = {
        {"", u""},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\x7f", u"\x7f"},                                // U+007F, the last of one byte
        {"\xc2\x80", u"\x80"},                            // U+0080, the first of two
        {"\xdf\xbf", u"\x7ff"},                           // U+07FF, the last of two
        {"\xe0\xa0\x80", u"\x800"},                       // U+0800, the first of three
        {"\xed\x9f\xbf", u"\xd7ff"},                      // below the surrogates
        {"\xee\x80\x80", u"\xe000"},                      // above them
        {"\xef\xbf\xbf", u"\xffff"},                      // U+FFFF, the last of three
        {"\xf0\x90\x80\x80", u"\xd800\xdc00"},            // U+10000, the first pair
        {"\xf0\x9f\x98\x80", u"\xd83d\xde00"},            // an emoji
        {"\xf4\x8f\xbf\xbf", u"\xdbff\xdfff"},            // U+10FFFF, the last pair
        {"A\xe2\x82\xac\xe6\xb1\x89", u"A\x20ac\x6c49"},  // A€汉
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.utf8));
        EXPECT_EQ(utf8ToUtf16(row.utf8), row.utf16);
        EXPECT_EQ(utf16ToUtf8(row.utf16), row.utf8);
    }
}

// What is not well-formed gets U+FFFD: each byte that starts no UTF-8
// character, each surrogate without its partner.
TEST(Utf16, MalformedTextsGiveReplacementCharacters) {
    struct Utf8Row {
        std::string utf8;
        std::u16string utf16;
    };
    const Utf8Row utf8Rows[] = {
        {"\xff", u"\xfffd"},
        {"\x80"
         "a",
         u"\xfffd"
         "a"},                            // a lone trail byte
        {"x\xe6\xb1", u"x\xfffd\xfffd"},  // cut short at the end
        {"\xe6\xb1"
         "x",
         u"\xfffd\xfffd"
         "x"},                                              // broken by ASCII
        {"\xc0\xaf", u"\xfffd\xfffd"},                      // overlong
        {"\xc1\xbf\xc2\x80", u"\xfffd\xfffd\x80"},          // either side of the edge
        {"\xed\xa0\x80", u"\xfffd\xfffd\xfffd"},            // an encoded surrogate
        {"\xf4\x90\x80\x80", u"\xfffd\xfffd\xfffd\xfffd"},  // past U+10FFFF
        {"\xf0\x9f\x98", u"\xfffd\xfffd\xfffd"},            // a pair's bytes cut short
    };
    for (const Utf8Row& row : utf8Rows) {
        SCOPED_TRACE(::testing::PrintToString(row.utf8));
        EXPECT_EQ(utf8ToUtf16(row.utf8), row.utf16);
    }

    struct Utf16Row {
        std::u16string utf16;
        std::string utf8;
    };
    const Utf16Row utf16Rows[] = {
        {u"a\xd800", "a\xef\xbf\xbd"},  // a high surrogate at the end
        {u"\xdbff"
         "b",
         "\xef\xbf\xbd"
         "b"},                                                    // followed by no low one
        {u"\xdc00", "\xef\xbf\xbd"},                              // a low surrogate alone
        {u"\xdfff\xd800", "\xef\xbf\xbd\xef\xbf\xbd"},            // a pair the wrong way round
        {u"\xd800\xd800\xdc00", "\xef\xbf\xbd\xf0\x90\x80\x80"},  // a high one, then a pair
    };
    for (const Utf16Row& row : utf16Rows) {
        SCOPED_TRACE(::testing::PrintToString(row.utf8));
        EXPECT_EQ(utf16ToUtf8(row.utf16), row.utf8);
    }
}

// Code page 936 and UTF-16, as both windows convert the text of their boxes
// (the Qt window's QString and the Windows window's wide text are UTF-16).
// A character with no code page 936 form is "?" on both platforms, never a
// look-alike: U+00B5 (micro) has none, and Windows' best fit would give
// U+03BC (mu, A6 CC) for it.
TEST(Codepage, Utf16ToAnsiAsBothWindowsRead) {
    struct Row {
        std::u16string utf16;
        std::string ansi;
    };
    const Row rows[] = {
        {u"", ""},
        {u"http://a.example/ x", "http://a.example/ x"},
        {u"\x7f", "\x7f"},
        {u"\x4e2d\x6587", "\xd6\xd0\xce\xc4"},  // 中文
        {u"\x20ac", "\x80"},
        {u"\x03bc", "\xa6\xcc"},
        {u"a\x00b5"
         "b",
         "a?b"},
        {u"\x00e4\x0e01", "??"},  // ä and a Thai letter
        {u"\xe000", "\xaa\xa1"},  // the first private-use character of code page 936
        {u"\xe864", "\xfe\xa0"},  // the last
        {u"\xe865", "?"},         // and the one after it
        {u"\xfffd", "?"},
        // A character beyond U+FFFF is one "?", and so is a lone surrogate.
        {u"a\xd83d\xde00"
         "b",
         "a?b"},
        {u"a\xd800"
         "b\xdc00",
         "a?b?"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.ansi));
        EXPECT_EQ(utf16ToAnsi(row.utf16), row.ansi);
        EXPECT_EQ(utf8ToAnsi(utf16ToUtf8(row.utf16)), row.ansi);
    }

    const Row back[] = {
        {u"", ""},
        {u"\x4e2d\x20ac", "\xd6\xd0\x80"},
        {u"\xe000\xe864", "\xaa\xa1\xfe\xa0"},
        // Not code page 936: a byte that leads nothing, a lead byte at the end.
        {u"a\xfffd", "a\xff"},
        {u"b\xfffd", "b\x81"},
    };
    for (const Row& row : back) {
        SCOPED_TRACE(::testing::PrintToString(row.ansi));
        EXPECT_EQ(ansiToUtf16(row.ansi), row.utf16);
    }
}

TEST(Codepage, AnsiToUtf8AndBack) {
    EXPECT_EQ(ansiToUtf8("\xba\xba\xd7\xd6\x80"), "\xe6\xb1\x89\xe5\xad\x97\xe2\x82\xac");
    EXPECT_EQ(ansiToUtf8("a\xff"), "a\xef\xbf\xbd");

    // 分配 N 字节内存失败!
    const std::string ansi = "\xb7\xd6\xc5\xe4 7 \xd7\xd6\xbd\xda\xc4\xda\xb4\xe6\xca\xa7\xb0\xdc!";
    EXPECT_EQ(utf8ToAnsi(ansiToUtf8(ansi)), ansi);
}

// The code point of a UTF-8 text that holds exactly one character, or -1.
long onlyCodePoint(const std::string& utf8) {
    const std::size_t length = utf8CharacterLength(utf8);
    if (length == 0 || length != utf8.size()) return -1;
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    long point = static_cast<unsigned char>(utf8[0]) & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) point = point << 6 | (utf8[i] & 0x3F);
    return point;
}

// Every two-byte code of code page 936 (lead 81-FE, trail 40-7E and 80-FE)
// converts to one character and back to the same two bytes, and to the
// character Windows' own table gives it: tests/base/cp936_windows.txt holds
// that table as Windows converts it (runs "CODE CHARACTER COUNT" in hex, each
// of COUNT codes in a row mapping to as many characters in a row). The same
// test runs on Linux (iconv) and under Wine (Windows' conversion).
// TOVREL_CP936_TABLE=FILE writes the table this platform gives to FILE.
TEST(Codepage, EveryTwoByteCodeConvertsBothWaysAsOnWindows) {
    struct Run {
        unsigned code;
        long point;
        long count;
    };
    std::vector<Run> runs;
    unsigned previousCode = 0;
    int failures = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const unsigned code = lead << 8 | trail;
            const std::string ansi{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string utf8 = ansiToUtf8(ansi);
            const long point = onlyCodePoint(utf8);
            if (point < 0 || point == 0xFFFD || utf8ToAnsi(utf8) != ansi) {
                if (++failures <= 20) {
                    ADD_FAILURE() << std::hex << "code " << code << " gives "
                                  << ::testing::PrintToString(utf8) << ", which gives back "
                                  << ::testing::PrintToString(utf8ToAnsi(utf8));
                }
            }
            if (!runs.empty() && runs.back().point + runs.back().count == point &&
                previousCode == code - 1 - (trail == 0x80 ? 1 : 0) && trail != 0x40) {
                ++runs.back().count;
            } else {
                runs.push_back({code, point, 1});
            }
            previousCode = code;
        }
    }
    EXPECT_EQ(failures, 0);

    std::ostringstream table;
    table << std::hex;
    for (const Run& run : runs) table << run.code << ' ' << run.point << ' ' << run.count << '\n';
    if (const char* out = std::getenv("TOVREL_CP936_TABLE"))
        std::ofstream(out, std::ios::binary) << table.str();
    std::ifstream file(TOVREL_SOURCE_DIR "/tests/base/cp936_windows.txt", std::ios::binary);
    std::stringstream reference;
    reference << file.rdbuf();
    ASSERT_FALSE(reference.str().empty()) << "no reference table";
    // The first run that differs, to show where the tables part.
    std::istringstream ours(table.str());
    std::istringstream windows(reference.str());
    std::string ourRun;
    std::string windowsRun;
    while (std::getline(ours, ourRun) && std::getline(windows, windowsRun) &&
           ourRun == windowsRun) {
    }
    EXPECT_TRUE(table.str() == reference.str())
        << "first differing run: here " << ourRun << ", on Windows " << windowsRun;
}

}  // namespace
}  // namespace tovrel
