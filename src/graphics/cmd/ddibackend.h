// The door to the back ends: one table of operations per API (2 and 3). Until a
// back end is installed for an API, a neutral one answers DdiUnavailable (5) to
// every block, so the API choice falls back to 2 and device creation fails. Game
// thread only; installing happens at start-up (or in a test) outside a submission.
#pragma once
#include <cstdint>

constexpr uint32_t DdiApi8 = 2;
constexpr uint32_t DdiApi9 = 3;

struct DdiBackEndOps {
    // Runs the block's commands in order; the result of the last one, with 2 and 3
    // counted as 0.
    uint32_t (*process)(uint32_t deviceIndex, uint32_t byteCount, const void* block);
};

// Null puts the neutral back end back. Any API other than 2 or 3 is fatal.
void DdiInstallBackEnd(uint32_t api, const DdiBackEndOps* ops);
uint32_t DdiProcess(uint32_t api, uint32_t deviceIndex, uint32_t byteCount, const void* block);
