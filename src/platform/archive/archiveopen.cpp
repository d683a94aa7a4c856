// Opening: trust the table the header names when everything checks out, otherwise
// search the file for the newest valid table, verify every stored item and keep
// what survives. Only an empty file or one whose creation was cut short is ever
// turned into a new archive.
#include <algorithm>
#include <new>

#include "base/geom/crc.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/mem.h"
#include "platform/archive/archive_internal.h"

namespace {

constexpr uint32_t kRepairChunk = 1u << 20;
constexpr uint32_t kMinCheckSteps = 10;

struct Progress {
    ArchiveProgress callback;
    uint32_t step = 0;
    uint32_t total = 0;
    void Report(uint32_t at) {
        if (callback) callback(at, total);
    }
};

bool HasStreams(const DataArchive* archive) { return ArchiveNextInUse(&archive->mft, 0, false) != 0; }

// Loads a table and, when it holds streams, the directory of entry 2. A read budget
// (the search's) pays for both; once spent it is 0 and nothing more is read.
bool LoadTableAndDir(DataArchive* archive, uint64_t position, uint32_t size, uint64_t fileSize,
                     uint32_t* generation, bool quiet, uint64_t* readBudget = nullptr) {
    ArchiveDirClear(&archive->dir);
    if (!ArchiveLoadMft(&archive->mft, archive->io, position, size, fileSize, generation, quiet, readBudget)) {
        return false;
    }
    if (!HasStreams(archive)) return true;
    const MftEntry& dir = archive->mft.entries[kMftEntryDir];
    if (dir.size == 0 || dir.trailerLength != 0) {
        if (!quiet) LogPrintfA(2, "ArchiveLoadDir: streams but no directory");
        return false;
    }
    if (readBudget) {
        if (dir.size > *readBudget) {
            *readBudget = 0;
            return false;
        }
        *readBudget -= dir.size;
    }
    return ArchiveLoadDir(&archive->dir, &archive->mft, archive->io, quiet);
}

// What the search may read beyond its one pass over the file. Every candidate's
// cheap fields are checked from the pass itself; only a candidate that passes them
// is read whole. A genuine file holds few table copies and they seldom overlap, so
// twice the file is far more than a repair needs, while a file with a table head in
// every block claiming the rest of the file stays linear instead of quadratic.
uint64_t SearchReadBudget(uint64_t fileSize) { return 2 * fileSize + kRepairChunk; }

// The newest valid table anywhere in the file, by wrap-safe generation.
bool SearchTables(DataArchive* archive, uint64_t fileSize, uint8_t* buffer, Progress* progress) {
    if (fileSize == 0) return false;
    const uint32_t block = archive->space.blockSize;
    bool found = false, lastLoadedIsKept = false;
    uint64_t keptPosition = 0;
    uint32_t keptSize = 0, keptGeneration = 0, refused = 0;
    uint64_t budget = SearchReadBudget(fileSize);
    bool spent = false;
    for (uint64_t chunk = 0; chunk < fileSize && !spent; chunk += kRepairChunk) {
        progress->Report(progress->step++);
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kRepairChunk, fileSize - chunk));
        archive->io.readSync(archive->io.user, buffer, chunk, length);
        for (uint32_t offset = 0; offset < length && !spent; offset += block) {
            uint64_t candidateSize;
            if (!ArchiveLooksLikeMft(buffer + offset, length - offset, &candidateSize)) continue;
            if (candidateSize > kArchiveMaxMetaSize) continue;
            uint32_t generation;
            const bool ok = LoadTableAndDir(archive, chunk + offset, static_cast<uint32_t>(candidateSize),
                                            fileSize, &generation, true, &budget);
            lastLoadedIsKept = false;
            if (!ok) {
                if (!budget) {
                    spent = true;
                    LogPrintfA(2, "ArchiveCreate: table search stopped at %llu: it read twice the file",
                               static_cast<unsigned long long>(chunk + offset));
                }
                ++refused;
                continue;
            }
            if (!found || static_cast<int32_t>(generation - keptGeneration) > 0) {
                found = true;
                keptPosition = chunk + offset;
                keptSize = static_cast<uint32_t>(candidateSize);
                keptGeneration = generation;
                lastLoadedIsKept = true;
            }
        }
    }
    if (refused) LogPrintfA(2, "ArchiveCreate: %u damaged table copies passed over", refused);
    if (!found || keptGeneration == 0) return false;
    if (!lastLoadedIsKept) {
        // The bytes were valid a moment ago; if they changed since, give up rather
        // than trust them.
        uint32_t generation;
        if (!LoadTableAndDir(archive, keptPosition, keptSize, fileSize, &generation, false) ||
            generation != keptGeneration) {
            LogPrintfA(2, "ArchiveCreate: table at %llu changed during repair",
                       static_cast<unsigned long long>(keptPosition));
            return false;
        }
    }
    archive->header.tablePosition = keptPosition;
    archive->header.tableSize = keptSize;
    return true;
}

