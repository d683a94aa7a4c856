// Brings a record in an older layout to the current one by a chain of steps, one
// per version. Pure function of its arguments, any thread; the input is never
// written, and the output always holds the data of the version reached.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

// Writes the next version's bytes into `out` (given empty); nonzero on success.
using DataUpgradeStep = int (*)(uint32_t size, const void* data, void* context,
                                TArray<uint8_t>* out);

// Runs steps[from], steps[from + 1], ... until version `to`; returns the version
// reached: `to`, or the first version whose step is missing (null, or beyond the
// table's stepCount entries, as for a record newer than `to`) or failed.
uint32_t DataUpgrade(uint32_t size, const void* data, uint32_t from, uint32_t to,
                     const DataUpgradeStep* steps, uint32_t stepCount, void* context,
                     TArray<uint8_t>* out);
