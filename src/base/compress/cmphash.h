// The encoders' rolling byte-sum hash: a wrapping sum of the table hash's words over
// the last few bytes, kept for eight consecutive positions so that hashes of up to
// 7 bytes cost one subtraction; the table of chain heads by hash value; and the
// match finder's heads, kept per thread from call to call. Internal to the
// compressor; one ring and one head table per buffer and call.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>

#include "base/core/edassert.h"
#include "base/containers/hash_internal.h"
#include "base/core/mem.h"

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

    // Moves past every row from the current one up to `row`: Hash then gives what it
    // would after Advance at each row. Only differences of the sums are ever read, so
    // a long move sums afresh from `row` instead of adding every byte passed.
    void AdvanceTo(uint32_t row) {
        ED_ASSERT(row >= row_);
        const uint8_t* const data = data_;
        const uint32_t* const table = table_;
        if (row - row_ > 8) {
            const uint32_t end = size_ > row ? std::min(row + 7, size_) : row;
            uint32_t sum = 0;
            slot_[row & 7] = 0;
            for (uint32_t k = row; k < end; ++k) {
                sum += table[data[k]];
                slot_[(k + 1) & 7] = sum;
            }
            row_ = row;
            return;
        }
        const uint32_t end = size_ > 7 ? std::min(row, size_ - 7) : 0;
        uint32_t r = row_;
        if (r < end) {
            uint32_t sum = slot_[(r + 7) & 7];
            for (; r < end; ++r) {
                sum += table[data[r + 7]];
                slot_[r & 7] = sum;
            }
        }
        row_ = row;
    }

private:
    const uint8_t* data_;
    uint32_t size_;
    const uint32_t* table_;
    uint32_t slot_[8];
    uint32_t row_ = 0;
};

// The latest position for each hash value of `hashBits` bits. Large buffers index a
// full array by the hash; small ones keep only the values they meet, in an open-
// addressed table, so that a call costs in proportion to its input. Both forms give
// the same heads. The open-addressed slots are kept on the thread from one call to the
// next: a call's keys are its hashes above a stamp past every earlier call's, so what
// earlier calls left reads as empty and the slots are cleared only when the stamps run
// out; a second table at once on one thread takes slots of its own.
class CmpHeadTable {
public:
    CmpHeadTable(uint32_t hashBits, uint32_t positions, int32_t none) : none_(none) {
        const uint64_t denseBytes = uint64_t{4} << hashBits;
        const uint32_t capacity = std::bit_ceil(std::max<uint32_t>(64, positions * 2));
        if (uint64_t{capacity} * sizeof(Slot) <= denseBytes / 4) {
            mask_ = capacity - 1;
            shift_ = 32 - static_cast<uint32_t>(std::countr_zero(capacity));
            TakeSlots(capacity, hashBits);
        } else {
            dense_ = static_cast<int32_t*>(MEM_ALLOC(static_cast<uint32_t>(denseBytes), 0));
            std::fill(dense_, dense_ + (size_t{1} << hashBits), none);
        }
    }
    ~CmpHeadTable() {
        if (dense_) MemFree(dense_);
        if (slots_) GiveSlots();
    }
    CmpHeadTable(const CmpHeadTable&) = delete;
    CmpHeadTable& operator=(const CmpHeadTable&) = delete;

    int32_t Get(uint32_t hash) const {
        if (dense_) return dense_[hash];
        const uint32_t key = stamp_ + hash;
        for (uint32_t i = Start(hash);; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return slots_[i].head;
            if (slots_[i].key < stamp_) return none_;
        }
    }

    // The head for the hash, created holding `none` when absent.
    int32_t& At(uint32_t hash) {
        if (dense_) return dense_[hash];
        const uint32_t key = stamp_ + hash;
        for (uint32_t i = Start(hash);; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return slots_[i].head;
            if (slots_[i].key < stamp_) {
                slots_[i] = {key, none_};
                return slots_[i].head;
            }
        }
    }

    // Tests: the next slots a thread lends stamp their keys from `stamp` on (0: as new).
    static void SetNextStampForTests(uint32_t stamp);

private:
    struct Slot {
        uint32_t key;  // stamp + hash; below the stamp: empty
        int32_t head;
    };

    uint32_t Start(uint32_t hash) const { return (hash * 0x9E3779B1u) >> shift_; }
    void TakeSlots(uint32_t capacity, uint32_t hashBits);
    void GiveSlots();

    int32_t none_;
    int32_t* dense_ = nullptr;
    Slot* slots_ = nullptr;
    uint32_t mask_ = 0, shift_ = 0;
    uint32_t stamp_ = 0;
    uint32_t hashBits_ = 0;
    bool owned_ = false;  // slots of its own, freed with the table
};

// Tables of one call kept on its thread for the next call, by use: fresh pages
// from the system cost more to clear than a whole search of a few kilobytes. A use
// whose block is still lent (two coders at once on one thread) takes one from the
// heap, which goes back there. Blocks are uninitialised.
enum class CmpScratch : uint32_t { kChain, kLevelSteps, kLevelHeads, kOrders, kTokens, kCount };
void* CmpScratchTake(CmpScratch use, uint32_t size);
void CmpScratchGive(CmpScratch use, void* block);

// The match finder's latest position by hash of kBits bits, in a table each thread
// keeps from one call to the next, so that a call costs in proportion to its input
// without the open-addressed table's probing. A call's positions are stored above a
// base past every earlier call's, so what earlier calls left reads as absent and the
// table is cleared only when the bases run out. Gives the same heads as a fresh
// CmpHeadTable; several at once on one thread each take a table of their own.
class CmpThreadHeads {
public:
    static constexpr uint32_t kBits = 15;

    CmpThreadHeads(uint32_t positions, int32_t none);
    ~CmpThreadHeads();
    CmpThreadHeads(const CmpThreadHeads&) = delete;
    CmpThreadHeads& operator=(const CmpThreadHeads&) = delete;

    int32_t Get(uint32_t hash) const {
        ED_ASSERT(hash < (1u << kBits));
        const uint32_t stored = table_[hash];
        return stored >= base_ ? static_cast<int32_t>(stored - base_) : none_;
    }
    void Set(uint32_t hash, uint32_t position) {
        ED_ASSERT(hash < (1u << kBits) && position < positions_);
        table_[hash] = base_ + position;
    }

    // Get and Set on copies of the table's fields, for a loop whose stores through
    // the table would otherwise make it reload them at every step.
    struct Local {
        uint32_t* table;
        uint32_t base;
        int32_t none;
        int32_t Get(uint32_t hash) const {
            const uint32_t stored = table[hash];
            return stored >= base ? static_cast<int32_t>(stored - base) : none;
        }
        void Set(uint32_t hash, uint32_t position) { table[hash] = base + position; }
    };
    Local Localized() const { return {table_, base_, none_}; }

    // Tests: the next table a thread lends starts its bases at `base` (0: as new).
    static void SetNextBaseForTests(uint32_t base);

private:
    uint32_t* table_;
    uint32_t base_;
    uint32_t positions_;
    int32_t none_;
    bool owned_;  // a second table on this thread, freed with this one
};

