// The precise clock each worker keeps: it follows a high-resolution counter while
// that stays within 100 ms of the executive's millisecond clock, rebases every
// second and never runs backwards across a resynchronisation. A clock whose
// millisecond source was replaced meanwhile (tests do) starts afresh on the new one.
// One clock belongs to one thread; it has no lock.
#pragma once
#include <cstdint>

struct ExeClock {
    uint64_t frequency;    // counter ticks per second
    uint64_t baseCounter;  // counter at the base
    uint32_t base;         // ms clock at the base
    uint32_t last;         // last value returned
    uint32_t generation;   // the millisecond clock's source it was started on
};

void ExeClockStart(ExeClock* clock);
uint32_t ExeClockRead(ExeClock* clock);
// One reading from a counter value and a millisecond clock value.
uint32_t ExeClockAdvance(ExeClock* clock, uint64_t counter, uint32_t ms);
