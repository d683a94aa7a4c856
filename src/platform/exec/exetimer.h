// Executive timers: callbacks run one at a time on the thread "ExeTimer" when their
// due time comes, with the creator's property set installed. A callback returns its
// next delay in ms, or -1 to wait until set again. Any thread may create, set and
// destroy timers, callbacks included; a destroyed timer is freed by the timer thread
// and never fires again. Every timer must be destroyed before the process exits.
#pragma once
#include <cstdint>

struct PropSet;
struct ExeTimer;
using ExeTimerProc = int32_t (*)(uintptr_t user);

constexpr int32_t ExeTimerNone = -1;
constexpr uint32_t ExeTimerEarlierOnly = 1;  // ExeTimerSet: never move the due time later
constexpr uint32_t ExeTimerWaitCallback = 1;  // ExeTimerDestroy: wait until its function no longer runs

void ExeTimerCreate(ExeTimer** out, ExeTimerProc proc, int32_t delayMs, uintptr_t user, PropSet* props);
void ExeTimerSet(ExeTimer* timer, int32_t delayMs, uint32_t flags);
void ExeTimerDestroy(ExeTimer* timer, uint32_t flags);
// Part of the shut-down: ends the timer thread; a timer still scheduled is fatal.
void ExeTimerStop(uint32_t limitMs);
