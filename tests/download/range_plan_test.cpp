// The ranges of a download over several connections: what each connection
// takes, how an idle one takes half of the largest range left, what a stop
// gives back, and the finished ranges joined.
#include "download/range_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tovrel {
namespace {

// The least range is a mebibyte, so the tables below are written in mebibytes.
constexpr std::int64_t kMiB = kLeastRange;

// A range is split only where both halves keep at least a mebibyte: 2 MiB gives two ranges, 2 MiB
// - 1 stays whole, and 2 MiB + 1 puts the odd byte in the first half; a gap left by finished
// ranges is taken whole however small.
TEST(RangePlan, GivesOutRangesOfAtLeastOneMebibyte) {
    struct Row {
        const char* why;
        std::int64_t total;
        std::vector<ByteRange> finished;
        int slots;
        std::vector<std::optional<ByteRange>> taken;  // one take per slot, in order
    };
    const std::vector<Row> rows = {
        {"four equal ranges",
         8 * kMiB,
         {},
         4,
         {ByteRange{0, 2 * kMiB}, ByteRange{2 * kMiB, 4 * kMiB}, ByteRange{4 * kMiB, 6 * kMiB},
          ByteRange{6 * kMiB, 8 * kMiB}}},
        {"two mebibytes: two ranges, then halves too small",
         2 * kMiB,
         {},
         4,
         {ByteRange{0, kMiB}, ByteRange{kMiB, 2 * kMiB}, std::nullopt, std::nullopt}},
        {"a byte short of two: one range",
         2 * kMiB - 1,
         {},
         4,
         {ByteRange{0, 2 * kMiB - 1}, std::nullopt, std::nullopt, std::nullopt}},
        {"a byte over two: two ranges",
         2 * kMiB + 1,
         {},
         2,
         {ByteRange{0, kMiB + 1}, ByteRange{kMiB + 1, 2 * kMiB + 1}}},
        {"what is left after the finished ranges",
         4 * kMiB,
         {{0, kMiB}, {2 * kMiB, 3 * kMiB}},
         2,
         {ByteRange{kMiB, 2 * kMiB}, ByteRange{3 * kMiB, 4 * kMiB}}},
        {"a small gap is taken whole",
         3 * kMiB,
         {{0, 3 * kMiB - 10}},
         2,
         {ByteRange{3 * kMiB - 10, 3 * kMiB}, std::nullopt}},
        {"finished ranges outside the file are cut to it",
         kMiB,
         {{0, 5 * kMiB}},
         1,
         {std::nullopt}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Each take sees the ranges the earlier slots already took.
        RangePlan plan(row.total, row.finished, row.slots);
        for (int slot = 0; slot < row.slots; ++slot) {
            EXPECT_EQ(plan.take(slot), row.taken[static_cast<std::size_t>(slot)]) << slot;
        }
    }
}

TEST(RangePlan, AnIdleConnectionTakesHalfOfTheLargestRangeLeft) {
    RangePlan plan(8 * kMiB, {}, 2);
    ASSERT_EQ(plan.take(0), (ByteRange{0, 4 * kMiB}));
    ASSERT_EQ(plan.take(1), (ByteRange{4 * kMiB, 8 * kMiB}));
    // advance adds bytes fetched at the front of a slot's range; 4 MiB empties slot 1, whose next
    // take splits slot 0's [0, 4 MiB) in half and leaves slot 0 the front half.
    plan.advance(1, 4 * kMiB);  // the second is done; the first has all of its range left
    EXPECT_EQ(plan.range(1).size(), 0);
    EXPECT_EQ(plan.take(1), (ByteRange{2 * kMiB, 4 * kMiB}));
    EXPECT_EQ(plan.range(0), (ByteRange{0, 2 * kMiB}));
    // Less than two mebibytes left of the other: nothing to take.
    plan.advance(0, kMiB + 1);
    plan.advance(1, 2 * kMiB);
    EXPECT_EQ(plan.take(1), std::nullopt);
    // Slot 0's two advances sum to its 2 MiB, so every byte of the file is done.
    plan.advance(0, kMiB - 1);
    EXPECT_TRUE(plan.whole());
    EXPECT_EQ(plan.doneBytes(), 8 * kMiB);
}

TEST(RangePlan, AStoppedConnectionGivesBackWhatItDidNotFetch) {
    RangePlan plan(4 * kMiB, {}, 2);
    ASSERT_EQ(plan.take(0), (ByteRange{0, 2 * kMiB}));
    ASSERT_EQ(plan.take(1), (ByteRange{2 * kMiB, 4 * kMiB}));
    plan.advance(0, 100);
    // release gives back slot 0's unfetched [100, 2 MiB) and frees the slot, leaving one busy.
    plan.release(0);
    EXPECT_EQ(plan.busy(), 1);
    EXPECT_EQ(plan.firstGap(), (ByteRange{100, 2 * kMiB}));
    // A range the server ends early gives back its rest.
    plan.shorten(1, 3 * kMiB);
    EXPECT_EQ(plan.range(1), (ByteRange{2 * kMiB, 3 * kMiB}));
    // Slot 1 fetches its shortened range whole; each gap left is then taken whole, and finished
    // lists only fetched bytes, not ranges that are merely held.
    plan.advance(1, kMiB);
    EXPECT_EQ(plan.take(0), (ByteRange{100, 2 * kMiB}));
    EXPECT_EQ(plan.take(1), (ByteRange{3 * kMiB, 4 * kMiB}));
    EXPECT_EQ(plan.finished(), (std::vector<ByteRange>{{0, 100}, {2 * kMiB, 3 * kMiB}}));
    EXPECT_FALSE(plan.whole());
}

TEST(RangePlan, FinishedRangesAreJoined) {
    struct Row {
        std::vector<ByteRange> added;
        std::vector<ByteRange> joined;
    };
    const std::vector<Row> rows = {
        {{{0, 5}, {5, 9}}, {{0, 9}}},         {{{5, 9}, {0, 4}}, {{0, 4}, {5, 9}}},
        {{{0, 4}, {6, 9}, {3, 7}}, {{0, 9}}}, {{{0, 4}, {2, 2}, {10, 9}}, {{0, 4}}},
        {{{4, 6}, {0, 10}}, {{0, 10}}},
    };
    for (const Row& row : rows) {
        std::vector<ByteRange> ranges;
        // addRange keeps the list sorted and joined: touching and overlapping ranges merge, a
        // contained one disappears, and empty or reversed ranges such as {2, 2} and {10, 9} are
        // dropped.
        for (const ByteRange& range : row.added) addRange(ranges, range);
        EXPECT_EQ(ranges, row.joined);
    }
}

}  // namespace
}  // namespace tovrel
