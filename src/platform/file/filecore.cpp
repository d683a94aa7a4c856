// The file layer's lock, the registry of open files, the shared open and the
// completion procedure of every request this layer issues.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/geom/crc.h"
#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "platform/file/filelayer_internal.h"
#include "platform/os/ospath.h"

namespace {

// Created at static initialisation, so every thread finds it; never destroyed
// while a worker may still complete a request at exit.
std::mutex& Lock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
thread_local bool t_held = false;
std::condition_variable_any& Closed() {
    static auto* cv = new std::condition_variable_any;
    return *cv;
}

struct Registry {
    THash<FileObject> hash;
    Registry() {
        hash.HashSetup(&FileObject::link, 8);
        hash.SetMaxTableSize(1024);
    }
};
Registry& Reg() {
    static Registry* registry = new Registry;
    return *registry;
}

// The last requests of closed objects: the executive lets go of the system's file
// only once its last request has finished.
struct Closing {
    ExeIoFile* io;
    uint32_t id;
};
TArray<Closing> g_closing;

uint64_t g_pendingBytes = 0;
// How long a wait for closes runs before it names the objects still open.
uint32_t g_closeReportMs = 30000;
uint32_t g_writeLimit = 0;

uint32_t NameHash(const char16_t* name) { return StrHashI(name, 0xFFFFFFFFu); }

FileObject* Lookup(const char16_t* name) {
    return Reg().hash.FindIf(NameHash(name),
                             [name](const FileObject& file) { return FileNamesMatch(file.name, name); });
}

// The executive's open flags for the layer's: write must be writable, read-only
// opens read-only at once, neither tries writable and falls back.
uint32_t ExeFlags(uint32_t flags) {
    uint32_t out = 0;
    if (flags & FileFlagWrite) out |= ExeOpenWritable;
    if (flags & FileFlagReadOnly) out |= ExeOpenReadOnly;
    return out;
}

}  // namespace

void FileLock() {
    Lock().lock();
    t_held = true;
}

void FileUnlock() {
    t_held = false;
    Lock().unlock();
}

bool FileLockHeld() { return t_held; }

bool FileFindOrOpen(const char16_t* name, uint32_t flags, uint32_t kind, uint32_t* error, FileObject** file,
                    ExeIoFile** io, uint64_t* length, uint64_t* lastWrite, uint32_t* openCode) {
    ED_ASSERT(FileLockHeld());
    *file = nullptr;
    *io = nullptr;
    if (FileObject* found = Lookup(name)) {
        if (found->kind != kind) {
            *error = FileErrInUse;
            return false;
        }
        if ((flags & FileFlagWrite) && found->openCode) {
            *error = found->openCode;
            return false;
        }
        FileObjectAddRef(found);
        *file = found;
        *error = FileErrNone;
        return true;
    }
    ExeIoError openError = ExeIoOk;
    ExeIoOpenRecord record{&openError, ExeFlags(flags), 0, length, lastWrite};
    *io = ExeIoOpen(name, &FileIoCompletion, &record);
    if (!*io) {
        ED_ASSERT_MSG(openError != ExeIoOk, "Failed open without an error code");
        *error = openError;
        return false;
    }
    *openCode = openError;
    *error = FileErrNone;
    return true;
}

void FileObjectInit(FileObject* file, const char16_t* name, ExeIoFile* io, uint32_t kind, uint32_t openCode,
                    uint64_t length, uint64_t lastWrite) {
    ED_ASSERT(FileLockHeld());
    file->name = StrDup(name);
    file->refs = 1;
    file->io = io;
    file->openCode = openCode;
    file->pending = 0;
    file->kind = kind;
    file->lastWrite = lastWrite;
    file->length = length;
    file->lastRequest = 0;
    file->writeFailures = 0;
    Reg().hash.Add(file, NameHash(name));
}

FileObject* FileRegistryFind(const char16_t* name) {
    ED_ASSERT(FileLockHeld());
    return Lookup(name);
}

void FileObjectAddRef(FileObject* file) {
    ED_ASSERT(file && file->refs > 0);
    ++file->refs;
}

