// POSIX side of the self-update: the lock file held with flock (dropped by the kernel
// when its holder ends), descriptors, and starting programs with posix_spawn.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/core/str.h"
#include "platform/os/osfile.h"
#include "platform/os/ospath.h"
#include "platform/os/posix/osnative.h"
#include "platform/update/osupdate_internal.h"

extern char** environ;

namespace {

// In the user's runtime folder, else the configuration folder.
std::string LockPath() {
    // Every process of an update must arrive at the same path, or their locks would not exclude
    // each other. A relative value is ignored because it would depend on the working directory.
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/CV-Mutex-OsPatch";
    char config[osnative::kNativeBytes];
    if (!osnative::ConfigHome(config, sizeof config)) return std::string();
    // The results are ignored because the folders usually exist already. If one is really missing,
    // opening the lock file fails instead.
    mkdir(config, 0700);
    const std::string folder = std::string(config) + "/Corvaine";
    mkdir(folder.c_str(), 0700);
    return folder + "/CV-Mutex-OsPatch";
}

void ProgramPath(char16_t* out, uint32_t size) { OsGetExePath(out, size); }

// The kernel lists the arguments with a zero byte after each. For "game\0-a\0b\0" the search
// starts at the zero at index 4, yields "-a" and "b", and stops at index 9, the last byte. Empty
// arguments are kept. If the list cannot be opened, the new process starts without arguments.
void Arguments(TArray<TArray<char>>* out) {
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string all;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) all.append(chunk, size_t(n));
    close(fd);
    size_t at = all.find('\0');  // past the program
    while (at != std::string::npos && at + 1 < all.size()) {
        const size_t end = all.find('\0', at + 1);
        const std::string argument = all.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        TArray<char> copy;
        for (char c : argument) copy.Add(c);
        // The terminator lets OsPatchLaunch hand the data out as a C string.
        copy.Add(0);
        out->Add(std::move(copy));
        at = end;
    }
}

bool Spawn(const char* program, const char* const* argv) {
    pid_t pid;
    // posix_spawn returns its error number instead of setting errno, so the failure is stored for
    // the OsGetLastError call in OsPatchLaunch. Passing environ gives the child the same
    // XDG_RUNTIME_DIR, and so the same lock path.
    const int rc = posix_spawn(&pid, program, nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (rc != 0) {
        OsSetLastError(OsErrorFromHost(rc));
        return false;
    }
    return true;  // the new copy runs on its own; this process ends soon
}

const OsPatchHost kProcessHost = {&ProgramPath, &Arguments, &Spawn};

}  // namespace

const OsPatchHost& OsPatchProcessHost() { return kProcessHost; }

bool OsPatchLockTake(int* fd) {
    const std::string path = LockPath();
    if (path.empty()) return false;
    // Close-on-exec: a started copy must wait for the lock, not inherit it.
    const int f = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (f < 0) return false;
    // A signal can interrupt the wait without granting the lock, so EINTR waits again. Other
    // errors give up and close the descriptor.
    while (flock(f, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(f);
            return false;
        }
    }
    *fd = f;
    return true;
}

// Closing the only descriptor of this open releases the flock. The file itself stays for the next
// process.
void OsPatchLockDrop(int fd) { close(fd); }

bool OsPatchWriteFd(int fd, const void* bytes, uint32_t size, uint32_t* error) {
    const char* p = static_cast<const char*>(bytes);
    // A write may take fewer bytes than asked, so the rest is offered again. A write of zero bytes
    // is reported as a full disk, which keeps the loop from spinning.
    while (size) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? OsErrorFromHost(errno) : OsErrDiskFull;
            return false;
        }
        p += n;
        size -= uint32_t(n);
    }
    return true;
}

// Returns the bytes read, possibly fewer than asked, 0 at the end of the file and -1 on an error.
int32_t OsPatchReadFd(int fd, void* bytes, uint32_t size) {
    for (;;) {
        const ssize_t n = read(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : int32_t(n);
    }
}

// Cuts the file at the current write position, so it must run after the last write and before the
// close.
bool OsPatchSetEnd(int fd) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return at >= 0 && ftruncate(fd, at) == 0;
}

bool OsPatchFlushFd(int fd) { return fsync(fd) == 0; }

bool OsPatchCloseFd(int fd, uint32_t* error) {
    if (close(fd) == 0) return true;
    *error = OsErrorFromHost(errno);
    return false;
}

bool OsPatchSameFile(const char16_t* a, const char16_t* b) {
    osnative::NativePath na(a), nb(b);
    struct stat sa, sb;
    if (!na.Ok() || !nb.Ok() || stat(na.c_str(), &sa) != 0 || stat(nb.c_str(), &sb) != 0) return false;
    // Device and inode together identify a file, so two links to one image compare equal. A path
    // that cannot be examined compares as different, even with itself.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void OsPatchSleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool OsPatchNativePath(const char16_t* path, char* out, uint32_t size) {
    osnative::NativePath native(path);
    // Checked before the copy so that a long path fails instead of being cut to the name of
    // another file.
    if (!native.Ok() || StrLenA(native.c_str()) + 1 > size) return false;
    StrCopyA(out, native.c_str(), size);
    return true;
}
