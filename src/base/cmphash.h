// The encoders' rolling byte-sum hash: a wrapping sum of the table hash's words over
// the last few bytes, kept for eight consecutive positions so that hashes of up to
// 7 bytes cost one subtraction. Internal to the compressor; one ring per buffer.
#pragma once
#include <cstdint>

#include "base/edassert.h"
#include "base/hash_internal.h"

class CmpHashRing {
public:
    // Starts at row 0 with the sums over the first bytes that exist.
    CmpHashRing(const uint8_t* data, uint32_t size)
        : data_(data), size_(size), table_(kHashWords) {
        slot_[0] = 0;
        for (uint32_t k = 1; k < 8; ++k)
            slot_[k] = k <= size ? slot_[k - 1] + table_[data[k - 1]] : 0;
    }

    // Hash of the n bytes at position i, taken while i is the current row.
    uint32_t Hash(uint32_t i, uint32_t n) const {
        ED_ASSERT(n <= 7);
        ED_ASSERT(i == row_);
        return slot_[(i + n) & 7] - slot_[i & 7];
    }

    // Moves past row r, which must be the current row.
    void Advance(uint32_t r) {
        ED_ASSERT(r == row_);
        if (uint64_t{r} + 7 < size_) slot_[r & 7] = slot_[(r + 7) & 7] + table_[data_[r + 7]];
        ++row_;
    }

private:
    const uint8_t* data_;
    uint32_t size_;
    const uint32_t* table_;
    uint32_t slot_[8];
    uint32_t row_ = 0;
};
