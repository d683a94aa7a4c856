#include "base/data/dataupgrade.h"

uint32_t DataUpgrade(uint32_t size, const void* data, uint32_t from, uint32_t to,
                     const DataUpgradeStep* steps, uint32_t stepCount, void* context,
                     TArray<uint8_t>* out) {
    ED_ASSERT(data || !size);
    ED_ASSERT(steps || !stepCount);
    ED_ASSERT_MSG(!data || !out->Data() ||
                      static_cast<const uint8_t*>(data) + size <= out->Data() ||
                      static_cast<const uint8_t*>(data) >= out->Data() + out->Capacity(),
                  "DataUpgrade input lies in its output array");

    // Step outputs alternate between the caller's array and a scratch one, the
    // caller's first, so a step never writes over the data it reads.
    TArray<uint8_t> scratch(256);
    TArray<uint8_t>* targets[2] = {out, &scratch};
    const uint8_t* current = static_cast<const uint8_t*>(data);
    uint32_t currentSize = size;
    TArray<uint8_t>* holder = nullptr;  // the array holding the current data, if any
    uint32_t turn = 0;

    uint32_t version = from;
    for (; version != to; ++version) {
        // A version past the table (or above the target) has no step.
        if (version >= stepCount || version > to || !steps[version]) break;
        TArray<uint8_t>* next = targets[turn];
        next->Truncate(0);
        if (!steps[version](currentSize, current, context, next)) break;
        current = next->Data();
        currentSize = next->Count();
        holder = next;
        turn ^= 1;
    }

    // A step that failed after writing into the caller's array leaves no trace.
    if (holder != out) {
        out->SetCapacity(currentSize, currentSize);
        if (currentSize) MemCopy(out->Data(), current, currentSize);
    }
    return version;
}
