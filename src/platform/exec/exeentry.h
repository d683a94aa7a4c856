// The program entry: runs the client's start hook on the main thread, waits for the
// quit signal, runs the stop hook and returns the exit code (always 0). The
// executive's threads are stopped at process exit, after this returns. The start-up
// code supplies the hooks; the main thread does no other work.
#pragma once
#include <cstdint>

struct ExeClientHooks {
    void (*start)();  // returns once start-up is handed to the scheduler, or after asking to quit
    void (*stop)();
};

int ExeProgramMain(const ExeClientHooks& hooks);

// The system timer period to ask for: 1 ms raised to the device's minimum and then
// lowered to its maximum; 0 (none) when the capabilities could not be read.
uint32_t ExeTimerPeriodFor(bool capsKnown, uint32_t minPeriod, uint32_t maxPeriod);
