// Inside the executive: the seams between its parts, the OS implementation and the
// tests. Nothing outside src/platform and tests/platform includes this header.
#pragma once
#include <cstdint>

#include "platform/exec/exe.h"

// The process-wide table instance (statistics and operations).
ExeOps& ExeOpsInstance();

// Fills words 17 to 46 with the OS implementation (run once, before main).
void ExeInstallPosix(ExeOpTable* ops);

// The shut-down order of process exit: workers, timer thread, lookup thread, named
// threads; false when a named thread outlived its limit.
bool ExeShutdown();
// Registers the exit handler that runs ExeShutdown, once; every start of an executive
// thread calls it first.
void ExeRegisterExit();

// Stopping the threads that later parts of the executive own. The socket and host-name
// lookup modules install theirs; until then nothing needs stopping.
using ExeStopHook = void (*)(uint32_t limitMs);
void ExeSetSocketThreadStop(ExeStopHook hook);
void ExeSetLookupStop(ExeStopHook hook);
void ExeRunSocketThreadStop(uint32_t limitMs);
void ExeRunLookupStop(uint32_t limitMs);

// 1 on a worker outside its periodic callbacks, 0 everywhere else.
uint32_t ExeWorkerMark();
// Number of registered periodic callbacks.
uint32_t ExePeriodicCount();

// Small OS services of the executive (POSIX forms in posix/exeos.cpp).
uint64_t ExeOsThreadId();
void ExeOsNameThread(const char16_t* name);
void ExeOsSleep(uint32_t ms);
// The system error number of a host error, stored as the thread's last error.
void ExeOsSetLastErrorFromHost(int hostError);
// A program path as UTF-8 in the host's form; false when it does not fit.
bool ExeOsNativePath(const char16_t* path, char* out, uint32_t size);

// ---- test seams; never used by the client ----
// The id the next queued request gets.
void ExeSetNextRequestIdForTest(uint32_t id);
// Clears a quit request, so a test can run the main wait again.
void ExeResetQuitForTest();
// Replaces the 10 s that named threads get at shut-down.
void ExeSetThreadsStopLimitForTest(uint32_t ms);
// Replaces the watchdog's 5 s period.
void ExeSetWatchdogPeriodForTest(uint32_t ms);
// Replaces the positional write of file requests (null restores the system's).
using ExePwriteFn = long (*)(int fd, const void* data, unsigned long size, long long offset);
void ExeSetPwriteForTest(ExePwriteFn fn);
// Called by a worker after a request's completion procedure, before the request lets
// go of its file (null removes it).
void ExeSetBeforeFinishHookForTest(void (*hook)());
// Called on the worker holding the periodic turn after each round of callbacks, with
// the pause it chose (null removes it).
void ExeSetPollHookForTest(void (*hook)(uint32_t pauseMs));
// Pauses both workers before they take the next request, so a test can queue many.
void ExeHoldWorkersForTest(bool hold);
