// The operating system's side of the executive clock: one implementation per OS,
// chosen by the build. Both are safe on any thread.
#pragma once
#include <cstdint>

// A free-running millisecond count (the multimedia time); wraps at 2^32.
uint32_t ExeOsMultimediaTime();
// The system time in 100 ns units since 1601-01-01 UTC.
uint64_t ExeOsFileTime();
