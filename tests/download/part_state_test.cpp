// The part-state file beside a part: its text written and read, and kept in
// the folder.
#include "download/part_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scripted_server.h"

namespace tovrel {
namespace {

// The largest int64_t: the greatest total that round-trips, and the furthest end a ranges line may
// reach.
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

// Each state turned to text by stateText and back by parsedState keeps its three fields, including
// empty strings, a total of -1 and the largest total.
TEST(PartState, IsWrittenAndReadBackAsItWas) {
    const PartState rows[] = {
        {"http://h/f/%E4%B8%AD%20x.bin", "\"etag v1\"", 8},
        {"http://h/a", "Tue, 01 Dec 2026 10:00:00 GMT", -1},
        {"", "", 0},
        {"http://h/huge", "W", kMost},
    };
    for (const PartState& row : rows) {
        SCOPED_TRACE(row.address);
        const std::optional<PartState> read = parsedState(stateText(row));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->address, row.address);
        EXPECT_EQ(read->validator, row.validator);
        EXPECT_EQ(read->total, row.total);
    }
    // The text is a first line "tovrel part", then one line per field as a key, one blank and the
    // value, each line ended by a lone LF.
    EXPECT_EQ(stateText({"http://h/a", "\"e\"", 8}),
              "tovrel part\naddress http://h/a\nvalidator \"e\"\nlength 8\n");
    // A file's part is its name with ".part" after it, and its state is the part's name with
    // ".tovrel" after that.
    EXPECT_EQ(partOf("a.zip"), "a.zip.part");
    EXPECT_EQ(stateOf("a.zip"), "a.zip.part.tovrel");
}

// The finished ranges: written as HTTP writes a range (first and last byte),
// read back; a state of the earlier form (no ranges line) says nothing of
// them, and a ranges line out of order makes no state.
TEST(PartState, KeepsTheFinishedRanges) {
    // A ByteRange holds the first byte and an end one past the last, so {5, 10} is written 5-9 and
    // {0, 3} is written 0-2.
    PartState state{"http://h/a", "\"e\"", 10, std::vector<ByteRange>{{0, 3}, {5, 10}}};
    EXPECT_EQ(stateText(state),
              "tovrel part\naddress http://h/a\nvalidator \"e\"\nlength 10\nranges 0-2 5-9\n");
    struct Row {
        const char* why;
        std::string text;
        bool state;
        std::optional<std::vector<ByteRange>> finished;
    };
    // Only the first line and an address, the least a state needs to parse; no length line follows
    // it.
    const std::string head = "tovrel part\naddress a\n";
    // Touching ranges stay apart, but overlapping or unordered ones spoil the whole state; a last
    // byte of the int64_t maximum is refused because its end, one past it, would not fit, while
    // one less gives the end kMost.
    const std::vector<Row> rows = {
        {"two ranges", head + "ranges 0-2 5-9\n", true, std::vector<ByteRange>{{0, 3}, {5, 10}}},
        {"none finished", head + "ranges\n", true, std::vector<ByteRange>{}},
        {"one byte", head + "ranges 7-7\n", true, std::vector<ByteRange>{{7, 8}}},
        {"the earlier form", head + "length 10\n", true, std::nullopt},
        {"touching ranges", head + "ranges 0-4 5-9\n", true,
         std::vector<ByteRange>{{0, 5}, {5, 10}}},
        {"overlapping ranges", head + "ranges 0-5 5-9\n", false, std::nullopt},
        {"out of order", head + "ranges 5-9 0-2\n", false, std::nullopt},
        {"last before first", head + "ranges 5-4\n", false, std::nullopt},
        {"no dash", head + "ranges 5\n", false, std::nullopt},
        {"a sign", head + "ranges -1-4\n", false, std::nullopt},
        {"two blanks", head + "ranges 0-2  5-9\n", false, std::nullopt},
        {"the largest last byte", head + "ranges 0-9223372036854775807\n", false, std::nullopt},
        {"the largest last byte but one", head + "ranges 0-9223372036854775806\n", true,
         std::vector<ByteRange>{{0, kMost}}},
    };
    // The finished ranges are compared only for a text that parses, since a refused text gives
    // none.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const std::optional<PartState> read = parsedState(row.text);
        ASSERT_EQ(read.has_value(), row.state);
        if (read) {
            EXPECT_EQ(read->finished, row.finished);
        }
    }
}

