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

void CmpThreadHeads::SetNextBaseForTests(uint32_t base) {
    ED_ASSERT(!t_heads.lent);
    if (!t_heads.table) t_heads.table = NewZeroedTable();
    std::memset(t_heads.table, 0, kThreadHeadsBytes);
    t_heads.base = base ? base : 1;
}
