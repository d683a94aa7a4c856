/*
 * Evaluates pools that change at a steady rate and points an agent timer at the earliest due time.
 * A pool stores a value and the time it held, and CharPoolValueAt derives the present value
 * without writing. Changes of maximum or rate first fold the elapsed time into the value through
 * CharPoolUpdate, so that it counts under the old settings.
 */
#include "text/chardata/charpool.h"

#include <algorithm>

#include "base/core/edassert.h"

namespace {

// The unsigned difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ms. It needs
// a now that is not earlier than the stored time.
float Change(const CharPool& pool, uint32_t now) {
    const uint32_t elapsed = now - pool.time;
    return static_cast<float>(elapsed) * 0.001f * pool.rate;
}

// The value never passes the maximum; a fall stops at 0, and a value already at or
// below 0 does not fall further.
float AddClamped(float base, float change, float max) {
    const float value = base + change;
    if (value > max) return max;
    // A base of 5 with a change of -8 gives 0; a base of -2 with -1 stays at -2, while with +1 it
    // rises to -1.
    if (value < std::min(base, 0.0f)) return base > 0 ? 0.0f : base;
    return value;
}

}  // namespace

void CharPoolInit(CharPool* pool) { *pool = {1.0f, 1.0f, 0.0f, 0}; }

float CharPoolValueAt(const CharPool* pool, uint32_t now) {
    return AddClamped(pool->value, Change(*pool, now), pool->max);
}

void CharPoolUpdate(CharPool* pool, uint32_t now) {
    pool->value = CharPoolValueAt(pool, now);
    pool->time = now;
}

void CharPoolSet(CharPool* pool, uint32_t now, float value) {
    pool->value = std::min(value, pool->max);
    pool->time = now;
}

void CharPoolSetFraction(CharPool* pool, uint32_t now, float fraction) {
    ED_ASSERT(fraction <= 1.0f);
    pool->value = fraction * pool->max;
    pool->time = now;
}

bool CharPoolSetMax(CharPool* pool, uint32_t now, uint32_t max, bool adjust) {
    ED_ASSERT(max != 0);
    const float newMax = static_cast<float>(max);
    if (newMax == pool->max) return false;
    CharPoolUpdate(pool, now);
    // Must be taken before the old maximum is overwritten.
    const float difference = newMax - pool->max;
    pool->max = newMax;
    // A fall is applied in full and may leave the value below 0: 30 of 100 becomes -10 when the
    // maximum drops to 60.
    if (adjust) pool->value += difference > 0 ? std::min(difference, newMax - pool->value) : difference;
    return true;
}

bool CharPoolSetRate(CharPool* pool, uint32_t now, float rate) {
    if (rate == pool->rate) return false;
    CharPoolUpdate(pool, now);
    pool->rate = rate;
    return true;
}

void AgentTimerSetEarliest(AgLite::AgTimed* timer, uint32_t mask, uint32_t count, const uint32_t* dueTimes) {
    ED_ASSERT(timer);
    ED_ASSERT(count <= 32);
    // A separate flag is needed because 0 is a valid due time.
    bool found = false;
    uint32_t earliest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!(mask & (1u << i))) continue;
        if (!found || PriQTimeBefore(dueTimes[i], earliest)) earliest = dueTimes[i];
        found = true;
    }
    if (found) {
        AgLite::AgTimedSchedule(timer, earliest);
    } else if (TPriQ<AgLite::AgTimed>* queue = timer->queueNode.Owner()) {
        AgLite::AgTimedQueueRemove(queue, timer->queueNode.Row());
    }
}
