#include "platform/os/osbigmem.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "platform/os/osbigmem_internal.h"

namespace {

int OsBigMadvise(void* block, size_t bytes) { return madvise(block, bytes, MADV_HUGEPAGE); }

std::atomic<OsBigAdviseFn> g_osBigAdvise{OsBigMadvise};

// Whole huge pages: the tail of a block gets one too instead of small pages.
size_t OsBigMapped(size_t bytes) { return (bytes + kOsBigPage - 1) & ~(kOsBigPage - 1); }

// A few freed mappings wait for the next ask of the same size: the system clears a fresh
// mapping page by page on first touch, which a caller making the same arrays call after
// call would otherwise pay every time. Bounded, so little memory stays held.
constexpr size_t kOsBigKeptBlocks = 8, kOsBigKeptBytes = size_t(64) << 20;
struct OsBigKept {
    std::mutex lock;
    void* block[kOsBigKeptBlocks];
    size_t size[kOsBigKeptBlocks];
    size_t count = 0, bytes = 0;
};
OsBigKept g_osBigKept;

// The newest kept mapping of exactly this size, or null.
void* OsBigTakeKept(size_t size) {
    std::lock_guard<std::mutex> hold(g_osBigKept.lock);
    OsBigKept& k = g_osBigKept;
    for (size_t i = k.count; i-- > 0;) {
        if (k.size[i] != size) continue;
        void* const block = k.block[i];
        for (size_t j = i + 1; j < k.count; ++j) k.block[j - 1] = k.block[j], k.size[j - 1] = k.size[j];
        --k.count;
        k.bytes -= size;
        return block;
    }
    return nullptr;
}

bool OsBigKeep(void* block, size_t size) {
    std::lock_guard<std::mutex> hold(g_osBigKept.lock);
    OsBigKept& k = g_osBigKept;
    if (k.count == kOsBigKeptBlocks || size > kOsBigKeptBytes - k.bytes) return false;
    k.block[k.count] = block, k.size[k.count] = size;
    ++k.count;
    k.bytes += size;
    return true;
}

void OsBigDropKept() {
    std::lock_guard<std::mutex> hold(g_osBigKept.lock);
    OsBigKept& k = g_osBigKept;
    for (size_t i = 0; i < k.count; ++i) munmap(k.block[i], k.size[i]);
    k.count = k.bytes = 0;
}

}  // namespace

OsBigAdviseFn OsBigSetAdvise(OsBigAdviseFn advise) {
    // Mappings made under the old ask are not handed out under the new one.
    OsBigDropKept();
    return g_osBigAdvise.exchange(advise);
}

void* OsBigAlloc(size_t bytes) {
    if (bytes < kOsBigPage) {
        void* block = OsBigPlainAlloc(bytes);
        OsBigCountBlock(1);
        return block;
    }
    // Map one huge page more than needed, then give back what lies outside the aligned part.
    const size_t size = OsBigMapped(bytes);
    if (size < bytes || size + kOsBigPage < size) throw std::bad_alloc();
    if (void* const kept = OsBigTakeKept(size)) {
        OsBigCountBlock(1);
        return kept;
    }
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
    else if (!OsBigKeep(block, OsBigMapped(bytes))) munmap(block, OsBigMapped(bytes));
    OsBigCountBlock(-1);
}
