// The free-space map of an open archive: hands out block-aligned space best-fit and
// takes space back only through the pending-free list, so nothing the table on disk
// still names is reused before the next table is safely written. No lock: the
// archive's owner serialises every call. Lives inside its DataArchive.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/btree.h"
#include "platform/archive/archivefmt.h"

// A free run of blocks. Sizes are 64-bit in memory so that gaps and joined runs
// beyond 4 GiB never wrap.
struct ArchiveExtent {
    uint64_t position;
    uint64_t size;  // a multiple of the block size
};

struct ArchiveSpace {
    uint32_t blockSize = kArchiveDefaultBlockSize;
    uint64_t end = 0;     // first byte after the last owned block
    BTree bySize;         // (size, position): best fit
    BTree byPosition;     // (position, size): neighbours
    TArray<ArchiveExtent> pending;  // released since the last flush began
    TArray<ArchiveExtent> merging;  // waiting for the running flush to complete
};

void ArchiveSpaceInit(ArchiveSpace* space, uint32_t blockSize);  // empty map, end 0
// Block-rounded space; never a position still named on disk.
uint64_t ArchiveAllocate(ArchiveSpace* space, uint32_t size);
void ArchiveRelease(ArchiveSpace* space, uint64_t position, uint32_t size);
// A flush begins: what was released so far may be reused once it completes.
void ArchivePendingToMerge(ArchiveSpace* space);
void ArchiveMergeFree(ArchiveSpace* space);
// Rebuilds the map from every entry of nonzero size; false when owned ranges
// overlap or one ends beyond the file (the last block may be partial).
bool ArchiveBuildSpace(ArchiveSpace* space, const MftEntry* entries, uint32_t count,
                       uint64_t fileSize);
// The free extents in position order (tests and diagnostics).
void ArchiveSpaceList(ArchiveSpace* space, TArray<ArchiveExtent>* out);
