/*
 * Keeps a set of ids in a power-of-two slot array, probing onward from the slot given by an id's
 * low bits. Batches go straight in while there is room; otherwise the set is rebuilt larger.
 * Single ids are never removed, so an empty slot reliably ends a search.
 */
#include "base/containers/idcache.h"

#include <bit>

namespace {

// The id must not be 0, which marks an empty slot. With 8 slots, ids 3 and 11 share home slot 3,
// so the second goes to slot 4.
void InsertOne(IdCache* set, uint32_t id) {
    const uint32_t home = id & set->mask;
    uint32_t slot = home;
    do {
        uint32_t& at = set->slots[slot];
        if (at == 0) {
            at = id;
            ++set->count;
            return;
        }
        if (at == id) return;
        slot = (slot + 1) & set->mask;
    } while (slot != home);
    EdAssert("IdCache full", ED_FILE, __LINE__);
}

}  // namespace

void IdCacheInit(IdCache* set, uint32_t n) {
    if (set->count) return;
    ED_ASSERT(n >= 1 && n <= 0x40000000u);
    uint32_t slots = 2 * n;
    // For n = 5, 10 slots become 16.
    if (!std::has_single_bit(slots)) slots = 1u << std::bit_width(slots);
    set->mask = slots - 1;
    set->slots.SetCapacity(slots, slots);
    MemZero(set->slots.Data(), size_t{slots} * sizeof(uint32_t));
}

void IdCacheAddList(IdCache* set, uint32_t n, const uint32_t* ids) {
    if (!n) return;
    ED_ASSERT(ids);
    const uint64_t total = uint64_t{set->count} + n;
    // Zeros and duplicates in the batch count too, so the estimate errs high. With 16 slots a
    // total of 10 fits and 11 rebuilds.
    if (3 * total < 2 * uint64_t{set->slots.Count()}) {
        for (uint32_t i = 0; i < n; ++i)
            if (ids[i]) InsertOne(set, ids[i]);
        return;
    }
    // Rebuild at twice the total: the stored ids in slot order, then the new ones.
    TArray<uint32_t> all(64);
    for (uint32_t id : set->slots)
        if (id) all.Add(id);
    for (uint32_t i = 0; i < n; ++i)
        if (ids[i]) all.Add(ids[i]);
    // IdCacheInit returns early on a non-empty set, so the count must be cleared first.
    set->count = 0;
    if (all.Empty()) return;
    IdCacheInit(set, all.Count());
    for (uint32_t id : all) InsertOne(set, id);
}

bool IdCacheContains(const IdCache* set, uint32_t id) {
    if (!set->count || !id) return false;
    const uint32_t home = id & set->mask;
    uint32_t slot = home;
    do {
        const uint32_t at = set->slots[slot];
        if (at == id) return true;
        if (at == 0) return false;
        slot = (slot + 1) & set->mask;
    } while (slot != home);
    return false;
}

void IdCacheClear(IdCache* set) {
    set->count = 0;
    if (set->slots.Count()) MemZero(set->slots.Data(), size_t{set->slots.Count()} * sizeof(uint32_t));
}
