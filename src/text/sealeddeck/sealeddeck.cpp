/*
 * Draws repeatable skill decks from a seed and tells whether a skill belongs to such a deck. Table
 * rows are grouped by profession and pool, checked at compile time and reached through kSpans. A
 * deck seed expands into 20 seeds, a main and a second-pool seed per profession, and PoolDraw
 * turns such a seed into picks. SealedDeckBuild appends the picks, while SealedDeckContains
 * replays the draw and compares, so both must keep to the same seeds, counts and order of random
 * numbers. The replay uses the counts for n = 20.
 */
#include "text/sealeddeck/sealeddeck.h"

#include <iterator>

#include "base/core/edassert.h"
#include "base/time/rand.h"
#include "text/const/consttable.h"

namespace {

#include "constgen/sealeddeck.inc"

// Fills the fixed list of a profession that has nothing fixed, and is skipped when a deck is
// built.
constexpr uint32_t kSkillNone = 3410;
constexpr uint32_t kDeckProfessions = 10;
// Draw order of the professions; a profession's place in it picks its seeds.
constexpr uint32_t kDrawOrder[kDeckProfessions] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
// Index 0 is padding, so a profession number indexes these tables directly.
constexpr uint32_t kMainSize[kDeckProfessions + 1] = {0, 102, 102, 104, 100, 101, 107, 69, 65, 68, 67};
constexpr uint32_t kSecondSize[kDeckProfessions + 1] = {0, 36, 35, 35, 34, 32, 35, 24, 25, 15, 15};
// Second-pool (A) and main (B) shares for n = 20. They need not add up to 20: profession 4 gets 5
// + 20 = 25.
constexpr uint32_t kA20[kDeckProfessions + 1] = {0, 3, 4, 4, 5, 5, 5, 3, 4, 3, 3};
constexpr uint32_t kB20[kDeckProfessions + 1] = {0, 17, 19, 16, 20, 20, 20, 17, 16, 17, 17};

struct Span {
    uint32_t first;
    uint32_t count;
};

// Returns the first matching row and the number of matches, which describes one unbroken run only
// because Sorted holds. No match gives {0, 0}.
constexpr Span FindSpan(uint32_t profession, uint32_t pool) {
    Span s{0, 0};
    for (uint32_t i = 0; i < std::size(kSealedDeckEntries); ++i) {
        const SealedDeckEntry& e = kSealedDeckEntries[i];
        if (e.profession == profession && e.pool == pool) {
            if (s.count == 0) s.first = i;
            ++s.count;
        }
    }
    return s;
}

constexpr bool Sorted() {
    for (uint32_t i = 1; i < std::size(kSealedDeckEntries); ++i) {
        const SealedDeckEntry& a = kSealedDeckEntries[i - 1];
        const SealedDeckEntry& b = kSealedDeckEntries[i];
        if (a.profession > b.profession || (a.profession == b.profession && a.pool > b.pool)) return false;
    }
    return true;
}
static_assert(Sorted(), "sealeddeck.csv: rows grouped by profession, then by pool");

constexpr bool PoolSizes() {
    for (uint32_t p = 1; p <= kDeckProfessions; ++p) {
        if (FindSpan(p, SealedPoolMain).count != kMainSize[p]) return false;
        if (FindSpan(p, SealedPoolSecond).count != kSecondSize[p]) return false;
        const uint32_t fixed = FindSpan(p, SealedPoolFixed).count;
        if (fixed != (p == 2 ? 2u : 1u)) return false;
    }
    // Profession 0 holds only the common list; every row lies in some span.
    uint32_t total = FindSpan(0, SealedPoolFixed).count;
    if (total != 2) return false;
    for (uint32_t p = 1; p <= kDeckProfessions; ++p) {
        for (uint32_t pool = 0; pool <= SealedPoolSecond; ++pool) total += FindSpan(p, pool).count;
    }
    // A mismatch means a row whose profession or pool is out of range, or a profession 0 row
    // outside the fixed list.
    if (total != std::size(kSealedDeckEntries)) return false;
    const uint32_t g1[kDeckProfessions + 1] = {0, 0, 0, 0, 5, 0, 0, 9, 19, 0, 0};
    const uint32_t g2[kDeckProfessions + 1] = {0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0};
    for (uint32_t p = 1; p <= kDeckProfessions; ++p) {
        if (FindSpan(p, SealedPoolGuaranteed1).count != g1[p] || FindSpan(p, SealedPoolGuaranteed2).count != g2[p]) {
            return false;
        }
    }
    // Only the fixed lists hold the empty id: professions 3 and 8 have nothing fixed.
    for (const SealedDeckEntry& e : kSealedDeckEntries) {
        const bool emptyFixed = e.pool == SealedPoolFixed && (e.profession == 3 || e.profession == 8);
        if ((e.skill == kSkillNone) != emptyFixed) return false;
    }
    return true;
}
static_assert(PoolSizes(), "sealeddeck.csv: pool sizes per profession");

// Indexed by profession, then pool number. The compiler works the spans out, so finding a pool's
// bounds needs no table scan at run time.
constexpr Span kSpans[kDeckProfessions + 1][5] = {
#define SEALED_SPANS(p) \
    {FindSpan(p, 0), FindSpan(p, 1), FindSpan(p, 2), FindSpan(p, 3), FindSpan(p, 4)}
    SEALED_SPANS(0), SEALED_SPANS(1), SEALED_SPANS(2), SEALED_SPANS(3), SEALED_SPANS(4),  SEALED_SPANS(5),
    SEALED_SPANS(6), SEALED_SPANS(7), SEALED_SPANS(8), SEALED_SPANS(9), SEALED_SPANS(10),
#undef SEALED_SPANS
};

// Bounds the candidate array in PoolDraw. Profession 6 sets the value, with 107 main rows and no
// guaranteed ones.
constexpr uint32_t MaxCandidates() {
    uint32_t most = 0;
    for (uint32_t p = 1; p <= kDeckProfessions; ++p) {
        const uint32_t main = kSpans[p][1].count + kSpans[p][2].count + kSpans[p][3].count;
        const uint32_t n = main > kSpans[p][4].count ? main : kSpans[p][4].count;
        most = n > most ? n : most;
    }
    return most;
}
constexpr uint32_t kMaxCandidates = MaxCandidates();

// Inverse of kDrawOrder: profession 4 gives 2. Profession 0 has no place in it, so
// SealedDeckContains deals with that case first.
uint32_t OrderOf(uint32_t profession) {
    for (uint32_t i = 0; i < kDeckProfessions; ++i) {
        if (kDrawOrder[i] == profession) return i;
    }
    EdAssert("", ED_FILE, __LINE__);
}

// The 20 seeds of a deck seed: the main draws' in kDrawOrder, then the second draws'.
void DeckSeeds(uint32_t seed, uint32_t out[2 * kDeckProfessions]) {
    LcgGen gen;
    LcgSeed(&gen, seed);
    // All 20 are drawn whichever profession is wanted, so its seeds stay the same: profession 4,
    // at place 2, uses seeds 2 and 12.
    for (uint32_t i = 0; i < 2 * kDeckProfessions; ++i) out[i] = LcgNext(&gen);
}

// The pool draw: one pick from each guaranteed pool (the rest become candidates),
// then the pool joins the candidates and k minus the guaranteed picks are taken.
// emit returns true to stop. A count at or below the guaranteed picks draws only those.
template <class Emit>
void PoolDraw(const Span& pool, const Span* guaranteed, uint32_t guaranteedCount, uint32_t seed, int32_t k,
              Emit emit) {
    LcgGen gen;
    LcgSeed(&gen, seed);
    uint32_t candidates[kMaxCandidates];
    uint32_t count = 0;
    for (uint32_t g = 0; g < guaranteedCount; ++g) {
        const Span& G = guaranteed[g];
        // An empty pool takes no random number; drawing one here would shift the picks that
        // follow.
        if (G.count == 0) continue;
        const uint32_t j = LcgNext(&gen) % G.count;
        if (emit(kSealedDeckEntries[G.first + j].skill)) return;
        --k;
        for (uint32_t i = 0; i < G.count; ++i) {
            if (i != j) candidates[count++] = kSealedDeckEntries[G.first + i].skill;
        }
    }
    for (uint32_t i = 0; i < pool.count; ++i) candidates[count++] = kSealedDeckEntries[pool.first + i].skill;
    // k is signed and may already be negative, in which case nothing more is drawn. The count test
    // ends the draw when the candidates run out and keeps the remainder below from dividing by 0.
    for (; k > 0 && count > 0; --k) {
        const uint32_t j = LcgNext(&gen) % count;
        const uint32_t skill = candidates[j];
        // Closing the gap keeps the remaining candidates in order. Moving the last one into the
        // hole would change later picks for the same seed.
        for (uint32_t i = j + 1; i < count; ++i) candidates[i - 1] = candidates[i];
        --count;
        if (emit(skill)) return;
    }
}

// Gives 2 for profession 2, 0 for 3 and 8, and 1 for the others from 1 to 10. It must equal what
// SealedDeckBuild counts in appended, or the replay would use a different k.
uint32_t FixedCount(uint32_t profession) {
    uint32_t n = 0;
    const Span& s = kSpans[profession][SealedPoolFixed];
    for (uint32_t i = 0; i < s.count; ++i) n += kSealedDeckEntries[s.first + i].skill != kSkillNone;
    return n;
}

void CheckProfession(uint32_t profession) {
    // Index 0 exists in the share tables, so it has to be refused explicitly.
    if (profession < 1 || profession > kDeckProfessions) EdAssert("", ED_FILE, __LINE__);
}

template <class Emit>
void MainDraw(uint32_t profession, uint32_t seed, int32_t k, Emit emit) {
    const Span* s = kSpans[profession];
    // Handing over two spans from the address of the first relies on SealedPoolGuaranteed2
    // directly following SealedPoolGuaranteed1.
    PoolDraw(s[SealedPoolMain], &s[SealedPoolGuaranteed1], 2, seed, k, emit);
}

template <class Emit>
void SecondDraw(uint32_t profession, uint32_t seed, int32_t k, Emit emit) {
    // With no guaranteed pools, all k picks come from the one pool.
    PoolDraw(kSpans[profession][SealedPoolSecond], nullptr, 0, seed, k, emit);
}

bool InSpan(const Span& s, uint32_t skill) {
    for (uint32_t i = 0; i < s.count; ++i) {
        if (kSealedDeckEntries[s.first + i].skill == skill) return true;
    }
    return false;
}

}  // namespace

