// OS files of the file layer: the content read once and shared, content writes
// queued one at a time in the order that keeps a grown file whole across a crash,
// and text decoding by byte-order mark.
#include <new>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/mem.h"
#include "platform/file/filelayer_internal.h"
#include "platform/os/osstr.h"

namespace {

// A record without a buffer truncates at the position and then flushes.
struct WriteRecord {
    // Byte offset where the write starts; in a record without a buffer, the length the file is cut
    // to.
    uint64_t position;
    uint32_t size;
    // Set when every earlier write must be flushed before this record may start.
    bool afterFlush;
    // While the record waits in the queue it owns one reference, taken in Issue and dropped in
    // StartHead.
    FileBuffer* buffer;
};

constexpr uint64_t k4GiB = uint64_t{1} << 32;

}  // namespace

// One open OS file. At most one queued step runs at a time: Issue starts a record or queues it,
// and each completion in OsFileIoDone starts the next. The counters and the queue change only with
// the file lock held.
struct OsFile : FileObject {
    // Null until the first open with FileFlagRead or the first content write; later opens share
    // it. A write swaps in a new buffer, so a reader holding the old one keeps its bytes.
    FileBuffer* content = nullptr;
    int32_t flushesInFlight = 0;
    int32_t writesInFlight = 0;
    TArray<WriteRecord> queue;
    // Where the file on disk ends once the requests started so far are done. Above logicalLength
    // it means stale bytes remain past the content, and OsFileDestroy cuts them off.
    uint64_t physicalEnd = 0;
    // Length of the newest content, set as soon as a write is issued, so the next write plans
    // against it and not against the disk.
    uint64_t logicalLength = 0;
};

namespace {

// Flushes, first cutting the file at `truncateAt` unless that is ExeNoTruncate. The pending count
// taken here keeps the object alive until OsFileIoDone lets it go.
void StartFlush(OsFile* file, uint64_t truncateAt) {
    if (truncateAt != ExeNoTruncate) file->physicalEnd = truncateAt;
    ++file->flushesInFlight;
    FileObjectAddPending(file);
    file->lastRequest =
        ExeIoFlush(file->io, ExeIoNotify, truncateAt, reinterpret_cast<uintptr_t>(static_cast<FileObject*>(file)));
}

void StartRecord(OsFile* file, const WriteRecord& record) {
    if (!record.buffer) {
        StartFlush(file, record.position);
        return;
    }
    ++file->writesInFlight;
    if (record.position + record.size > file->physicalEnd) file->physicalEnd = record.position + record.size;
    FileObjectAddPending(file);
    FileBufferWrite(record.buffer, file, record.position, record.size, file);
}

bool Idle(const OsFile* file) {
    return file->writesInFlight == 0 && file->flushesInFlight == 0 && file->queue.Empty();
}

// Starts the record at once when nothing runs or waits, else queues it. A record with `afterFlush`
// always goes through the queue, because its flush has to finish first. On the direct path no
// buffer reference is taken here.
void Issue(OsFile* file, uint64_t position, uint32_t size, bool afterFlush, FileBuffer* buffer) {
    const WriteRecord record{position, size, afterFlush, buffer};
    if (Idle(file) && !afterFlush) {
        StartRecord(file, record);
        return;
    }
    const bool nothingInFlight = file->writesInFlight == 0 && file->flushesInFlight == 0;
    if (buffer) FileBufferAddRef(buffer);
    // The queue as a whole holds one object reference, taken with its first record and released by
    // StartHead with its last, so a file closed by its users still writes out what waits.
    if (file->queue.Empty()) FileObjectAddRef(file);
    file->queue.Add(record);
    // With nothing in flight no completion would come to move the queue, so the flush is started
    // here and its completion starts the record.
    if (afterFlush && nothingInFlight) StartFlush(file, ExeNoTruncate);
}

// Starts the head record and lets go of what the queue held for it.
void StartHead(OsFile* file) {
    // Copied by value, since deleting the entry moves the others over it. The new request takes
    // its pending count before the queue's buffer and object references are dropped, so neither
    // count reaches zero in between.
    const WriteRecord head = file->queue[0];
    file->queue.DeleteOrdered(0);
    StartRecord(file, head);
    if (head.buffer) FileBufferRelease(head.buffer);
    if (file->queue.Empty()) FileObjectRelease(file);
}

}  // namespace

