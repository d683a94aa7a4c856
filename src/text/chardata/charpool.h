// Value pools: a quantity such as health or energy with a maximum, changing at a
// steady rate per second and evaluated lazily from the time of its last change;
// and the pointing of an agent timer at the earliest of several due times. Pools
// are plain records owned by the caller; no lock.
#pragma once
#include <cstdint>

#include "text/agtimed/agtimed.h"

// Layout (16 bytes): f32 value, f32 maximum, f32 rate per second, u32 time (ms).
struct CharPool {
    float value;
    float max;
    float rate;
    uint32_t time;
};
static_assert(sizeof(CharPool) == 16);

// A new pool: {1, 1, 0, 0}.
void CharPoolInit(CharPool* pool);
// The value at now: it changes at the rate since the stored time, never passes the
// maximum, and a falling value stops at 0 (one already at or below 0 falls no further).
float CharPoolValueAt(const CharPool* pool, uint32_t now);
// Stores the value at now and now as its time.
void CharPoolUpdate(CharPool* pool, uint32_t now);
// Value min(v, maximum) from now.
void CharPoolSet(CharPool* pool, uint32_t now, float value);
// Value fraction x maximum from now; a fraction above 1 is fatal.
void CharPoolSetFraction(CharPool* pool, uint32_t now, float fraction);
// A new positive maximum (0 is fatal). With adjust the value moves by the change,
// but a rise never lifts it past the new maximum. Returns whether anything changed.
bool CharPoolSetMax(CharPool* pool, uint32_t now, uint32_t max, bool adjust);
// Returns whether the rate changed.
bool CharPoolSetRate(CharPool* pool, uint32_t now, float rate);

// Schedules the timer at the earliest (wrap-safe) of dueTimes[i] for the bits i of
// mask below count (at most 32); with no such bit it leaves its queue.
void AgentTimerSetEarliest(AgLite::AgTimed* timer, uint32_t mask, uint32_t count, const uint32_t* dueTimes);
