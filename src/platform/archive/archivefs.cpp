// The archive file system object: its opening over the file layer, the hooks through
// which its DataArchive reaches the file, the table of open streams and closing.
#include <cstdio>
#include <new>

#include "base/core/edassert.h"
#include "base/diag/edreport.h"
#include "base/core/mem.h"
#include "platform/archive/archivefs_internal.h"

namespace {

ArchiveFs* Self(void* user) { return static_cast<ArchiveFs*>(user); }
// The integer carries no type, so it must be the address of the FileObject base, which may differ
// from that of the ArchiveFs.
uintptr_t Target(ArchiveFs* fs) { return reinterpret_cast<uintptr_t>(static_cast<FileObject*>(fs)); }

void FlushRequest(void* user) {
    ArchiveFs* fs = Self(user);
    // Counted before the request is issued, since its completion may run before ExeIoFlush
    // returns; ArchiveFsIoDone takes the count back.
    FileObjectAddPending(fs);
    fs->lastRequest = ExeIoFlush(fs->io, ExeIoNotify, ExeNoTruncate, Target(fs));
}

void MarkerRequest(void* user) {
    ArchiveFs* fs = Self(user);
    FileObjectAddPending(fs);
    fs->lastRequest = ExeIoMark(fs->io, ExeIoNotify, Target(fs));
}

void ReadAsync(void* user, void* buffer, uint64_t position, uint32_t size) {
    ArchiveFs* fs = Self(user);
    // Reads go straight into the buffer of the current stream, so a request for other memory has
    // no FileBuffer to attach to.
    ED_ASSERT_MSG(fs->current && fs->current->buffer->Data() == buffer && fs->current->buffer->size == size,
                  "Archive read outside the current stream");
    FileBufferRead(fs->current->buffer, fs, position);
}

uint32_t ReadSync(void* user, void* buffer, uint64_t position, uint32_t size) {
    ExeIoResult result{};
    ExeIoRead(Self(user)->io, buffer, position, size, ExeIoImmediate, 0, &result);
    // An error counts as nothing transferred, so callers need only compare the result with the
    // size asked for, as ArchiveLoadDir does.
    return result.error ? 0 : result.transferred;
}

void WriteAsync(void* user, const void* data, uint64_t position, uint32_t size) {
    ArchiveFs* fs = Self(user);
    if (!size) return;
    // Data of the current stream already sits in a FileBuffer and is written from it without a
    // copy; metadata such as the directory slots takes the path below.
    if (fs->current && fs->current->buffer->Data() == data) {
        FileBufferWrite(fs->current->buffer, fs, position, size, nullptr);
        return;
    }
    // The archive may change its own bytes once this returns: write a copy.
    FileBuffer* copy = FileBufferCreate(size, 0);
    MemCopy(copy->Data(), data, size);
    FileBufferWrite(copy, fs, position, size, nullptr);
    FileBufferRelease(copy);
}

uint32_t WriteSync(void* user, const void* data, uint64_t position, uint32_t size) {
    ExeIoResult result{};
    ExeIoWrite(Self(user)->io, data, position, size, ExeIoImmediate, 0, &result);
    return result.error ? 0 : result.transferred;
}

// ArchiveFsIoDone hands kind to ArchiveIoDone untranslated, so the two sets of numbers must agree.
static_assert(kArchiveIoFlushDone == ExeIoKindFlush && kArchiveIoMarkerDone == ExeIoKindMark);

}  // namespace

// The archive reacts first and may issue further requests, each adding its own pending count; only
// then is this one dropped, as fs must outlive the call.
void ArchiveFsIoDone(ArchiveFs* fs, uint32_t kind) {
    if (fs->archive) ArchiveIoDone(fs->archive, kind);
    FileObjectReleasePending(fs);
}

void ArchiveFsDestroy(ArchiveFs* fs) {
    if (!fs->streams.Empty()) {
        char text[1024];
        uint32_t used = 0;
        text[0] = 0;
        for (OpenStream& stream : fs->streams) {
            const int n = std::snprintf(text + used, sizeof text - used, "File 0x%x:0x%x", stream.id,
                                        uint32_t{stream.stream});
            // snprintf returns the length it wanted: with 1010 bytes used, a 16-character entry
            // makes 1026, so the loop stops and the text stays cut but terminated.
            if (n < 0 || used + uint32_t(n) >= sizeof text) break;
            used += uint32_t(n);
        }
        EdWriteSection("Open files", text);
        EdAssert("Archive closed with open streams", ED_FILE, __LINE__);
    }
    // The file is cut to the end of owned space only after a change; otherwise, or with no
    // archive, its length stays.
    uint64_t end = ExeNoTruncate;
    if (fs->archive) {
        const uint64_t owned = ArchiveClose(fs->archive);
        fs->archive = nullptr;
        if (fs->modified) end = owned;
    }
    ExeIoClose(fs->io, end);
    fs->~ArchiveFs();
    MemFree(fs);
}

