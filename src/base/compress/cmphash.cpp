#include "base/compress/cmphash.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kThreadHeadsBytes = size_t{4} << CmpThreadHeads::kBits;

// A zeroed block kept on the thread and lent to one table at a time. A table stores
// values above a base past every value stored by the tables before it, so what they
// left reads as absent; the block is cleared only when the bases would pass 32 bits.
// A second table at once on the thread gets a block of its own.
struct StampedBlock {
    void* data = nullptr;
    size_t bytes = 0;
    uint64_t next = 0;  // above every value stored so far
    bool lent = false;
    ~StampedBlock() { std::free(data); }
};

struct StampedLoan {
    void* data;
    uint32_t base;
    bool owned;
};

void* NewZeroed(size_t bytes, const char* what) {
    void* block = std::calloc(1, bytes);
    ED_ASSERT_MSG(block, what);
    return block;
}

// The base is the first multiple of `align` (at least `lowest`) not below the earlier
// values, so that base + [0, span) fits 32 bits.
StampedLoan StampedTake(StampedBlock& b, size_t bytes, uint64_t align, uint64_t lowest, uint64_t span,
                        const char* what) {
    if (b.lent) return {NewZeroed(bytes, what), static_cast<uint32_t>(lowest), true};
    if (b.bytes < bytes) {
        std::free(b.data);
        b.data = NewZeroed(bytes, what);
        b.bytes = bytes;
    }
    uint64_t base = std::max((b.next + align - 1) / align * align, lowest);
    if (base + span > uint64_t{UINT32_MAX} + 1) {
        std::memset(b.data, 0, b.bytes);
        base = lowest;
    }
    b.lent = true;
    return {b.data, static_cast<uint32_t>(base), false};
}

// `end`: above every value the table stored.
void StampedGive(StampedBlock& b, const StampedLoan& loan, uint64_t end) {
    if (loan.owned) {
        std::free(loan.data);
        return;
    }
    b.next = end;
    b.lent = false;
}

void StampedResetForTests(StampedBlock& b, uint64_t next) {
    ED_ASSERT(!b.lent);
    if (b.data) std::memset(b.data, 0, b.bytes);
    b.next = next;
}

thread_local StampedBlock t_heads;

struct ScratchBlock {
    void* data = nullptr;
    uint32_t capacity = 0;
    bool lent = false;
};

struct ScratchCache {
    ScratchBlock blocks[static_cast<uint32_t>(CmpScratch::kCount)];
    ~ScratchCache() {
        for (ScratchBlock& b : blocks) std::free(b.data);
    }
};

thread_local ScratchCache t_scratch;

thread_local StampedBlock t_headSlots;

void* NewBlock(uint32_t size) {
    void* block = std::malloc(std::max<uint32_t>(size, 1));
    ED_ASSERT_MSG(block, "CmpScratchTake: out of memory");
    return block;
}

}  // namespace

// Base 1 at the least makes every 0 read as absent.
CmpThreadHeads::CmpThreadHeads(uint32_t positions, int32_t none) : positions_(positions), none_(none) {
    const StampedLoan loan = StampedTake(t_heads, kThreadHeadsBytes, 1, 1, positions, "CmpThreadHeads: out of memory");
    table_ = static_cast<uint32_t*>(loan.data);
    base_ = loan.base;
    owned_ = loan.owned;
}

CmpThreadHeads::~CmpThreadHeads() {
    StampedGive(t_heads, {table_, base_, owned_}, uint64_t{base_} + positions_);
}

void* CmpScratchTake(CmpScratch use, uint32_t size) {
    ScratchBlock& b = t_scratch.blocks[static_cast<uint32_t>(use)];
    if (b.lent) return NewBlock(size);
    if (b.capacity < size) {
        std::free(b.data);
        b.data = NewBlock(size);
        b.capacity = size;
    }
    b.lent = true;
    return b.data;
}

void CmpScratchGive(CmpScratch use, void* block) {
    ScratchBlock& b = t_scratch.blocks[static_cast<uint32_t>(use)];
    if (b.lent && block == b.data) {
        b.lent = false;
        return;
    }
    std::free(block);
}

// A stamp is a multiple of the hash range, so that each of a call's keys, stamp + hash,
// lies above every earlier call's.
void CmpHeadTable::TakeSlots(uint32_t capacity, uint32_t hashBits) {
    ED_ASSERT(hashBits <= 24);  // room for many stamps
    const uint64_t range = uint64_t{1} << hashBits;
    const StampedLoan loan =
        StampedTake(t_headSlots, size_t{capacity} * sizeof(Slot), range, range, range, "CmpHeadTable: out of memory");
    hashBits_ = hashBits;
    slots_ = static_cast<Slot*>(loan.data);
    stamp_ = loan.base;
    owned_ = loan.owned;
}

void CmpHeadTable::GiveSlots() {
    StampedGive(t_headSlots, {slots_, stamp_, owned_}, uint64_t{stamp_} + (uint64_t{1} << hashBits_));
}

void CmpHeadTable::SetNextStampForTests(uint32_t stamp) { StampedResetForTests(t_headSlots, stamp); }

void CmpThreadHeads::SetNextBaseForTests(uint32_t base) { StampedResetForTests(t_heads, base); }
