// Counts the heap allocations the calling thread makes while a counter lives, for
// tests that promise a steady path allocates nothing. Counters do not nest.
#pragma once
#include <cstdint>

class AllocCounter {
public:
    AllocCounter();
    ~AllocCounter();
    AllocCounter(const AllocCounter&) = delete;
    AllocCounter& operator=(const AllocCounter&) = delete;
    uint64_t Count() const;
};
