// Named threads: every long-lived thread the executive knows about, listed while it
// runs so that the watchdog and the shut-down can report the ones that hang. Also
// the crash report's settings (report folder, application flag). Thread-safe; a
// thread's record lives until its entry routine returns, its handle until closed.
#pragma once
#include <cstdint>

#include "base/containers/list.h"

struct ExeThread;  // the handle: lets the creator wait for the thread's end
struct ExeThreadRec;
using ExeThreadProc = uint32_t (*)(ExeThreadRec* rec);

struct ExeThreadRec {
    TLink<ExeThreadRec> link;
    ExeThreadProc entry;
    ExeThread* handle;
    uintptr_t user;
    char16_t name[16];
    uint64_t osThreadId;  // the kernel's id, for reports; 0 until the thread runs
};

// Never returns on failure: the program cannot go on without its threads.
ExeThread* ExeThreadCreate(ExeThreadProc entry, uintptr_t user, const char16_t* name);
// True when the thread has ended within the limit (ms, 0xFFFFFFFF without limit).
bool ExeThreadWait(ExeThread* thread, uint32_t limitMs);
void ExeThreadClose(ExeThread* thread);

// Flag word bit 0 arms the developer key chord; the first call with set bits starts
// the watchdog.
void ExeWatchdogStart(uint32_t setBits, uint32_t clearBits);
uint32_t ExeWatchdogFlags();
// Stops the watchdog and gives the named threads at most 10 s to end; false when one
// is still alive after that.
bool ExeThreadsStop(uint32_t limitMs);

// The first call with the folder still empty wins and creates the folder.
void ExeSetReportDir(const char16_t* path);
// The folder, or the executable's folder when none was set (which then stays).
void ExeGetReportDir(uint32_t capacity, char16_t* out);
void ExeSetAppInfo(const char* name, uint32_t flag);
uint32_t ExeGetAppFlag();

// Hands the crash report what it asks the executive and the system for: the
// application flag, the machine's facts and the named threads. Called at program start.
void ExeConnectCrashReport();

// What the watchdog and the shut-down hand to the crash report: the listed threads,
// called with the thread list locked. The crash report installs its own reporter.
struct ExeThreadInfo {
    const char16_t* name;
    uint64_t osThreadId;
};
using ExeDeadlockReporter = void (*)(const ExeThreadInfo* threads, uint32_t count);
void ExeSetDeadlockReporter(ExeDeadlockReporter reporter);
// Tells whether the five keys of the developer key chord are held now; the input
// layer installs it. Until then the chord is never held.
using ExeKeyChordProbe = bool (*)();
void ExeSetKeyChordProbe(ExeKeyChordProbe probe);
