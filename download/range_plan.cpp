/*
 * Keeps the byte bookkeeping of a multi-connection download. Finished bytes are a sorted list of
 * separate half-open ranges, and each slot has an [at, end) range it is fetching. Gaps are never
 * stored: firstGap works them out each time from the finished ranges and the busy slots. Because
 * of this, shorten and release hand bytes back just by shrinking or clearing a slot. advance moves
 * fetched bytes from a slot into finished.
 */
#include "download/range_plan.h"

#include <algorithm>

namespace tovrel {

void addRange(std::vector<ByteRange>& ranges, ByteRange range) {
    // Empty and reversed ranges are ignored.
    if (range.size() <= 0) return;
    std::vector<ByteRange> joined;
    joined.reserve(ranges.size() + 1);
    bool placed = false;
    for (const ByteRange& r : ranges) {
        // The comparison is strict, so a range that touches is merged: {0,10} and {10,20} become
        // {0,20}.
        if (r.to < range.from) {
            joined.push_back(r);
        } else if (range.to < r.from) {
            // The range goes in once, before the first range lying wholly after it.
            if (!placed) joined.push_back(range);
            placed = true;
            joined.push_back(r);
        } else {
            // Each overlapping or touching range is absorbed, so one added range can swallow
            // several.
            range = {std::min(r.from, range.from), std::max(r.to, range.to)};
        }
    }
    // The range is appended when nothing lies after it.
    if (!placed) joined.push_back(range);
    ranges.swap(joined);
}

std::int64_t bytesIn(const std::vector<ByteRange>& ranges) {
    std::int64_t bytes = 0;
    for (const ByteRange& r : ranges) bytes += r.size();
    return bytes;
}

RangePlan::RangePlan(std::int64_t total, const std::vector<ByteRange>& finished, int slots)
    : total_(std::max<std::int64_t>(total, 0)),
      slots_(static_cast<std::size_t>(std::max(slots, 1))) {
    const std::int64_t count = static_cast<std::int64_t>(slots_.size());
    // total/slots rounded up, without the sum that would pass the largest
    // length a server may announce.
    piece_ = std::max(kLeastRange, total_ / count + (total_ % count != 0 ? 1 : 0));
    for (const ByteRange& r : finished) {
        // Each range is cut to [0, total_], and addRange drops any that end up empty.
        addRange(finished_, {std::clamp<std::int64_t>(r.from, 0, total_),
                             std::clamp<std::int64_t>(r.to, 0, total_)});
    }
}

std::optional<ByteRange> RangePlan::firstGap() const {
    // Everything taken: the finished ranges and every busy slot's range.
    std::vector<ByteRange> taken = finished_;
    // Idle slots have at == end and add nothing.
    for (const Slot& s : slots_) addRange(taken, {s.at, s.end});
    std::int64_t from = 0;
    for (const ByteRange& r : taken) {
        if (r.from > from) return ByteRange{from, r.from};
        from = std::max(from, r.to);
    }
    if (from < total_) return ByteRange{from, total_};
    return std::nullopt;
}

std::optional<ByteRange> RangePlan::take(int slot) {
    Slot& mine = slots_.at(static_cast<std::size_t>(slot));
    // A busy slot gets its current range back unchanged.
    if (mine.end > mine.at) return ByteRange{mine.at, mine.end};
    if (const std::optional<ByteRange> gap = firstGap()) {
        std::int64_t size = std::min(gap->size(), piece_);
        // Example: with a 2.5 MiB gap and a 2 MiB piece, the 0.5 MiB left over is under
        // kLeastRange, so the slot takes all 2.5 MiB.
        if (gap->size() - size < kLeastRange) size = gap->size();
        mine = {gap->from, gap->from + size};
        return ByteRange{mine.at, mine.end};
    }
    Slot* largest = nullptr;
    for (Slot& other : slots_) {
        if (&other != &mine &&
            (largest == nullptr || other.end - other.at > largest->end - largest->at)) {
            largest = &other;
        }
    }
    // Example: another slot holding 0 to 3 MiB is split at 1.5 MiB. This slot takes the back half,
    // and each half stays at least kLeastRange.
    if (largest == nullptr || largest->end - largest->at < 2 * kLeastRange) return std::nullopt;
    const std::int64_t middle = largest->at + (largest->end - largest->at) / 2;
    mine = {middle, largest->end};
    largest->end = middle;
    return ByteRange{mine.at, mine.end};
}

ByteRange RangePlan::range(int slot) const {
    const Slot& s = slots_.at(static_cast<std::size_t>(slot));
    return {s.at, std::max(s.at, s.end)};
}

void RangePlan::shorten(int slot, std::int64_t end) {
    Slot& s = slots_.at(static_cast<std::size_t>(slot));
    // The end can only move back, never before at; what is cut off becomes a gap again.
    s.end = std::clamp(end, s.at, s.end);
}

void RangePlan::advance(int slot, std::int64_t n) {
    Slot& s = slots_.at(static_cast<std::size_t>(slot));
    // A negative n counts as 0, and n is capped at what is left of the range.
    n = std::clamp<std::int64_t>(n, 0, s.end - s.at);
    addRange(finished_, {s.at, s.at + n});
    s.at += n;
    if (s.at >= s.end) s = {};
}

void RangePlan::release(int slot) {
    slots_.at(static_cast<std::size_t>(slot)) = {};
}

bool RangePlan::whole() const {
    // The file is whole only when the merged ranges are the single range [0, total); a total of 0
    // is never whole.
    return total_ > 0 && finished_.size() == 1 && finished_.front() == ByteRange{0, total_};
}

std::int64_t RangePlan::doneBytes() const {
    return bytesIn(finished_);
}

int RangePlan::busy() const {
    return static_cast<int>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.end > s.at; }));
}

}  // namespace tovrel
