/*
 * Answers time queries from a context's simulated clock or from the executive clock. The simulated
 * one applies when the process-wide mode allows it and the current set's clock has been started;
 * otherwise the query falls through to the real one. TimeStartSimulated sets a clock once, and
 * TimeAdvanceSimulated moves both its counts together so that they stay in step. The 2001-based
 * values derive from TimeGetFileTime and follow the same choice.
 */
#include "base/time/time.h"

#include <atomic>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/core/mem.h"
#include "base/time/prop.h"

namespace {

constexpr uint32_t kModeSimulated = 1;
constexpr uint32_t kModeReal = 2;

// Real until the event system switches the simulated clock on.
std::atomic<uint32_t> g_mode{kModeReal};

bool IsSet(const TimeSimClock* clock) { return clock->fileTime != 0; }

// The clock to honour for this thread, or null when the real clocks apply.
const TimeSimClock* HonouredClock() {
    if (g_mode.load(std::memory_order_relaxed) != kModeSimulated) return nullptr;
    auto* clock = static_cast<const TimeSimClock*>(PropGet(PropSlotSimClock));
    // Every context carries a clock, but only a playback context starts it.
    return clock && IsSet(clock) ? clock : nullptr;
}

// Slot 1 of the set installed on this thread; no process-wide fallback.
TimeSimClock* ThreadClock() {
    PropSet* set = ExeGetThreadProps();
    ED_ASSERT(set != nullptr && set != PropSetNone);
    auto* clock = static_cast<TimeSimClock*>(set->slots[PropSlotSimClock]);
    ED_ASSERT(clock != nullptr);
    return clock;
}

// Zero fill leaves the file time at 0, which is the not-started state.
void* CreateClock() { return MEM_ALLOC(sizeof(TimeSimClock), MemFlagZeroFill); }
void DestroyClock(void* value) { MemFree(value); }

struct SimClockRegistration {
    SimClockRegistration() {
        PropSetCreateFn(PropSlotSimClock, &CreateClock);
        PropSetDestroyFn(PropSlotSimClock, &DestroyClock);
    }
} g_registration;

struct UnitLength {
    TimeUnit unit;
    uint32_t seconds;
};
// Largest first, because TimeSplitSeconds takes the first unit that fits. A month is a twelfth of
// the year rounded up, so twelve of them exceed a year by 2 seconds and the month count stops at
// 11.
constexpr UnitLength kUnits[] = {
    {TimeUnitYear, 31556926}, {TimeUnitMonth, 2629744}, {TimeUnitWeek, 604800}, {TimeUnitDay, 86400},
    {TimeUnitHour, 3600},     {TimeUnitMinute, 60},     {TimeUnitSecond, 1},
};

}  // namespace

uint32_t TimeGetMs() {
    if (const TimeSimClock* clock = HonouredClock()) return clock->ms;
    return ExeTimeGetMs();
}

uint32_t TimeGetRealMs() { return ExeTimeGetMs(); }

uint64_t TimeGetFileTime() {
    if (const TimeSimClock* clock = HonouredClock()) return clock->fileTime;
    return ExeTimeGetFileTime();
}

uint32_t TimeGetMinutes2001() {
    return static_cast<uint32_t>(TimeGetFileTime() / 600000000u - TimeMinutes1601To2001);
}

uint32_t TimeGetSeconds2001() {
    return static_cast<uint32_t>((TimeGetFileTime() - TimeFileTime2001) / 10000000u);
}

uint64_t TimeSeconds2001ToFileTime(uint32_t seconds) {
    // The 64-bit constant widens the sum before it is scaled, so no 32-bit input overflows; 0
    // gives TimeFileTime2001.
    return (seconds + TimeSeconds1601To2001) * 10000000u;
}

void TimeStartSimulated(uint32_t ms, uint64_t fileTime) {
    ED_ASSERT(fileTime != 0);
    TimeSimClock* clock = ThreadClock();
    ED_ASSERT(!IsSet(clock));
    clock->ms = ms;
    clock->fileTime = fileTime;
}

uint32_t TimeAdvanceSimulated(uint32_t ms) {
    TimeSimClock* clock = ThreadClock();
    ED_ASSERT(IsSet(clock));
    clock->ms += ms;
    // The 64-bit literal keeps the product from wrapping for steps above 429496 ms.
    clock->fileTime += 10000ull * ms;
    return clock->ms;
}

void TimeUseSimulatedClock() { g_mode.store(kModeSimulated); }
void TimeUseRealClock() { g_mode.store(kModeReal); }

void TimeSplitSeconds(uint32_t seconds, TimeUnit* unit, uint32_t* count) {
    // 90000 seconds misses the week, fits the day and gives 1 day; the other 3600 seconds are
    // dropped. Zero fits no unit and comes out as 0 seconds.
    for (const UnitLength& u : kUnits) {
        if (seconds >= u.seconds) {
            *unit = u.unit;
            *count = seconds / u.seconds;
            return;
        }
    }
    *unit = TimeUnitSecond;
    *count = 0;
}
