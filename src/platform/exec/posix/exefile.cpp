// File requests on POSIX: positional reads and writes, truncation and flush, share
// modes as advisory whole-file locks (a conflict is a sharing violation).
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "platform/exec/exe_internal.h"
#include "platform/os/osfile.h"
#include "platform/os/osmsgbox.h"
#include "platform/exec/posix/exeposix_internal.h"
#include "platform/os/posix/osnative.h"

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 11644473600ll;

constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kShareWrite = 2;
enum : uint32_t { kCreateNew = 1, kCreateAlways = 2, kOpenExisting = 3, kOpenAlways = 4, kTruncateExisting = 5 };

long SystemPwrite(int fd, const void* data, unsigned long size, long long offset) {
    return pwrite(fd, data, size, offset);
}
// WriteAt loads this pointer once per request, so replacing it affects the next write and never
// switches functions halfway through one.
std::atomic<ExePwriteFn> g_pwrite{&SystemPwrite};

// The thread's last system error from errno, as the executive's code.
ExeIoError MapErrno() {
    // Reads errno, so it must run before any other call that could change it; the error paths
    // below therefore map first and close the descriptor afterwards.
    ExeOsSetLastErrorFromHost(errno);
    return ExeMapWin32Error();
}

// Counts 100 ns units since 1601. For 1.5 s after the Unix epoch: (1 + 11644473600) * 10000000 +
// 500000000 / 100 = 116444736015000000.
uint64_t FileTimeOf(const timespec& ts) {
    return static_cast<uint64_t>((static_cast<int64_t>(ts.tv_sec) + kUnixEpochSeconds) * 10000000ll +
                                 ts.tv_nsec / 100);
}

// Opens, checks that it is a disk file (a FIFO or device is "not found") and takes the
// lock that stands for the share mode. -1 with *error set on failure.
int OpenLocked(const char* path, int oflags, int lockMode, bool truncate, ExeIoError* error) {
    // Non-blocking, so that opening a FIFO cannot hang before its type is known.
    const int fd = open(path, oflags | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = MapErrno();
        return -1;
    }
    struct stat st;
    // A failing fstat is reported as "not found" too, so errno is not consulted on this path.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = ExeIoNotFound;
        return -1;
    }
    // LOCK_NB makes a conflict fail at once instead of blocking the caller. An flock lock belongs
    // to this open of the file, so a second open within the same process conflicts as well, and
    // closing the descriptor gives the lock up.
    if (lockMode && flock(fd, lockMode | LOCK_NB) != 0) {
        *error = MapErrno();
        close(fd);
        return -1;
    }
    // Truncating only once the lock is ours never cuts a file someone else holds.
    if (truncate && ftruncate(fd, 0) != 0) {
        *error = MapErrno();
        close(fd);
        return -1;
    }
    // The flag was needed only while the file type was unknown; clearing it leaves the lock in
    // place, because the descriptor stays the same.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *error = ExeIoOk;
    return fd;
}

// Takes over the descriptor: it is closed here when fstat fails, otherwise it belongs to the
// returned object and is closed by the last Release. The fstat is skipped when the caller wants
// neither length nor time.
ExeIoFile* Finish(int fd, ExeIoCompletionProc proc, uintptr_t user, ExeIoError* error, uint64_t* length,
                  uint64_t* lastWrite) {
    if (length || lastWrite) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            *error = MapErrno();
            close(fd);
            return nullptr;
        }
        if (length) *length = static_cast<uint64_t>(st.st_size);
        if (lastWrite) *lastWrite = FileTimeOf(st.st_mtim);
    }
    auto* file = new (MEM_ALLOC(sizeof(ExeIoFile), 0)) ExeIoFile;
    file->fd = fd;
    file->proc = proc;
    file->user = user;
    return file;
}

