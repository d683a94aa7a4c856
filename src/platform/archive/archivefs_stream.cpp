// Streams of an archive file system: opening for reading, expanding on the first
// read, compressing on the way in, and releasing.
#include <algorithm>
#include <new>

#include "base/compress/cmp.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/mem.h"
#include "platform/archive/archivefs_internal.h"

namespace {

uint32_t HashOf(uint32_t index) { return HashUInt32(&index); }

OpenStream* FindOpen(ArchiveFs* fs, uint32_t index) {
    return fs->streams.FindIf(HashOf(index), [index](const OpenStream& s) { return s.index == index; });
}

OpenStream* NewStream(ArchiveFs* fs, uint32_t id, uint32_t stream) {
    auto* open = new (MEM_ALLOC(sizeof(OpenStream), 0)) OpenStream;
    open->fs = fs;
    open->id = id;
    open->stream = uint8_t(stream);
    FileObjectAddRef(fs);
    return open;
}

void Enter(ArchiveFs* fs, OpenStream* open, uint32_t index) {
    open->index = index;
    open->hasIndex = true;
    fs->streams.Add(open, HashOf(index));
}

void TakeOpener(OpenStream* open) {
    ++open->refs;
    FileObjectAddRef(open->fs);
}

void SetBuffer(OpenStream* open, FileBuffer* buffer) {
    if (open->buffer) FileBufferRelease(open->buffer);
    open->buffer = buffer;
    open->fs->expandedHeld -= open->expanded;
    open->expanded = 0;
}

// A held empty block for readers of a stream that is no longer there.
const void* Nothing(uint32_t* size) {
    FileBuffer* empty = FileBufferCreate(0, 0);
    FileBufferHold(empty);
    FileBufferRelease(empty);
    *size = 0;
    return empty->Data();
}

const void* Corrupt(ArchiveFs* fs, OpenStream* open, FileBuffer* held, uint32_t* size) {
    LogPrintfA(2, "File 0x%x stream 0x%x is corrupt", open->id, uint32_t{open->stream});
    held->invalid = true;
    FileBufferShrink(held, 0, 0);
    if (fs->writable) ArchiveRequestRepair(fs->archive);
    *size = 0;
    return held->Data();
}

// The trailer's size is the file's word: a damaged or hostile one must not make us
// allocate and fill what it likes. The encoder's best ratio on uniform data stays
// below 65536 at every size it can hold; no stream we store expands past the ceiling.
bool ExpandedSizeBelievable(uint32_t expanded, uint32_t stored) {
    const uint64_t limit = std::max<uint64_t>(uint64_t{stored} * 65536, 1u << 20);
    return expanded <= kArchiveMaxExpandedStream && expanded <= limit;
}

void LogGone(uint32_t id, uint32_t stream) {
    LogPrintfA(2, "File 0x%x stream 0x%x deleted while open for reading", id, stream);
}

}  // namespace

OpenStream* ArchiveFsOpenRead(ArchiveFs* fs, uint32_t id, uint32_t stream) {
    ArchiveStreamDesc desc;
    if (!ArchiveStreamInfo(fs->archive, id, uint8_t(stream), &desc)) return nullptr;
    if (OpenStream* open = FindOpen(fs, desc.index)) {
        ED_ASSERT(open->buffer);
        TakeOpener(open);
        return open;
    }
    if (desc.size > FileMaxContent) {
        LogPrintfA(2, "ArchiveFsOpenRead: file 0x%x stream 0x%x of %u bytes is too large", id, stream, desc.size);
        return nullptr;
    }
    OpenStream* open = NewStream(fs, id, stream);
    Enter(fs, open, desc.index);
    TakeOpener(open);
    open->buffer = FileBufferCreate(desc.size, desc.trailerLength);
    if (desc.size) {
        fs->current = open;
        const uint32_t crc = ArchiveReadStream(fs->archive, desc.index, open->buffer->Data());
        fs->current = nullptr;
        // The completion needs the lock held here, so it sees the CRC in place.
        open->buffer->expectedCrc = crc;
    }
    return open;
}

