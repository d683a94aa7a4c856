#include "platform/exec/execlock.h"

#include <chrono>

#include "base/time/exetime.h"
#include "base/time/exetime_internal.h"

namespace {

constexpr uint64_t kFrequency = 1000000000;  // steady_clock counts nanoseconds

uint64_t Counter() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

void ExeClockStart(ExeClock* clock) {
    clock->frequency = kFrequency;
    clock->baseCounter = Counter();
    clock->generation = ExeTimeSourceGeneration();
    clock->base = clock->last = ExeTimeGetMs();
}

uint32_t ExeClockRead(ExeClock* clock) {
    // Readings of another source do not compare with this one's: holding the last of
    // them until the new clock caught up would stop a worker's frames for as long.
    if (clock->generation != ExeTimeSourceGeneration()) ExeClockStart(clock);
    const uint64_t counter = Counter();
    return ExeClockAdvance(clock, counter, ExeTimeGetMs());
}

uint32_t ExeClockAdvance(ExeClock* clock, uint64_t counter, uint32_t ms) {
    const uint32_t e = static_cast<uint32_t>((counter - clock->baseCounter) * 1000 / clock->frequency);
    const uint32_t d = ms - clock->base;
    if (e - d <= 100 || d - e <= 100) {
        clock->last = clock->base + e;
        // Rebasing keeps the 64-bit product above far from overflow.
        if (e > 1000 && d > 1000) {
            clock->baseCounter += clock->frequency;
            clock->base += 1000;
        }
        return clock->last;
    }
    // The clocks disagree by more than 100 ms: take the coarse one, unless that
    // would go back in time.
    uint32_t v = ms;
    if (clock->last - ms < 0x7FFFFFFFu) v = clock->last;
    clock->baseCounter = counter;
    clock->base = clock->last = v;
    return v;
}
