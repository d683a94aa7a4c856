// Inside the archive file system: the object, its open streams and the steps the
// stream and copy sources share. Every function here expects the file lock held.
#pragma once
#include "base/containers/hash.h"
#include "platform/archive/archivefs.h"
#include "platform/file/filelayer_internal.h"

struct OpenStream {
    int32_t refs = 0;
    bool hasIndex = false;  // entered in the table of open streams
    bool gone = false;      // its id was deleted while open
    uint32_t index = 0;
    ArchiveFs* fs = nullptr;
    uint32_t id = 0;
    uint8_t stream = 0;
    FileBuffer* buffer = nullptr;
    uint32_t expanded = 0;  // bytes of the buffer counted against the archive's budget
    THashLink<OpenStream> link;
};

// What a file may make us hold after expansion. No stream the client stores comes
// near a quarter of a gigabyte; the archive's budget bounds the sum of the expanded
// streams held at once, so a file of small hostile streams cannot add up either.
constexpr uint32_t kArchiveMaxExpandedStream = 256u << 20;
constexpr uint64_t kArchiveExpandedBudget = uint64_t{1} << 30;

struct ArchiveFs : FileObject {
    OpenStream* current = nullptr;  // whose buffer the archive's hooks read or write
    DataArchive* archive = nullptr;
    bool writable = false;
    bool modified = false;
    THash<OpenStream> streams;  // by table index
    uint64_t expandedHeld = 0;  // expanded bytes its open streams hold
    uint64_t expandedBudget = kArchiveExpandedBudget;
};

// Opens (id, stream) for reading and takes the opener's references; none when absent.
OpenStream* ArchiveFsOpenRead(ArchiveFs* fs, uint32_t id, uint32_t stream);
void ArchiveFsReleaseStream(OpenStream* stream);
// Stores bytes as they are (trailer included) under an id and stream that are not open.
void ArchiveFsWriteRaw(ArchiveFs* fs, uint32_t id, uint32_t stream, const void* data, uint32_t size,
                       uint32_t trailerLength);
bool ArchiveFsDeleteId(ArchiveFs* fs, uint32_t id);
bool ArchiveFsLinkId(ArchiveFs* fs, uint32_t newId, uint32_t existingId);
