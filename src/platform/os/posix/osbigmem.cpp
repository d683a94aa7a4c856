#include "platform/os/osbigmem.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "platform/os/osbigmem_internal.h"

namespace {

int OsBigMadvise(void* block, size_t bytes) { return madvise(block, bytes, MADV_HUGEPAGE); }

std::atomic<OsBigAdviseFn> g_osBigAdvise{OsBigMadvise};

// Whole huge pages: the tail of a block gets one too instead of small pages.
size_t OsBigMapped(size_t bytes) { return (bytes + kOsBigPage - 1) & ~(kOsBigPage - 1); }

}  // namespace

OsBigAdviseFn OsBigSetAdvise(OsBigAdviseFn advise) { return g_osBigAdvise.exchange(advise); }

void* OsBigAlloc(size_t bytes) {
    if (bytes < kOsBigPage) {
        void* block = OsBigPlainAlloc(bytes);
        OsBigCountBlock(1);
        return block;
    }
    // Map one huge page more than needed, then give back what lies outside the aligned part.
    const size_t size = OsBigMapped(bytes);
    if (size < bytes || size + kOsBigPage < size) throw std::bad_alloc();
    void* const mapped = mmap(nullptr, size + kOsBigPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = uintptr_t(mapped);
    const uintptr_t aligned = (start + kOsBigPage - 1) & ~uintptr_t(kOsBigPage - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t after = start + size + kOsBigPage - (aligned + size);
    if (after) munmap(reinterpret_cast<void*>(aligned + size), after);
    void* const block = reinterpret_cast<void*>(aligned);
    // A refusal (no huge pages in this kernel, or turned off) leaves ordinary pages.
    g_osBigAdvise.load()(block, size);
    OsBigCountBlock(1);
    return block;
}

void OsBigFree(void* block, size_t bytes) {
    if (!block) return;
    if (bytes < kOsBigPage) OsBigPlainFree(block, bytes);
    else munmap(block, OsBigMapped(bytes));
    OsBigCountBlock(-1);
}