// Keys may come in any order and unknown ones are passed over; a bad, negative or overflowing
// length leaves the total at -1 but the state still stands, while the exact first line, LF line
// ends, an address and a final line end are all required.
TEST(PartState, ReadsWhatItCanAndNothingElse) {
    struct Row {
        const char* why;
        std::string text;
        bool state;
        std::string address;
        std::int64_t total;
    };
    const Row rows[] = {
        {"the fields in another order, another key passed over",
         "tovrel part\nlength 5\nsize 9\naddress a b\n", true, "a b", 5},
        {"the last of two addresses", "tovrel part\naddress a\naddress b\n", true, "b", -1},
        {"a length that is no number", "tovrel part\naddress a\nlength x\n", true, "a", -1},
        {"a negative length", "tovrel part\naddress a\nlength -2\n", true, "a", -1},
        {"an overflowing length", "tovrel part\naddress a\nlength 9223372036854775808\n", true, "a",
         -1},
        {"no first line", "address a\n", false, "", -1},
        {"another first line", "tovrel parts\naddress a\n", false, "", -1},
        {"CR LF line ends", "tovrel part\r\naddress a\r\n", false, "", -1},
        {"no address", "tovrel part\nlength 5\n", false, "", -1},
        {"a last line not ended", "tovrel part\naddress a", false, "", -1},
        {"nothing", "", false, "", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const std::optional<PartState> state = parsedState(row.text);
        ASSERT_EQ(state.has_value(), row.state);
        if (!state) continue;
        EXPECT_EQ(state->address, row.address);
        EXPECT_EQ(state->total, row.total);
    }
}

TEST(PartState, IsKeptInTheFolderUpToItsLimit) {
    const std::string path = fakes::makeTemporaryDirectory("tovrel-part-state");
    ASSERT_FALSE(path.empty());
    {
        const Folder folder(path);
        // writeState is given the file's name, and readState finds the result under stateOf of
        // that name.
        ASSERT_TRUE(writeState(folder, "a.zip", {"http://h/1", "v", 3}).ok());
        // A second state replaces the first.
        ASSERT_TRUE(writeState(folder, "a.zip", {"http://h/2", "w", 4}).ok());
        const std::optional<PartState> read = readState(folder, stateOf("a.zip"));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->address, "http://h/2");
        EXPECT_EQ(read->validator, "w");
        EXPECT_EQ(read->total, 4);
        // A state never written reads as no state.
        EXPECT_FALSE(readState(folder, stateOf("b.zip")).has_value());

        // A state of the most bytes is read; one byte more, not.
        const std::string head = stateText({"http://h/3", "v", 5});
        for (const std::size_t size : {kMostStateBytes, kMostStateBytes + 1}) {
            SCOPED_TRACE(size);
            // The pad line is "pad ", the p's and an LF, five bytes besides the p's, so head plus
            // pad is exactly size bytes; "pad" is a key the reader passes over.
            const std::string pad = "pad " + std::string(size - head.size() - 5, 'p') + "\n";
            FolderFile file;
            // Removed first because create refuses a name that is there; on the first pass nothing
            // is there, and removing nothing does nothing.
            folder.remove("c.part.tovrel");
            ASSERT_TRUE(folder.create("c.part.tovrel", file).ok());
            ASSERT_TRUE(file.write(head + pad).ok());
            ASSERT_TRUE(file.close().ok());
            EXPECT_EQ(readState(folder, "c.part.tovrel").has_value(), size == kMostStateBytes);
        }
    }
    // The block has ended the Folder before its directory is removed.
    std::filesystem::remove_all(path);
}

}  // namespace
}  // namespace tovrel
