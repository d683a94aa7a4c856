/*
 * Checks the arguments of executive calls and passes them on to one process-wide table of
 * operations, filled by a static initialiser and replaceable as a whole. Opening a file or
 * connecting a socket first makes sure the workers run, and the first such start also registers
 * the exit handler, which stops the workers, the timer, the lookups and the named threads in that
 * order. The statistics counters, the stop hooks and the mapping of system error codes live beside
 * the table.
 */
#include "platform/exec/exe.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/str.h"
#include "platform/exec/exe_internal.h"
#include "platform/exec/exesock.h"
#include "platform/exec/exetimer.h"
#include "platform/exec/exethread.h"
#include "platform/os/osfile.h"
#include "platform/os/ospath.h"

namespace {

ExeOps g_ops{};  // zero at load; filled by the static initialiser below
// Held around startWorkers, so two threads making their first request together cannot start the
// workers at the same time.
std::mutex g_startLock;
std::atomic<uint32_t> g_exitPending{1};  // 1 until the first start registers the exit handler
// Both hooks are null until set, and the functions that run them then do nothing.
std::atomic<ExeStopHook> g_socketStop{nullptr};
std::atomic<ExeStopHook> g_lookupStop{nullptr};

// Runs before the static destructors of the executive (their objects were made before
// the handler was registered), so no executive thread waits on a destroyed object. A
// named thread that never ended would still run under them: the exit ends there, with
// the code the program asked for.
void ExeExit(int status, void*) {
    // On success the normal exit simply continues with the remaining handlers and destructors.
    if (ExeShutdown()) return;
    // _exit skips the flushing of stdio buffers that a normal exit does, so buffered output would
    // be lost without this.
    std::fflush(nullptr);
    _exit(status);
}

struct ExeStartup {
    ExeStartup() {
        // A filled startWorkers entry shows that the table was set before.
        ED_ASSERT_MSG(!g_ops.op.startWorkers, "Executive installed twice");
        ExeInstallPosix(&g_ops.op);
    }
} g_startup;

// The file layer hands over full paths only; anything else is a programmer error.
bool IsFullPath(const char16_t* path) {
    // The path must survive resolving unchanged: a relative path comes back as a longer one and
    // fails, and so does a path that cannot be resolved.
    char16_t full[PathChars];
    return OsGetFullPath(full, path, PathChars) && StrCmpIN(full, path, PathChars) == 0;
}

}  // namespace

ExeOps& ExeOpsInstance() { return g_ops; }

// The table is copied without a lock, so no other thread may be calling through it. Keep the
// returned table to put the earlier operations back.
ExeOpTable ExeInstallOps(const ExeOpTable& ops) {
    ExeOpTable previous = g_ops.op;
    g_ops.op = ops;
    return previous;
}

const ExeOpTable& ExeCurrentOps() { return g_ops.op; }

uint32_t ExeGetStat(uint32_t index) {
    ED_ASSERT(index < ExeStatCount);
    // The counters are plain words, so every access goes through atomic_ref, here as in
    // ExeStatAdd.
    return std::atomic_ref<uint32_t>(g_ops.stats[index]).load();
}

void ExeStatAdd(uint32_t index, int32_t delta) {
    ED_ASSERT(index < ExeStatCount);
    // A negative delta works through unsigned wrap-around: -1 is added as 0xFFFFFFFF, which turns
    // 5 into 4.
    std::atomic_ref<uint32_t>(g_ops.stats[index]).fetch_add(static_cast<uint32_t>(delta));
}

void ExeSetSocketThreadStop(ExeStopHook hook) { g_socketStop.store(hook); }
void ExeSetLookupStop(ExeStopHook hook) { g_lookupStop.store(hook); }
void ExeRunSocketThreadStop(uint32_t limitMs) {
    // Loaded once, so the pointer tested is the pointer called even if another thread changes the
    // hook.
    if (ExeStopHook hook = g_socketStop.load()) hook(limitMs);
}
void ExeRunLookupStop(uint32_t limitMs) {
    if (ExeStopHook hook = g_lookupStop.load()) hook(limitMs);
}

void ExeRegisterExit() {
    uint32_t expected = 1;
    // The plain load spares later calls the exchange, and the exchange lets exactly one thread
    // register. on_exit is used because it passes the exit status, which ExeExit needs for _exit;
    // atexit does not.
    if (g_exitPending.load() && g_exitPending.compare_exchange_strong(expected, 0)) on_exit(&ExeExit, nullptr);
}

// Runs on every open and connect, so the startWorkers operation must bear being called again while
// the workers run.
void ExeIoStart() {
    ExeRegisterExit();
    std::lock_guard lock(g_startLock);
    g_ops.op.startWorkers();
}

// Each step waits without limit for its part to stop before the next begins. Only the named
// threads decide the result: false means one of them is still running.
bool ExeShutdown() {
    g_ops.op.stopWorkers(ExeWaitForever);
    ExeTimerStop(ExeWaitForever);
    ExeRunLookupStop(ExeWaitForever);
    return ExeThreadsStop(ExeWaitForever);
}

uint32_t ExeQuit() { return g_ops.op.quit(); }
void ExeMainWait() { g_ops.op.mainWait(); }
void ExeSleep(uint32_t ms) { g_ops.op.sleep(ms); }

