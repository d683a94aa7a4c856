// Character data: the appearance word fields, rank costs, experience levels and the
// level table.
#include <gtest/gtest.h>

#include <random>

#include "support/fatal.h"
#include "text/chardata/chardata.h"

namespace {

// Checks how character values are packed, priced and levelled. Packing masks a value to its
// field's width and shifts it into one 32-bit word, and unpacking reverses that, so the tests go
// through both directions together. The experience tests treat the level-to-amount and
// amount-to-level functions as inverses at each boundary. Inputs past the end differ by function:
// fields and ranks are fatal, while levels and experience amounts are clamped.
TEST(CharData, FieldsPackIntoTheirBits) {
    const struct {
        uint32_t field, value, word, unpacked;
    } cases[] = {
        {0, 0x1F, 0x1F << 15, 0x1F}, {1, 0x1F, 0x1F << 10, 0x1F}, {2, 0x3F, 0x3Fu << 24, 0x3F},
        {3, 0xF, 0xF << 20, 0xF},    {4, 0x3, 0x3u << 30, 0x3},    {5, 0xF, 0xF << 1, 0xF},
        {6, 1, 1, 1},                {7, 0x1F, 0x1F << 5, 0x1F},   {3, 7, 7 << 20, 7},
        {1, 0x25, 0x05 << 10, 0x05},  // masked to the width
    };
    uint32_t all = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(CharDataPack(c.field, c.value), c.word) << c.field;
        // Sets the bits outside the field, so unpacking passes only if it ignores the neighbouring
        // fields.
        EXPECT_EQ(CharDataUnpack(c.field, c.word | ~CharDataPack(c.field, 0xFFFFFFFF) ), c.unpacked) << c.field;
        all |= CharDataPack(c.field, 0xFFFFFFFF);
    }
    // The widths 5, 5, 6, 4, 2, 4, 1 and 5 add up to 32, so covering every bit also means that no
    // two fields overlap.
    EXPECT_EQ(all, 0xFFFFFFFFu);  // the eight fields fill the word
    std::mt19937 rng(7);
    for (int i = 0; i < 100; ++i) {
        const uint32_t word = rng();
        uint32_t rebuilt = 0;
        for (uint32_t f = 0; f < CharDataFieldCount; ++f) rebuilt |= CharDataPack(f, CharDataUnpack(f, word));
        EXPECT_EQ(rebuilt, word);
    }
    EXPECT_FATAL(CharDataPack(8, 0), "");
    EXPECT_FATAL(CharDataUnpack(8, 0), "");
}

TEST(CharData, RankCosts) {
    const uint32_t costs[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20};
    for (uint32_t r = 0; r <= 12; ++r) {
        EXPECT_EQ(CharAttributeRankCost(r), costs[r]);
        // The cost of the next rank is the table's following entry; rank 12 has no successor and
        // reports 0xFFFFFFFF.
        EXPECT_EQ(CharAttributeNextRankCost(r), r < 12 ? costs[r + 1] : 0xFFFFFFFFu);
    }
    EXPECT_FATAL(CharAttributeRankCost(13), "");
    EXPECT_FATAL(CharAttributeNextRankCost(13), "");
}

TEST(CharData, ExperienceLevels) {
    EXPECT_EQ(CharXpForLevel(0), 0u);
    EXPECT_EQ(CharXpForLevel(1), 2000u);
    EXPECT_EQ(CharXpForLevel(20), 154000u);
    EXPECT_EQ(CharXpForLevel(21), 168000u);
    EXPECT_EQ(CharXpForLevel(22), 182600u);
    // The step up to level 22 is 14600, but the step to 23 is 15000 and not 15200: growth by 600
    // per level ends here.
    EXPECT_EQ(CharXpForLevel(23), 197600u);
    EXPECT_EQ(CharLevelFromXp(0), 0u);
    EXPECT_EQ(CharLevelFromXp(1999), 0u);
    EXPECT_EQ(CharLevelFromXp(2000), 1u);
    EXPECT_EQ(CharLevelFromXp(167999), 20u);
    EXPECT_EQ(CharLevelFromXp(168000), 21u);
    EXPECT_EQ(CharLevelFromXp(182599), 21u);
    EXPECT_EQ(CharLevelFromXp(182600), 22u);
    // Every level boundary up to well past the quadratic part.
    for (uint32_t level = 0; level < 200; ++level) {
        const uint32_t start = CharXpForLevel(level);
        EXPECT_EQ(CharLevelFromXp(start), level);
        // Level 0 starts at 0, where start - 1 would wrap to 0xFFFFFFFF.
        if (start) {
            EXPECT_EQ(CharLevelFromXp(start - 1), level - 1);
        }
    }
    uint32_t start = 0, end = 0;
    CharLevelXpRange(170000, &start, &end);
    EXPECT_EQ(start, 168000u);
    EXPECT_EQ(end, 182600u);
    // Any 32-bit amount from the server has a level and a range.
    CharLevelXpRange(0xFFFFFFFF, &start, &end);
    EXPECT_LE(start, 0xFFFFFFFFu);
    // Level 286340 starts at 182600 + 286318 * 15000 = 4294952600; adding another 15000 would pass
    // 32 bits, so the end is held at the largest value.
    EXPECT_EQ(end, 0xFFFFFFFFu);
    EXPECT_EQ(CharLevelFromXp(0xFFFFFFFF), 286340u);
}

TEST(CharData, LevelTable) {
    const uint32_t values[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                               300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};
    for (uint32_t level = 0; level <= 20; ++level) EXPECT_EQ(CharLevelValue(level), values[level]);
    // Levels above 20 reuse the last entry instead of failing.
    EXPECT_EQ(CharLevelValue(25), 1000u);
    EXPECT_EQ(CharLevelValue(0xFFFFFFFF), 1000u);
}

}  // namespace
