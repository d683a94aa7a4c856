// Names of weekdays, months and time units, and dates, clock times and durations as
// encoded texts, built in the calling thread's text buffers; and the two weekly
// rotations of the message of the day. Stateless apart from the text buffers; any
// thread.
#pragma once
#include <cstdint>

#include "platform/os/ostime.h"
#include "text/text/text.h"

constexpr TextStringId ConstTextAm = 1632;
constexpr TextStringId ConstTextPm = 1633;

TextStringId ConstGetWeekdayName(uint32_t weekday, bool shortName);  // 0..6, 0 Sunday
TextStringId ConstGetMonthName(uint32_t month, bool shortName);      // 1..12
const char16_t* ConstEncodeMonthName(uint32_t month, bool shortName);
TextStringId ConstGetTimeUnitName(uint32_t unit);                    // TimeUnit 0..6

// From a file time, in local time.
const char16_t* ConstFormatDate(uint64_t fileTime);
// Text 1630 with a non-zero flag, else 61774.
const char16_t* ConstFormatDateShort(uint64_t fileTime, uint32_t flag);
const char16_t* ConstFormatClock(uint64_t fileTime);
// The same from a broken-down date.
const char16_t* ConstFormatDateOf(const DateRec& date);
const char16_t* ConstFormatDateShortOf(const DateRec& date, uint32_t flag);
const char16_t* ConstFormatClockOf(const DateRec& date);

// A count of the largest unit the seconds reach ("3 days").
const char16_t* ConstFormatTime(uint32_t seconds);
// Hours and minutes with their unit names.
const char16_t* ConstFormatHoursMinutes(uint32_t seconds);
// Clock digits: minutes and seconds, with the hours in front when there are any.
const char16_t* ConstFormatDuration(uint32_t seconds);

// The value of the current week of each rotation, and of the week holding a time in
// minutes since 2001-01-01 00:00 UTC.
uint32_t ConstWeeklyRotationA();
uint32_t ConstWeeklyRotationB();
uint32_t ConstWeeklyRotationAAt(uint32_t minutes2001);
uint32_t ConstWeeklyRotationBAt(uint32_t minutes2001);