void ArchiveFsReleaseStream(OpenStream* open) {
    ArchiveFs* fs = open->fs;
    ED_ASSERT_MSG(open->refs > 0, "Stream released too often");
    if (--open->refs == 0) {
        if (open->hasIndex) fs->streams.Remove(open);
        SetBuffer(open, nullptr);
        open->~OpenStream();
        MemFree(open);
        FileObjectRelease(fs);  // the stream's own
    }
    FileObjectRelease(fs);  // the opener's
}

bool ExeFileOpenEntry(ArchiveFs* fs, uint32_t id, uint32_t stream, uint32_t flags, ArchiveHeld* held) {
    ED_ASSERT(fs && id && stream <= 0xFF && held);
    ED_ASSERT_MSG(*held == nullptr, "Stream already held");
    const bool read = flags & FileFlagRead, write = flags & FileFlagWrite;
    if (write && !read) return true;
    if (!read) return ExeFileHasStream(fs, id, stream);
    FileLockGuard guard;
    FileWaitWriteLimit();
    *held = ArchiveFsOpenRead(fs, id, stream);
    return *held || write;
}

bool ExeFileEntryReady(ArchiveFs* fs, uint32_t id, uint32_t stream, ArchiveHeld held) {
    ED_ASSERT(fs);
    FileLockGuard guard;
    if (!held || held->gone) {
        LogGone(id, stream);
        return true;  // nothing is in flight; the read fails at once
    }
    return held->buffer->state != FileBufReading;
}

const void* ExeFileGetEntryData(ArchiveFs* fs, uint32_t id, uint32_t stream, ArchiveHeld held, uint32_t* size) {
    ED_ASSERT(fs && size);
    FileLockGuard guard;
    if (!held || held->gone) {
        LogGone(id, stream);
        return Nothing(size);
    }
    OpenStream* open = held;
    FileBuffer* buffer;
    for (;;) {
        buffer = open->buffer;
        FileBufferHold(buffer);
        FileBufferWaitRead(buffer);
        if (open->buffer == buffer) break;
        FileBufferUnhold(buffer);  // rewritten or expanded meanwhile
    }
    if (open->gone) {
        FileBufferUnhold(buffer);
        LogGone(id, stream);
        return Nothing(size);
    }
    if (buffer->invalid) return Corrupt(fs, open, buffer, size);
    if (buffer->trailerLength == 0) {
        *size = buffer->size;
        return buffer->Data();
    }
    uint32_t expanded = 0;
    const uint32_t stored = buffer->size - buffer->trailerLength;
    if (!ArchiveTrailerParse(buffer->Data(), buffer->size, buffer->trailerLength, &expanded)) {
        return Corrupt(fs, open, buffer, size);
    }
    if (!ExpandedSizeBelievable(expanded, stored)) {
        LogPrintfA(2, "ExeFileGetEntryData: file 0x%x stream 0x%x claims %u expanded bytes from %u", open->id,
                   uint32_t{open->stream}, expanded, stored);
        return Corrupt(fs, open, buffer, size);
    }
    if (expanded == 0) {
        *size = stored;
        return buffer->Data();
    }
    if (expanded > fs->expandedBudget - std::min(fs->expandedBudget, fs->expandedHeld)) {
        // Not damage: the stream may read once others are let go, so it stays as it is.
        LogPrintfA(2, "ExeFileGetEntryData: file 0x%x stream 0x%x would expand past the archive's budget",
                   open->id, uint32_t{open->stream});
        FileBufferUnhold(buffer);
        return Nothing(size);
    }
    FileBuffer* out = FileBufferCreate(expanded, 0);
    if (!CmpDecompress(out->Data(), expanded, buffer->Data(), stored, nullptr, 0)) {
        FileBufferRelease(out);
        return Corrupt(fs, open, buffer, size);
    }
    FileBufferUnhold(buffer);
    SetBuffer(open, out);
    open->expanded = expanded;
    fs->expandedHeld += expanded;
    FileBufferHold(out);
    *size = expanded;
    return out->Data();
}

