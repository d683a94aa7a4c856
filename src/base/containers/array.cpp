/*
 * Decides how large a growing array becomes and obtains the storage for it. TArray asks for a
 * capacity first, then for the bytes, and moves its elements itself when the block returned is a
 * new one.
 */
#include "base/containers/array.h"

uint32_t ArrayGrowCapacity(uint32_t needed, uint32_t capacity, uint32_t* step) {
    ED_ASSERT(step && *step > 0);
    const uint64_t n = needed, c = capacity;
    uint64_t s = *step;
    if (c == 0) return needed;
    if (n >= std::max(2 * c, s)) return needed;
    if (n < s) return static_cast<uint32_t>(std::max(2 * c, n));
    uint64_t result;
    if (n >= c + s) {
        result = (n + s - 1) / s * s;
    } else {
        // Past 16 steps the step doubles, so large arrays reallocate less often.
        if (n >= 16 * s) {
            // With step 64 and capacity 1024, a request for 1025 elements doubles the step to 128
            // and yields 1152.
            s *= 2;
            ED_ASSERT(s <= UINT32_MAX);
            *step = static_cast<uint32_t>(s);
        }
        result = c + s;
    }
    ED_ASSERT_MSG(result <= UINT32_MAX, "Array too large");
    return static_cast<uint32_t>(result);
}

void* ArrayRealloc(void* block, uint32_t bytes) {
    if (!bytes) return nullptr;
    if (block) {
        if (void* same = MemRealloc(block, bytes, MemFlagInPlace, "Array", __LINE__)) return same;
    }
    return MemAlloc(bytes, 0, "Array", __LINE__);
}
