// Asking for memory ahead of its use. Walks over many small objects miss on nearly every
// link of their chains; a walker that knows what it will reach a few items on asks for
// it now, and the misses overlap the work in between.
#pragma once
#include <cstddef>
#include <cstdint>

// The cache lines of a block, the first 16 at most (null or empty: none).
inline void GrPrefetchLines(const void* block, size_t bytes) {
    constexpr uintptr_t kLine = 64, kMostLines = 16;
    if (!block || !bytes) return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    const uintptr_t end = at + (bytes < kLine * kMostLines ? bytes : kLine * kMostLines);
    for (uintptr_t line = at & ~(kLine - 1); line < end; line += kLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}
