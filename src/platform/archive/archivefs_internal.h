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
    THashLink<OpenStream> link;
};

struct ArchiveFs : FileObject {
    OpenStream* current = nullptr;  // whose buffer the archive's hooks read or write
    DataArchive* archive = nullptr;
    bool writable = false;
    bool modified = false;
    THash<OpenStream> streams;  // by table index
};

// Opens (id, stream) for reading and takes the opener's references; none when absent.
OpenStream* ArchiveFsOpenRead(ArchiveFs* fs, uint32_t id, uint32_t stream);
void ArchiveFsReleaseStream(OpenStream* stream);
// Stores bytes as they are (trailer included) under an id and stream that are not open.
void ArchiveFsWriteRaw(ArchiveFs* fs, uint32_t id, uint32_t stream, const void* data, uint32_t size,
                       uint32_t trailerLength);
bool ArchiveFsDeleteId(ArchiveFs* fs, uint32_t id);
bool ArchiveFsLinkId(ArchiveFs* fs, uint32_t newId, uint32_t existingId);
