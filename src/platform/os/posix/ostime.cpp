/*
 * Provides a monotonic nanosecond counter with its frequency, and turns a UTC file time in 100 ns
 * units into a local date.
 */
#include "platform/os/ostime.h"

#include <ctime>

#include "base/core/edassert.h"

uint64_t OsGetPerfCounter() {
    timespec ts;
    ED_ASSERT(clock_gettime(CLOCK_MONOTONIC, &ts) == 0);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

uint64_t OsGetPerfFrequency() { return 1000000000u; }

void OsFileTimeToLocalDate(DateRec* date, uint64_t fileTime) {
    ED_ASSERT(date != nullptr);
    constexpr int64_t kEpoch = 11644473600;  // seconds from 1601 to 1970
    const time_t seconds = time_t(int64_t(fileTime / 10000000) - kEpoch);
    tm local;
    int64_t offset = 0;
    // The offset is the one in force at that instant, summer time included; one hour adds 3600 *
    // 10000000 units.
    if (localtime_r(&seconds, &local)) offset = local.tm_gmtoff;
    const int64_t shifted = int64_t(fileTime) + offset * 10000000;
    OsFileTimeToDate(date, shifted < 0 ? 0 : uint64_t(shifted));
}
