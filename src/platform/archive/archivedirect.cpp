#include "platform/archive/archivedirect.h"

#include <mutex>
#include <new>

#include "base/geom/crc.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/mem.h"

struct ArchiveDirect {
    std::mutex lock;
    ExeIoFile* file = nullptr;
    DataArchive* archive = nullptr;
    TArray<uint32_t> issued;  // requests of any kind since the last wait
    bool writable = false;
    bool modified = false;
};

namespace {

ArchiveDirect* Self(void* user) { return static_cast<ArchiveDirect*>(user); }

void Issued(ArchiveDirect* direct, uint32_t id) {
    if (!id) return;
    direct->issued.Add(id);
}

void FlushRequest(void* user) { Issued(Self(user), ExeIoFlush(Self(user)->file, 1, ExeNoTruncate, 0)); }
void MarkerRequest(void* user) { Issued(Self(user), ExeIoMark(Self(user)->file, 1, 0)); }

// Stream reads run on the calling thread, which waits for them anyway: a hand-off to
// the worker and back cost more than the read. Their data was written the same way,
// so nothing queued can still be on its way to those bytes.
void ReadAsync(void* user, void* buffer, uint64_t position, uint32_t size) {
    ExeIoRead(Self(user)->file, buffer, position, size, ExeIoImmediate, 0);
}

uint32_t ReadSync(void* user, void* buffer, uint64_t position, uint32_t size) {
    ExeIoResult result{};
    ExeIoRead(Self(user)->file, buffer, position, size, ExeIoImmediate, 0, &result);
    return result.error ? 0 : result.transferred;
}

// The bytes are copied: the archive may change its own metadata at once. The copy
// rides along as the request's user value and is freed by the completion.
void WriteAsync(void* user, const void* data, uint64_t position, uint32_t size) {
    void* copy = MEM_DUP(data, size, 0);
    Issued(Self(user), ExeIoWrite(Self(user)->file, copy, position, size, ExeIoNotify,
                                  reinterpret_cast<uintptr_t>(copy)));
}

uint32_t WriteSync(void* user, const void* data, uint64_t position, uint32_t size) {
    ExeIoResult result{};
    ExeIoWrite(Self(user)->file, data, position, size, ExeIoImmediate, 0, &result);
    return result.error ? 0 : result.transferred;
}

// A stream's bytes go to the file's cache at once, from the caller's buffer: no copy
// and no hand-off. They go to space nothing live uses, and only the flush requested
// after them names them, so a crash loses no more than it did queued.
void WriteData(void* user, const void* data, uint64_t position, uint32_t size) {
    ExeIoResult result{};
    ExeIoWrite(Self(user)->file, data, position, size, ExeIoImmediate, 0, &result);
    if (result.error || result.transferred != size)
        LogPrintfA(2, "ArchiveDirectWrite: writing %u bytes at %llu failed (%u)", size,
                   static_cast<unsigned long long>(position), result.error);
}

uintptr_t Completion(ExeIoFile*, uint32_t kind, ExeIoCompletion* record, uintptr_t* userWord) {
    if (record->user) {  // a write's copy, whatever became of the write
        MemFree(reinterpret_cast<void*>(record->user));
        return 0;
    }
    if (kind != ExeIoKindFlush && kind != ExeIoKindMark) return 0;
    ArchiveDirect* direct = reinterpret_cast<ArchiveDirect*>(*userWord);
    std::lock_guard guard(direct->lock);
    if (direct->archive) ArchiveIoDone(direct->archive, kind);
    return 0;
}

static_assert(kArchiveIoFlushDone == ExeIoKindFlush && kArchiveIoMarkerDone == ExeIoKindMark);

void Destroy(ArchiveDirect* direct) {
    direct->~ArchiveDirect();
    MemFree(direct);
}

}  // namespace

