#include "base/compress/cmphash.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kThreadHeadsBytes = size_t{4} << CmpThreadHeads::kBits;

// Zeroed at first and whenever the bases run out; base 1 makes every 0 read as absent.
struct ThreadHeadsCache {
    uint32_t* table = nullptr;
    uint32_t base = 1;
    bool lent = false;
    ~ThreadHeadsCache() { std::free(table); }
};

thread_local ThreadHeadsCache t_heads;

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

// The head tables' open-addressed slots, zeroed when new and whenever the stamps run
// out; `next` lies above every key stored so far.
struct HeadSlotsCache {
    void* slots = nullptr;
    uint32_t capacity = 0;
    uint64_t next = 0;
    bool lent = false;
    ~HeadSlotsCache() { std::free(slots); }
};

thread_local HeadSlotsCache t_headSlots;

void* NewZeroedSlots(uint32_t capacity, size_t slotBytes) {
    void* slots = std::calloc(capacity, slotBytes);
    ED_ASSERT_MSG(slots, "CmpHeadTable: out of memory");
    return slots;
}

void* NewBlock(uint32_t size) {
    void* block = std::malloc(std::max<uint32_t>(size, 1));
    ED_ASSERT_MSG(block, "CmpScratchTake: out of memory");
    return block;
}

uint32_t* NewZeroedTable() {
    auto* table = static_cast<uint32_t*>(std::calloc(1, kThreadHeadsBytes));
    ED_ASSERT_MSG(table, "CmpThreadHeads: out of memory");
    return table;
}

}  // namespace

CmpThreadHeads::CmpThreadHeads(uint32_t positions, int32_t none)
    : positions_(positions), none_(none), owned_(t_heads.lent) {
    if (owned_) {
        table_ = NewZeroedTable();
        base_ = 1;
        return;
    }
    if (!t_heads.table) t_heads.table = NewZeroedTable();
    // The stored values must not wrap within this call.
    if (uint64_t{t_heads.base} + positions > UINT32_MAX) {
        std::memset(t_heads.table, 0, kThreadHeadsBytes);
        t_heads.base = 1;
    }
    t_heads.lent = true;
    table_ = t_heads.table;
    base_ = t_heads.base;
}

CmpThreadHeads::~CmpThreadHeads() {
    if (owned_) {
        std::free(table_);
        return;
    }
    // Every value this call stored lies below the next base.
    t_heads.base = base_ + positions_;
    t_heads.lent = false;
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

// A stamp is a multiple of the hash range above every key stored before, so that each
// earlier key lies below it and each of this call's keys, stamp + hash, fits 32 bits.
void CmpHeadTable::TakeSlots(uint32_t capacity, uint32_t hashBits) {
    ED_ASSERT(hashBits <= 24);  // room for many stamps
    HeadSlotsCache& cache = t_headSlots;
    const uint64_t range = uint64_t{1} << hashBits;
    hashBits_ = hashBits;
    owned_ = cache.lent;
    if (owned_) {
        slots_ = static_cast<Slot*>(NewZeroedSlots(capacity, sizeof(Slot)));
        stamp_ = static_cast<uint32_t>(range);
        return;
    }
    if (cache.capacity < capacity) {
        std::free(cache.slots);
        cache.slots = NewZeroedSlots(capacity, sizeof(Slot));
        cache.capacity = capacity;
    }
    uint64_t stamp = std::max((cache.next + range - 1) & ~(range - 1), range);
    if (stamp + range > uint64_t{UINT32_MAX} + 1) {
        std::memset(cache.slots, 0, size_t{cache.capacity} * sizeof(Slot));
        stamp = range;
    }
    cache.lent = true;
    slots_ = static_cast<Slot*>(cache.slots);
    stamp_ = static_cast<uint32_t>(stamp);
}

void CmpHeadTable::GiveSlots() {
    if (owned_) {
        std::free(slots_);
        return;
    }
    // Every key this call stored lies below the next stamp.
    t_headSlots.next = uint64_t{stamp_} + (uint64_t{1} << hashBits_);
    t_headSlots.lent = false;
}

void CmpHeadTable::SetNextStampForTests(uint32_t stamp) {
    ED_ASSERT(!t_headSlots.lent);
    if (t_headSlots.slots) std::memset(t_headSlots.slots, 0, size_t{t_headSlots.capacity} * sizeof(Slot));
    t_headSlots.next = stamp;
}

void CmpThreadHeads::SetNextBaseForTests(uint32_t base) {
    ED_ASSERT(!t_heads.lent);
    if (!t_heads.table) t_heads.table = NewZeroedTable();
    std::memset(t_heads.table, 0, kThreadHeadsBytes);
    t_heads.base = base ? base : 1;
}
