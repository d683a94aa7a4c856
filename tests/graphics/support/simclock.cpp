/*
 * Swaps in a thread prop set of its own before starting simulated time; on destruction it restores
 * the real clock and old set before destroying its own.
 */
#include "graphics/support/simclock.h"

#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "base/time/time.h"

SimClock::SimClock(uint32_t ms, uint64_t fileTime) {
    previous_ = ExeGetThreadProps();
    set_ = PropThreadCreate(PropFlagInteractive);
    ExeSetThreadProps(set_);
    TimeUseSimulatedClock();
    TimeStartSimulated(ms, fileTime);
}

SimClock::~SimClock() {
    TimeUseRealClock();
    ExeSetThreadProps(previous_);
    PropThreadDestroy(set_);
}

void SimClock::Advance(uint32_t ms) { TimeAdvanceSimulated(ms); }