ArchiveFs* ExeFileOpenArchive(const char16_t* path, uint32_t flags, uint32_t* error, ArchiveProgress progress) {
    ED_ASSERT_MSG(path && path[0], "Empty path");
    uint32_t ignored;
    // Gives the error writes below a target, so they need no null test.
    if (!error) error = &ignored;
    // A reader opens read-only at once, so a later writer is refused rather than
    // sharing an object whose archive has no write hooks.
    const bool write = flags & FileFlagWrite;
    const uint32_t openFlags = write ? FileFlagWrite : FileFlagReadOnly;
    // Held to the end, so no other opener meets an object whose archive is not yet set.
    FileLockGuard guard;
    FileObject* found;
    ExeIoFile* io;
    uint64_t length = 0, lastWrite = 0;
    uint32_t openCode = 0;
    if (!FileFindOrOpen(path, openFlags, FileKindArchive, error, &found, &io, &length, &lastWrite, &openCode))
        return nullptr;
    if (found) return static_cast<ArchiveFs*>(found);
    auto* fs = new (MEM_ALLOC(sizeof(ArchiveFs), 0)) ArchiveFs;
    FileObjectInit(fs, path, io, FileKindArchive, openCode, length, lastWrite);
    fs->streams.HashSetup(&OpenStream::link, 8);
    fs->streams.SetMaxTableSize(1024);
    fs->writable = write;
    ArchiveIo hooks;
    hooks.user = fs;
    hooks.readAsync = &ReadAsync;
    hooks.readSync = &ReadSync;
    if (openCode == 0) {
        hooks.flushRequest = &FlushRequest;
        hooks.markerRequest = &MarkerRequest;
        hooks.writeAsync = &WriteAsync;
        hooks.writeSync = &WriteSync;
    }
    fs->archive = ArchiveCreate(write, hooks, length, progress);
    // The archive is null here, so ArchiveFsDestroy neither closes it nor changes the file's
    // length.
    if (!fs->archive) {
        FileObjectRelease(fs);
        *error = FileErrNotArchive;
        return nullptr;
    }
    *error = FileErrNone;
    return fs;
}

FileObject* ExeFileObject(ArchiveFs* fs) { return fs; }

ArchiveFs* ExeFileAsArchive(FileObject* file) {
    return file && file->kind == FileKindArchive ? static_cast<ArchiveFs*>(file) : nullptr;
}

bool ExeFileArchiveWritable(ArchiveFs* fs) {
    FileLockGuard guard;
    return fs->writable;
}

bool ExeFileHasStream(ArchiveFs* fs, uint32_t id, uint32_t stream) {
    // Table entries store the stream in one byte; without the check 0x100 would turn into stream
    // 0.
    ED_ASSERT(fs && id && stream <= 0xFF);
    FileLockGuard guard;
    return ArchiveFindStream(fs->archive, id, uint8_t(stream)) != 0;
}

namespace {

// Streams whose id no longer finds them leave the table: the index may be reused.
void DetachGone(ArchiveFs* fs) {
    for (OpenStream& stream : fs->streams) {
        // Index 0 for not found and the index of another chain both count as gone: a stream opened
        // at 20 whose id now leads to 31 is detached.
        if (ArchiveFindStream(fs->archive, stream.id, stream.stream) == stream.index) continue;
        fs->streams.Remove(&stream);
        stream.hasIndex = false;
        stream.gone = true;
    }
}

}  // namespace

// Takes no lock itself, so the caller must hold the file lock, as ExeFileDelete does. modified is
// set even if the id is absent, which lets the close cut the file.
bool ArchiveFsDeleteId(ArchiveFs* fs, uint32_t id) {
    fs->modified = true;
    const bool existed = ArchiveDeleteId(fs->archive, id);
    DetachGone(fs);
    return existed;
}

bool ArchiveFsLinkId(ArchiveFs* fs, uint32_t newId, uint32_t existingId) {
    fs->modified = true;
    const bool found = ArchiveLinkId(fs->archive, newId, existingId);
    // newId may lead to another chain from now on, so streams opened under it are checked again.
    DetachGone(fs);
    return found;
}

bool ExeFileDelete(ArchiveFs* fs, uint32_t id) {
    ED_ASSERT(fs && id);
    ED_ASSERT_MSG(fs->writable, "Archive opened read-only");
    FileLockGuard guard;
    return ArchiveFsDeleteId(fs, id);
}

bool ExeFileLinkId(ArchiveFs* fs, uint32_t newId, uint32_t existingId) {
    ED_ASSERT(fs && newId && existingId);
    ED_ASSERT_MSG(fs->writable, "Archive opened read-only");
    FileLockGuard guard;
    return ArchiveFsLinkId(fs, newId, existingId);
}

bool ExeFileGetInfo(ArchiveFs* fs, uint32_t id, uint32_t* first, uint32_t* last) {
    ED_ASSERT(fs && first && last);
    FileLockGuard guard;
    return ArchiveIdRange(fs->archive, id, first, last);
}

bool ExeFileStreamInfo(ArchiveFs* fs, uint32_t id, uint32_t stream, uint32_t* stored, uint32_t* trailerLength) {
    ED_ASSERT(fs && stored && trailerLength && stream <= 0xFF);
    FileLockGuard guard;
    ArchiveStreamDesc desc{};
    // A missing stream yields zeros and false, so both outputs are always set.
    const bool found = ArchiveStreamInfo(fs->archive, id, uint8_t(stream), &desc);
    *stored = found ? desc.size : 0;
    *trailerLength = found ? desc.trailerLength : 0;
    return found;
}

void ExeFileSetAutoFlush(ArchiveFs* fs, bool on) {
    ED_ASSERT(fs);
    FileLockGuard guard;
    ArchiveSetAutoFlush(fs->archive, on);
}

void ExeFileListStreams(ArchiveFs* fs, TArray<ArchiveStreamRecord>* out) {
    ED_ASSERT(fs && out);
    // One lock hold covers the whole listing, so no change made under the same lock can fall in
    // between.
    FileLockGuard guard;
    ArchiveListStreams(fs->archive, out);
}