// Reads up to length bytes; the rest of the buffer is zero-filled.
void ReadAt(int fd, void* buffer, uint64_t offset, uint32_t length, ExeIoCompletion* out) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    uint32_t error = ExeIoOk;
    // The end of the range must fit a signed 64-bit offset. Subtracting length from the limit,
    // rather than adding it to offset, keeps the test itself from wrapping around.
    if (offset > static_cast<uint64_t>(INT64_MAX) - length) {
        error = ExeIoBadPath;
    } else {
        // One pread may deliver less than asked, so the loop runs until the buffer is full, the
        // file ends or an error comes. Reading 100 bytes at offset 950 of a 1000-byte file gets
        // 50, then 0: the result is ExeIoOk with transferred 50, and the last 50 bytes are zeroed.
        while (done < length) {
            const ssize_t n = pread(fd, bytes + done, length - done, static_cast<off_t>(offset + done));
            if (n > 0) {
                done += static_cast<uint32_t>(n);
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                error = MapErrno();
                break;
            }
        }
    }
    // Runs after errors and a rejected offset as well, so the caller never sees stale bytes beyond
    // transferred.
    if (done < length) memset(bytes + done, 0, length - done);
    out->result = error;
    out->transferred = done;
}

// Ends the whole process from whichever thread was writing. _exit skips static destructors and
// atexit handlers, so nothing else is flushed or torn down.
[[noreturn]] void DiskFull() {
    OsShowErrorBox("Error", "Disk full!");
    MemSuppressLeakReport();
    _exit(1);
}

void WriteAt(int fd, const void* buffer, uint64_t offset, uint32_t length, ExeIoCompletion* out) {
    auto* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    uint32_t error = ExeIoOk;
    if (offset > static_cast<uint64_t>(INT64_MAX) - length) {
        error = ExeIoBadPath;
    } else {
        const ExePwriteFn write = g_pwrite.load();
        while (done < length) {
            const long n = write(fd, bytes + done, length - done, static_cast<long long>(offset + done));
            if (n > 0) {
                // A short write is continued from where it stopped; transferred therefore counts
                // the bytes written before a later error.
                done += static_cast<uint32_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // A return of 0 sets no errno. Treating it as a full disk ends the loop, which
                // would otherwise make no progress.
                if (n == 0) errno = ENOSPC;
                if (errno == ENOSPC || errno == EDQUOT) DiskFull();
                error = MapErrno();
                break;
            }
        }
    }
    out->result = error;
    out->transferred = done;
}

// Fills only what all kinds share; the caller adds offset, buffer and length as its kind needs
// them before handing the request to ExeQueueRequest.
ExeIoRequest* NewRequest(uint32_t kind, uint32_t notify, uintptr_t user) {
    auto* request = static_cast<ExeIoRequest*>(MEM_ALLOC(sizeof(ExeIoRequest), 2));
    request->kind = kind;
    request->notify = notify;
    request->rec.user = user;
    return request;
}

}  // namespace

// The caller must already hold a reference, because a count that has reached 0 means the file is
// being freed.
void ExeFileAddRef(ExeIoFile* file) { file->refs.fetch_add(1); }

namespace {

// Every release drops its reference under the turn lock: a finishing request that
// advances the turn after its own release never touches a file another release freed.
void Release(ExeIoFile* file, bool advanceTurn) {
    int32_t left;
    {
        std::lock_guard turn(file->turnLock);
        left = file->refs.fetch_sub(1) - 1;
        ED_ASSERT_MSG(left >= 0, "ExeIoFile released too often");
        // Waiters are notified while the lock is still held: once it is dropped, another release
        // may free the file and its condition variable. With no reference left, there is nobody to
        // advance the turn for.
        if (left != 0 && advanceTurn) {
            ++file->turn;
            file->turnCv.notify_all();
        }
    }
    // Tests the local copy, since the file may already be gone when other references remained. The
    // lock's scope has ended, so the destructor does not destroy a held mutex.
    if (left != 0) return;
    close(file->fd);
    file->~ExeIoFile();
    MemFree(file);
}

}  // namespace

void ExeFileRelease(ExeIoFile* file) { Release(file, false); }

void ExeFileReleaseAndAdvance(ExeIoFile* file) { Release(file, true); }

