/*
 * Checks two number generators against fixed values, against a second generator seeded the same
 * way, or against a reference step. RandGen takes two seeds and LcgGen one, and both keep their
 * sequence in a state object that a reset puts back to its start. The thread variants draw from
 * state reached through the property set installed on the calling thread, so the fixture installs
 * one first. Their draws are paired with draws from a local reference, and a draw added on one
 * side alone would put the two out of step.
 */
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "base/time/rand.h"
#include "support/fatal.h"

namespace {

std::vector<uint32_t> Draw(RandGen* gen, int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(RandUInt(gen));
    return out;
}

std::vector<uint32_t> Draw(LcgGen* gen, int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(LcgNext(gen));
    return out;
}

// The step as the sequences were made, written out in 64 bits for comparison.
uint32_t LcgReference(uint32_t state) {
    // 48271 * 44488 + 3399 is 2^31 - 1, so splitting the state by 44488 replaces a product modulo
    // 2^31 - 1 with a difference that fits in 32 signed bits. For state 44488 it is 0 - 3399, and
    // adding 2^31 gives 2147480249.
    int64_t x = static_cast<int64_t>(48271) * (state % 44488) - static_cast<int64_t>(3399) * (state / 44488);
    uint32_t r = static_cast<uint32_t>(x);
    if (static_cast<int32_t>(r) < 0) r += 0x80000000u;
    // The difference is 0 for state 0 and also for 0x7FFFFFFF, where 48271 * 3399 cancels 3399 *
    // 48271. Without the substitute the sequence would stay at 0.
    return r ? r : 123459876u;
}

TEST(RandGen, ZeroSeedsAreTheDefaults) {
    RandGen a, b;
    RandInit(&a, 0, 0);
    RandInit(&b, 0x1F123BB5, 0x159A55E5);
    EXPECT_EQ(Draw(&a, 50), Draw(&b, 50));
    RandInit(&a, 7, 0);
    RandInit(&b, 7, 0x159A55E5);
    EXPECT_EQ(Draw(&a, 50), Draw(&b, 50));
}

TEST(RandGen, StepAndReset) {
    RandGen gen;
    RandInit(&gen, 1, 1);
    // z = 36969, w = 18000; value = w + (z << 16).
    EXPECT_EQ(RandUInt(&gen), 18000u + (36969u << 16));
    const std::vector<uint32_t> first = [&] { RandReset(&gen); return Draw(&gen, 20); }();
    RandReset(&gen);
    EXPECT_EQ(Draw(&gen, 20), first);
}

TEST(RandGen, FloatStaysBelowOne) {
    // The bits are 2^-32 - 2^-56, one float step under 2^-32. 0xFFFFFFFF rounds up to 2^32 as a
    // float, so a factor of exactly 2^-32 would yield 1.0, while this one yields 1 - 2^-24.
    const float unit = std::bit_cast<float>(0x2F7FFFFFu);
    EXPECT_LT(static_cast<float>(0xFFFFFFFFu) * unit, 1.0f);
    RandGen gen;
    RandInit(&gen, 99, 12345);
    for (int i = 0; i < 100000; ++i) {
        const float f = RandFloat(&gen);
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
}

TEST(LcgGen, SeedsAndFirstValues) {
    LcgGen gen;
    LcgSeed(&gen, 1);
    EXPECT_EQ(LcgNext(&gen), 48271u);
    EXPECT_EQ(LcgNext(&gen), 48271u * 48271u % 2147483647u);
    LcgGen zero, dflt;
    LcgSeed(&zero, 0);
    LcgSeed(&dflt, 123459876);
    EXPECT_EQ(zero.seed, 123459876u);
    EXPECT_EQ(Draw(&zero, 50), Draw(&dflt, 50));
    LcgReset(&zero);
    LcgReset(&dflt);
    EXPECT_EQ(Draw(&zero, 5), Draw(&dflt, 5));
}

TEST(LcgGen, CorrectionAddsTwoToThe31) {
    // States on both sides of the correction.
    for (uint32_t state : {1u, 44487u, 44488u, 88975u, 2147483646u, 1000000000u, 0x7FFFFFFFu}) {
        LcgGen gen{state, state};
        EXPECT_EQ(LcgNext(&gen), LcgReference(state)) << state;
    }
    LcgGen gen{44488u * 2000u, 44488u * 2000u};  // remainder 0, q 2000
    EXPECT_EQ(LcgNext(&gen), 2140685648u);          // the textbook step gives one less
    // Remainder 392 and quotient 5567 give 18922232 - 18922233 = -1, which adding 2^31 turns into
    // the largest state.
    LcgGen top{0x0EC311C0u, 0x0EC311C0u};
    EXPECT_EQ(LcgNext(&top), 0x7FFFFFFFu);          // textbook: 0x7FFFFFFE
    // Long runs agree with the written-out step and stay in [1, 2^31 - 1].
    LcgSeed(&gen, 42);
    uint32_t state = 42;
    for (int i = 0; i < 100000; ++i) {
        state = LcgReference(state);
        ASSERT_EQ(LcgNext(&gen), state);
        ASSERT_GE(state, 1u);
        ASSERT_LE(state, 0x7FFFFFFFu);
    }
}

TEST(LcgGen, FloatAndRange) {
    LcgGen gen;
    LcgSeed(&gen, 1);
    EXPECT_EQ(LcgFloat(&gen), 48271.0f * 0x1p-31f);
    // The largest state rounds to 2^31 as a float; the result still stays below 1.
    LcgGen top{0x0EC311C0u, 0x0EC311C0u};
    const float f = LcgFloat(&top);
    EXPECT_EQ(top.state, 0x7FFFFFFFu);
    EXPECT_LT(f, 1.0f);
    EXPECT_GT(f, 0.99999f);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(LcgRange(&gen, 5, 5), 5);
    for (int i = 0; i < 1000; ++i) {
        const int32_t v = LcgRange(&gen, -3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
    }
    LcgSeed(&gen, 1);
    // Both bounds belong to the range: 19 - 10 + 1 = 10 choices, and 48271 % 10 = 1 gives 11.
    EXPECT_EQ(LcgRange(&gen, 10, 19), 10 + 48271 % 10);
    LcgRange(&gen, INT32_MIN, INT32_MAX);  // the whole range: no division by zero
    EXPECT_FATAL(LcgRange(&gen, 2, 1), "");
}

class RandThread : public ::testing::Test {
protected:
    void SetUp() override {
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
    }
    void TearDown() override {
        // The set comes off the thread before it is destroyed, or the thread would still refer to
        // a dead set.
        ExeSetThreadProps(nullptr);
        PropThreadDestroy(set_);
    }
    PropSet* set_ = nullptr;
};

TEST_F(RandThread, NewContextsShareTheUnseededSequence) {
    RandGen reference;
    RandInit(&reference, 0, 0);
    EXPECT_EQ(RandUIntThread(), RandUInt(&reference));
    RandSeed(11, 22);
    RandInit(&reference, 11, 22);
    EXPECT_EQ(RandUIntThread(), RandUInt(&reference));
    // The upper bound is left out here, so 100 to 110 has ten choices where LcgRange would have
    // eleven. Equal bounds therefore leave nothing to choose from, which the next test expects to
    // be fatal.
    EXPECT_EQ(RandRange(100, 110), 100 + static_cast<int32_t>(RandUInt(&reference) % 10));
    EXPECT_EQ(RandFloatThread(), RandFloat(&reference));
    const float f = RandFloat(&reference);
    EXPECT_EQ(RandFloatRange(2.0f, 4.0f), 2.0f + f * 2.0f);
    EXPECT_GE(RandRange(INT32_MIN, INT32_MAX), INT32_MIN);
}

TEST_F(RandThread, MisuseIsFatal) {
    EXPECT_FATAL(RandRange(4, 4), "");
    ExeSetThreadProps(nullptr);  // no process-wide fallback for these
    EXPECT_FATAL(RandUIntThread(), "");
    PropSet* empty = PropThreadCreate(PropFlagNoCreators);
    ExeSetThreadProps(empty);
    EXPECT_FATAL(RandFloatThread(), "");
    ExeSetThreadProps(set_);
    PropThreadDestroy(empty);
}

}  // namespace