void FileObjectRelease(FileObject* file) {
    ED_ASSERT(FileLockHeld());
    ED_ASSERT_MSG(file && file->refs > 0, "File object released too often");
    if (--file->refs) return;
    // Out of the registry first: a new open of the name from here on makes a new object.
    Reg().hash.Remove(file);
    char16_t* name = file->name;
    ExeIoFile* io = file->io;
    const uint32_t lastRequest = file->lastRequest;
    if (file->kind == FileKindOs) OsFileDestroy(reinterpret_cast<OsFile*>(file));
    else ArchiveFsDestroy(reinterpret_cast<ArchiveFs*>(file));
    MemFree(name);
    if (lastRequest) {
        // Finished entries go; one still running stays, however many there are, so a
        // wait for closed files never misses a handle still open.
        if (g_closing.Count() >= 64) {
            for (uint32_t i = g_closing.Count(); i-- > 0;)
                if (ExeIoWait(g_closing[i].io, g_closing[i].id, 0)) g_closing.DeleteUnordered(i);
        }
        g_closing.Add(Closing{io, lastRequest});
    }
    Closed().notify_all();
}

void FileObjectAddPending(FileObject* file) {
    if (file->pending++ == 0) FileObjectAddRef(file);
}

void FileObjectReleasePending(FileObject* file) {
    ED_ASSERT_MSG(file->pending > 0, "Pending operation released too often");
    if (--file->pending == 0) FileObjectRelease(file);
}

// ---- buffer requests ----

void FileBufferRead(FileBuffer* buffer, FileObject* file, uint64_t position) {
    ED_ASSERT(FileLockHeld());
    ED_ASSERT_MSG(buffer->state == FileBufIdle, "Buffer busy");
    ED_ASSERT(buffer->size != 0);
    FileBufferAddRef(buffer);
    FileObjectAddRef(file);
    buffer->keepAlive = file;
    g_pendingBytes += buffer->size;
    buffer->invalid = false;
    buffer->state = FileBufReading;
    buffer->ioFile = file->io;
    buffer->requestId = ExeIoRead(file->io, buffer->Data(), position, buffer->size, ExeIoNotify, 0);
    file->lastRequest = buffer->requestId;
}

void FileBufferWrite(FileBuffer* buffer, FileObject* file, uint64_t position, uint32_t size, FileObject* target) {
    ED_ASSERT(FileLockHeld());
    ED_ASSERT_MSG(buffer->state == FileBufIdle, "Buffer busy");
    ED_ASSERT(size != 0 && size <= buffer->size && buffer->expectedCrc == 0);
    FileBufferAddRef(buffer);
    FileObjectAddRef(file);
    buffer->keepAlive = file;
    g_pendingBytes += size;
    buffer->state = FileBufWriting;
    buffer->ioFile = file->io;
    buffer->requestId = ExeIoWrite(file->io, buffer->Data(), position, size, ExeIoNotify,
                                   reinterpret_cast<uintptr_t>(target));
    file->lastRequest = buffer->requestId;
}

void FileBufferWaitRead(FileBuffer* buffer) {
    ED_ASSERT(FileLockHeld() && buffer->holds > 0);
    while (buffer->state == FileBufReading) {
        ExeIoFile* io = buffer->ioFile;
        const uint32_t id = buffer->requestId;
        FileUnlock();
        ExeIoWait(io, id, ExeWaitForever);
        FileLock();
    }
}

uintptr_t FileIoCompletion(ExeIoFile*, uint32_t kind, ExeIoCompletion* record, uintptr_t*) {
    FileLockGuard guard;
    FileBuffer* buffer = nullptr;
    if (kind == ExeIoKindRead || kind == ExeIoKindWrite) buffer = FileBufferOf(record->buffer);
    // The buffer is idle before the target hears of it, so the target may start the
    // next request on it; the references go last.
    if (buffer) {
        g_pendingBytes -= record->length;
        buffer->ioFile = nullptr;
        buffer->requestId = 0;
        buffer->state = FileBufIdle;
        if (kind == ExeIoKindRead && buffer->expectedCrc) {
            // A failed read leaves zeros that no stored CRC matches.
            if (record->result != ExeIoOk || CrcCalc(0, buffer->Data(), buffer->size) != buffer->expectedCrc) {
                buffer->invalid = true;
                buffer->size = 0;
                buffer->trailerLength = 0;
                buffer->Data()[0] = buffer->Data()[1] = 0;
            }
        } else if (kind == ExeIoKindRead && record->result != ExeIoOk) {
            buffer->invalid = true;
        }
        buffer->expectedCrc = 0;
    }
    // A write or flush the system refused leaves the file short of its content; the
    // object keeps count, so writers that ask learn of it (FileWrite).
    if ((kind == ExeIoKindWrite || kind == ExeIoKindFlush) && record->result != ExeIoOk) {
        FileObject* failed = buffer ? buffer->keepAlive : reinterpret_cast<FileObject*>(record->user);
        if (failed) {
            ++failed->writeFailures;
            LogPrintfA(2, "FileIoCompletion: a %s of %u bytes at %llu failed (error %u)",
                       kind == ExeIoKindWrite ? "write" : "flush", record->length,
                       (unsigned long long)record->offset, record->result);
        }
    }
    if (record->user) {
        auto* target = reinterpret_cast<FileObject*>(record->user);
        if (target->kind == FileKindOs) OsFileIoDone(reinterpret_cast<OsFile*>(target), kind);
        else ArchiveFsIoDone(reinterpret_cast<ArchiveFs*>(target), kind);
    }
    if (!buffer) return 0;
    FileObject* file = buffer->keepAlive;
    buffer->keepAlive = nullptr;
    FileObjectRelease(file);
    FileBufferRelease(buffer);
    return 0;
}