ExeIoFile* ExeIoOpen(const char16_t* path, ExeIoCompletionProc proc, ExeIoOpenRecord* rec) {
    // The error field is required because a null file alone could not tell the caller why an open
    // failed.
    ED_ASSERT(path && proc && rec && rec->error);
    ED_ASSERT_MSG(IsFullPath(path), "Path not in full form");
    ExeIoStart();
    return g_ops.op.ioOpen(path, proc, rec);
}

ExeIoFile* ExeIoOpenEx(const char16_t* path, ExeIoCompletionProc proc, ExeIoOpenExRecord* rec) {
    ED_ASSERT(path && proc && rec && rec->error);
    ED_ASSERT_MSG(IsFullPath(path), "Path not in full form");
    ExeIoStart();
    return g_ops.op.ioOpenEx(path, proc, rec);
}

void ExeIoClose(ExeIoFile* file, uint64_t truncateAt) {
    ED_ASSERT(file);
    g_ops.op.ioClose(file, truncateAt);
}

uint32_t ExeIoRead(ExeIoFile* file, void* buffer, uint64_t offset, uint32_t length, uint32_t flags,
                   uintptr_t user, ExeIoResult* immediate) {
    // A request for zero bytes counts as a caller's mistake, as in ExeIoWrite, not as an empty
    // success.
    ED_ASSERT(file && buffer && length);
    return g_ops.op.ioRead(file, buffer, offset, length, flags, user, immediate);
}

uint32_t ExeIoWrite(ExeIoFile* file, const void* buffer, uint64_t offset, uint32_t length,
                    uint32_t flags, uintptr_t user, ExeIoResult* immediate) {
    ED_ASSERT(file && buffer && length);
    return g_ops.op.ioWrite(file, buffer, offset, length, flags, user, immediate);
}

uint32_t ExeIoFlush(ExeIoFile* file, uint32_t notify, uint64_t truncateAt, uintptr_t user) {
    return g_ops.op.ioFlush(file, notify, truncateAt, user);
}

uint32_t ExeIoMark(ExeIoFile* file, uint32_t notify, uintptr_t user) {
    return g_ops.op.ioMark(file, notify, user);
}

uint32_t ExeIoWait(ExeIoFile* file, uint32_t id, uint32_t limitMs) {
    return g_ops.op.ioWait(file, id, limitMs);
}

uint32_t ExeIoSetFileTime(ExeIoFile* file, uint64_t fileTime) {
    ED_ASSERT(file);
    return g_ops.op.ioSetFileTime(file, fileTime);
}

uint32_t ExeSocketConnect(uint32_t* outId, const ExeNetAddr* addr, ExeSocketNotifyProc proc,
                          uintptr_t user, const void* firstData, uint32_t firstLength,
                          uint32_t sendBuffer, uint32_t receiveBuffer) {
    ExeIoStart();
    return g_ops.op.socketConnect(outId, addr, proc, user, firstData, firstLength, sendBuffer,
                                  receiveBuffer);
}
void ExeSocketAbortConnect(ExeSocketNotifyProc proc, uint32_t socketId) {
    g_ops.op.socketAbortConnect(proc, socketId);
}
uint32_t ExeSocketSend(ExeSocket* socket, const void* data, uint32_t length) {
    return g_ops.op.socketSend(socket, data, length);
}
uint32_t ExeSocketSendNotify(ExeSocket* socket, const void* data, uint32_t length, uintptr_t user) {
    return g_ops.op.socketSendNotify(socket, data, length, user);
}
void ExeSocketShutdown(ExeSocket* socket, uint32_t post) { g_ops.op.socketShutdown(socket, post); }
void ExeSocketDestroy(ExeSocket* socket) { g_ops.op.socketDestroy(socket); }
uint32_t ExeSocketSetDelay(ExeSocket* socket, uint32_t flag) {
    return g_ops.op.socketSetDelay(socket, flag);
}

// Several causes share one answer, so callers cannot tell them apart: 5, 80 and 183 all give
// ExeIoDenied. Input and output numbers overlap without meaning the same: 5 (access denied) gives
// 4, while 32 (sharing violation) gives 5.
ExeIoError ExeMapWin32Code(uint32_t error) {
    switch (error) {
        case 0:
            return ExeIoOk;
        case 2:  // file not found
            return ExeIoNotFound;
        case 3:     // path not found
        case 53:    // bad network path
        case 67:    // bad network name
        case 123:   // invalid name
        case 1231:  // network unreachable
        case 1232:  // host unreachable
        case 1351:  // cannot access domain information
            return ExeIoBadPath;
        case 5:    // access denied
        case 80:   // file exists
        case 183:  // already exists
            return ExeIoDenied;
        case 32:  // sharing violation
            return ExeIoSharing;
        default:
            LogPrintfA(1, "Unexpected Win32 error [%#x]", error);
            return ExeIoBadPath;
    }
}

// Call it straight after the failed operation, before another system call can replace the thread's
// last error.
ExeIoError ExeMapWin32Error() { return ExeMapWin32Code(OsGetLastError()); }

void ExeFatal(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 255 characters and the terminator.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The function is declared noreturn, so EdAssert must not come back from this call.
    EdAssert(text, nullptr, 0);
}
