// IdCache: a compact set of non-zero 32-bit ids (open addressing, linear probing,
// at most two-thirds full, rebuilt at twice the needed size). TIdMgr<T>: hands out
// small integer ids for objects and maps them back, reusing the most recently freed
// id first; id 0 stands for none. No lock: the owner guards both.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

struct IdCache {
    uint32_t count = 0;  // stored ids
    uint32_t mask = 0;   // slot count - 1
    TArray<uint32_t> slots;  // 0 marks an empty slot
};

// Sizes an empty set for n ids: 2 x n slots rounded up to a power of two.
void IdCacheInit(IdCache* set, uint32_t n);
// Adds a batch; duplicates collapse. The id 0 cannot be stored and is skipped.
void IdCacheAddList(IdCache* set, uint32_t n, const uint32_t* ids);
bool IdCacheContains(const IdCache* set, uint32_t id);
// Empties the set, keeping its size.
void IdCacheClear(IdCache* set);

template <class T>
class TIdMgr {
public:
    TIdMgr() : objects_(64), freeIds_(64) { objects_.Add(nullptr); }

    uint32_t Add(T* object) {
        ED_ASSERT(object);
        if (!freeIds_.Empty()) {
            const uint32_t id = freeIds_.Pop();
            objects_[id] = object;
            return id;
        }
        return objects_.Add(object) - 1;
    }
    void Remove(uint32_t id) {
        ED_ASSERT(id < objects_.Count() && objects_[id]);
        objects_[id] = nullptr;
        freeIds_.Add(id);
    }
    T* Get(uint32_t id) const {
        ED_ASSERT(id < objects_.Count());
        ED_ASSERT(id == 0 || objects_[id]);
        return objects_[id];
    }
    uint32_t Count() const { return objects_.Count(); }

private:
    TArray<T*> objects_;
    TArray<uint32_t> freeIds_;
};