// ---- the write limit ----

void ExeFileSetWriteLimit(uint32_t bytes) {
    FileLockGuard guard;
    g_writeLimit = bytes;
}

void FileWaitWriteLimit() {
    ED_ASSERT(FileLockHeld());
    uint32_t pause = 0;
    while (g_writeLimit && g_pendingBytes >= g_writeLimit) {
        FileUnlock();
        ExeSleep(pause);
        pause = 1;
        FileLock();
    }
}

void ExeFileSetCloseReportForTest(uint32_t milliseconds) {
    FileLockGuard guard;
    g_closeReportMs = milliseconds;
}

namespace {

// Waits until nothing of the path (none: of anything) is open, at most `limitMs`
// (ExeWaitForever: no limit); false when something still is by then.
bool FileWaitClosedUntil(const char16_t* path, uint32_t limitMs) {
    // Objects are registered under the full form their opens made of the name; any
    // other spelling of the same file would find none and return at once, while the
    // object and its system file are still open.
    char16_t full[PathChars];
    if (path && OsGetFullPath(full, path, PathChars)) path = full;
    TArray<Closing> closing;
    {
        std::unique_lock lock(Lock());
        const auto closed = [path] { return path ? Lookup(path) == nullptr : Reg().hash.Empty(); };
        // A wait that lasts names what keeps it once, outside the lock (a log sink may
        // write a file), and goes on waiting: a leaked object shows its owner's file.
        const uint32_t reportMs = std::min(g_closeReportMs, limitMs);
        if (!Closed().wait_for(lock, std::chrono::milliseconds(reportMs), closed)) {
            std::vector<std::pair<std::u16string, int32_t>> open;
            for (const FileObject& file : Reg().hash)
                if (!path || FileNamesMatch(file.name, path)) open.emplace_back(file.name, file.refs);
            lock.unlock();
            for (const auto& [name, refs] : open)
                LogPrintf(2, u"ExeFileWaitClosed: still open after %u ms: %s (%d references)", reportMs,
                          name.c_str(), refs);
            lock.lock();
            if (limitMs == ExeWaitForever)
                Closed().wait(lock, closed);
            else if (!Closed().wait_for(lock, std::chrono::milliseconds(limitMs - reportMs), closed))
                return false;
        }
        closing.Swap(g_closing);
    }
    for (const Closing& c : closing) ExeIoWait(c.io, c.id, ExeWaitForever);
    return true;
}

}  // namespace

void ExeFileWaitClosed(const char16_t* path) { FileWaitClosedUntil(path, ExeWaitForever); }

bool ExeFileWaitClosedForTest(const char16_t* path, uint32_t milliseconds) {
    return FileWaitClosedUntil(path, milliseconds);
}

uint32_t ExeFileWriteFailures(FileObject* file) {
    FileLockGuard guard;
    return file->writeFailures;
}

uint32_t ExeFileWaitWrites(FileObject* file) {
    FileLockGuard guard;
    // Requests of one file finish in the order they were queued, so the last one
    // queued stands for all before it. An OS file queues its next content write
    // from a completion: it is done only once nothing of it is pending.
    for (;;) {
        const uint32_t last = file->lastRequest;
        if (last) {
            ExeIoFile* io = file->io;
            FileUnlock();
            ExeIoWait(io, last, ExeWaitForever);
            FileLock();
        }
        if (file->kind != FileKindOs || file->pending == 0 || file->lastRequest == last) break;
    }
    return file->writeFailures;
}

void ExeFileAddRef(FileObject* file) {
    FileLockGuard guard;
    FileObjectAddRef(file);
}

void ExeFileRelease(FileObject* file) {
    FileLockGuard guard;
    FileObjectRelease(file);
}
