#include "base/core/mem.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <sys/sysinfo.h>
#include <sys/resource.h>

namespace {

constexpr uint32_t kSizeLimit = 0x7FFFFFFF;
std::atomic<int> g_exhausted{0};
std::atomic<bool> g_suppressLeakReport{false};

void CheckSize(uint32_t size) {
    if (size >= kSizeLimit) EdAssert("", "ExeHeapCliRelease", __LINE__);
}

// The heap keeps no per-block records, so the exit-time walk lists nothing; it
// stays as the place a leak report would hang from.
struct ExitTimeHeapWalk {
    ~ExitTimeHeapWalk() {
        if (g_suppressLeakReport.load()) return;
    }
} g_exitWalk;

// A plain new that runs out takes the same path as the allocator, never an exception
// nothing catches.
[[noreturn]] void NewFailed() { MemOutOfMemory("operator new", 0); }
struct NewHandlerInstall {
    NewHandlerInstall() { std::set_new_handler(&NewFailed); }
} g_newHandler;

}  // namespace

void* MemAlloc(uint32_t size, uint32_t flags, const char* file, int line) {
    CheckSize(size);
    void* block = malloc(size ? size : 1);
    if (!block) MemOutOfMemory(file, line);
    if (flags & MemFlagZeroFill) memset(block, 0, size);
    return block;
}

void* MemRealloc(void* block, uint32_t size, uint32_t flags, const char* file, int line) {
    CheckSize(size);
    if (!block) return MemAlloc(size, flags, file, line);
    if (flags & MemFlagInPlace) {
        // The runtime here has no expand operation: a block resizes in place only
        // within the usable size it already has.
        return malloc_usable_size(block) >= size ? block : nullptr;
    }
    void* moved = realloc(block, size);
    if (!moved) MemOutOfMemory(file, line);
    return moved;
}

void MemFree(void* block) { free(block); }

uint32_t MemSize(const void* block) {
    return static_cast<uint32_t>(malloc_usable_size(const_cast<void*>(block)));
}

void* MemDup(const void* source, uint32_t size, uint32_t flags, const char* file, int line) {
    void* block = MemAlloc(size, flags, file, line);
    if (size) memcpy(block, source, size);
    return block;
}

void MemGetSystemStatus(MemSystemStatus* out) {
    struct sysinfo info {};
    sysinfo(&info);
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    const uint64_t total = info.totalram * unit, avail = (info.freeram + info.bufferram) * unit;
    const uint64_t swapTotal = info.totalswap * unit, swapFree = info.freeswap * unit;
    out->totalPhysMb = static_cast<uint32_t>(total >> 20);
    out->availPhysMb = static_cast<uint32_t>(avail >> 20);
    out->totalPageFileMb = static_cast<uint32_t>((total + swapTotal) >> 20);
    out->availPageFileMb = static_cast<uint32_t>((avail + swapFree) >> 20);
    struct rlimit as {};
    uint64_t virt = (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
                        ? as.rlim_cur : (uint64_t{1} << 47);
    out->totalVirtualMb = static_cast<uint32_t>(virt >> 20);
    out->availVirtualMb = static_cast<uint32_t>(virt >> 20);
    out->memoryLoad = total ? static_cast<uint32_t>(100 - (avail * 100 / total)) : 0;
}

[[noreturn]] void MemOutOfMemory(const char* file, int line) {
    if (g_exhausted.exchange(1) != 0) {
        // Another thread is already reporting; leave it alone.
        pthread_exit(reinterpret_cast<void*>(1));
    }
    EdAssert("Out of memory", file, line);
}

void MemSuppressLeakReport() { g_suppressLeakReport.store(true); }

void MemCopy(void* dst, const void* src, size_t n) { if (n) memcpy(dst, src, n); }

size_t MemMove(void* dst, const void* src, size_t n) {
    if (n) memmove(dst, src, n);
    return n;
}

void MemFill(void* dst, uint32_t value, size_t n) { if (n) memset(dst, static_cast<uint8_t>(value), n); }

void MemZero(void* dst, size_t n) { if (n) memset(dst, 0, n); }

int MemCmp(const void* a, const void* b, size_t n) {
    if (!n) return 0;
    int r = memcmp(a, b, n);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
