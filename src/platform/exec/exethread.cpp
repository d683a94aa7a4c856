#include "platform/exec/exethread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "base/core/edassert.h"
#include "base/diag/edreport.h"
#include "base/diag/log.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "platform/exec/exe.h"
#include "platform/os/ossysinfo.h"
#include "platform/exec/exe_internal.h"
#include "platform/os/ospath.h"

// The handle outlives the thread's record: the creator waits on it and closes it,
// the thread marks it ended as its last act. Two references, one for each side.
struct ExeThread {
    std::mutex lock;
    std::condition_variable ended;  // also signals the start
    bool started = false;
    bool done = false;
    std::atomic<int32_t> refs{2};
};

namespace {

constexpr uint32_t kWatchdogPeriodMs = 5000;
constexpr uint32_t kThreadsStopLimitMs = 10000;

std::mutex g_listLock;
TList<ExeThreadRec> g_threads(&ExeThreadRec::link);

struct Watchdog {
    std::mutex lock;  // guards wake and stop
    std::condition_variable wakeCv;
    bool wake = false;  // the auto-reset wake event
    bool stop = false;
    std::atomic<uint32_t> started{0};
    ExeThread* handle = nullptr;
    std::atomic<uint32_t> flags{0};
    std::atomic<uint32_t> periodMs{kWatchdogPeriodMs};
};
Watchdog g_watchdog;

std::atomic<uint32_t> g_stopLimitMs{kThreadsStopLimitMs};
std::atomic<ExeDeadlockReporter> g_reporter{nullptr};
std::atomic<ExeKeyChordProbe> g_chordProbe{nullptr};

char16_t g_reportDir[260];
char g_appName[256];
uint32_t g_appFlag;

void ReleaseHandle(ExeThread* thread) {
    const int32_t left = thread->refs.fetch_sub(1) - 1;
    ED_ASSERT(left >= 0);
    if (left == 0) delete thread;
}

// Starts an OS thread running body(arg), then marks the handle ended.
ExeThread* StartOsThread(void (*body)(void*), void* arg, ExeThread* handle) {
    try {
        std::thread([handle, body, arg] {
            body(arg);
            {
                std::lock_guard lock(handle->lock);
                handle->done = true;
                handle->ended.notify_all();
            }
            ReleaseHandle(handle);
        }).detach();
    } catch (const std::system_error&) {
        delete handle;
        return nullptr;
    }
    return handle;
}

void ReportThreads() {
    // Caller holds the list lock, so no thread joins or leaves meanwhile.
    ExeThreadInfo infos[64];
    uint32_t count = 0;
    for (ExeThreadRec& rec : g_threads) {
        if (count == 64) break;
        infos[count++] = {rec.name, rec.osThreadId};
    }
    if (ExeDeadlockReporter reporter = g_reporter.load()) {
        reporter(infos, count);
        return;
    }
    // The crash report's own record of a thread has the same two fields.
    EdThreadInfo threads[64];
    for (uint32_t i = 0; i < count; ++i) threads[i] = {infos[i].name, infos[i].osThreadId};
    EdCheckDeadlock(threads, count, nullptr);
}

void NamedThreadBody(void* arg) {
    auto* rec = static_cast<ExeThreadRec*>(arg);
    rec->osThreadId = ExeOsThreadId();
    ExeOsNameThread(rec->name);
    ExeStatAdd(ExeStatThreadsStarted, 1);
    ExeStatAdd(ExeStatThreadsAlive, 1);
    {
        std::lock_guard lock(rec->handle->lock);
        rec->handle->started = true;
        rec->handle->ended.notify_all();
    }
    rec->entry(rec);
    {
        std::lock_guard lock(g_listLock);
        g_threads.Unlink(rec);
    }
    rec->~ExeThreadRec();
    MemFree(rec);
    ExeStatAdd(ExeStatThreadsAlive, -1);
}

void WatchdogBody(void*) {
    for (;;) {
        {
            std::unique_lock lock(g_watchdog.lock);
            g_watchdog.wakeCv.wait_for(lock, std::chrono::milliseconds(g_watchdog.periodMs.load()),
                                       [] { return g_watchdog.wake; });
            g_watchdog.wake = false;
            if (g_watchdog.stop) return;
        }
        std::lock_guard lock(g_listLock);
        ExeKeyChordProbe probe = g_chordProbe.load();
        if ((g_watchdog.flags.load() & 1) && probe && probe()) ReportThreads();
    }
}

}  // namespace

