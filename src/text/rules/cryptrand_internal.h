// The random pool's inputs as a table of operations, so tests can replay a call with
// fixed clocks. Only cryptrand.cpp and its tests include this.
#pragma once
#include <cstdint>

struct CryptRandomSources {
    uint32_t (*msClock)();
    uint64_t (*fileTime)();
    uint32_t (*statWord)(uint32_t index);
    void (*osRandom)(void* buffer, uint32_t size);
};

// Installs new sources (null restores the system's) and clears the pool; returns the old ones.
CryptRandomSources CryptRandomSetSources(const CryptRandomSources* sources);
