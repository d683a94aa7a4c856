/*
 * Hands out aligned blocks from operator new and keeps a count of the live ones; outside Unix it
 * also supplies the public allocate and free calls.
 */
#include "platform/os/osbigmem.h"

#include <atomic>
#include <new>

#include "platform/os/osbigmem_internal.h"

namespace {

std::atomic<size_t> g_osBigLive{0};

// Freeing works the alignment out again from the size, so both calls need the same bytes: 3 MB
// gives 2 MB alignment, 1 MB gives 64.
std::align_val_t OsBigPlainAlignment(size_t bytes) {
    return std::align_val_t(bytes >= kOsBigPage ? kOsBigPage : 64);
}

}  // namespace

void* OsBigPlainAlloc(size_t bytes) { return ::operator new(bytes ? bytes : 1, OsBigPlainAlignment(bytes)); }

void OsBigPlainFree(void* block, size_t bytes) { ::operator delete(block, OsBigPlainAlignment(bytes)); }

// A delta of -1 wraps to the largest size_t, and the modular addition then takes one off.
void OsBigCountBlock(int delta) { g_osBigLive.fetch_add(size_t(delta), std::memory_order_relaxed); }

size_t OsBigLiveBlocks() { return g_osBigLive.load(std::memory_order_relaxed); }

#if !defined(__unix__)
// No huge-page ask here: every block is plain.
void* OsBigAlloc(size_t bytes) {
    void* block = OsBigPlainAlloc(bytes);
    OsBigCountBlock(1);
    return block;
}

void OsBigFree(void* block, size_t bytes) {
    if (!block) return;
    OsBigPlainFree(block, bytes);
    OsBigCountBlock(-1);
}

OsBigAdviseFn OsBigSetAdvise(OsBigAdviseFn advise) { return advise; }
#endif