// Does the work on the calling thread and leaves the outcome in the request's record. It neither
// drops the file reference nor advances the turn; a mark reaches the default case and does no I/O.
void ExeFileRun(ExeIoFile* file, ExeIoRequest* request) {
    ExeIoCompletion* rec = &request->rec;
    switch (request->kind) {
        case ExeIoKindFlush:
            rec->result = ExeIoOk;
            // Truncates before syncing, so that the new length is covered by the sync. The sync
            // runs even when truncation failed, but the first error is the one kept.
            if (rec->offset != ExeNoTruncate && ftruncate(file->fd, static_cast<off_t>(rec->offset)) != 0)
                rec->result = MapErrno();
            if (fdatasync(file->fd) != 0 && rec->result == ExeIoOk) rec->result = MapErrno();
            break;
        case ExeIoKindRead:
            ReadAt(file->fd, rec->buffer, rec->offset, rec->length, rec);
            break;
        case ExeIoKindWrite:
            WriteAt(file->fd, rec->buffer, rec->offset, rec->length, rec);
            break;
        default:
            break;
    }
}

ExeIoFile* ExePosixIoOpen(const char16_t* path, ExeIoCompletionProc proc, ExeIoOpenRecord* rec) {
    const uint32_t flags = rec->flags;
    ED_ASSERT_MSG(!((flags & ExeOpenWritable) && (flags & ExeOpenReadOnly)), "Writable and read-only");
    const osnative::NativePath native(path);
    if (!native.Ok()) {
        *rec->error = ExeMapWin32Error();
        return nullptr;
    }
    // With ExeOpenReadOnly the writable attempt is skipped, and a successful open reports this
    // initial code.
    ExeIoError error = ExeIoSharing;
    int fd = -1;
    if (!(flags & ExeOpenReadOnly)) {
        int oflags = O_RDWR;
        // Only a caller that insists on writing can create the file; the optional writable attempt
        // and the read-only fallback need an existing one.
        if ((flags & ExeOpenWritable) && !(flags & ExeOpenMustExist)) oflags |= O_CREAT;
        fd = OpenLocked(native.c_str(), oflags, LOCK_EX, false, &error);
    }
    if (fd < 0) {
        if (flags & ExeOpenWritable) {
            *rec->error = error;
            return nullptr;
        }
        ExeIoError readError;
        fd = OpenLocked(native.c_str(), O_RDONLY, LOCK_SH, false, &readError);
        if (fd < 0) {
            *rec->error = readError;
            return nullptr;
        }
        // The writable attempt's code tells the caller that the file is read-only.
    }
    *rec->error = error;
    // The error code is stored before this call so that a failure inside Finish can replace it.
    ExeIoFile* file = Finish(fd, proc, rec->user, rec->error, rec->length, rec->lastWrite);
    return file;
}

ExeIoFile* ExePosixIoOpenEx(const char16_t* path, ExeIoCompletionProc proc, ExeIoOpenExRecord* rec) {
    int oflags;
    const bool canWrite = rec->access & kGenericWrite;
    if (canWrite) oflags = (rec->access & kGenericRead) ? O_RDWR : O_WRONLY;
    else oflags = O_RDONLY;
    // Kept apart from the open flags instead of using O_TRUNC, which would empty the file before
    // OpenLocked has its lock.
    bool truncate = false;
    switch (rec->disposition) {
        case kCreateNew: oflags |= O_CREAT | O_EXCL; break;
        case kCreateAlways: oflags |= O_CREAT; truncate = true; break;
        case kOpenExisting: break;
        case kOpenAlways: oflags |= O_CREAT; break;
        case kTruncateExisting: truncate = true; break;
        default:
            *rec->error = ExeIoBadPath;
            return nullptr;
    }
    // Others may write: no lock. Read-only with others reading: shared. Else exclusive.
    int lockMode = LOCK_EX;
    // Sharing 3 contains the write bit and takes no lock. Sharing 1 gives a shared lock to a
    // reader but an exclusive one to a writer; sharing 0 is exclusive for both.
    if (rec->sharing & kShareWrite) lockMode = 0;
    else if (!canWrite && rec->sharing) lockMode = LOCK_SH;
    const osnative::NativePath native(path);
    if (!native.Ok()) {
        *rec->error = ExeMapWin32Error();
        return nullptr;
    }
    const int fd = OpenLocked(native.c_str(), oflags, lockMode, truncate, rec->error);
    if (fd < 0) return nullptr;
    return Finish(fd, proc, rec->user, rec->error, rec->length, rec->lastWrite);
}

