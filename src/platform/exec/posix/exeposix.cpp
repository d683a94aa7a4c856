// The POSIX implementation of the executive's table of operations.
#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "platform/exec/exe_internal.h"
#include "platform/exec/posix/exeposix_internal.h"
#include "platform/exec/posix/exesock_internal.h"

namespace {

// Fills the executive's operation table with the POSIX functions for files, sockets, workers and
// the main loop, so that callers reach them through pointers. Operations without real work here
// get small local functions: some assert when called, others do nothing or return a fixed value.
void NotImplemented() { EdAssert("Not implemented", ED_FILE, __LINE__); }
// Gives the table a plain one-argument function; blocks obtained here go back through Free, which
// uses the matching MemFree.
void* Alloc(uint32_t size) { return MEM_ALLOC(size, 0); }
void Free(void* block) { MemFree(block); }
uint32_t Stub31() { return 1; }
void SocketSetNotifyProc() { EdAssert("SocketSetNotifyProc", ED_FILE, __LINE__); }
void Stub42() {}
uint32_t Stub44(uintptr_t, uintptr_t, uintptr_t) { return 0; }
void Stub45() {}
void Stub46(uintptr_t) {}

}  // namespace

// Replaces the whole table, so anything set in it earlier is lost. Designated initialisers must
// follow the declaration order of ExeOpTable's members, and a pointer left out gets its default
// initialiser, or null without one.
void ExeInstallPosix(ExeOpTable* ops) {
    *ops = ExeOpTable{
        .quit = &ExePosixQuit,
        .mainWait = &ExePosixMainWait,
        .startWorkers = &ExePosixStartWorkers,
        .stopWorkers = &ExePosixStopWorkers,
        .sleep = &ExeOsSleep,
        .notImplemented = &NotImplemented,
        .alloc = &Alloc,
        .free = &Free,
        .ioOpen = &ExePosixIoOpen,
        .ioOpenEx = &ExePosixIoOpenEx,
        .ioClose = &ExePosixIoClose,
        .ioRead = &ExePosixIoRead,
        .ioWrite = &ExePosixIoWrite,
        .ioFlush = &ExePosixIoFlush,
        .stub31 = &Stub31,
        .ioWait = &ExePosixIoWait,
        .ioMark = &ExePosixIoMark,
        .ioSetFileTime = &ExePosixIoSetFileTime,
        .socketConnect = &ExePosixSocketConnect,
        .socketAbortConnect = &ExePosixSocketAbortConnect,
        .socketSend = &ExePosixSocketSend,
        .socketSendNotify = &ExePosixSocketSendNotify,
        .socketShutdown = &ExePosixSocketShutdown,
        .socketDestroy = &ExePosixSocketDestroy,
        .socketSetNotifyProc = &SocketSetNotifyProc,
        .stub42 = &Stub42,
        .socketSetDelay = &ExePosixSocketSetDelay,
        .stub44 = &Stub44,
        .stub45 = &Stub45,
        .stub46 = &Stub46,
    };
}
