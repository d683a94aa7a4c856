// Effects, NPC bangs, auras, glows and streaks: the given rows and the bounds.
#include <gtest/gtest.h>

#include "support/fatal.h"
#include "text/effect/consteffect.h"

namespace {

TEST(ConstEffect, GivenRows) {
    EXPECT_EQ(ConstGetEffect(0)->model, 78727u);
    // The only rows with a non-zero value. The loop counts such rows, and the total of 6 together
    // with these six matches shows that all others hold zero.
    const std::pair<uint32_t, uint32_t> values[] = {{184, 32051}, {209, 61623}, {264, 14821},
                                                    {277, 42100}, {280, 47711}, {885, 47711}};
    uint32_t nonZero = 0;
    for (uint32_t e = 0; e < ConstEffectCount; ++e) {
        const EffectRow* r = ConstGetEffect(e);
        // Each row stores its own index, so a row inserted or dropped in the middle of the table
        // shows up here.
        EXPECT_EQ(r->id, e);
        EXPECT_EQ(r->word3, 0x64000000u);
        EXPECT_NE(r->model, 0u);
        nonZero += r->value != 0;
    }
    EXPECT_EQ(nonZero, 6u);
    for (const auto& [row, value] : values) EXPECT_EQ(ConstGetEffect(row)->value, value) << row;
    for (uint32_t a = 0; a < ConstAuraCount; ++a) {
        EXPECT_EQ(ConstGetAura(a)->id, a);
        EXPECT_EQ(ConstGetAura(a)->word2, 0x64000000u);
    }
    const NpcBangRow* b = ConstGetNpcBang(3);
    EXPECT_EQ(b->id, 3u);
    EXPECT_EQ(b->files[0], 275832u);
    EXPECT_EQ(b->files[2], 330421u);
    EXPECT_EQ(ConstGetNpcBang(7)->files[1], 333485u);
    EXPECT_EQ(ConstGetGlow(0)->color, 0x005E94u);
    EXPECT_EQ(ConstGetGlow(10)->color, 0x606000u);
    const StreakRow* s = ConstGetStreak(9);
    EXPECT_EQ(s->flags, 128u);
    EXPECT_FLOAT_EQ(s->width, 1.5f);
    EXPECT_EQ(s->texture, 9192u);
    EXPECT_EQ(s->color, 0xC8888888u);
    EXPECT_EQ(ConstGetStreak(0)->flags, 0u);
    EXPECT_EQ(ConstGetStreak(11)->color, 0x807878FEu);
}

TEST(ConstEffect, IndexOutsideIsFatal) {
    // The effect count doubles as the value for no effect, so callers must test for it before the
    // lookup.
    EXPECT_FATAL(ConstGetEffect(ConstEffectCount), "");  // the none value
    EXPECT_FATAL(ConstGetNpcBang(8), "");
    EXPECT_FATAL(ConstGetAura(44), "");
    EXPECT_FATAL(ConstGetGlow(11), "");
    EXPECT_FATAL(ConstGetStreak(12), "");
    // The largest unsigned index would pass a bound check done on signed numbers, where it reads
    // as -1.
    EXPECT_FATAL(ConstGetStreak(0xFFFFFFFF), "");
}

}  // namespace
