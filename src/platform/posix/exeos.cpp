// The small OS services of the executive on POSIX. The module folder is a private
// copy until the OS-path module offers it.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/str.h"
#include "platform/exe_internal.h"

uint64_t ExeOsThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

void ExeOsNameThread(const char16_t* name) {
    char native[16];  // the kernel keeps 15 bytes
    StrToUtf8(native, name, sizeof native);
    pthread_setname_np(pthread_self(), native);
}

void ExeOsMakeDirectory(const char* nativePath) { mkdir(nativePath, 0755); }

void ExeOsModuleDir(char16_t* out, uint32_t capacity) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) n = 0;
    exe[n] = 0;
    char* slash = strrchr(exe, '/');
    if (slash && slash != exe) *slash = 0;
    else StrCopyA(exe, "/", sizeof exe);
    StrPrintf(out, capacity, u"%hs", exe);
}

void ExeOsSleep(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
