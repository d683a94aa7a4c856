// Time texts: name ids, the formats of dates, clock times and durations, and the
// weekly rotations.
#include <gtest/gtest.h>

#include "platform/os/ostime.h"
#include "support/fatal.h"
#include "text/text/text_support.h"
#include "text/time/consttime.h"

namespace {

using texttest::WordsOf;

// Checks time texts in encoded form: a formatter's result is compared word for word with a text
// built by hand from a string id and pairs of parameter number and value, so nothing has to be
// decoded. The ids fixed in the first test come back as nested texts in the dates, clock times and
// spans. The weekly rotations stand apart and map a count of minutes to two numbers.
class ConstTime : public texttest::TextTest {};

// Weekdays count from 0 and months from 1, and passing true moves to a second block of ids right
// behind the first. Month 3 with true is therefore 1618 + 2 = 1620.
TEST_F(ConstTime, NameIds) {
    EXPECT_EQ(ConstGetWeekdayName(0, false), 1592u);
    EXPECT_EQ(ConstGetWeekdayName(6, false), 1598u);
    EXPECT_EQ(ConstGetWeekdayName(0, true), 1599u);
    EXPECT_EQ(ConstGetWeekdayName(6, true), 1605u);
    EXPECT_EQ(ConstGetMonthName(1, false), 1606u);
    EXPECT_EQ(ConstGetMonthName(12, false), 1617u);
    EXPECT_EQ(ConstGetMonthName(1, true), 1618u);
    EXPECT_EQ(ConstGetMonthName(12, true), 1629u);
    EXPECT_EQ(WordsOf(ConstEncodeMonthName(3, true)), WordsOf(TextEncodeString(1620)));
    for (uint32_t unit = 0; unit <= 6; ++unit) EXPECT_EQ(ConstGetTimeUnitName(unit), 1636u + unit);
    EXPECT_FATAL(ConstGetWeekdayName(7, false), "");
    EXPECT_FATAL(ConstGetMonthName(0, false), "");
    EXPECT_FATAL(ConstGetMonthName(13, true), "");
    EXPECT_FATAL(ConstGetTimeUnitName(7), "");
}

TEST_F(ConstTime, Dates) {
    // The fields run year, month, day, weekday, hour, minute, second. Weekday 1 is a Monday here,
    // giving name 1592 + 1 = 1593, and month 12 gives 1606 + 11 = 1617.
    const DateRec date = {2026, 12, 14, 1, 0, 5, 30};
    EXPECT_EQ(WordsOf(ConstFormatDateOf(date)),
              WordsOf(TextEncodeStringArgs(1631, 10, TextEncodeString(1593), 2, 14, 12, TextEncodeString(1617), 4,
                                           2026)));
    EXPECT_EQ(WordsOf(ConstFormatDateShortOf(date, 0)), WordsOf(TextEncodeStringArgs(61774, 2, 14, 3, 12, 4, 2026)));
    EXPECT_EQ(WordsOf(ConstFormatDateShortOf(date, 1)), WordsOf(TextEncodeStringArgs(1630, 2, 14, 3, 12, 4, 2026)));
    // Format 7 has no text of its own and gives the same result as format 1.
    EXPECT_EQ(WordsOf(ConstFormatDateShortOf(date, 7)), WordsOf(ConstFormatDateShortOf(date, 1)));
    // From a file time: the local date of it.
    const uint64_t fileTime = 134100000000000000ull;
    // The local date depends on the time zone of the machine, so the expected texts are built from
    // the converted record and not from fixed numbers.
    DateRec local{};
    OsFileTimeToLocalDate(&local, fileTime);
    EXPECT_EQ(WordsOf(ConstFormatDate(fileTime)), WordsOf(ConstFormatDateOf(local)));
    EXPECT_EQ(WordsOf(ConstFormatDateShort(fileTime, 0)), WordsOf(ConstFormatDateShortOf(local, 0)));
    EXPECT_EQ(WordsOf(ConstFormatClock(fileTime)), WordsOf(ConstFormatClockOf(local)));
}

TEST_F(ConstTime, ClockTimes) {
    struct Case {
        uint32_t hour, minute, hour12;
        const char16_t* minutes;
        TextStringId half;
    };
    // Hours 0 and 12 both read 12 on the 12-hour clock, and the half changes from 1632 to 1633 at
    // noon. The text carries both hours, so 13:05 passes 1 as parameter 1 and 13 as parameter 3.
    const Case cases[] = {
        {0, 0, 12, u"00", 1632},  {0, 7, 12, u"07", 1632},  {1, 30, 1, u"30", 1632},
        {11, 59, 11, u"59", 1632}, {12, 0, 12, u"00", 1633}, {13, 5, 1, u"05", 1633}, {23, 59, 11, u"59", 1633},
    };
    for (const Case& c : cases) {
        const DateRec date = {2026, 1, 1, 4, c.hour, c.minute, 0};
        EXPECT_EQ(WordsOf(ConstFormatClockOf(date)),
                  WordsOf(TextEncodeStringArgs(1634, 1, c.hour12, 7, c.minutes, 3, c.hour, 11, TextEncodeString(c.half))))
            << c.hour << ":" << c.minute;
    }
}

TEST_F(ConstTime, Spans) {
    // Only the largest unit that fits is kept: three days and five seconds become 3 with unit name
    // 1636 + 3 = 1639.
    EXPECT_EQ(WordsOf(ConstFormatTime(3 * 86400 + 5)), WordsOf(TextEncodeStringArgs(1635, 1, 3, 10, TextEncodeString(1639))));
    EXPECT_EQ(WordsOf(ConstFormatTime(59)), WordsOf(TextEncodeStringArgs(1635, 1, 59, 10, TextEncodeString(1636))));
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, and the 5 seconds are dropped.
    EXPECT_EQ(WordsOf(ConstFormatHoursMinutes(3725)),
              WordsOf(TextEncodeStringArgs(59835, 1, 1, 10, TextEncodeString(1638), 2, 2, 11, TextEncodeString(1637))));
    struct Case {
        uint32_t seconds;
        const char16_t* hours;  // null: the short form
        const char16_t* minutes;
        const char16_t* secs;
    };
    // The long form starts at exactly 3600 seconds. Hours are padded to two digits but never
    // wrapped into days: 0xFFFFFFFF is 1193046 * 3600 + 28 * 60 + 15.
    const Case cases[] = {
        {0, nullptr, u"00", u"00"},         {3599, nullptr, u"59", u"59"},      {61, nullptr, u"01", u"01"},
        {3600, u"01", u"00", u"00"},        {36000 + 61, u"10", u"01", u"01"},  {999 * 3600, u"999", u"00", u"00"},
        {1000 * 3600 + 59, u"1000", u"00", u"59"}, {0xFFFFFFFF, u"1193046", u"28", u"15"},
    };
    for (const Case& c : cases) {
        const char16_t* want = c.hours ? TextEncodeStringArgs(31895, 7, c.hours, 8, c.minutes, 9, c.secs)
                                       : TextEncodeStringArgs(31896, 8, c.minutes, 9, c.secs);
        EXPECT_EQ(WordsOf(ConstFormatDuration(c.seconds)), WordsOf(want)) << c.seconds;
    }
}

TEST_F(ConstTime, WeeklyRotations) {
    struct Case {
        uint32_t minutes, a, b;
    };
    // A week is 10080 minutes counted from minute 222660, so 10079 minutes later is still week 0
    // and one more minute begins week 1. Minute 222659 gives a difference of 0xFFFFFFFF, which
    // lands in week 426088.
    const Case cases[] = {
        {222660, 12, 28},
        {222660 + 10079, 12, 28},
        {222660 + 10080, 130, 9},
        {222660 + 10 * 10080, 130, 6},
        {222660 + 8 * 10080 + 77, 128, 14},
        {222659, 130, 6},  // before the start the week wraps as an unsigned number
        {0xFFFFFFFF, 129, 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConstWeeklyRotationAAt(c.minutes), c.a) << c.minutes;
        EXPECT_EQ(ConstWeeklyRotationBAt(c.minutes), c.b) << c.minutes;
    }
}

}  // namespace
