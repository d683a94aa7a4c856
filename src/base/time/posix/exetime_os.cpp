/*
 * Reads the POSIX clocks: the monotonic one, cut to 32 bits, for milliseconds and the real-time
 * one for file time.
 */
#include "base/time/exetime_os.h"

#include <ctime>

#include "base/core/edassert.h"

namespace {
// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpochSeconds = 11644473600ull;
}

uint32_t ExeOsMultimediaTime() {
    timespec ts;
    ED_ASSERT(clock_gettime(CLOCK_MONOTONIC, &ts) == 0);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint64_t ExeOsFileTime() {
    timespec ts;
    ED_ASSERT(clock_gettime(CLOCK_REALTIME, &ts) == 0);
    // The epoch shift is added in whole seconds before scaling, so the Unix epoch gives
    // 116444736000000000.
    return (static_cast<uint64_t>(ts.tv_sec) + kUnixEpochSeconds) * 10000000u +
           static_cast<uint64_t>(ts.tv_nsec) / 100u;
}