ExeThread* ExeThreadCreate(ExeThreadProc entry, uintptr_t user, const char16_t* name) {
    ED_ASSERT(entry && name);
    ExeRegisterExit();
    void* block = MEM_ALLOC(sizeof(ExeThreadRec), 2);
    auto* rec = new (block) ExeThreadRec{};
    rec->entry = entry;
    rec->user = user;
    StrCopy(rec->name, name, 16);
    // The handle is in the record before the thread can run and free it.
    ExeThread* handle = new ExeThread;
    rec->handle = handle;
    {
        // Listed before it runs, so it can unlink itself however soon it ends.
        std::lock_guard lock(g_listLock);
        g_threads.LinkTail(rec);
    }
    if (!StartOsThread(NamedThreadBody, rec, handle)) {
        const int error = errno;
        {
            std::lock_guard lock(g_listLock);
            g_threads.Unlink(rec);
        }
        rec->~ExeThreadRec();
        MemFree(rec);
        LogPrintfA(2, "%s (%u)", "ExeThread", static_cast<unsigned>(error));
        EdAssert("_beginthreadex", ED_FILE, __LINE__);
    }
    // Returns once the thread counts as alive, so a shut-down right after a creation
    // waits for it instead of finding no thread alive but one listed.
    std::unique_lock lock(handle->lock);
    handle->ended.wait(lock, [handle] { return handle->started || handle->done; });
    return handle;
}

bool ExeThreadWait(ExeThread* thread, uint32_t limitMs) {
    ED_ASSERT(thread);
    std::unique_lock lock(thread->lock);
    if (limitMs == ExeWaitForever) {
        thread->ended.wait(lock, [thread] { return thread->done; });
        return true;
    }
    return thread->ended.wait_for(lock, std::chrono::milliseconds(limitMs), [thread] { return thread->done; });
}

void ExeThreadClose(ExeThread* thread) {
    if (thread) ReleaseHandle(thread);
}

void ExeWatchdogStart(uint32_t setBits, uint32_t clearBits) {
    uint32_t flags = g_watchdog.flags.load();
    while (!g_watchdog.flags.compare_exchange_weak(flags, (flags | setBits) & ~clearBits)) {
    }
    if (!setBits) return;
    uint32_t expected = 0;
    if (!g_watchdog.started.compare_exchange_strong(expected, 1)) return;
    {
        std::lock_guard lock(g_watchdog.lock);
        g_watchdog.wake = false;
        g_watchdog.stop = false;
    }
    ExeRegisterExit();
    // Not a named thread: it reports the named ones and must not wait for itself.
    g_watchdog.handle = StartOsThread(WatchdogBody, nullptr, new ExeThread);
    if (!g_watchdog.handle) ExeFatal("_beginthreadex %#x", static_cast<unsigned>(errno));
}

uint32_t ExeWatchdogFlags() { return g_watchdog.flags.load(); }

bool ExeThreadsStop(uint32_t limitMs) {
    if (g_watchdog.started.load() && g_watchdog.handle) {
        {
            std::lock_guard lock(g_watchdog.lock);
            g_watchdog.stop = true;
            g_watchdog.wake = true;
            g_watchdog.wakeCv.notify_all();
        }
        ExeThreadWait(g_watchdog.handle, limitMs);
        ExeThreadClose(g_watchdog.handle);
        {
            std::lock_guard lock(g_watchdog.lock);
            g_watchdog.stop = false;
        }
        g_watchdog.handle = nullptr;
        g_watchdog.started.store(0);
    }

    // A measured wait of the same total as the original's counted 10 ms steps.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_stopLimitMs.load());
    while (ExeGetStat(ExeStatThreadsAlive) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::lock_guard lock(g_listLock);
    if (g_threads.Empty()) return true;
    LogPrintfA(2, "Deadlock on shutdown");
    ReportThreads();
    return false;
}

void ExeSetReportDir(const char16_t* path) {
    ED_ASSERT(path);
    if (g_reportDir[0]) return;
    StrCopy(g_reportDir, path, 260);
    PathCreateDirectory(g_reportDir, PathCreateChain);
    // The assertion report writes there too.
    char native[1024];
    if (ExeOsNativePath(g_reportDir, native, sizeof native)) EdSetReportDirectory(native);
}

void ExeGetReportDir(uint32_t capacity, char16_t* out) {
    if (!g_reportDir[0]) {
        char16_t dir[260];
        PathGetModuleDir(dir, 260);
        ExeSetReportDir(dir);
    }
    StrCopy(out, g_reportDir, capacity);
}

void ExeSetAppInfo(const char* name, uint32_t flag) {
    StrCopyA(g_appName, name ? name : "", sizeof g_appName);
    g_appFlag = flag;
}

uint32_t ExeGetAppFlag() { return g_appFlag; }

void ExeConnectCrashReport() {
    EdSetAppFlagSource(&ExeGetAppFlag);
    EdSystemFacts facts;
    EdQuerySystemFacts(&facts, true);
    char16_t name[64] = {};
    OsGetComputerName(64, name);
    if (name[0]) StrToUtf8(facts.computerName, name, sizeof facts.computerName);
    OsGetCpuVendor(facts.cpuVendor, &facts.cpuSignature);
    EdSetSystemFacts(&facts);
}

void ExeSetDeadlockReporter(ExeDeadlockReporter reporter) { g_reporter.store(reporter); }
void ExeSetKeyChordProbe(ExeKeyChordProbe probe) { g_chordProbe.store(probe); }

void ExeSetThreadsStopLimitForTest(uint32_t ms) { g_stopLimitMs.store(ms); }
void ExeSetWatchdogPeriodForTest(uint32_t ms) { g_watchdog.periodMs.store(ms); }
