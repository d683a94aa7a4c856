// The executive's 32-bit millisecond clock, the system file time and the calling
// thread's property pointer. The clock starts just below a signed or unsigned wrap
// and wraps soon after start, so clock values are only ever compared with
// ExeTimeBefore / ExeTimeDiff. All functions are thread-safe; the property pointer
// is per thread (null when a thread starts) and each thread sees only its own.
#pragma once
#include <cstdint>

struct PropSet;

uint32_t ExeTimeGetMs();
// 100 ns units since 1601-01-01 UTC.
uint64_t ExeTimeGetFileTime();

PropSet* ExeGetThreadProps();
void ExeSetThreadProps(PropSet* set);

// Signed difference a - b of two clock values: negative when a is earlier.
constexpr int32_t ExeTimeDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
// True when clock value a is earlier than b, across the wrap.
constexpr bool ExeTimeBefore(uint32_t a, uint32_t b) { return ExeTimeDiff(a, b) < 0; }
