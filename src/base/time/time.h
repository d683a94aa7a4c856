// Time for game code: the millisecond clock and file time, which follow the
// simulated clock of a context that plays back a recording, the 2001 epoch in which
// calendar times are stored and sent, and durations split for display. Thread-safe;
// the simulated clock belongs to the set installed on the calling thread.
#pragma once
#include <cstdint>

constexpr uint64_t TimeFileTime2001 = 126227808000000000ull;  // 2001-01-01 in 100 ns units since 1601
constexpr uint64_t TimeSeconds1601To2001 = 12622780800ull;
constexpr uint64_t TimeMinutes1601To2001 = 210379680ull;

// The simulated clock kept in property slot 1; set once its file time is not 0.
struct TimeSimClock {
    uint64_t fileTime;
    uint32_t ms;
};

enum TimeUnit : uint32_t {
    TimeUnitSecond = 0,
    TimeUnitMinute = 1,
    TimeUnitHour = 2,
    TimeUnitDay = 3,
    TimeUnitWeek = 4,
    TimeUnitMonth = 5,
    TimeUnitYear = 6,
};

uint32_t TimeGetMs();
uint32_t TimeGetRealMs();
uint64_t TimeGetFileTime();
uint32_t TimeGetMinutes2001();
uint32_t TimeGetSeconds2001();
uint64_t TimeSeconds2001ToFileTime(uint32_t seconds);

// The calling thread's installed set must hold a simulated clock.
void TimeStartSimulated(uint32_t ms, uint64_t fileTime);
uint32_t TimeAdvanceSimulated(uint32_t ms);

// Chosen by the event system: honour a context's simulated clock, or never.
void TimeUseSimulatedClock();
void TimeUseRealClock();

// The largest unit the duration reaches, and the whole units it holds.
void TimeSplitSeconds(uint32_t seconds, TimeUnit* unit, uint32_t* count);