// Moves the queue on by one step. For a tail write followed by an `afterFlush` head: the tail's
// completion starts a flush, and that flush's completion starts the head.
void OsFileIoDone(OsFile* file, uint32_t kind) {
    if (kind == ExeIoKindFlush) --file->flushesInFlight;
    else if (kind == ExeIoKindWrite) --file->writesInFlight;
    // The pending operation is let go last: it may hold the object's last reference.
    if (!file->queue.Empty()) {
        if (kind == ExeIoKindWrite && file->queue[0].afterFlush) StartFlush(file, ExeNoTruncate);
        else if (!(kind == ExeIoKindFlush && file->flushesInFlight > 0)) StartHead(file);
    }
    FileObjectReleasePending(file);
}

void OsFileDestroy(OsFile* file) {
    ED_ASSERT(file->queue.Empty() && file->writesInFlight == 0 && file->flushesInFlight == 0);
    if (file->content) FileBufferRelease(file->content);
    // An unordered write that shortens the file leaves the cut to this point: 100 bytes replaced
    // by 40 give physicalEnd 100 and logicalLength 40, so the close truncates at 40.
    ExeIoClose(file->io, file->logicalLength < file->physicalEnd ? file->logicalLength : ExeNoTruncate);
    // The object was built by placement new in MemAlloc memory, so the destructor runs by hand
    // before the memory goes back.
    file->~OsFile();
    MemFree(file);
}

OsFile* ExeFileOpenOs(const char16_t* path, uint32_t flags, uint32_t* error) {
    ED_ASSERT_MSG(path && path[0], "Empty path");
    uint32_t ignored;
    if (!error) error = &ignored;
    FileLockGuard guard;
    // This wait may leave the lock, so it comes before the registry lookup and not between the
    // lookup and the entry of a new object.
    FileWaitWriteLimit();
    FileObject* found;
    ExeIoFile* io;
    uint64_t length = 0, lastWrite = 0;
    uint32_t openCode = 0;
    if (!FileFindOrOpen(path, flags, FileKindOs, error, &found, &io, &length, &lastWrite, &openCode))
        return nullptr;
    OsFile* file = static_cast<OsFile*>(found);
    if (!file) {
        file = new (MEM_ALLOC(sizeof(OsFile), 0)) OsFile;
        FileObjectInit(file, path, io, FileKindOs, openCode, length, lastWrite);
        file->physicalEnd = length;
        file->logicalLength = length;
    }
    // Null content also means that no content write was issued through this object, so the read
    // cannot overtake a queued one. An empty file gets an empty buffer and no request.
    if ((flags & FileFlagRead) && !file->content) {
        const uint64_t size = file->logicalLength;
        if (size > FileMaxContent) {
            // The size is the disk's word, not ours: too large to hold is a failed open.
            LogPrintfA(2, "ExeFileOpenOs: file of %llu bytes is too large to read", (unsigned long long)size);
            FileObjectRelease(file);
            *error = FileErrBadPath;
            return nullptr;
        }
        file->content = FileBufferCreate(static_cast<uint32_t>(size), 0);
        if (size) FileBufferRead(file->content, file, 0);
    }
    *error = FileErrNone;
    return file;
}

FileObject* ExeFileObject(OsFile* file) { return file; }

bool ExeFileOsReady(OsFile* file) {
    FileLockGuard guard;
    ED_ASSERT_MSG(file && file->content, "File opened without its content");
    return file->content->state != FileBufReading;
}

const void* ExeFileOsGetData(OsFile* file, uint32_t* size) {
    FileLockGuard guard;
    ED_ASSERT_MSG(file && file->content, "File opened without its content");
    FileBuffer* buffer = file->content;
    // The hold comes before the wait, which leaves the lock: another thread may replace
    // file->content meanwhile, and the hold keeps this buffer in memory. The local pointer is used
    // from here on for the same reason.
    FileBufferHold(buffer);
    FileBufferWaitRead(buffer);
    // A buffer marked invalid reports size 0 while the pointer is still non-null, so only a caller
    // that passes `size` can notice.
    if (size) *size = buffer->invalid ? 0 : buffer->size;
    return buffer->Data();
}

