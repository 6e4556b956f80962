// The progress line fits the terminal's width whatever the name, counting a
// wide character as two columns, and says what is known of the length.
#include "tools/progress_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrel {
namespace {

TEST(ProgressLine, FitsTheWidthAndSaysWhatIsKnown) {
    const std::string wide = "资料第一卷资料第一卷资料第一卷资料第一卷资料第一卷.zip";
    const std::string hangul = "한국어자료한국어자료한국어자료한국어자료.zip";
    struct Row {
        DownloadProgress progress;
        double seconds;
        int columns;
        std::string line;
    };
    const std::vector<Row> rows = {
        {{"a.zip", 512 * 1024, 1024 * 1024, 0},
         2.0,
         80,
         "a.zip   50.0%  512.0 KiB / 1.0 MiB  256.0 KiB/s  0:02 left"},
        // Unknown length: the bytes so far, no time left.
        {{"a.zip", 2048, -1, 0}, 1.0, 80, "a.zip  2.0 KiB / ?  2.0 KiB/s"},
        // The speed counts only what this run brought.
        {{"a.zip", 768 * 1024, 1024 * 1024, 512 * 1024},
         1.0,
         80,
         "a.zip   75.0%  768.0 KiB / 1.0 MiB  256.0 KiB/s  0:01 left"},
        // A wide name is cut to the columns left, marked by an ellipsis.
        {{wide, 0, 1024, 0}, 0.0, 40, "资料第一…    0.0%  0 B / 1.0 KiB  0 B/s"},
        // Hangul is wide too; a full-width form and an emoji as well.
        {{hangul, 0, 1024, 0}, 0.0, 40, "한국어자…    0.0%  0 B / 1.0 KiB  0 B/s"},
        {{"ＡＢ\U0001F600.zip", 0, 1024, 0},
         0.0,
         80,
         "ＡＢ\U0001F600.zip    0.0%  0 B / 1.0 KiB  0 B/s"},
        // The total over every connection, and how many fetch.
        {{"a.zip", 3 * 1024 * 1024, 8 * 1024 * 1024, 0, 4},
         1.0,
         80,
         "a.zip   37.5%  3.0 MiB / 8.0 MiB  3.0 MiB/s  0:02 left  4 connections"},
        {{"a.zip", 1024, 2048, 0, 1},
         1.0,
         80,
         "a.zip   50.0%  1.0 KiB / 2.0 KiB  1.0 KiB/s  0:01 left  1 connection"},
        // Too narrow for a name: the figures alone, cut.
        {{"a.zip", 0, 1024, 0}, 0.0, 20, "  0.0%  0 B / 1.0 …"},
    };
    for (const Row& row : rows) {
        const std::string line = progressLine(row.progress, row.seconds, row.columns);
        EXPECT_EQ(line, row.line);
        EXPECT_LE(displayColumns(line), row.columns - 1) << line;
    }
    EXPECT_EQ(displayColumns("资料 a"), 6);
    EXPECT_EQ(displayColumns("한국어"), 6);
    EXPECT_EQ(displayColumns("\u1100\u115f\u1160"), 5);  // Jamo: wide leading, narrow vowel
    EXPECT_EQ(displayColumns("ＡＢ\U0001F600"), 6);
}

}  // namespace
}  // namespace tovrel