uint32_t SealedDeckCountA(uint32_t n, uint32_t profession) {
    CheckProfession(profession);
    return n == 20 ? kA20[profession] : n / 4;
}

uint32_t SealedDeckCountB(uint32_t n, uint32_t profession) {
    CheckProfession(profession);
    // Takes the rounding remainder, so outside the tables for 20 the two shares add up to n: 30
    // gives 7 and 23.
    return n == 20 ? kB20[profession] : n - n / 4;
}

// Adds to whatever the deck already holds. Professions come in kDrawOrder, each with its fixed
// skills, main picks and then second-pool picks; with all professions asked for, the common list
// comes last. Profession 0 adds the common list alone.
void SealedDeckBuild(TArray<uint32_t>* deck, uint32_t seed, uint32_t n, uint32_t profession, bool noSecondPool) {
    ED_ASSERT(deck != nullptr);
    ED_ASSERT(profession <= SealedDeckAllProfessions);
    // Seed 0 adds nothing here, while SealedDeckContains accepts any skill for it.
    if (seed == 0) return;
    uint32_t seeds[2 * kDeckProfessions];
    DeckSeeds(seed, seeds);
    auto append = [deck](uint32_t skill) {
        deck->Add(skill);
        // Returning false lets the draw run to its end.
        return false;
    };
    for (uint32_t i = 0; i < kDeckProfessions; ++i) {
        const uint32_t p = kDrawOrder[i];
        if (profession != SealedDeckAllProfessions && profession != p) continue;
        const Span& fixed = kSpans[p][SealedPoolFixed];
        uint32_t appended = 0;
        for (uint32_t f = 0; f < fixed.count; ++f) {
            const uint32_t skill = kSealedDeckEntries[fixed.first + f].skill;
            if (skill == kSkillNone) continue;
            deck->Add(skill);
            ++appended;
        }
        // Fixed skills count towards the main share. With n = 1, profession 2 has a share of 1 and
        // two fixed skills, so k is -1 and no main skill is drawn.
        MainDraw(p, seeds[i], static_cast<int32_t>(SealedDeckCountB(n, p)) - static_cast<int32_t>(appended), append);
        if (!noSecondPool) SecondDraw(p, seeds[kDeckProfessions + i], static_cast<int32_t>(SealedDeckCountA(n, p)), append);
    }
    if (profession == SealedDeckAllProfessions || profession == 0) {
        const Span& common = kSpans[0][SealedPoolFixed];
        for (uint32_t f = 0; f < common.count; ++f) deck->Add(kSealedDeckEntries[common.first + f].skill);
    }
}