void ExeFileWriteOs(OsFile* file, const void* data, uint32_t size, bool ordered) {
    ED_ASSERT(file && (data || size == 0));
    FileLockGuard guard;
    FileWaitWriteLimit();
    FileBuffer* content = FileBufferCreate(size, 0);
    if (size) MemCopy(content->Data(), data, size);
    if (file->content) FileBufferRelease(file->content);
    file->content = content;
    const uint64_t old = file->logicalLength;
    // Growth writes the new tail past the old end first, then flushes, then overwrites the old
    // part. From 100 to 150 bytes: 50 bytes at 100, a flush, 100 bytes at 0. Until the flush is
    // done the old 100 bytes are untouched. An old length of 0 needs the tail only.
    if (ordered && size > old && old < k4GiB) {
        const uint32_t kept = static_cast<uint32_t>(old);
        FileBuffer* tail = FileBufferSub(content, kept);
        Issue(file, old, size - kept, false, tail);
        FileBufferRelease(tail);
        if (kept) Issue(file, 0, kept, true, content);
    } else if (ordered && (size < old || old >= k4GiB)) {
        if (size) Issue(file, 0, size, false, content);
        Issue(file, size, 0, false, nullptr);
    } else if (size) {
        Issue(file, 0, size, false, content);
    }
    file->logicalLength = size;
}

bool ExeFileDeleteOs(const char16_t* path, uint32_t* error) {
    ED_ASSERT_MSG(path && path[0], "Empty path");
    uint32_t ignored;
    if (!error) error = &ignored;
    FileLockGuard guard;
    // An object with writes still queued or in flight counts as open too. The lock is kept through
    // the delete, so no open through this layer can slip in between.
    if (FileRegistryFind(path)) {
        *error = FileErrInUse;
        return false;
    }
    if (ExeIoDelete(path) != ExeIoOk) {
        *error = FileErrDenied;
        return false;
    }
    *error = FileErrNone;
    return true;
}

// The caller's hold on `data` moves to the result: the same pointer comes back with its hold, or
// the input is let go and the new buffer held. Either way the caller releases the result only.
const char16_t* ExeFileDecodeText(const void* data, uint32_t size, uint32_t* bytes) {
    ED_ASSERT(data && bytes);
    FileLockGuard guard;
    FileBuffer* input = FileBufferOf(data);
    ED_ASSERT_MSG(input->holds > 0, "Text from data not held");
    const auto* in = static_cast<const uint8_t*>(data);
    // Read low byte first: bytes FF FE give 0xFEFF and need no work, FE FF give 0xFFFE and are
    // swapped. Under two bytes there is no mark, so the text is taken as ANSI.
    const uint32_t mark = size >= 2 ? uint32_t{in[0]} | uint32_t{in[1]} << 8 : 0;
    if (mark == 0xFEFF) {
        *bytes = size;
        return static_cast<const char16_t*>(data);
    }
    FileBuffer* out;
    if (mark == 0xFFFE) {
        out = FileBufferCreate(size, 0);
        uint8_t* o = out->Data();
        for (uint32_t i = 0; i + 1 < size; i += 2) {
            o[i] = in[i + 1];
            o[i + 1] = in[i];
        }
        // An odd last byte has no partner and is copied as it stands.
        if (size & 1) o[size - 1] = in[size - 1];
        *bytes = size;
    } else {
        // Twice the bytes must fit a buffer; a larger file reads as an empty text.
        uint32_t taken = size;
        if (taken > (FileMaxContent - 2) / 2) {
            LogPrintfA(2, "ExeFileDecodeText: text of %u bytes is too large", size);
            taken = 0;
        }
        // One unit for the mark plus at most one per input byte: 3 bytes give 4 units, so 8 bytes.
        // If the conversion yields fewer units, the rest stays zero and still counts in `*bytes`.
        const uint32_t chars = taken + 1;
        out = FileBufferCreate(2 * chars, 0);
        auto* text = reinterpret_cast<char16_t*>(out->Data());
        MemZero(text, 2 * chars);
        text[0] = 0xFEFF;
        // The input is followed by two zero bytes, so it is a terminated narrow text.
        if (taken) OsToWide(text + 1, reinterpret_cast<const char*>(in), chars);
        *bytes = 2 * chars;
    }
    // Held before the creator's reference is dropped, so the buffer is never without an owner.
    FileBufferHold(out);
    FileBufferRelease(out);
    FileBufferUnhold(input);
    return reinterpret_cast<const char16_t*>(out->Data());
}
