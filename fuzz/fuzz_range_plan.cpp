// Drives the range plan of a download over several connections with arbitrary
// lengths, finished ranges and sequences of take, shorten, advance and release,
// and checks its invariants after every step: the finished ranges and the
// ranges the connections fetch lie inside [0, length), sorted, never overlap
// one another, and a range given out is kLeastRange at least unless it is all
// of the gap it came from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "download/range_plan.h"

using namespace tovrel;

namespace {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A number: small ones (around the least range and its edges) mostly,
    // any 64-bit value when the first byte says so.
    std::int64_t number() {
        const std::uint8_t kind = byte();
        std::uint64_t raw = 0;
        for (int i = 0; i < 8; ++i) raw = raw << 8 | byte();
        std::int64_t value = 0;
        std::memcpy(&value, &raw, sizeof value);
        if (kind % 4 == 0) return value;
        if (kind % 4 == 1) return (value % 8) * kLeastRange + (value % 3) - 1;
        return static_cast<std::int64_t>(raw % (std::uint64_t{40} << 20));
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void check(bool sound) {
    if (!sound) __builtin_trap();
}

// The plan's ranges: finished ones and those the connections fetch, sorted
// and separate, inside the file.
void checkPlan(const RangePlan& plan, int slots) {
    const std::int64_t total = plan.total();
    check(total >= 0);
    std::vector<ByteRange> all;
    std::int64_t done = 0;
    std::int64_t after = -1;
    for (const ByteRange& r : plan.finished()) {
        check(r.from > after && r.from >= 0 && r.to > r.from && r.to <= total);
        after = r.to;
        done += r.size();
        addRange(all, r);
    }
    check(done == plan.doneBytes());
    check(plan.whole() == (total > 0 && done == total));
    std::int64_t covered = done;
    int busy = 0;
    for (int slot = 0; slot < slots; ++slot) {
        const ByteRange r = plan.range(slot);
        check(r.from <= r.to);
        if (r.size() == 0) continue;
        ++busy;
        check(r.from >= 0 && r.to <= total);
        covered += r.size();
        addRange(all, r);
    }
    check(busy == plan.busy());
    // No two ranges overlap: joined, they cover as much as they do apart.
    std::int64_t joined = 0;
    for (const ByteRange& r : all) joined += r.size();
    check(joined == covered);
    if (const std::optional<ByteRange> gap = plan.firstGap()) {
        check(gap->from >= 0 && gap->to <= total && gap->size() > 0);
        for (const ByteRange& r : all) check(r.to <= gap->from || r.from >= gap->to);
    } else {
        check(covered == total);
    }
}

// Whether byte at is finished or fetched by a connection besides slot, or
// the file's end.
bool boundary(const RangePlan& plan, int slots, int slot, std::int64_t at) {
    if (at >= plan.total()) return true;
    for (const ByteRange& r : plan.finished()) {
        if (r.from <= at && at < r.to) return true;
    }
    for (int other = 0; other < slots; ++other) {
        const ByteRange r = plan.range(other);
        if (other != slot && r.from <= at && at < r.to) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::int64_t total = input.number();
    const int slots = input.byte() % 18 - 1;  // outside 1..16 too
    std::vector<ByteRange> finished(input.byte() % 6);
    for (ByteRange& r : finished) r = {input.number(), input.number()};
    RangePlan plan(total, finished, slots);
    const int count = slots < 1 ? 1 : slots;
    checkPlan(plan, count);
    for (int step = 0; step < 64 && !input.empty(); ++step) {
        const std::uint8_t op = input.byte();
        const int slot = (op >> 2) % count;
        switch (op % 4) {
            case 0: {
                const ByteRange before = plan.range(slot);
                const std::optional<ByteRange> taken = plan.take(slot);
                if (before.size() > 0) {
                    check(taken && *taken == before);
                } else if (taken) {
                    check(taken->size() >= kLeastRange || boundary(plan, count, slot, taken->to));
                    check(*taken == plan.range(slot));
                }
                break;
            }
            case 1:
                plan.shorten(slot, input.number());
                break;
            case 2: {
                const std::int64_t done = plan.doneBytes();
                const ByteRange range = plan.range(slot);
                const std::int64_t n = input.number();
                plan.advance(slot, n);
                const std::int64_t expected = n < 0 ? 0 : (n < range.size() ? n : range.size());
                check(plan.doneBytes() == done + expected);
                break;
            }
            default:
                plan.release(slot);
                break;
        }
        checkPlan(plan, count);
    }
    return 0;
}
