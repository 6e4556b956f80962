// The ranges of one file that a download over several connections fetches:
// which bytes are on disk, which each connection is fetching, and what an
// idle connection takes next. Neutral bookkeeping, the same whichever
// transport drives the connections.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tovrel {

// The bytes from up to (not including) to.
struct ByteRange {
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t size() const { return to - from; }
    bool operator==(const ByteRange&) const = default;
};

// No connection is given a range shorter than this, unless what is left of a
// gap is shorter.
inline constexpr std::int64_t kLeastRange = std::int64_t{1} << 20;

// Adds range to the sorted, separate ranges of ranges, joining those it meets.
void addRange(std::vector<ByteRange>& ranges, ByteRange range);
// The bytes that ranges (separate ones) hold together.
std::int64_t bytesIn(const std::vector<ByteRange>& ranges);

class RangePlan {
  public:
    RangePlan() = default;
    // A file of total bytes of which finished are on disk (ranges outside the
    // file are cut to it), fetched over at most slots connections.
    RangePlan(std::int64_t total, const std::vector<ByteRange>& finished, int slots);

    std::int64_t total() const { return total_; }
    // The connection slot, idle, takes its next range and returns it: the
    // front of the first gap no connection fetches, total/slots long (at
    // least kLeastRange; the whole gap when less than kLeastRange would be
    // left of it); else the back half of the largest range another
    // connection has left, when both halves are kLeastRange at least.
    // Nothing when there is no work for it.
    std::optional<ByteRange> take(int slot);
    // The range the slot fetches from where its next byte goes; empty when it
    // is idle.
    ByteRange range(int slot) const;
    // The slot's range ends at end when that is before its end (what follows
    // goes back to the gaps).
    void shorten(int slot, std::int64_t end);
    // n bytes of the slot's range came and are on disk: finished. The slot is
    // idle once its range is.
    void advance(int slot, std::int64_t n);
    // The slot stops: what it has not fetched goes back to the gaps.
    void release(int slot);

    bool whole() const;
    std::int64_t doneBytes() const;
    const std::vector<ByteRange>& finished() const { return finished_; }
    // The first range that is neither finished nor fetched by a connection.
    std::optional<ByteRange> firstGap() const;
    // How many connections fetch a range.
    int busy() const;

  private:
    struct Slot {
        std::int64_t at = 0;
        std::int64_t end = 0;
    };
    std::int64_t total_ = 0;
    std::int64_t piece_ = kLeastRange;
    std::vector<ByteRange> finished_;
    std::vector<Slot> slots_;
};

}  // namespace tovrel
