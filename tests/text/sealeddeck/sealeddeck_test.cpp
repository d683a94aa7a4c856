// Sealed decks: the given pools, the pools' agreement with the skill rows,
// reproducible draws, membership replaying the draw, counts and map sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "base/time/rand.h"
#include "support/fatal.h"
#include "text/sealeddeck/sealeddeck.h"
#include "text/skill/constskill.h"

namespace {

// Keeps the entries in table order. That order matters, because a draw picks by position.
std::vector<uint32_t> Pool(uint32_t profession, SealedPool pool) {
    const SealedPoolSpan s = ConstGetSealedPool(profession, pool);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < s.count; ++i) out.push_back(s.entries[i].skill);
    return out;
}

// Copies the deck out of the TArray so that whole decks can be compared with ==. Order is part of
// the comparison.
std::vector<uint32_t> Build(uint32_t seed, uint32_t n, uint32_t profession, bool noSecond = false) {
    TArray<uint32_t> deck;
    SealedDeckBuild(&deck, seed, n, profession, noSecond);
    return std::vector<uint32_t>(deck.Data(), deck.Data() + deck.Count());
}

bool Has(const std::vector<uint32_t>& v, uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

TEST(SealedDeck, GivenPools) {
    EXPECT_EQ(Pool(7, SealedPoolFixed), (std::vector<uint32_t>{814}));
    EXPECT_EQ(Pool(7, SealedPoolGuaranteed1), (std::vector<uint32_t>{779, 1024, 948, 1025, 1637, 1026, 782, 1023, 783}));
    EXPECT_EQ(Pool(7, SealedPoolGuaranteed2), (std::vector<uint32_t>{780, 1988, 1021, 1987, 1022}));
    // Only the start of the two long pools is spelled out; their full lengths are checked by the
    // size tables below.
    const std::vector<uint32_t> main7 = Pool(7, SealedPoolMain);
    EXPECT_EQ(std::vector<uint32_t>(main7.begin(), main7.begin() + 5), (std::vector<uint32_t>{1018, 1027, 1028, 926, 949}));
    const std::vector<uint32_t> second7 = Pool(7, SealedPoolSecond);
    EXPECT_EQ(std::vector<uint32_t>(second7.begin(), second7.begin() + 4), (std::vector<uint32_t>{799, 781, 987, 1029}));
    EXPECT_EQ(Pool(0, SealedPoolFixed), (std::vector<uint32_t>{0, 2}));
    // Professions 3 and 8 have the single entry 3410 in their fixed list. It does not reach a
    // deck: the edge cases expect an empty deck for profession 3 with n = 0.
    EXPECT_EQ(Pool(3, SealedPoolFixed), (std::vector<uint32_t>{3410}));
    EXPECT_EQ(Pool(8, SealedPoolFixed), (std::vector<uint32_t>{3410}));
    EXPECT_EQ(Pool(2, SealedPoolFixed).size(), 2u);
    // Sizes for professions 1 to 10. A pool's size is part of the modulus of a draw, so adding or
    // removing one entry changes the decks that existing seeds give.
    const uint32_t mainSizes[] = {102, 102, 104, 100, 101, 107, 69, 65, 68, 67};
    const uint32_t secondSizes[] = {36, 35, 35, 34, 32, 35, 24, 25, 15, 15};
    for (uint32_t p = 1; p <= 10; ++p) {
        EXPECT_EQ(Pool(p, SealedPoolMain).size(), mainSizes[p - 1]) << p;
        EXPECT_EQ(Pool(p, SealedPoolSecond).size(), secondSizes[p - 1]) << p;
    }
    EXPECT_EQ(Pool(4, SealedPoolGuaranteed1).size(), 5u);
    EXPECT_EQ(Pool(8, SealedPoolGuaranteed1).size(), 19u);
    EXPECT_FATAL(ConstGetSealedPool(11, SealedPoolMain), "");
}

// Each pool holds skills of its own profession, once; the second pool is exactly the
// profession's one-per-bar skills and no other pool holds one.
TEST(SealedDeck, PoolsAgreeWithTheSkillRows) {
    for (uint32_t p = 1; p <= 10; ++p) {
        std::set<uint32_t> seen;
        // Walks the pools by number, which relies on the enumerators being consecutive, from the
        // fixed list up to the second pool.
        for (uint32_t pool = SealedPoolFixed; pool <= SealedPoolSecond; ++pool) {
            for (uint32_t skill : Pool(p, static_cast<SealedPool>(pool))) {
                // A fixed list may hold the none id as a filler. It has no row, and asking for one
                // is fatal.
                if (skill == ConstSkillNone) continue;
                const SkillRow* row = ConstGetSkill(skill);
                EXPECT_EQ(row->profession, p) << skill;
                EXPECT_EQ((row->flags & SkillFlagOnePerBar) != 0, pool == SealedPoolSecond) << skill;
                // The set spans all pools of the profession, so a skill listed in two different
                // pools fails here as well. Such a duplicate could be drawn twice into one deck.
                EXPECT_TRUE(seen.insert(skill).second) << skill;
            }
        }
        // Counts from the side of the rows. The loop above showed that the second pool holds only
        // one-per-bar skills, without repeats, so equal counts mean that none is missing from it.
        uint32_t onePerBar = 0;
        for (uint32_t s = 0; s < ConstSkillCount; ++s) {
            const SkillRow* row = ConstGetSkill(s);
            onePerBar += row->profession == p && (row->flags & SkillFlagOnePerBar);
        }
        EXPECT_EQ(onePerBar, Pool(p, SealedPoolSecond).size()) << p;
    }
}

TEST(SealedDeck, DrawsAreReproducibleAndSeededInOrder) {
    for (uint32_t seed : {1u, 77u, 0xDEADBEEFu}) {
        const std::vector<uint32_t> a = Build(seed, 20, SealedDeckAllProfessions);
        EXPECT_EQ(a, Build(seed, 20, SealedDeckAllProfessions));
        // The first ten numbers are the main counts, 179 in total, the next ten the second-pool
        // counts, 39 in total, and the last 2 is the common list: 220 skills.
        EXPECT_EQ(a.size(), 17u + 19 + 16 + 20 + 20 + 20 + 17 + 16 + 17 + 17 + 3 + 4 + 4 + 5 + 5 + 5 + 3 + 4 + 3 + 3 + 2);
        EXPECT_EQ(std::vector<uint32_t>(a.end() - 2, a.end()), (std::vector<uint32_t>{0, 2}));
    }
    EXPECT_NE(Build(1, 20, 7), Build(2, 20, 7));
    // Seed 1: profession 7 draws first with r1 = 48271; its picks from the two
    // guaranteed pools come from the generator seeded with it: 182605794 mod 9 = 6
    // and 1291394886 mod 5 = 1.
    const std::vector<uint32_t> d7 = Build(1, 20, 7);
    ASSERT_GE(d7.size(), 3u);
    EXPECT_EQ(d7[0], 814u);
    // Positions count from 0: 782 is entry 6 of the first guaranteed pool, and 1988 is entry 1 of
    // the second.
    EXPECT_EQ(d7[1], 782u);
    EXPECT_EQ(d7[2], 1988u);
    // The fixed skill and the two guaranteed picks are part of the 17, not extra. The 3 are the
    // draws from the second pool.
    EXPECT_EQ(d7.size(), 17u + 3);
    // A profession's deck is the same drawn alone or among all.
    const std::vector<uint32_t> all = Build(1, 20, SealedDeckAllProfessions);
    EXPECT_EQ(std::vector<uint32_t>(all.begin(), all.begin() + 20), d7);
}

// Every profession's draws take their seeds from the deck seed's first twenty values
// in the given order: main pools r1..r10 and second pools r11..r20 for professions
// 7, 5, 4, 6, 3, 1, 2, 10, 8, 9. The draws are replayed here as written.
std::vector<uint32_t> Draw(uint32_t seed, uint32_t count, const std::vector<std::vector<uint32_t>>& guaranteed,
                           const std::vector<uint32_t>& pool) {
    // Each draw has a generator of its own, so the number of picks in one pool cannot shift the
    // picks of another profession.
    LcgGen gen;
    LcgSeed(&gen, seed);
    std::vector<uint32_t> drawn, candidates;
    for (const std::vector<uint32_t>& g : guaranteed) {
        // An empty pool takes no value from the generator. Drawing one anyway would shift all
        // later picks.
        if (g.empty()) continue;
        const uint32_t j = LcgNext(&gen) % uint32_t(g.size());
        drawn.push_back(g[j]);
        // The count is unsigned, so callers must pass at least the number of guaranteed pools that
        // are not empty. The smallest main count is 16 and the largest fixed list has 2 entries,
        // which leaves 14.
        --count;
        // Entries that were not picked stay available and go ahead of the main pool. Their place
        // in the list decides which skill a later index means.
        for (uint32_t i = 0; i < g.size(); ++i)
            if (i != j) candidates.push_back(g[i]);
    }
    candidates.insert(candidates.end(), pool.begin(), pool.end());
    for (; count > 0 && !candidates.empty(); --count) {
        // The modulus shrinks by one with each pick, so no skill comes twice.
        const uint32_t j = LcgNext(&gen) % uint32_t(candidates.size());
        drawn.push_back(candidates[j]);
        // The rest must keep its order. Moving the last entry into the gap would be faster but
        // would change the picks that follow.
        candidates.erase(candidates.begin() + j);
    }
    return drawn;
}

TEST(SealedDeck, EachProfessionTakesItsSeedsInTheGivenOrder) {
    const uint32_t order[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
    for (uint32_t seed : {1u, 4242u, 0x7FFFFFFEu}) {
        LcgGen gen;
        LcgSeed(&gen, seed);
        uint32_t r[20];
        // All twenty values are taken before any profession draws. Profession 3 stands at k = 4
        // and so uses r[4] for its main draw and r[14] for its second.
        for (uint32_t& v : r) v = LcgNext(&gen);
        for (uint32_t k = 0; k < 10; ++k) {
            const uint32_t p = order[k];
            SCOPED_TRACE(testing::Message() << "seed " << seed << " profession " << p);
            std::vector<uint32_t> expected;
            for (uint32_t skill : Pool(p, SealedPoolFixed))
                if (skill != ConstSkillNone) expected.push_back(skill);
            const uint32_t fixed = uint32_t(expected.size());
            const std::vector<uint32_t> main =
                Draw(r[k], SealedDeckCountB(20, p) - fixed,
                     {Pool(p, SealedPoolGuaranteed1), Pool(p, SealedPoolGuaranteed2)}, Pool(p, SealedPoolMain));
            expected.insert(expected.end(), main.begin(), main.end());
            const std::vector<uint32_t> second = Draw(r[10 + k], SealedDeckCountA(20, p), {}, Pool(p, SealedPoolSecond));
            expected.insert(expected.end(), second.begin(), second.end());
            EXPECT_EQ(Build(seed, 20, p), expected);
        }
    }
}

TEST(SealedDeck, EdgeCases) {
    // Seed 0 builds nothing, although the membership test treats the same seed as holding
    // everything.
    EXPECT_TRUE(Build(0, 20, SealedDeckAllProfessions).empty());
    // Profession 0 has just the common list, whatever the size asked for and whether or not the
    // second pool is wanted.
    EXPECT_EQ(Build(5, 20, 0), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(Build(5, 20, 0, true), (std::vector<uint32_t>{0, 2}));
    // The no-second-pool flag drops only the second draw.
    const std::vector<uint32_t> noSecond = Build(5, 20, 4, true);
    EXPECT_EQ(noSecond.size(), 20u);
    const std::vector<uint32_t> full = Build(5, 20, 4);
    // Second-pool skills come at the end, so the first 20 entries, the main count of profession 4,
    // do not depend on the flag.
    EXPECT_EQ(std::vector<uint32_t>(full.begin(), full.begin() + 20), noSecond);
    // More than the candidates: every candidate is drawn, once.
    const std::vector<uint32_t> big = Build(9, 1000, 8);
    // Main pool, first guaranteed pool and second pool of profession 8, each used up completely.
    EXPECT_EQ(big.size(), 65u + 19 + 25);
    EXPECT_EQ(std::set<uint32_t>(big.begin(), big.end()).size(), big.size());
    // A deck smaller than the fixed list still draws from each guaranteed pool.
    EXPECT_EQ(Build(9, 0, 7).size(), 3u);
    EXPECT_EQ(Build(9, 0, 3).size(), 0u);
}

TEST(SealedDeck, MembershipReplaysTheDraw) {
    for (uint32_t seed : {3u, 1234567u}) {
        for (uint32_t p = 1; p <= 10; ++p) {
            const std::vector<uint32_t> deck = Build(seed, 20, p);
            for (uint32_t pool = SealedPoolFixed; pool <= SealedPoolSecond; ++pool) {
                for (uint32_t skill : Pool(p, static_cast<SealedPool>(pool))) {
                    if (skill == ConstSkillNone) continue;
                    // Asks about every pool entry and not only about the skills in the deck, so
                    // wrong yes answers are caught as well. The last argument must say whether the
                    // skill is from the second pool, which is drawn with a different seed.
                    EXPECT_EQ(SealedDeckContains(skill, seed, p, pool == SealedPoolSecond), Has(deck, skill))
                        << seed << " " << p << " " << skill;
                }
            }
        }
    }
    // Another profession's skill is never held; profession 0 holds the common list.
    const uint32_t skill7 = Pool(7, SealedPoolMain)[0];
    for (uint32_t p = 1; p <= 10; ++p) {
        if (p != 7) {
            EXPECT_FALSE(SealedDeckContains(skill7, 3, p, false));
        }
    }
    EXPECT_TRUE(SealedDeckContains(0, 3, 0, false));
    EXPECT_TRUE(SealedDeckContains(2, 3, 0, true));
    EXPECT_FALSE(SealedDeckContains(skill7, 3, 0, false));
    EXPECT_TRUE(SealedDeckContains(skill7, 0, 1, false));  // seed 0 holds everything
    EXPECT_TRUE(SealedDeckContains(814, 3, 7, false));
    EXPECT_FALSE(SealedDeckContains(ConstSkillNone, 3, 3, false));
    EXPECT_FATAL(SealedDeckContains(1, 3, 11, false), "");
}

TEST(SealedDeck, CountsAndMaps) {
    // The size passed in is not the deck's size. For 20, profession 2 gets 4 + 19 = 23 skills and
    // profession 4 gets 5 + 20 = 25. For 25, all professions get 6 + 19.
    const uint32_t a20[] = {3, 4, 4, 5, 5, 5, 3, 4, 3, 3};
    const uint32_t b20[] = {17, 19, 16, 20, 20, 20, 17, 16, 17, 17};
    for (uint32_t p = 1; p <= 10; ++p) {
        EXPECT_EQ(SealedDeckCountA(20, p), a20[p - 1]);
        EXPECT_EQ(SealedDeckCountB(20, p), b20[p - 1]);
        EXPECT_EQ(SealedDeckCountA(25, p), 6u);
        EXPECT_EQ(SealedDeckCountB(25, p), 19u);
    }
    EXPECT_FATAL(SealedDeckCountA(20, 0), "");
    EXPECT_FATAL(SealedDeckCountB(20, 11), "");
    // Scans a whole range of map ids, so both edges of each block are checked along with the
    // single map 796.
    for (uint32_t map = 0; map < 877; ++map) {
        EXPECT_EQ(ConstIsSealedDeckMap(map), map == 796 || (map >= 823 && map <= 836)) << map;
        EXPECT_EQ(ConstIsOpenSkillMap(map), map >= 721 && map <= 725) << map;
    }
}

}  // namespace
