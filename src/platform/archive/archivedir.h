// The directory of an open archive: 8-byte slots mapping file ids to chain heads,
// with a power-of-two bucket hash of id nodes and, per table index, the list of ids
// naming it, so several ids can share one stored file. No lock: the owner
// serialises calls. Lives inside its DataArchive.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "platform/archive/archivefmt.h"
#include "platform/archive/archiveio.h"
#include "platform/archive/archivemft.h"

struct ArchiveDirNode {
    ArchiveDirNode* prevSame;  // ids naming the same table index
    ArchiveDirNode* nextSame;
    ArchiveDirNode* nextBucket;
    uint32_t id;
    uint32_t slot;
    uint32_t index;
};

struct ArchiveDirNames {
    ArchiveDirNode* first;
    uint32_t count;
};

// One stored file as the directory lists it.
struct ArchiveDirName {
    uint32_t smallestId;
    uint32_t largestId;
    uint32_t index;
};

struct ArchiveDir {
    TArray<ArchiveDirSlot> slots;
    TArray<uint32_t> freeSlots;
    TArray<ArchiveDirNode*> buckets;  // a power of two of them, or none yet
    TArray<ArchiveDirNames> names;    // by table index
    TArray<ArchiveDirNode*> nodeBlocks;
    ArchiveDirNode* freeNodes = nullptr;
    uint32_t nodeCapacity = 0;

    ArchiveDir() = default;
    ArchiveDir(const ArchiveDir&) = delete;
    ArchiveDir& operator=(const ArchiveDir&) = delete;
    ~ArchiveDir();
};

void ArchiveDirClear(ArchiveDir* dir);
void ArchiveDirAdd(ArchiveDir* dir, uint32_t id, uint32_t index);  // the id must be new
// Found flag; *lastOf gets the table index whose last name this was, else 0.
bool ArchiveDirRemove(ArchiveDir* dir, uint32_t id, uint32_t* lastOf);
uint32_t ArchiveDirLookup(const ArchiveDir* dir, uint32_t id);
void ArchiveDirRemoveIndex(ArchiveDir* dir, uint32_t index);
bool ArchiveDirIdRange(const ArchiveDir* dir, uint32_t id, uint32_t* smallest, uint32_t* largest);
void ArchiveDirList(const ArchiveDir* dir, TArray<ArchiveDirName>* out);  // by table index
void ArchiveDirRehash(ArchiveDir* dir);
uint32_t ArchiveDirNameCount(const ArchiveDir* dir, uint32_t index);

// Reads entry 2's slots, checks them, then reconciles them with the table: chain
// heads no id names are freed, ids naming no chain head are removed (both logged).
// Quiet: a refusal is not logged.
bool ArchiveLoadDir(ArchiveDir* dir, ArchiveMft* mft, const ArchiveIo& io, bool quiet = false);
// Gives entry 2 fresh space for the slots and writes them.
void ArchiveWriteDir(ArchiveDir* dir, ArchiveMft* mft, const ArchiveIo& io);