// Verifies every stored item; a file with any damaged stream is dropped whole.
void CheckStreams(DataArchive* archive, uint64_t fileSize, uint8_t* buffer, Progress* progress,
                  uint32_t searchSteps, uint32_t checkSteps) {
    ArchiveMft* mft = &archive->mft;
    const uint32_t count = mft->entries.Count();
    // Chains were validated on load: every follower has exactly one predecessor.
    TArray<uint32_t> previous;
    previous.SetCount(count, true);
    for (uint32_t i = ArchiveNextInUse(mft, 0, false); i; i = ArchiveNextInUse(mft, i, false)) {
        if (mft->entries[i].next) previous[mft->entries[i].next] = i;
    }
    uint32_t reported = 0;
    for (uint32_t i = ArchiveNextInUse(mft, 0, false); i; i = ArchiveNextInUse(mft, i, false)) {
        while (reported < checkSteps &&
               uint64_t{i} * 65536 / count >= uint64_t{reported} * 65536 / checkSteps) {
            progress->Report(searchSteps + reported++);
        }
        const MftEntry entry = mft->entries[i];
        uint32_t crc = 0;
        if (entry.size && entry.position <= fileSize && entry.size <= fileSize - entry.position) {
            for (uint32_t done = 0; done < entry.size;) {
                const uint32_t piece = std::min(kRepairChunk, entry.size - done);
                archive->io.readSync(archive->io.user, buffer, entry.position + done, piece);
                crc = CrcCalc(crc, buffer, piece);
                done += piece;
            }
        }
        if (crc == entry.crc) continue;
        uint32_t head = i;
        while (!(mft->entries[head].flags & kMftFlagHead)) head = previous[head];
        LogPrintfA(2, "ArchiveCreate: entry %u fails its CRC check; dropping the file of entry %u", i, head);
        ArchiveFreeChain(mft, head);
        ArchiveDirRemoveIndex(&archive->dir, head);
    }
    progress->Report(progress->total);
}

bool Repair(DataArchive* archive, bool loaded, uint64_t fileSize, ArchiveProgress callback) {
    LogPrintfA(1, "Repairing corrupt archive");
    uint8_t* buffer = static_cast<uint8_t*>(MEM_ALLOC(kRepairChunk, 0));
    const uint32_t chunks = static_cast<uint32_t>((fileSize + kRepairChunk - 1) / kRepairChunk);
    const uint32_t searchSteps = loaded ? 0 : chunks;
    const uint32_t checkSteps = std::max(chunks, kMinCheckSteps);
    Progress progress{callback, 0, searchSteps + checkSteps};
    bool ok = loaded || SearchTables(archive, fileSize, buffer, &progress);
    if (ok) {
        CheckStreams(archive, fileSize, buffer, &progress, searchSteps, checkSteps);
        if (archive->io.Writable()) {
            ArchiveMarkDirty(archive);
            ArchiveFlush(archive);
        }
    }
    MemFree(buffer);
    return ok;
}

// A new empty archive over the file: header first (synchronously, dirty), then the
// first table through an ordinary flush.
bool Rebuild(DataArchive* archive) {
    ArchiveDirClear(&archive->dir);
    archive->space.blockSize = kArchiveDefaultBlockSize;
    ArchiveCreateMft(&archive->mft);
    ArchiveSetEntryData(&archive->mft, kMftEntryHeader, kArchiveHeaderSize, 0, 0);
    archive->header = {kArchiveMagic, kArchiveHeaderSize, kArchiveDefaultBlockSize, 0, 0, 0, kArchiveFlagDirty};
    ArchiveHeaderSeal(&archive->header);
    if (archive->io.writeSync(archive->io.user, &archive->header, 0, kArchiveHeaderSize) != kArchiveHeaderSize) {
        LogPrintfA(2, "ArchiveCreate: header write failed");
        return false;
    }
    archive->dirty = true;
    archive->flushState = kArchiveFlushIdle;
    ArchiveFlush(archive);
    return true;
}

}  // namespace

DataArchive* ArchiveCreate(bool create, const ArchiveIo& io, uint64_t fileSize, ArchiveProgress progress) {
    ED_ASSERT(io.readSync && io.readAsync);
    const bool writable = io.Writable();
    ED_ASSERT_MSG(!writable || (io.writeSync && io.flushRequest && io.markerRequest), "Incomplete archive hooks");
    ED_ASSERT_MSG(!create || writable, "Creating a read-only archive");
    auto* archive = new (MEM_ALLOC(sizeof(DataArchive), 0)) DataArchive;
    archive->io = io;

    ArchiveHeader header{};
    if (fileSize >= kArchiveHeaderSize) io.readSync(io.user, &header, 0, kArchiveHeaderSize);
    const bool headerValid = ArchiveHeaderValid(header, fileSize);
    bool interruptedCreation = false;
    if (headerValid) {
        const bool repairRequested = header.flags & kArchiveFlagRepair;
        header.flags = 0;
        archive->header = header;
        archive->space.blockSize = header.blockSize;
        bool loaded = false;
        uint32_t generation;
        if (header.tableSize) {
            loaded = LoadTableAndDir(archive, header.tablePosition, header.tableSize, fileSize, &generation, false);
        }
        if (loaded && !repairRequested) return archive;
        // Only creation writes a header naming no table, and it stores nothing before
        // its first table is down.
        interruptedCreation = header.tableSize == 0;
        if (Repair(archive, loaded, fileSize, progress)) return archive;
    } else if (fileSize) {
        LogPrintfA(2, "ArchiveCreate: not a data archive (bad header)");
    }
    if (create && (fileSize == 0 || interruptedCreation) && Rebuild(archive)) return archive;
    if (create && fileSize) LogPrintfA(2, "ArchiveCreate: refusing to overwrite a file that is no usable archive");
    ArchiveClose(archive);
    return nullptr;
}
