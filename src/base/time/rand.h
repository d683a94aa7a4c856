// Random generators. RandGen (multiply-with-carry) is the general source; each event
// context has its own in property slot 0, reached by the *Thread functions and
// RandSeed/RandRange/RandFloatRange, which need a set installed on the calling
// thread. LcgGen (Park-Miller, multiplier 48271) is a plain object for sequences
// that must be reproducible from a seed. A generator object has no lock.
#pragma once
#include <cstdint>

struct RandGen {
    uint32_t seedW;
    uint32_t seedZ;
    uint32_t w;
    uint32_t z;
};

struct LcgGen {
    uint32_t seed;
    uint32_t state;
};

constexpr uint32_t RandDefaultSeedW = 0x1F123BB5;
constexpr uint32_t RandDefaultSeedZ = 0x159A55E5;
constexpr uint32_t LcgDefaultSeed = 123459876;

// A zero seed stands for the default one.
void RandInit(RandGen* gen, uint32_t seedW, uint32_t seedZ);
void RandReset(RandGen* gen);
uint32_t RandUInt(RandGen* gen);
// In [0, 1); even 0xFFFFFFFF stays below 1.
float RandFloat(RandGen* gen);

// The calling thread's generator (slot 0 of its installed set).
void RandSeed(uint32_t seedW, uint32_t seedZ);
uint32_t RandUIntThread();
// In [lo, hi); hi must exceed lo.
int32_t RandRange(int32_t lo, int32_t hi);
float RandFloatThread();
float RandFloatRange(float lo, float hi);

void LcgSeed(LcgGen* gen, uint32_t seed);
void LcgReset(LcgGen* gen);
// In [1, 2^31 - 1].
uint32_t LcgNext(LcgGen* gen);
// In (0, 1).
float LcgFloat(LcgGen* gen);
// In [lo, hi]; lo must not exceed hi.
int32_t LcgRange(LcgGen* gen, int32_t lo, int32_t hi);