ArchiveDirect* ArchiveDirectOpen(const char16_t* path, bool write, uint32_t* error, ArchiveProgress progress) {
    auto* direct = new (MEM_ALLOC(sizeof(ArchiveDirect), 0)) ArchiveDirect;
    ExeIoError openError = ExeIoOk;
    uint64_t length = 0;
    ExeIoOpenRecord record{&openError, write ? ExeOpenWritable : ExeOpenReadOnly,
                           reinterpret_cast<uintptr_t>(direct), &length, nullptr};
    direct->file = ExeIoOpen(path, &Completion, &record);
    if (!direct->file) {
        *error = openError;
        Destroy(direct);
        return nullptr;
    }
    direct->writable = write;
    ArchiveIo io;
    io.user = direct;
    io.readAsync = &ReadAsync;
    io.readSync = &ReadSync;
    if (write) {
        io.flushRequest = &FlushRequest;
        io.markerRequest = &MarkerRequest;
        io.writeAsync = &WriteAsync;
        io.writeSync = &WriteSync;
        io.writeData = &WriteData;
    }
    {
        std::lock_guard guard(direct->lock);
        direct->archive = ArchiveCreate(write, io, length, progress);
    }
    if (!direct->archive) {
        ExeIoClose(direct->file, ExeNoTruncate);
        Destroy(direct);
        *error = 6;
        return nullptr;
    }
    *error = ExeIoOk;
    return direct;
}

void ArchiveDirectWait(ArchiveDirect* direct) {
    for (;;) {
        TArray<uint32_t> ids;
        {
            std::lock_guard guard(direct->lock);
            ids.Swap(direct->issued);
        }
        if (ids.Empty()) return;
        // The last one finishes after its completion has issued what follows it, but an
        // earlier one may still be letting go of the file: wait for each.
        for (uint32_t i = ids.Count(); i-- > 0;) ExeIoWait(direct->file, ids[i], ExeWaitForever);
    }
}

void ArchiveDirectClose(ArchiveDirect* direct) {
    ArchiveDirectWait(direct);
    uint64_t end;
    {
        std::lock_guard guard(direct->lock);
        end = ArchiveClose(direct->archive);
        direct->archive = nullptr;
    }
    ExeIoClose(direct->file, direct->modified ? end : ExeNoTruncate);
    Destroy(direct);
}

bool ArchiveDirectHas(ArchiveDirect* direct, uint32_t id, uint8_t stream) {
    std::lock_guard guard(direct->lock);
    return ArchiveFindStream(direct->archive, id, stream) != 0;
}

bool ArchiveDirectRead(ArchiveDirect* direct, uint32_t id, uint8_t stream, TArray<uint8_t>* out,
                       uint16_t* trailerLength) {
    uint32_t crc = 0;
    ArchiveStreamDesc desc;
    {
        std::lock_guard guard(direct->lock);
        if (!ArchiveStreamInfo(direct->archive, id, stream, &desc)) return false;
        out->Truncate(0);
        out->SetCount(desc.size, false);
        if (desc.size) crc = ArchiveReadStream(direct->archive, desc.index, out->Data());
    }
    if (trailerLength) *trailerLength = desc.trailerLength;
    if (!desc.size) return true;
    if (CrcCalc(0, out->Data(), desc.size) == crc) return true;
    LogPrintfA(2, "ArchiveDirectRead: file 0x%x stream 0x%x is corrupt", id, stream);
    std::lock_guard guard(direct->lock);
    if (direct->writable) ArchiveRequestRepair(direct->archive);
    return false;
}

void ArchiveDirectWrite(ArchiveDirect* direct, uint32_t id, uint8_t stream, const void* data, uint32_t size,
                        uint16_t trailerLength) {
    std::lock_guard guard(direct->lock);
    direct->modified = true;
    ArchiveWriteStream(direct->archive, id, stream, data, size, trailerLength);
}

bool ArchiveDirectDelete(ArchiveDirect* direct, uint32_t id) {
    std::lock_guard guard(direct->lock);
    direct->modified = true;
    return ArchiveDeleteId(direct->archive, id);
}

bool ArchiveDirectLink(ArchiveDirect* direct, uint32_t newId, uint32_t existingId) {
    std::lock_guard guard(direct->lock);
    direct->modified = true;
    return ArchiveLinkId(direct->archive, newId, existingId);
}

void ArchiveDirectList(ArchiveDirect* direct, TArray<ArchiveStreamRecord>* out) {
    std::lock_guard guard(direct->lock);
    ArchiveListStreams(direct->archive, out);
}

void ArchiveDirectSetAutoFlush(ArchiveDirect* direct, bool on) {
    std::lock_guard guard(direct->lock);
    ArchiveSetAutoFlush(direct->archive, on);
}
