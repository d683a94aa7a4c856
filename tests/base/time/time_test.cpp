/*
 * Checks the conversion of seconds since 2001 to file time, the splitting of a duration into its
 * largest unit, and a simulated clock that can stand in for the real one. A simulated reading
 * needs three things: simulated mode switched on, a property set installed on the calling thread,
 * and a clock started in that set. Where one of them is missing, the millisecond reading is the
 * real one.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/time/exetime.h"
#include "base/time/exetime_internal.h"
#include "base/time/prop.h"
#include "base/time/time.h"
#include "support/fatal.h"

namespace {

TEST(Time, EpochConstants) {
    // 2001 begins 146097 days, or 12622780800 seconds, after 1601, and file time counts 10000000
    // units to the second.
    EXPECT_EQ(TimeSeconds2001ToFileTime(0), 126227808000000000ull);
    EXPECT_EQ(TimeSeconds2001ToFileTime(86400), 126227808000000000ull + 864000000000ull);
    EXPECT_EQ(TimeSeconds2001ToFileTime(0xFFFFFFFFu), (0xFFFFFFFFull + 12622780800ull) * 10000000ull);
    EXPECT_EQ(TimeFileTime2001 / 600000000ull, TimeMinutes1601To2001);
}

TEST(Time, SplitSeconds) {
    struct Case { uint32_t seconds; TimeUnit unit; uint32_t count; };
    // The cases sit around the limits between units. Twelve months of 2629744 seconds are
    // 31556928, two more than the year, so 31556925 is still 11 months and 31556926 is already a
    // year.
    const Case cases[] = {
        {0, TimeUnitSecond, 0},        {59, TimeUnitSecond, 59},     {60, TimeUnitMinute, 1},
        {3599, TimeUnitMinute, 59},    {3600, TimeUnitHour, 1},      {86400, TimeUnitDay, 1},
        {604799, TimeUnitDay, 6},      {604800, TimeUnitWeek, 1},    {2629743, TimeUnitWeek, 4},
        {2629744, TimeUnitMonth, 1},   {31556925, TimeUnitMonth, 11}, {31556926, TimeUnitYear, 1},
        {0xFFFFFFFF, TimeUnitYear, 136},
    };
    for (const Case& c : cases) {
        TimeUnit unit = TimeUnitYear;
        // A count that no case expects, so an output left unwritten shows up.
        uint32_t count = 12345;
        TimeSplitSeconds(c.seconds, &unit, &count);
        EXPECT_EQ(unit, c.unit) << c.seconds;
        EXPECT_EQ(count, c.count) << c.seconds;
    }
}

// A context with a simulated clock, the mode switched on, the real clock pinned.
class SimulatedTime : public ::testing::Test {
protected:
    // A constant, so that two reads of the real millisecond clock can be compared for equality.
    static uint32_t Raw() { return 1000; }
    void SetUp() override {
        ExeTimeSetRawSourceForTest(&Raw);
        TimeUseSimulatedClock();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
    }
    void TearDown() override {
        ExeSetThreadProps(nullptr);
        PropThreadDestroy(set_);
        TimeUseRealClock();
        ExeTimeSetRawSourceForTest(nullptr);
    }
    PropSet* set_ = nullptr;
};

TEST_F(SimulatedTime, UnstartedClockReadsTheRealOnes) {
    EXPECT_EQ(TimeGetMs(), ExeTimeGetMs());
    const uint64_t before = ExeTimeGetFileTime();
    const uint64_t now = TimeGetFileTime();
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 600000000ull);
}

TEST_F(SimulatedTime, StartedClockIsHonouredAndAdvances) {
    const uint64_t oneDayAfter2001 = TimeSeconds2001ToFileTime(86400);
    TimeStartSimulated(0xFFFFFF00u, TimeFileTime2001);
    EXPECT_EQ(TimeGetMs(), 0xFFFFFF00u);
    EXPECT_EQ(TimeGetSeconds2001(), 0u);
    EXPECT_EQ(TimeGetMinutes2001(), 0u);
    // The millisecond count wraps past 2^32 to 86399744, 256 short of a day, while the 64-bit file
    // time moves on by the whole day.
    EXPECT_EQ(TimeAdvanceSimulated(86400u * 1000u), 0xFFFFFF00u + 86400000u);
    EXPECT_EQ(TimeGetFileTime(), oneDayAfter2001);
    EXPECT_EQ(TimeGetSeconds2001(), 86400u);
    EXPECT_EQ(TimeGetMinutes2001(), 1440u);
    EXPECT_EQ(TimeGetRealMs(), ExeTimeGetMs());

    // Real mode ignores it; other threads (the process-wide set) never see it.
    TimeUseRealClock();
    EXPECT_EQ(TimeGetMs(), ExeTimeGetMs());
    TimeUseSimulatedClock();
    uint32_t other = 0;
    std::thread([&] { other = TimeGetMs(); }).join();
    EXPECT_EQ(other, ExeTimeGetMs());
}

TEST_F(SimulatedTime, MisuseIsFatal) {
    EXPECT_FATAL(TimeStartSimulated(5, 0), "");
    EXPECT_FATAL(TimeAdvanceSimulated(5), "");  // not started
    TimeStartSimulated(5, 1);
    EXPECT_FATAL(TimeStartSimulated(5, 1), "");
    ExeSetThreadProps(nullptr);
    EXPECT_FATAL(TimeAdvanceSimulated(5), "");  // no installed set
}

}  // namespace
