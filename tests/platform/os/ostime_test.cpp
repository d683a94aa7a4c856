/*
 * Checks the conversions between file times, calendar dates and packed day-minute stamps, then the
 * local date and the performance counter. File times count 100 ns units from the start of 1601,
 * and weekdays count from Sunday as 0. The date tests use fixed values worked out by hand. The
 * local-date test changes the time zone of the whole process and has to put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/os/ostime.h"
#include "support/fatal.h"

namespace {

bool operator==(const DateRec& a, const DateRec& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.weekday == b.weekday &&
           a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}

// One moment in both forms; the file time must be a whole second, because the way back from the
// date cannot restore a fraction.
struct DateCase {
    uint64_t fileTime;
    DateRec date;
};

TEST(OsTime, FileTimesAndDatesConvertBothWays) {
    const DateCase cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0}},                          // a Monday
        {94354848000000000ull, {1900, 1, 1, 1, 0, 0, 0}},       // 109207 days
        {116444736000000000ull, {1970, 1, 1, 4, 0, 0, 0}},      // a Thursday
        {126227808000000000ull, {2001, 1, 1, 1, 0, 0, 0}},
        {125911584000000000ull + 59 * 864000000000ull, {2000, 2, 29, 2, 0, 0, 0}},  // a leap day
        {133485408000000000ull + 36000000000ull * 13 + 600000000ull * 14 + 150000000ull,
         {2024, 1, 1, 1, 13, 14, 15}},
    };
    for (const DateCase& c : cases) {
        DateRec date;
        // The added 1234567 units are about 0.12 s, too little to reach the next second.
        OsFileTimeToDate(&date, c.fileTime + 1234567);  // below a second is dropped
        EXPECT_TRUE(date == c.date) << c.fileTime;
        EXPECT_EQ(OsDateToFileTime(&c.date), c.fileTime);
    }
}

TEST(OsTime, InvalidDatesGiveZero) {
    // 1900 is divisible by 100 but not by 400, so it has no 29 February, while 2000 has one. The
    // year 1600 lies before the first file time.
    const DateRec bad[] = {
        {2001, 13, 1, 0, 0, 0, 0}, {2001, 0, 1, 0, 0, 0, 0},  {2001, 2, 29, 0, 0, 0, 0},
        {1900, 2, 29, 0, 0, 0, 0}, {2001, 1, 1, 0, 24, 0, 0}, {2001, 1, 1, 0, 0, 60, 0},
        {1600, 12, 31, 0, 0, 0, 0},
    };
    for (const DateRec& d : bad) EXPECT_EQ(OsDateToFileTime(&d), 0u) << d.year << "-" << d.month;
    // The weekday given is 0 although that day was a Tuesday, so the conversion does not check the
    // weekday.
    const DateRec leap{2000, 2, 29, 0, 0, 0, 0};
    EXPECT_NE(OsDateToFileTime(&leap), 0u);
    EXPECT_FATAL(OsFileTimeToDate(nullptr, 0), nullptr);
}

TEST(OsTime, DayMinuteStamps) {
    DateRec date;
    OsFileTimeToDate(&date, OsDayMinuteToFileTime(0));
    EXPECT_TRUE(date == (DateRec{1900, 1, 1, 1, 0, 0, 0}));
    // The high half holds minutes and the low half days since 1900: 90 minutes and 1 day give
    // 01:30 on 2 January.
    OsFileTimeToDate(&date, OsDayMinuteToFileTime((90u << 16) | 1));
    EXPECT_TRUE(date == (DateRec{1900, 1, 2, 2, 1, 30, 0}));
    EXPECT_EQ(OsDayMinuteToFileTime(0), uint64_t(OsDays1601To1900) * 1440 * OsFileTimePerMinute);
    // The largest stamp stays exact.
    EXPECT_EQ(OsDayMinuteToFileTime(0xFFFFFFFF), ((0xFFFFull + 109207) * 1440 + 0xFFFF) * 600000000ull);
}

TEST(OsTime, LocalDateFollowsTheTimeZone) {
    const char* old = getenv("TZ");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC-3", 1);  // three hours east of UTC
    tzset();
    DateRec date;
    OsFileTimeToLocalDate(&date, 126227808000000000ull);
    EXPECT_TRUE(date == (DateRec{2001, 1, 1, 1, 3, 0, 0}));
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(OsTime, PerfCounterRuns) {
    const uint64_t a = OsGetPerfCounter();
    const uint64_t b = OsGetPerfCounter();
    // Equal readings are allowed, since the clock need not advance between two calls.
    EXPECT_LE(a, b);
    EXPECT_EQ(OsGetPerfFrequency(), 1000000000u);
}

}  // namespace