// Answers for a deck of n = 20 without building it; secondPool chooses which of the two draws is
// asked.
bool SealedDeckContains(uint32_t skill, uint32_t seed, uint32_t profession, bool secondPool) {
    ED_ASSERT(profession <= kDeckProfessions);
    if (seed == 0) return true;
    if (profession == 0) return InSpan(kSpans[0][SealedPoolFixed], skill);
    const Span* s = kSpans[profession];
    const uint32_t i = OrderOf(profession);
    uint32_t seeds[2 * kDeckProfessions];
    bool found = false;
    auto match = [&found, skill](uint32_t drawn) {
        // Returning true on a match ends the draw, so a later pick cannot overwrite found.
        found = drawn == skill;
        return found;
    };
    if (secondPool) {
        // A skill outside the pool cannot be drawn, so the replay is skipped.
        if (!InSpan(s[SealedPoolSecond], skill)) return false;
        DeckSeeds(seed, seeds);
        SecondDraw(profession, seeds[kDeckProfessions + i], static_cast<int32_t>(kA20[profession]), match);
        return found;
    }
    // Professions 3 and 8 list kSkillNone as fixed, and it must not count as part of a deck.
    if (skill != kSkillNone && InSpan(s[SealedPoolFixed], skill)) return true;
    if (!InSpan(s[SealedPoolMain], skill) && !InSpan(s[SealedPoolGuaranteed1], skill) &&
        !InSpan(s[SealedPoolGuaranteed2], skill)) {
        return false;
    }
    DeckSeeds(seed, seeds);
    // Same seed and k as SealedDeckBuild uses for n = 20; another k would end the replay too early
    // or too late.
    MainDraw(profession, seeds[i], static_cast<int32_t>(kB20[profession]) - static_cast<int32_t>(FixedCount(profession)),
             match);
    return found;
}

bool ConstIsSealedDeckMap(uint32_t map) { return map == 796 || (map >= 823 && map <= 836); }

bool ConstIsOpenSkillMap(uint32_t map) { return map >= 721 && map <= 725; }

SealedPoolSpan ConstGetSealedPool(uint32_t profession, SealedPool pool) {
    const Span& s = CONST_ROW(CONST_ROW(kSpans, profession), static_cast<uint32_t>(pool));
    // An empty span has first 0, which would point at an unrelated row, so it yields null.
    return SealedPoolSpan{s.count ? &kSealedDeckEntries[s.first] : nullptr, s.count};
}
