// Sealed decks: a reproducible draw of skills from fixed per-profession pools,
// seeded by a number the deck builder keeps; no deck is stored, membership replays
// the draw. Also the maps on which the sealed-deck rule (or the open-skill rule)
// applies. Constant data; any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

// Layout (12 bytes): u32 profession 0..10, u32 pool (SealedPool), u32 skill id
// (3410 counts as empty).
struct SealedDeckEntry {
    uint32_t profession;
    uint32_t pool;
    uint32_t skill;
};
static_assert(sizeof(SealedDeckEntry) == 12);

enum SealedPool : uint32_t {
    SealedPoolFixed = 0,        // always in the deck (profession 0: the common list)
    SealedPoolMain = 1,
    SealedPoolGuaranteed1 = 2,  // exactly one skill is always drawn from each
    SealedPoolGuaranteed2 = 3,
    SealedPoolSecond = 4,       // the profession's one-per-bar skills
};

constexpr uint32_t SealedDeckAllProfessions = 11;
constexpr uint32_t SealedDeckMembershipSize = 20;

// Appends the deck of seed for the deck-size parameter n; profession 1..10, or 11
// for all (0 gives the common list only). Seed 0 appends nothing.
void SealedDeckBuild(TArray<uint32_t>* deck, uint32_t seed, uint32_t n, uint32_t profession, bool noSecondPool);
// Whether the deck of seed (n = 20) holds the skill: the second-pool draw of the
// profession with secondPool, else its fixed list and main draw; profession 0 tests
// the common list only. Seed 0 holds every skill.
bool SealedDeckContains(uint32_t skill, uint32_t seed, uint32_t profession, bool secondPool);
// Draw counts for profession 1..10: second pool A, main pool B.
uint32_t SealedDeckCountA(uint32_t n, uint32_t profession);
uint32_t SealedDeckCountB(uint32_t n, uint32_t profession);

bool ConstIsSealedDeckMap(uint32_t map);
bool ConstIsOpenSkillMap(uint32_t map);

// The entries of one pool, in draw order.
struct SealedPoolSpan {
    const SealedDeckEntry* entries;
    uint32_t count;
};
SealedPoolSpan ConstGetSealedPool(uint32_t profession, SealedPool pool);
