// The file table of an open archive: entries 0..15 reserved, stream entries from 16
// on linked into one chain per stored file, free indices reused last-in first-out.
// Space for entry data comes from the archive's free-space map; every rewrite goes
// to fresh space. No lock: the owner serialises calls. Lives inside its DataArchive.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "platform/archive/archivefmt.h"
#include "platform/archive/archiveio.h"
#include "platform/archive/archivespace.h"

struct ArchiveMft {
    TArray<MftEntry> entries;
    TArray<uint32_t> freeIndices;
    ArchiveSpace* space = nullptr;
};

struct ArchiveEntryData {
    uint64_t position;  // all ones for an entry of size 0
    uint32_t size;
    uint16_t trailerLength;
    uint32_t crc;
};

// A fresh 16-entry table, generation 0, nothing owned.
void ArchiveCreateMft(ArchiveMft* mft);
// A new entry: a chain head (head 0) or a follower linked right after `head`.
uint32_t ArchiveNewEntry(ArchiveMft* mft, uint32_t head, uint8_t stream);
// Releases the entry's old space and gives it new; returns the new position.
uint64_t ArchiveSetEntryData(ArchiveMft* mft, uint32_t index, uint32_t size, uint16_t trailerLength,
                             uint32_t crc);
void ArchiveFreeChain(ArchiveMft* mft, uint32_t head);
uint32_t ArchiveFindInChain(const ArchiveMft* mft, uint32_t head, uint8_t stream);
uint32_t ArchiveNextInUse(const ArchiveMft* mft, uint32_t index, bool headsOnly);
uint32_t ArchiveFindHead(const ArchiveMft* mft, uint32_t index);
ArchiveEntryData ArchiveEntryInfo(const ArchiveMft* mft, uint32_t index);
bool ArchiveIsHead(const ArchiveMft* mft, uint32_t index);  // an in-use head from 16 on

// Reads and validates the table at (position, size) of a file of fileSize bytes and
// rebuilds the space map from it. On failure the table is left empty and the
// reason logged (level 2) unless quiet. With a read budget, a table whose cheap
// fields pass is read only if its size fits what is left (then taken from it); one
// that does not fit is refused and the budget set to 0.
bool ArchiveLoadMft(ArchiveMft* mft, const ArchiveIo& io, uint64_t position, uint32_t size,
                    uint64_t fileSize, uint32_t* generation, bool quiet = false,
                    uint64_t* readBudget = nullptr);
// Writes the table to fresh space with the next generation; position and size
// for the header come back.
void ArchiveWriteTable(ArchiveMft* mft, const ArchiveIo& io, uint64_t* position, uint32_t* size);
