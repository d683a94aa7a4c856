// The instance lock is a lock file named after the product, private to the user,
// held with flock: the kernel drops it when the holder ends, however it ends, as
// the system drops an abandoned mutex. Stray breakpoints are read through
// process_vm_readv so an unreadable address fails instead of faulting.
#include "platform/os/osinstance.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/str.h"
#include "platform/os/osfile.h"
#include "platform/os/osinstance_internal.h"
#include "platform/os/osstr.h"
#include "platform/os/posix/osnative.h"

namespace {

std::atomic<OsWindowFinder> g_finder{nullptr};
uint32_t g_totalMs = 60000;
uint32_t g_stepMs = 250;
int g_held = -1;

// The lock's file: in the user's runtime folder, else the configuration folder.
std::string LockPath(const char* product) {
    char name[257];
    StrPrintfA(name, sizeof(name), "CV-Mutex-Window-%s", product);
    for (char* p = name; *p; ++p) {
        if (*p == '/') *p = '_';
    }
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + name;
    char config[osnative::kNativeBytes];
    if (!osnative::ConfigHome(config, sizeof(config))) return std::string();
    mkdir(config, 0700);
    const std::string folder = std::string(config) + "/Corvaine";
    mkdir(folder.c_str(), 0700);
    return folder + "/" + name;
}

bool TryLock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

// Waits up to ms for the lock; true once the holder has ended.
bool WaitForLock(int fd, uint32_t ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (TryLock(fd)) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

int32_t OsCheckSingleInstance(const char* product, int32_t* gaveUp) {
    ED_ASSERT(product != nullptr && gaveUp != nullptr);
    *gaveUp = 0;
    const std::string path = LockPath(product);
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && TryLock(fd)) {
        g_held = fd;
        return 0;
    }
    if (fd < 0) {
        LogPrintfA(2, "CreateMutexA() failed with GetLastError() %x", OsErrorFromHost(errno));
        fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            LogPrintfA(2, "OpenMutexA() failed with GetLastError() %x", OsErrorFromHost(errno));
            *gaveUp = 1;
            return 1;
        }
    }
    // The lock answers at once that another client runs. Waiting only helps while a
    // window finder may still bring that client's window forward; with none (or where
    // the window system forbids raising another program's window) it is reported now.
    if (!g_finder.load()) {
        close(fd);
        *gaveUp = 1;
        return 1;
    }
    char16_t wide[257];
    OsToWide(wide, product, 257);
    for (uint32_t waited = 0; waited < g_totalMs; waited += g_stepMs) {
        const OsWindowFinder finder = g_finder.load();
        if (finder && finder(wide)) {
            close(fd);
            return 1;
        }
        if (WaitForLock(fd, g_stepMs)) {
            g_held = fd;
            return 0;
        }
    }
    close(fd);
    *gaveUp = 1;
    return 1;
}

void OsSetWindowFinder(OsWindowFinder finder) { g_finder = finder; }

void OsSingleInstanceSetTimesForTest(uint32_t totalMs, uint32_t stepMs) {
    g_totalMs = totalMs;
    g_stepMs = stepMs;
}

void OsSingleInstanceReleaseForTest() {
    if (g_held >= 0) close(g_held);
    g_held = -1;
}

int32_t OsBreakpointFilter(const OsExceptionInfo* info) {
    ED_ASSERT(info != nullptr);
    if (info->code != OsExceptionBreakpoint) return OsFilterHandle;
    uint8_t bytes[2] = {0, 0};
    iovec local{bytes, sizeof(bytes)};
    iovec remote{const_cast<void*>(info->address), sizeof(bytes)};
    const bool read = process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(sizeof(bytes));
    // An explicit break routine: the breakpoint byte followed by a return or another breakpoint.
    if (read && bytes[0] == 0xCC && (bytes[1] == 0xC3 || bytes[1] == 0xCC)) return OsFilterHandle;
    if (info->instructionPointer) *info->instructionPointer += 1;
    return OsFilterContinue;
}

bool OsResetStackGuard(uint32_t code) {
    // The kernel keeps its guard gap below every stack whatever was touched, so
    // after an overflow the guard is already in place.
    return code == OsExceptionStackOverflow;
}
