#include "platform/exec/exeentry.h"

#include <algorithm>

#include "platform/exec/exe.h"
#include "platform/exec/exethread.h"

uint32_t ExeTimerPeriodFor(bool capsKnown, uint32_t minPeriod, uint32_t maxPeriod) {
    if (!capsKnown) return 0;
    return std::min(std::max(1u, minPeriod), maxPeriod);
}

int ExeProgramMain(const ExeClientHooks& hooks) {
    // POSIX sleeps and timed waits already have sub-millisecond resolution, so there is
    // no system timer period to raise here and none to restore at the end.
    ExeConnectCrashReport();
    if (hooks.start) hooks.start();
    ExeMainWait();
    if (hooks.stop) hooks.stop();
    return 0;
}
