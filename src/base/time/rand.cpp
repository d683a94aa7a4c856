#include "base/time/rand.h"

#include <bit>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/core/mem.h"
#include "base/time/prop.h"

namespace {

// Bit pattern 0x2F7FFFFF: the float just below 2^-32, so 0xFFFFFFFF maps below 1.
const float kUIntToUnit = std::bit_cast<float>(0x2F7FFFFFu);

const float kBelowOne = std::bit_cast<float>(0x3F7FFFFFu);

RandGen g_processGen;

void* CreateThreadGen() {
    auto* gen = static_cast<RandGen*>(MEM_ALLOC(sizeof(RandGen), 0));
    RandInit(gen, 0, 0);
    return gen;
}

void DestroyThreadGen(void* value) {
    if (value != &g_processGen) MemFree(value);
}

// Registers slot 0 and gives the process-wide set its static generator.
struct RandSlotRegistration {
    RandSlotRegistration() {
        RandInit(&g_processGen, 0, 0);
        PropSetCreateFn(PropSlotRandom, &CreateThreadGen);
        PropSetDestroyFn(PropSlotRandom, &DestroyThreadGen);
        PropSetValue(PropSlotRandom, &g_processGen);
    }
} g_registration;

// Slot 0 of the set installed on this thread; no process-wide fallback.
RandGen* ThreadGen() {
    PropSet* set = ExeGetThreadProps();
    ED_ASSERT(set != nullptr && set != PropSetNone);
    auto* gen = static_cast<RandGen*>(set->slots[PropSlotRandom]);
    ED_ASSERT(gen != nullptr);
    return gen;
}

}  // namespace

void RandInit(RandGen* gen, uint32_t seedW, uint32_t seedZ) {
    gen->seedW = seedW ? seedW : RandDefaultSeedW;
    gen->seedZ = seedZ ? seedZ : RandDefaultSeedZ;
    RandReset(gen);
}

void RandReset(RandGen* gen) {
    gen->w = gen->seedW;
    gen->z = gen->seedZ;
}

uint32_t RandUInt(RandGen* gen) {
    uint32_t z = 36969u * (gen->z & 0xFFFFu) + (gen->z >> 16);
    if (z == 0) z = RandDefaultSeedZ;
    uint32_t w = 18000u * (gen->w & 0xFFFFu) + (gen->w >> 16);
    if (w == 0) w = RandDefaultSeedW;
    gen->z = z;
    gen->w = w;
    return w + (z << 16);
}

float RandFloat(RandGen* gen) { return static_cast<float>(RandUInt(gen)) * kUIntToUnit; }

void RandSeed(uint32_t seedW, uint32_t seedZ) { RandInit(ThreadGen(), seedW, seedZ); }

uint32_t RandUIntThread() { return RandUInt(ThreadGen()); }

int32_t RandRange(int32_t lo, int32_t hi) {
    ED_ASSERT(hi > lo);
    // Unsigned span: the full int32 range must not overflow.
    const uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
    return static_cast<int32_t>(static_cast<uint32_t>(lo) + RandUInt(ThreadGen()) % span);
}

float RandFloatThread() { return RandFloat(ThreadGen()); }

float RandFloatRange(float lo, float hi) { return lo + RandFloat(ThreadGen()) * (hi - lo); }

void LcgSeed(LcgGen* gen, uint32_t seed) {
    gen->seed = seed ? seed : LcgDefaultSeed;
    gen->state = gen->seed;
}

void LcgReset(LcgGen* gen) { gen->state = gen->seed; }

uint32_t LcgNext(LcgGen* gen) {
    // Schrage's method as the sequences were made: a negative result is corrected
    // by 2^31, not by the modulus 2^31 - 1, and the stored sequences depend on it.
    const uint32_t state = gen->state;
    const uint32_t q = state / 44488u;
    uint32_t x = state * 48271u - q * 2147483647u;
    if (static_cast<int32_t>(x) < 0) x += 0x80000000u;
    if (x == 0) x = LcgDefaultSeed;
    gen->state = x;
    return x;
}

float LcgFloat(LcgGen* gen) {
    // The top 64 states round to 2^31 as floats; keep them just below 1 so the
    // result stays inside (0, 1) as callers index with it.
    const float value = static_cast<float>(LcgNext(gen)) * 0x1p-31f;
    return value < 1.0f ? value : kBelowOne;
}

int32_t LcgRange(LcgGen* gen, int32_t lo, int32_t hi) {
    ED_ASSERT(lo <= hi);
    const uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
    const uint32_t next = LcgNext(gen);
    // span 0 is the whole 32-bit range: every state is already in it.
    return static_cast<int32_t>(static_cast<uint32_t>(lo) + (span ? next % span : next));
}
