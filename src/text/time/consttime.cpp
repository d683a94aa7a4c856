/*
 * Turns dates, clock times and spans into encoded texts, and picks weekly rotation entries by the
 * current minute. The file-time versions convert to a local date and pass it to the matching
 * function that takes a DateRec. Names are encoded first and then handed to TextEncodeStringArgs
 * as segment parameters beside the numbers, so the string behind the id decides wording and order.
 */
#include "text/time/consttime.h"

#include <iterator>

#include "base/core/edassert.h"
#include "base/time/time.h"

namespace {

// The name ids are bases of consecutive runs: weekdays fill 1592 to 1598 and 1599 to 1605, months
// 1606 to 1617 and 1618 to 1629. Moving one base means moving its whole run.
constexpr TextStringId kWeekdayLong = 1592;
constexpr TextStringId kWeekdayShort = 1599;
constexpr TextStringId kMonthLong = 1606;
constexpr TextStringId kMonthShort = 1618;
constexpr TextStringId kUnitFirst = 1636;
constexpr TextStringId kDateShortFlagged = 1630;
constexpr TextStringId kDateShort = 61774;
constexpr TextStringId kDateLong = 1631;
constexpr TextStringId kClock = 1634;
constexpr TextStringId kTimeSpan = 1635;
constexpr TextStringId kHoursMinutes = 59835;
constexpr TextStringId kDurationHours = 31895;
constexpr TextStringId kDurationMinutes = 31896;

constexpr uint32_t kRotationA[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
constexpr uint32_t kRotationB[] = {28, 9, 14, 92, 6, 30};
constexpr uint32_t kRotationStart = 222660;  // minutes after 2001-01-01 of the first week
constexpr uint32_t kMinutesPerWeek = 10080;

// The number with at least two digits, as "%02u" writes it; room for any u32.
struct TwoDigits {
    // Ten digits for the largest value and a terminator.
    char16_t text[11];
};

TwoDigits Format02(uint32_t value) {
    char16_t digits[10];
    uint32_t n = 0;
    // Digits come out lowest first and are reversed below. The loop runs at least once, so 0 gives
    // "00"; 7 gives "07" and 123 stays "123".
    do {
        digits[n++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value);
    if (n < 2) digits[n++] = u'0';
    TwoDigits out{};
    for (uint32_t i = 0; i < n; ++i) out.text[i] = digits[n - 1 - i];
    return out;
}

DateRec LocalDate(uint64_t fileTime) {
    DateRec date{};
    OsFileTimeToLocalDate(&date, fileTime);
    return date;
}

// The minutes must not lie before kRotationStart, since the unsigned difference would wrap. 222660
// is week 0 and 232740 is week 1.
uint32_t Week(uint32_t minutes2001) { return (minutes2001 - kRotationStart) / kMinutesPerWeek; }

}  // namespace

TextStringId ConstGetWeekdayName(uint32_t weekday, bool shortName) {
    if (weekday > 6) EdAssert("", ED_FILE, __LINE__);
    return (shortName ? kWeekdayShort : kWeekdayLong) + weekday;
}

TextStringId ConstGetMonthName(uint32_t month, bool shortName) {
    if (month < 1 || month > 12) EdAssert("", ED_FILE, __LINE__);
    // Months count from 1, so 12 gives 1606 + 11 = 1617 for the long name.
    return (shortName ? kMonthShort : kMonthLong) + month - 1;
}

const char16_t* ConstEncodeMonthName(uint32_t month, bool shortName) {
    return TextEncodeString(ConstGetMonthName(month, shortName));
}

TextStringId ConstGetTimeUnitName(uint32_t unit) {
    if (unit > TimeUnitYear) EdAssert("", ED_FILE, __LINE__);
    // The unit strings must stay in the order of the TimeUnit values.
    return kUnitFirst + unit;
}

const char16_t* ConstFormatDateOf(const DateRec& date) {
    const char16_t* weekday = TextEncodeString(ConstGetWeekdayName(date.weekday, false));
    const char16_t* month = ConstEncodeMonthName(date.month, false);
    // Each parameter code answers its own tag: the weekday fills str1, the day num2, the month
    // str3 and the year num4.
    return TextEncodeStringArgs(kDateLong, TextParamSeg1, weekday, TextParamNum2, date.day, TextParamSeg3, month,
                                TextParamNum4, date.year);
}

const char16_t* ConstFormatDateShortOf(const DateRec& date, uint32_t flag) {
    return TextEncodeStringArgs(flag ? kDateShortFlagged : kDateShort, TextParamNum2, date.day, TextParamNum3,
                                date.month, TextParamNum4, date.year);
}

const char16_t* ConstFormatClockOf(const DateRec& date) {
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const uint32_t hour12 = date.hour % 12 ? date.hour % 12 : 12;
    const TwoDigits minutes = Format02(date.minute);
    const char16_t* half = TextEncodeString(date.hour < 12 ? ConstTextAm : ConstTextPm);
    // The 12-hour and 24-hour values are both passed, so the string can use either. Minutes go in
    // as literal text because number formatting would lose the leading zero and add a plural mark.
    return TextEncodeStringArgs(kClock, TextParamNum1, hour12, TextParamStr1, minutes.text, TextParamNum3, date.hour,
                                TextParamSeg2, half);
}

const char16_t* ConstFormatDate(uint64_t fileTime) { return ConstFormatDateOf(LocalDate(fileTime)); }

const char16_t* ConstFormatDateShort(uint64_t fileTime, uint32_t flag) {
    return ConstFormatDateShortOf(LocalDate(fileTime), flag);
}

const char16_t* ConstFormatClock(uint64_t fileTime) { return ConstFormatClockOf(LocalDate(fileTime)); }

const char16_t* ConstFormatTime(uint32_t seconds) {
    TimeUnit unit = TimeUnitSecond;
    uint32_t count = 0;
    TimeSplitSeconds(seconds, &unit, &count);
    const char16_t* name = TextEncodeString(ConstGetTimeUnitName(unit));
    return TextEncodeStringArgs(kTimeSpan, TextParamNum1, count, TextParamSeg1, name);
}

const char16_t* ConstFormatHoursMinutes(uint32_t seconds) {
    const char16_t* hours = TextEncodeString(ConstGetTimeUnitName(TimeUnitHour));
    const char16_t* minutes = TextEncodeString(ConstGetTimeUnitName(TimeUnitMinute));
    // Leftover seconds are dropped: 3725 gives 1 hour and 2 minutes.
    return TextEncodeStringArgs(kHoursMinutes, TextParamNum1, seconds / 3600, TextParamSeg1, hours, TextParamNum2,
                                seconds % 3600 / 60, TextParamSeg2, minutes);
}

const char16_t* ConstFormatDuration(uint32_t seconds) {
    const TwoDigits minutes = Format02(seconds / 60 % 60);
    const TwoDigits secs = Format02(seconds % 60);
    const uint32_t hours = seconds / 3600;
    if (hours == 0) {
        // Minutes and seconds keep slots str2 and str3 in both forms; only the hours in str1 are
        // left out below one hour. 3725 seconds give "01", "02" and "05" in the longer form.
        return TextEncodeStringArgs(kDurationMinutes, TextParamStr2, minutes.text, TextParamStr3, secs.text);
    }
    // Every digit of the hours is written, however many.
    const TwoDigits h = Format02(hours);
    return TextEncodeStringArgs(kDurationHours, TextParamStr1, h.text, TextParamStr2, minutes.text, TextParamStr3,
                                secs.text);
}

// The table length sets the cycle: with nine entries, week 9 returns to the first one, 12.
uint32_t ConstWeeklyRotationAAt(uint32_t minutes2001) { return kRotationA[Week(minutes2001) % std::size(kRotationA)]; }

uint32_t ConstWeeklyRotationBAt(uint32_t minutes2001) { return kRotationB[Week(minutes2001) % std::size(kRotationB)]; }

uint32_t ConstWeeklyRotationA() { return ConstWeeklyRotationAAt(TimeGetMinutes2001()); }

uint32_t ConstWeeklyRotationB() { return ConstWeeklyRotationBAt(TimeGetMinutes2001()); }
