// Gathering the facts: cpuid, sysinfo, uname, the kernel's drive and graphics
// tables, statvfs and the user database. What Linux cannot answer (the Internet
// connection state, the DirectX libraries) stays 0 with its "not asked" bit.
#include "platform/os/ossysinfo.h"

#include <cpuid.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <x86intrin.h>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/core/str.h"
#include "platform/os/osstr.h"
#include "platform/os/ossysinfo_internal.h"
#include "platform/os/posix/osnative.h"

namespace {

// Reads a small kernel file whole; 0 bytes when it cannot be read.
size_t ReadSmallFile(const char* path, char* out, size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t n = 0;
    while (n + 1 < size) {
        const ssize_t got = read(fd, out + n, size - 1 - n);
        if (got <= 0) break;
        n += size_t(got);
    }
    close(fd);
    out[n] = 0;
    return n;
}

uint64_t ReadNumberFile(const char* path) {
    char text[64];
    if (!ReadSmallFile(path, text, sizeof(text))) return 0;
    return strtoull(text, nullptr, 0);
}

void ReadCpu(OsSystemFacts* f) {
    uint32_t a, b, c, d;
    f->hasCpuid = __get_cpuid(0, &a, &b, &c, &d);
    if (!f->hasCpuid) return;
    f->maxLeaf = a;
    memcpy(f->vendor, &b, 4);
    memcpy(f->vendor + 4, &d, 4);
    memcpy(f->vendor + 8, &c, 4);
    if (f->maxLeaf >= 1) __get_cpuid(1, &f->leaf1Eax, &b, &f->leaf1Ecx, &f->leaf1Edx);
    f->maxExtLeaf = __get_cpuid_max(0x80000000, nullptr);
    if (f->maxExtLeaf >= 0x80000001) __get_cpuid(0x80000001, &a, &b, &c, &f->extEdx);
}

uint64_t ReadTsc() { return __rdtsc(); }

// The priorities are left alone: raising them to real time needs privileges a game
// does not have, and 100 ms of counting is accurate enough without.
uint32_t MeasureClock() { return OsMeasureClockMhz(&ReadTsc, &ExeTimeGetMs); }

}  // namespace

void OsGetSystemInfo(OsSystemInfo* info) {
    ED_ASSERT(info != nullptr);
    OsSystemFacts f{};
    ReadCpu(&f);
    f.processors = uint32_t(sysconf(_SC_NPROCESSORS_ONLN));
    utsname name;
    if (uname(&name) == 0) sscanf(name.release, "%u.%u", &f.osMajor, &f.osMinor);
    struct sysinfo memory;
    if (sysinfo(&memory) == 0) f.memoryBytes = uint64_t(memory.totalram) * memory.mem_unit;
    f.state = OsStateConnectionNotAsked;
    char cdrom[8192];
    const size_t cdromLength = ReadSmallFile("/proc/sys/dev/cdrom/info", cdrom, sizeof(cdrom));
    f.state |= OsDriveStateFromCdromInfo(cdrom, cdromLength);
    f.adapterVendor = uint32_t(ReadNumberFile("/sys/class/drm/card0/device/vendor"));
    f.adapterDevice = uint32_t(ReadNumberFile("/sys/class/drm/card0/device/device"));
    f.videoMemoryBytes = ReadNumberFile("/sys/class/drm/card0/device/mem_info_vram_total");
    f.directX = OsDirectXCode({}, {}, {});
    f.measureClockMhz = &MeasureClock;
    OsBuildSystemInfo(f, info);
}

void OsGetCpuVendor(char vendor[12], uint32_t* signature) {
    ED_ASSERT(vendor != nullptr && signature != nullptr);
    OsSystemFacts f{};
    ReadCpu(&f);
    memcpy(vendor, f.hasCpuid ? f.vendor : "\0\0\0\0\0\0\0\0\0\0\0\0", 12);
    *signature = (f.hasCpuid && f.maxLeaf >= 1) ? (f.leaf1Eax & 0xFFF) : 0;
}

uint64_t OsGetDiskFreeSpace(const char16_t* dir) {
    ED_ASSERT(dir != nullptr);
    osnative::NativePath native(dir);
    if (!native.Ok()) return 0;
    struct statvfs fs;
    if (statvfs(native.c_str()[0] ? native.c_str() : ".", &fs) != 0) return 0;
    const uint64_t forUser = uint64_t(fs.f_bavail) * fs.f_frsize;
    const uint64_t total = uint64_t(fs.f_bfree) * fs.f_frsize;
    return forUser < total ? forUser : total;
}

void OsGetUserName(uint32_t size, char16_t* out) {
    ED_ASSERT(out != nullptr && size != 0);
    out[0] = 0;
    char buffer[4096];
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) != 0 || !found) return;
    char name[257];
    StrCopyA(name, found->pw_name, sizeof(name));
    OsCodePageToWide(out, name, size, OsCodePageUtf8);
}

void OsGetComputerName(uint32_t size, char16_t* out) {
    ED_ASSERT(out != nullptr && size != 0);
    out[0] = 0;
    char host[256];
    if (gethostname(host, sizeof(host)) != 0) return;
    host[15] = 0;  // the system's computer names hold at most 15 bytes
    OsCodePageToWide(out, host, size, OsCodePageUtf8);
}
