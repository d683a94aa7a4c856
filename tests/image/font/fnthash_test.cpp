/*
 * Checks the table that maps character codes to glyphs: its size rounding, its collision chains
 * and its iteration. Codes that share a home slot are chained through next, and the newest one
 * takes the home slot.
 */
#include "image/font/fnthash.h"

#include <gtest/gtest.h>

#include "support/fatal.h"

namespace {

FntGlyph Glyph(uint32_t offset) {
    FntGlyph g{};
    g.offset = offset;
    return g;
}

TEST(FntHash, SetSizeRoundsToAPowerOfTwoMask) {
    const struct {
        // The mask is the smallest power of two not below count, less one: 96 gives 128 - 1 = 127.
        uint32_t count, mask;
    } cases[] = {{1, 0}, {2, 1}, {3, 3}, {96, 127}, {128, 127}, {129, 255}, {2048, 2047}};
    for (const auto& c : cases) {
        FntHash t;
        FntHashSetSize(&t, c.count);
        EXPECT_EQ(t.mask, c.mask) << c.count;
    }
}

TEST(FntHash, CollidingCodesChainWithTheNewestAtHome) {
    FntHash t;
    EXPECT_EQ(FntHashFind(&t, 65), nullptr);
    const FntGlyph a = Glyph(1), b = Glyph(2), c = Glyph(3);
    FntHashInsert(&t, 65, &a);
    FntHashInsert(&t, 65 + 2048, &b);
    // 65 + 2048 shares home slot 65 under the default mask of 2047. The older entry moves to slot
    // 2048, the first past the home slots, and stays reachable through next.
    ASSERT_EQ(t.slots.Count(), 2049u);
    EXPECT_EQ(t.slots[65].key, 65 + 2048);
    EXPECT_EQ(t.slots[2048].key, 65);
    EXPECT_EQ(t.slots[65].next, 2048u);
    EXPECT_EQ(FntHashFind(&t, 65)->glyph.offset, 1u);
    EXPECT_EQ(FntHashFind(&t, 65 + 2048)->glyph.offset, 2u);
    FntHashInsert(&t, 65 + 4096, &c);
    EXPECT_EQ(FntHashFind(&t, 65)->glyph.offset, 1u);
    EXPECT_EQ(FntHashFind(&t, 65 + 4096)->glyph.offset, 3u);
    EXPECT_EQ(FntHashFind(&t, 66), nullptr);
    EXPECT_EQ(FntHashFind(&t, 0), nullptr);
    uint32_t code = 0, n = 0;
    for (FntHashSlot* s = FntHashNext(&t, nullptr, &code); s; s = FntHashNext(&t, s, &code)) ++n;
    EXPECT_EQ(n, 3u);
    EXPECT_FATAL(FntHashInsert(&t, 0, &a), nullptr);
    EXPECT_FATAL(FntHashInsert(&t, 0x10000, &a), nullptr);  // compared as 16 bits: 0
}

}  // namespace
