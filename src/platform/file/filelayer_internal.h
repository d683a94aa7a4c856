// Inside the file layer: the lock, the buffers, the common file object and the
// registry of open files, shared by the OS-file and archive parts. Nothing outside
// src/platform and tests/platform includes this header.
#pragma once
#include <cstdint>

#include "base/containers/hash.h"
#include "platform/exec/exe.h"
#include "platform/file/filelayer.h"

// ---- the file-system lock ----
void FileLock();
void FileUnlock();
bool FileLockHeld();  // by the calling thread
struct FileLockGuard {
    FileLockGuard() { FileLock(); }
    ~FileLockGuard() { FileUnlock(); }
    FileLockGuard(const FileLockGuard&) = delete;
    FileLockGuard& operator=(const FileLockGuard&) = delete;
};

// ---- buffers ----
constexpr uint32_t FileBufIdle = 0;
constexpr uint32_t FileBufReading = 1;
constexpr uint32_t FileBufWriting = 2;

// A reference-counted block: this header, then `size` data bytes and two zero bytes.
struct FileBuffer {
    int32_t refs;
    bool invalid;
    uint32_t expectedCrc;  // 0 none
    uint32_t trailerLength;
    ExeIoFile* ioFile;  // of the request in flight
    uint32_t requestId;
    int32_t holds;
    FileObject* keepAlive;  // while a request is in flight
    uint32_t size;
    uint32_t state;
    uint32_t capacity;  // data bytes allocated, not counting the two zero bytes
    uint32_t pad[3];

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};
static_assert(sizeof(FileBuffer) % 16 == 0, "data stays aligned");

// One reference for the creator.
FileBuffer* FileBufferCreate(uint32_t size, uint32_t trailerLength);
// A new buffer holding the bytes from `offset` to the end.
FileBuffer* FileBufferSub(FileBuffer* buffer, uint32_t offset);
void FileBufferShrink(FileBuffer* buffer, uint32_t size, uint32_t trailerLength);
void FileBufferAddRef(FileBuffer* buffer);
void FileBufferRelease(FileBuffer* buffer);
// The buffer a data pointer of a buffer belongs to.
FileBuffer* FileBufferOf(const void* data);
void FileBufferHold(FileBuffer* buffer);
void FileBufferUnhold(FileBuffer* buffer);
// Reads `size` bytes (the buffer's size) at `position` of the object's file.
void FileBufferRead(FileBuffer* buffer, FileObject* file, uint64_t position);
// Writes the first `size` bytes; `target` is told when it completes (none: nobody).
void FileBufferWrite(FileBuffer* buffer, FileObject* file, uint64_t position, uint32_t size,
                     FileObject* target);
// With the lock held and a hold on the buffer: returns once no read is in flight,
// leaving the lock while it waits.
void FileBufferWaitRead(FileBuffer* buffer);

// ---- file objects ----
constexpr uint32_t FileKindOs = 0;
constexpr uint32_t FileKindArchive = 1;

struct FileObject {
    char16_t* name;
    int32_t refs;
    ExeIoFile* io;
    uint32_t openCode;  // 0 when writable, else the error that forced a read-only open
    int32_t pending;
    uint32_t kind;
    uint64_t lastWrite;
    uint64_t length;  // at open
    uint32_t lastRequest;  // the last request queued; the system's file closes after it
    uint32_t writeFailures;  // writes and flushes of this object that the system refused
    THashLink<FileObject> link;
};

// Looks the name up, or opens it; on success `*file` is the shared object (a new
// reference) or none when the caller is to create the object around `*io`.
bool FileFindOrOpen(const char16_t* name, uint32_t flags, uint32_t kind, uint32_t* error,
                    FileObject** file, ExeIoFile** io, uint64_t* length, uint64_t* lastWrite,
                    uint32_t* openCode);
// Fills the common part of a new object (one reference) and enters it in the registry.
void FileObjectInit(FileObject* file, const char16_t* name, ExeIoFile* io, uint32_t kind, uint32_t openCode,
                    uint64_t length, uint64_t lastWrite);
// The open object of a name, or none.
FileObject* FileRegistryFind(const char16_t* name);
void FileObjectAddRef(FileObject* file);
void FileObjectRelease(FileObject* file);  // lock held
// The first pending operation takes a reference, the last one lets it go.
void FileObjectAddPending(FileObject* file);
void FileObjectReleasePending(FileObject* file);

// Each kind's completion handler (request kind, buffer when a read or write), and its
// destructor, run with the lock held.
void OsFileIoDone(OsFile* file, uint32_t kind);
void OsFileDestroy(OsFile* file);
struct ArchiveFs;
void ArchiveFsIoDone(ArchiveFs* fs, uint32_t kind);
void ArchiveFsDestroy(ArchiveFs* fs);

// The completion procedure of every file this layer opens.
uintptr_t FileIoCompletion(ExeIoFile* file, uint32_t kind, ExeIoCompletion* record, uintptr_t* userWord);

// Leaves the lock while writers must wait for buffers in flight.
void FileWaitWriteLimit();

// The comparison of registry names, by the file system's rule (one form per OS).
bool FileNamesMatch(const char16_t* a, const char16_t* b);
