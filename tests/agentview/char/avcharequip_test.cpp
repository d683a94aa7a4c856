// Equipment of character views: weapon sets and impact indices by weapon type and
// modifiers, link locations with their fallback, forms and weapon effects, spawn
// effects by profession and the material classes of hit parts.
#include <gtest/gtest.h>

#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharequip.h"

namespace {

// Checks the equipment lookups against tables of expected numbers. The functions take plain values
// and need no agent, view or frame; only the link fallback test builds an object, an animation
// set. The rows hold fallbacks as well as matches, for instance weapon types that give set 0 and
// professions outside 1 to 10. When a lookup changes, its row here has to change with it, and some
// values are tied to each other, such as the default 14 of modifier 587 giving impact index 3.
TEST(CharEquipTest, WeaponTypeToSetAndImpactIndex) {
    struct Case {
        uint32_t type;
        uint32_t set, impact;
    };
    // Modifier 598 clear, modifier 587 at its default 14, no off-hand.
    const Case cases[] = {
        {2, 2, 2},  {5, 4, 1},   {6, 6, 0},  {15, 3, 3}, {22, 7, 3}, {26, 8, 3},  {27, 2, 7},
        {28, 5, 0}, {42, 5, 0},  {32, 9, 4}, {35, 10, 5}, {36, 11, 6}, {46, 0, 0}, {1, 0, 0}, {24, 0, 0},
    };
    // Types 46, 1 and 24 give 0 for both results. An impact of 0 alone does not mean the type is
    // unknown: 6, 28 and 42 have it too and still have a set.
    for (const Case& c : cases) {
        EXPECT_EQ(CharWeaponSetFor(c.type, false, CharItemTypeNone), c.set) << c.type;
        EXPECT_EQ(CharImpactIndexFor(c.type, 14), c.impact) << c.type;
    }
    // The flag moves type 6 from set 6 to set 3, the set type 15 has anyway.
    EXPECT_EQ(CharWeaponSetFor(6, true, CharItemTypeNone), 3u);
    EXPECT_EQ(CharWeaponSetFor(2, true, CharItemTypeNone), 2u);  // the modifier matters only for type 6
}

TEST(CharEquipTest, ImpactIndexFromModifier587) {
    // Pairs of modifier value and impact index. Values that select nothing special, here 0 and 99,
    // end at 3 just as the default 14 does.
    const uint32_t want[][2] = {{3, 9}, {4, 12}, {5, 13}, {6, 8}, {7, 10}, {8, 14}, {11, 11}, {14, 3}, {0, 3}, {99, 3}};
    for (const auto& w : want) {
        EXPECT_EQ(CharImpactIndexFor(22, w[0]), w[1]) << w[0];
        EXPECT_EQ(CharImpactIndexFor(26, w[0]), w[1]) << w[0];
    }
    // With type 22 or 26 a modifier of 4 would give 12; type 2 keeps its own 2.
    EXPECT_EQ(CharImpactIndexFor(2, 4), 2u);  // other types ignore it
}

TEST(CharEquipTest, OffhandOfType24TurnsTheSetToOne) {
    // Type 46 has set 0 by itself and still becomes 1, so the off-hand counts even where the
    // weapon type gives no set.
    const uint32_t types[] = {2, 5, 6, 15, 26, 27, 28, 32, 35, 46};
    for (uint32_t t : types) EXPECT_EQ(CharWeaponSetFor(t, false, 24), 1u) << t;
    // Types 22 and 36 are the exceptions and keep sets 7 and 11 despite the off-hand.
    EXPECT_EQ(CharWeaponSetFor(22, false, 24), 7u);
    EXPECT_EQ(CharWeaponSetFor(36, false, 24), 11u);
    EXPECT_EQ(CharWeaponSetFor(2, false, 12), 2u);
}

TEST(CharEquipTest, LinkLocationsAndTheirFallback) {
    // Columns are link kind, location of the first model and number of models. Kinds 5 and 7 have
    // two models, so their second location is checked separately after the loop.
    const uint32_t want[][3] = {{0, 1595533979, 1}, {1, 0, 1},   {2, 39456, 1}, {3, 36543, 1},
                                {5, 154318968, 2}, {6, 0, 1},    {7, 154318968, 2}, {8, 154318968, 1},
                                {9, 1595533979, 1}, {10, 2810767, 1}};
    for (const auto& w : want) {
        EXPECT_EQ(CharLinkLocation(w[0], 0), w[1]) << w[0];
        EXPECT_EQ(CharLinkModelCount(w[0]), w[2]) << w[0];
    }
    EXPECT_EQ(CharLinkLocation(5, 1), 1595533979u);
    EXPECT_EQ(CharLinkLocation(7, 1), 1595533979u);
    CharAnimSet set;
    // The set gets two locations and 36543 is not one of them, so the fallback to 36543 does not
    // depend on the set having it.
    CharAnimSetFill(&set, {}, {39456, 1595533979}, false);
    EXPECT_EQ(CharLinkResolve(&set, 39456), 39456u);
    EXPECT_EQ(CharLinkResolve(&set, 2810767), 36543u);  // the model lacks it
    EXPECT_EQ(CharLinkResolve(&set, 0), 36543u);
    // A null set falls back as well, even for 39456, which the filled set resolves to itself.
    EXPECT_EQ(CharLinkResolve(nullptr, 39456), 36543u);
}

TEST(CharEquipTest, Forms) {
    struct Case {
        uint32_t word, weaponType;
        bool applies;
        std::vector<std::pair<uint32_t, uint32_t>> links;
        uint32_t set;
    };
    // The low byte of the word picks the form and the second byte adds to it. 0x101 is form 1 with
    // second byte 1: it gives the kind 9 link of form 1 first, then the kind 8 link 175885, and
    // keeps set 11.
    const Case cases[] = {
        {1, 5, true, {{9, 369360}}, 11},
        {2, 5, true, {{9, 369359}, {10, 369356}}, 1},
        {3, 2, true, {{9, 14392}}, 1},
        {3, 27, true, {{9, 14392}}, 1},
        {3, 5, false, {}, 0},  // only with weapon types 2 and 27
        {4, 5, true, {{9, 14392}, {8, 158394}}, 9},
        {5, 46, true, {{9, 14392}}, 2},
        {0x100, 5, true, {{8, 175885}}, 0},             // second byte 1
        {0x200, 2, true, {{8, 230701}}, 9},             // second byte 2 with type 2
        {0x200, 5, true, {}, 0},
        {0x101, 5, true, {{9, 369360}, {8, 175885}}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << " type " << std::dec << c.weaponType);
        const CharFormPlan p = CharFormFor(c.word, c.weaponType);
        // A plan can apply without bringing links: 0x200 with type 5 applies with none and set 0,
        // while form 3 with type 5 does not apply at all.
        EXPECT_EQ(p.applies, c.applies);
        // The sizes must match before the loop indexes both lists. Links are compared in order, so
        // their order is part of the result.
        ASSERT_EQ(p.links.size(), c.links.size());
        for (size_t i = 0; i < c.links.size(); ++i) {
            EXPECT_EQ(p.links[i].kind, c.links[i].first);
            EXPECT_EQ(p.links[i].model, c.links[i].second);
        }
        EXPECT_EQ(p.weaponSet, c.set);
    }
}

TEST(CharEquipTest, WeaponEffects) {
    // Columns are weapon type, link kind and model. Most types use kind 9; 5, 15 and 35 use kind
    // 8, and 32 uses kind 7.
    const uint32_t want[][3] = {{2, 9, 153621},  {5, 8, 153624},  {15, 8, 153627}, {22, 9, 153630}, {26, 9, 153633},
                                {27, 9, 153636}, {32, 7, 164529}, {35, 8, 265607}, {36, 9, 265608}};
    for (const auto& w : want) {
        CharLinkAsk ask{};
        ASSERT_TRUE(CharWeaponEffectFor(w[0], &ask)) << w[0];
        EXPECT_EQ(ask.kind, w[1]);
        EXPECT_EQ(ask.model, w[2]);
    }
    CharLinkAsk ask{};
    // Type 6 has a weapon set but no effect, so a caller has to test the result before it uses the
    // ask.
    EXPECT_FALSE(CharWeaponEffectFor(6, &ask));
    EXPECT_FALSE(CharWeaponEffectFor(46, &ask));
}

TEST(CharEquipTest, SpawnEffectsByProfession) {
    const uint32_t models[] = {144781, 144782, 144780, 144779, 144776, 175338, 175337, 175343, 275022, 275021};
    // Professions count from 1 and the array from 0, so profession 3 reads entry 2, 144780. That
    // is also the model for the numbers outside the range, 0 and 11.
    for (uint32_t p = 1; p <= 10; ++p) EXPECT_EQ(CharSpawnModel(p), models[p - 1]) << p;
    EXPECT_EQ(CharSpawnModel(0), 144780u);
    EXPECT_EQ(CharSpawnModel(11), 144780u);
    EXPECT_EQ(CharSpawnSecondModel(9), 272495u);
    EXPECT_EQ(CharSpawnSecondModel(10), 272500u);
    // 0 means there is no second model.
    EXPECT_EQ(CharSpawnSecondModel(8), 0u);
    EXPECT_EQ(CharSpawnGhostModel(7, 0), 193187u);
    EXPECT_EQ(CharSpawnGhostModel(7, 1), 193192u);
    EXPECT_EQ(CharSpawnGhostModel(8, 0), 193193u);
    EXPECT_EQ(CharSpawnGhostModel(8, 1), 193194u);
    EXPECT_EQ(CharSpawnGhostModel(6, 0), 0u);
}

TEST(CharEquipTest, MaterialClassesOfHitParts) {
    // Bits are mapped one by one and joined: 0x401 is 0x400 and 0x1, giving 0x4 and 0x1, together
    // 0x5. Input without a mapped bit, such as 0 or 0x2, gives 0x8.
    const uint32_t map[][2] = {{0x1, 0x1},  {0x400, 0x4},  {0x800, 0x2},   {0x10, 0x20},   {0x8, 0x40},
                               {0x80, 0x80}, {0x100, 0x100}, {0x2000, 0x10}, {0x4000, 0x200}, {0, 0x8},
                               {0x2, 0x8},  {0x401, 0x5}};
    for (const auto& m : map) EXPECT_EQ(CharMaterialClass(m[0]), m[1]) << std::hex << m[0];
    const uint8_t parts[] = {2, 2, 2, 3, 3, 4, 5, 6};
    // The loop is bounded by CharHitPartCount and not by the array, so the expected list needs an
    // entry for every index below that count.
    for (uint32_t i = 0; i < CharHitPartCount; ++i) EXPECT_EQ(CharHitParts[i], parts[i]);
    EXPECT_EQ(CharImpactGhostModel(0), 9172u);
    EXPECT_EQ(CharImpactGhostModel(1), 284021u);
    EXPECT_EQ(CharImpactGhostModel(2), 80843u);
    EXPECT_EQ(CharImpactGhostModel(3), 0u);
}

}  // namespace