// Truncates at once on the caller's thread and has no way to report a failure. The descriptor
// itself stays open until the last reference is released.
void ExePosixIoClose(ExeIoFile* file, uint64_t truncateAt) {
    if (truncateAt != ExeNoTruncate) {
        const int ignored = ftruncate(file->fd, static_cast<off_t>(truncateAt));
        (void)ignored;
    }
    ExeFileRelease(file);
}

uint32_t ExePosixIoRead(ExeIoFile* file, void* buffer, uint64_t offset, uint32_t length, uint32_t flags,
                        uintptr_t user, ExeIoResult* immediate) {
    // An immediate read runs on the caller's thread, bypasses the request queue and returns 0; its
    // outcome goes only to immediate. A queued one stores just the buffer pointer, so the buffer
    // must outlive the request.
    if (flags & ExeIoImmediate) {
        ExeIoCompletion rec{};
        ReadAt(file->fd, buffer, offset, length, &rec);
        if (immediate) *immediate = {rec.result, rec.transferred};
        return 0;
    }
    ExeIoRequest* request = NewRequest(ExeIoKindRead, flags & ExeIoNotify, user);
    request->rec.offset = offset;
    request->rec.buffer = buffer;
    request->rec.length = length;
    return ExeQueueRequest(file, request);
}

uint32_t ExePosixIoWrite(ExeIoFile* file, const void* buffer, uint64_t offset, uint32_t length,
                         uint32_t flags, uintptr_t user, ExeIoResult* immediate) {
    if (flags & ExeIoImmediate) {
        ExeIoCompletion rec{};
        WriteAt(file->fd, buffer, offset, length, &rec);
        if (immediate) *immediate = {rec.result, rec.transferred};
        return 0;
    }
    ExeIoRequest* request = NewRequest(ExeIoKindWrite, flags & ExeIoNotify, user);
    request->rec.offset = offset;
    // Reads and writes share one record with a non-const pointer; WriteAt takes it as const again.
    request->rec.buffer = const_cast<void*>(buffer);
    request->rec.length = length;
    return ExeQueueRequest(file, request);
}

uint32_t ExePosixIoFlush(ExeIoFile* file, uint32_t notify, uint64_t truncateAt, uintptr_t user) {
    ExeIoRequest* request = NewRequest(ExeIoKindFlush, notify, user);
    // The offset field carries the truncation length here; ExeNoTruncate makes the request a plain
    // sync.
    request->rec.offset = truncateAt;
    return ExeQueueRequest(file, request);
}

uint32_t ExePosixIoMark(ExeIoFile* file, uint32_t notify, uintptr_t user) {
    return ExeQueueRequest(file, NewRequest(ExeIoKindMark, notify, user));
}

uint32_t ExePosixIoSetFileTime(ExeIoFile* file, uint64_t fileTime) {
    const int64_t units = static_cast<int64_t>(fileTime) - kUnixEpochSeconds * 10000000ll;
    timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; only the modification time changes.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(units / 10000000);
    times[1].tv_nsec = static_cast<long>(units % 10000000) * 100;
    // Division rounds toward zero, so times before 1970 can leave negative nanoseconds, which
    // futimens rejects. For units = -1, 0 s and -100 ns become -1 s and 999999900 ns.
    if (times[1].tv_nsec < 0) {
        times[1].tv_nsec += 1000000000;
        times[1].tv_sec -= 1;
    }
    return futimens(file->fd, times) == 0 ? 1 : 0;
}

uint32_t ExeIoDelete(const char16_t* path) {
    ED_ASSERT(path);
    return OsDeleteFile(path) ? ExeIoOk : ExeMapWin32Error();
}

// Null restores the system's pwrite.
void ExeSetPwriteForTest(ExePwriteFn fn) { g_pwrite.store(fn ? fn : &SystemPwrite); }
