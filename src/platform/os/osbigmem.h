// Blocks for large working arrays reached at random. From kOsBigPage bytes up a block
// starts on a kOsBigPage boundary and the system is asked to back it with huge pages
// where it allows them, which saves most of the address-translation misses (where it
// does not, the block is plain memory on the same boundary). Smaller blocks are plain
// memory aligned to 64 bytes. A block's contents are not cleared: a few freed large
// blocks (64 MB at most) are handed out again to asks of the same size. Failure to get
// memory throws std::bad_alloc, as new does. Thread-safe. OsBigAllocator puts a standard
// container's storage in such blocks.
#pragma once
#include <cstddef>
#include <type_traits>

constexpr size_t kOsBigPage = size_t(2) << 20;

void* OsBigAlloc(size_t bytes);
// bytes as given to OsBigAlloc; a null block is ignored.
void OsBigFree(void* block, size_t bytes);
// Blocks taken and not yet freed, for leak checks.
size_t OsBigLiveBlocks();

template <class T>
struct OsBigAllocator {
    using value_type = T;
    OsBigAllocator() = default;
    template <class U>
    OsBigAllocator(const OsBigAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(OsBigAlloc(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { OsBigFree(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const OsBigAllocator<U>&) const { return true; }
};

// An uncleared array of records that need no destructor, freed by its deleter.
template <class T>
struct OsBigDelete {
    static_assert(std::is_trivially_destructible_v<T>);
    size_t count = 0;
    void operator()(T* p) const { OsBigFree(p, count * sizeof(T)); }
};
