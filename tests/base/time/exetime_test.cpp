#include <gtest/gtest.h>

#include <thread>

#include "base/time/exetime.h"
#include "base/time/exetime_internal.h"
#include "base/time/prop.h"

namespace {

uint32_t g_raw = 0;
uint32_t FakeRaw() { return g_raw; }

// Pins the multimedia time, and gives the real one back afterwards.
class ExeTimeFake : public ::testing::Test {
protected:
    void SetUp() override { ExeTimeSetRawSourceForTest(&FakeRaw); }
    void TearDown() override { ExeTimeSetRawSourceForTest(nullptr); }
};

struct FirstReading {
    uint32_t raw;
    uint32_t first;
};

TEST_F(ExeTimeFake, FirstValueFollowsTheOffsetRule) {
    const FirstReading cases[] = {
        {0x00000000, 0xFFFF0001},  // bit 7 clear: just below the unsigned wrap
        {0x12345634, 0xFFFF5635},
        {0x00000080, 0x7FFF0081},  // bit 7 set: just below the signed wrap
        {0xABCD12F0, 0x7FFF12F1},
        {0x0000FFFF, 0x80000000},  // bit 7 set and low half all ones
        {0x0001FF7F, 0xFFFFFF80},  // bit 7 clear: 128 ms before the unsigned wrap
    };
    for (const FirstReading& c : cases) {
        ExeTimeSetRawSourceForTest(&FakeRaw);
        g_raw = c.raw;
        const uint32_t offset = ExeTimeOffsetFor(c.raw);
        EXPECT_EQ(offset & 1u, 1u) << std::hex << c.raw;
        EXPECT_EQ(ExeTimeGetMs(), c.first) << std::hex << c.raw;
    }
}

TEST_F(ExeTimeFake, OffsetIsFixedByTheFirstReadingAndWraps) {
    g_raw = 5000;  // bit 7 set
    const uint32_t start = ExeTimeGetMs();
    EXPECT_EQ(start, 0x7FFF0000u + 5000u + 1u);
    g_raw += 65536;  // 65.5 s later the clock has passed the signed wrap
    const uint32_t later = ExeTimeGetMs();
    EXPECT_EQ(later - start, 65536u);
    EXPECT_LT(static_cast<int32_t>(later), 0);
    EXPECT_TRUE(ExeTimeBefore(start, later));
}

TEST(ExeTime, ComparisonsSurviveTheWrap) {
    EXPECT_TRUE(ExeTimeBefore(0xFFFFFFF0u, 0x00000010u));
    EXPECT_FALSE(ExeTimeBefore(0x00000010u, 0xFFFFFFF0u));
    EXPECT_TRUE(ExeTimeBefore(0x7FFFFFF0u, 0x80000010u));
    EXPECT_FALSE(ExeTimeBefore(5u, 5u));
    EXPECT_EQ(ExeTimeDiff(0x00000010u, 0xFFFFFFF0u), 32);
}

TEST(ExeTime, RealClocksAdvance) {
    const uint32_t a = ExeTimeGetMs();
    const uint32_t b = ExeTimeGetMs();
    EXPECT_GE(ExeTimeDiff(b, a), 0);
    // 2020-01-01 .. 2100-01-01 in 100 ns units since 1601.
    const uint64_t now = ExeTimeGetFileTime();
    EXPECT_GT(now, 132223104000000000ull);
    EXPECT_LT(now, 157469184000000000ull);
}

TEST(ExeTime, PropertyPointerIsPerThread) {
    PropSet mine{};
    EXPECT_EQ(ExeGetThreadProps(), nullptr);
    ExeSetThreadProps(&mine);
    PropSet* seenByOther = &mine;
    std::thread([&] { seenByOther = ExeGetThreadProps(); }).join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(ExeGetThreadProps(), &mine);
    ExeSetThreadProps(nullptr);
}

}  // namespace
