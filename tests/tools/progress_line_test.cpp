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
        // Too narrow for a name: the figures alone, cut.
        {{"a.zip", 0, 1024, 0}, 0.0, 20, "  0.0%  0 B / 1.0 …"},
    };
    for (const Row& row : rows) {
        const std::string line = progressLine(row.progress, row.seconds, row.columns);
        EXPECT_EQ(line, row.line);
        EXPECT_LE(displayColumns(line), row.columns - 1) << line;
    }
    EXPECT_EQ(displayColumns("资料 a"), 6);
}

}  // namespace
}  // namespace tovrel
