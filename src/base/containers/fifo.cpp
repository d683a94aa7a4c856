/*
 * Stores elements of one fixed byte size in a circular block, using pointers that wrap at its end.
 * A count change settles the capacity, drops from the oldest side, reallocates, then opens slots
 * behind the newest, whose contents the caller fills in. The oldest and next-free pointers are
 * equal both when the ring is full and when it is empty, so the count decides.
 */
#include "base/containers/fifo.h"

#include <algorithm>

namespace {
constexpr uint32_t kFifoStep = 64;
}

// A first request, or one that at least doubles the capacity, is normally granted exactly. Small
// rings double: capacity 5 with hint 6 gives 10. From hint 64 on growth is linear: capacity 200
// with hint 300 passes 264, so it rounds up to 320.
uint32_t FifoGrowCapacity(uint32_t hint, uint32_t capacity, uint32_t* step) {
    const uint64_t h = hint, c = capacity;
    if (c == 0 || h >= std::max<uint64_t>(2 * c, *step)) return hint;
    if (*step == 0 && h < kFifoStep) return static_cast<uint32_t>(std::max(2 * c, h));
    if (*step == 0) *step = kFifoStep;
    const uint64_t s = *step;
    const uint64_t result = c + s >= h ? c + s : (h + s - 1) / s * s;
    ED_ASSERT_MSG(result <= UINT32_MAX, "Fifo too large");
    return static_cast<uint32_t>(result);
}

uint8_t* CFifoBase::NewestRaw() const {
    ED_ASSERT_MSG(count_ > 0, "Fifo is empty");
    return (next_ == start_ ? end_ : next_) - size_;
}

uint8_t* CFifoBase::AtRaw(uint32_t index) const {
    ED_ASSERT(index < count_);
    return Wrap(oldest_ + size_t{index} * size_);
}

void CFifoBase::DropOldest() {
    ED_ASSERT_MSG(count_ > 0, "Fifo is empty");
    oldest_ = Wrap(oldest_ + size_);
    --count_;
}

void CFifoBase::SetCountRaw(uint32_t hint, uint32_t n) {
    const uint32_t capacity = hint > capacity_ ? FifoGrowCapacity(hint, capacity_, &step_) : capacity_;
    ED_ASSERT(n <= capacity);
    // Dropping before the reallocation means only the surviving elements are moved.
    if (n < count_) {
        oldest_ = Wrap(oldest_ + size_t{count_ - n} * size_);
        count_ = n;
    }
    if (capacity != capacity_) Reallocate(capacity);
    if (n > count_) {
        next_ = Wrap(next_ + size_t{n - count_} * size_);
        count_ = n;
    }
}

void CFifoBase::Reallocate(uint32_t capacity) {
    const uint64_t bytes64 = uint64_t{capacity} * size_;
    ED_ASSERT_MSG(bytes64 < 0x7FFFFFFF, "Fifo too large");
    const uint32_t bytes = static_cast<uint32_t>(bytes64);
    const size_t oldBytes = static_cast<size_t>(end_ - start_);
    const size_t headBytes = static_cast<size_t>(oldest_ - start_);
    const size_t usedBytes = size_t{count_} * size_;
    // Elements from the oldest to the buffer's end; the rest wrapped to its start.
    const size_t firstRun = std::min(usedBytes, oldBytes - headBytes);
    const size_t wrapped = usedBytes - firstRun;

    void* same = start_ ? MemRealloc(start_, bytes, MemFlagInPlace, "Fifo", __LINE__) : nullptr;
    if (same) {
        uint8_t* newEnd = start_ + bytes;
        // The free gap must open between next_ and oldest_. Growing 4 slots to 8 with the oldest
        // in slot 3 and two wrapped elements moves slot 3 to slot 7, and next_ ends at slot 2.
        if (wrapped) {
            // The run up to the old end moves to the new end; the wrapped part stays.
            uint8_t* newOldest = newEnd - firstRun;
            MemMove(newOldest, oldest_, firstRun);
            oldest_ = newOldest;
        }
        end_ = newEnd;
    } else {
        auto* block = static_cast<uint8_t*>(MemAlloc(bytes, 0, "Fifo", __LINE__));
        MemCopy(block, oldest_, firstRun);
        MemCopy(block + firstRun, start_, wrapped);
        MemFree(start_);
        start_ = block;
        end_ = block + bytes;
        oldest_ = block;
    }
    capacity_ = capacity;
    next_ = Wrap(oldest_ + usedBytes);
}