void ExeFileReleaseEntry(ArchiveFs* fs, ArchiveHeld* held) {
    ED_ASSERT(fs && held);
    FileLockGuard guard;
    if (!*held) return;
    ED_ASSERT((*held)->fs == fs);
    ArchiveFsReleaseStream(*held);
    *held = nullptr;
}

namespace {

// The stored form of `size` bytes: compressed with the trailer {8, 0x8001, size}
// when that saves at least the trailer's 8 bytes, else the bytes as they are.
FileBuffer* StoredForm(const void* data, uint32_t size, bool raw) {
    FileBuffer* buffer = FileBufferCreate(size, 0);
    if (!size) return buffer;
    if (raw) {
        MemCopy(buffer->Data(), data, size);
        return buffer;
    }
    uint32_t packed = size;
    CmpCompress(buffer->Data(), &packed, data, size, nullptr, 0, 0);
    if (packed >= size) return buffer;  // the compressor stored it raw
    if (size - packed < kTrailerLengthUncompressed) {
        MemCopy(buffer->Data(), data, size);
        return buffer;
    }
    uint8_t* trailer = buffer->Data() + packed;
    const uint16_t length = kTrailerLengthUncompressed, tag = kTrailerTagUncompressed;
    MemCopy(trailer, &length, 2);
    MemCopy(trailer + 2, &tag, 2);
    MemCopy(trailer + 4, &size, 4);
    FileBufferShrink(buffer, packed + kTrailerLengthUncompressed, kTrailerLengthUncompressed);
    return buffer;
}

// Writes the stream's buffer and files the stream under the index it was given.
void Store(ArchiveFs* fs, OpenStream* open, uint32_t id, uint32_t stream) {
    FileBuffer* buffer = open->buffer;
    fs->current = open;
    const uint32_t index = ArchiveWriteStream(fs->archive, id, uint8_t(stream), buffer->Data(), buffer->size,
                                              uint16_t(buffer->trailerLength));
    fs->current = nullptr;
    if (open->hasIndex) {
        ED_ASSERT_MSG(open->index == index, "Stream index changed on rewrite");
    } else {
        Enter(fs, open, index);
    }
}

}  // namespace

void ExeFileWriteEntry(ArchiveFs* fs, uint32_t id, uint32_t stream, const void* data, uint32_t size,
                       uint32_t flags, ArchiveHeld* held) {
    ED_ASSERT(fs && id && stream <= 0xFF && held && (data || size == 0));
    ED_ASSERT_MSG(fs->writable, "Archive opened read-only");
    FileLockGuard guard;
    FileWaitWriteLimit();
    fs->modified = true;
    if (*held && (*held)->gone) {
        // Deleted while held: the write makes a new stream, not the old one again.
        ArchiveFsReleaseStream(*held);
        *held = nullptr;
    }
    OpenStream* open = *held;
    if (open) {
        ED_ASSERT_MSG(open->id == id && open->stream == stream, "Held stream of another id");
    } else {
        const uint32_t index = ArchiveFindStream(fs->archive, id, uint8_t(stream));
        open = index ? FindOpen(fs, index) : nullptr;
        if (!open) open = NewStream(fs, id, stream);
        TakeOpener(open);
        *held = open;
    }
    SetBuffer(open, StoredForm(data, size, flags & ArchiveWriteRaw));
    Store(fs, open, id, stream);
}

void ArchiveFsWriteRaw(ArchiveFs* fs, uint32_t id, uint32_t stream, const void* data, uint32_t size,
                       uint32_t trailerLength) {
    const uint32_t index = ArchiveFindStream(fs->archive, id, uint8_t(stream));
    ED_ASSERT_MSG(!index || !FindOpen(fs, index), "Raw write of an open stream");
    fs->modified = true;
    OpenStream* open = NewStream(fs, id, stream);
    TakeOpener(open);
    FileBuffer* buffer = FileBufferCreate(size, trailerLength);
    if (size) MemCopy(buffer->Data(), data, size);
    SetBuffer(open, buffer);
    Store(fs, open, id, stream);
    ArchiveFsReleaseStream(open);
}
