// The small OS services of the executive on POSIX.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/core/str.h"
#include "platform/exec/exe_internal.h"
#include "platform/os/osfile.h"
#include "platform/os/posix/osnative.h"

// Wraps thread ids and names, error codes, path conversion and sleeping for the rest of the
// executive; the calls share no state here beyond the last error that the error mapping sets.
uint64_t ExeOsThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

void ExeOsNameThread(const char16_t* name) {
    char native[16];  // the kernel keeps 15 bytes
    StrToUtf8(native, name, sizeof native);
    // Names the calling thread, so it has to run on the thread that is to carry the name.
    pthread_setname_np(pthread_self(), native);
}

void ExeOsSetLastErrorFromHost(int hostError) {
    uint32_t error;
    switch (hostError) {
        case ENETUNREACH: case ENETDOWN: error = 1231; break;
        case EHOSTUNREACH: case EHOSTDOWN: error = 1232; break;
        default: error = OsErrorFromHost(hostError); break;
    }
    OsSetLastError(error);
}

bool ExeOsNativePath(const char16_t* path, char* out, uint32_t size) {
    const osnative::NativePath native(path);
    if (!native.Ok()) return false;
    StrCopyA(out, native.c_str(), size);
    // False also when the path was cut: a size of 256 holds at most 255 bytes and the terminator.
    return StrLenA(native.c_str()) < size;
}

void ExeOsSleep(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal ends nanosleep early and leaves the remaining time in ts, so the loop sleeps only
    // the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
