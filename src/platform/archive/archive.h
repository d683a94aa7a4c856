// DataArchive: one open data archive. Stores, deletes and links streams of file ids,
// flushes its metadata in a crash-safe order, and on opening validates, reconciles
// and if need be rebuilds itself from what the file still holds. It does no I/O of
// its own (every byte moves through the owner's ArchiveIo hooks) and has no lock:
// the owner serialises every call, completions included. Freed by ArchiveClose.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "platform/archive/archivefmt.h"
#include "platform/archive/archiveio.h"

struct DataArchive;

using ArchiveProgress = void (*)(uint32_t step, uint32_t total);

// One stored stream as ArchiveListStreams reports it.
// Layout, 24 bytes: u64 position (all ones for an empty stream) | u32 stored size plus
// trailer length | u8 stream | u8 0 | u16 0 | u32 smallest id | u32 largest id.
struct ArchiveStreamRecord {
    uint64_t position;
    uint32_t length;
    uint8_t stream;
    uint8_t zero8;
    uint16_t zero16;
    uint32_t smallestId;
    uint32_t largestId;
};
static_assert(sizeof(ArchiveStreamRecord) == 24);

struct ArchiveStreamDesc {
    uint32_t index;
    uint32_t size;  // stored bytes, trailer included
    uint16_t trailerLength;
};

// Opens the archive the hooks reach (fileSize bytes long), repairing it when needed.
// None when it is no usable archive. With `create`, an empty file (or one whose
// creation was cut short) becomes a new archive; other files are never overwritten.
DataArchive* ArchiveCreate(bool create, const ArchiveIo& io, uint64_t fileSize, ArchiveProgress progress);
// Frees the archive without flushing; returns the end of owned space, where the
// owner may cut the file once its requests have run.
uint64_t ArchiveClose(DataArchive* archive);

uint32_t ArchiveFindStream(const DataArchive* archive, uint32_t id, uint8_t stream);
bool ArchiveStreamInfo(const DataArchive* archive, uint32_t id, uint8_t stream, ArchiveStreamDesc* out);
bool ArchiveIdRange(const DataArchive* archive, uint32_t id, uint32_t* smallest, uint32_t* largest);
// Stores the bytes in fresh space and issues their write; returns the entry index.
uint32_t ArchiveWriteStream(DataArchive* archive, uint32_t id, uint8_t stream, const void* data,
                            uint32_t size, uint16_t trailerLength);
// Issues the read of an entry's stored bytes (nonzero size); returns their CRC-32.
uint32_t ArchiveReadStream(DataArchive* archive, uint32_t index, void* buffer);
bool ArchiveDeleteId(DataArchive* archive, uint32_t id);
bool ArchiveLinkId(DataArchive* archive, uint32_t newId, uint32_t existingId);
void ArchiveListStreams(const DataArchive* archive, TArray<ArchiveStreamRecord>* out);
void ArchiveSetAutoFlush(DataArchive* archive, bool on);
void ArchiveRequestRepair(DataArchive* archive);
// A flush or marker request of this archive has completed (kArchiveIo*Done).
void ArchiveIoDone(DataArchive* archive, uint32_t kind);

// Flush state: 0 idle, 1 table written, 2 header written.
uint32_t ArchiveFlushState(const DataArchive* archive);
bool ArchiveIsDirty(const DataArchive* archive);
uint32_t ArchiveBlockSize(const DataArchive* archive);
