// The store's work on one entry: reading a parked form, decompressing against the
// old version and checking, expanding and writing; the walk over a work list; the
// clean-up pass after the dependency list is loaded.
#include <algorithm>
#include <cstring>

#include "base/compress/cmp.h"
#include "base/diag/log.h"
#include "base/geom/crc.h"
#include "client/bloat/dnbloat.h"
#include "client/fcstore/fcarchive_internal.h"
#include "client/filedep/fcdep.h"
#include "client/filesrv/fcwire.h"
#include "platform/file/filelayer.h"

namespace {

constexpr uint32_t kSearchLimit = 64;

bool IsDependencyList(uint32_t baseId) { return baseId == FcDepListBaseId || baseId == FcDepListBaseIdOld; }

// Runs a client call with the store lock released.
template <class F>
void Unlocked(FcStoreLock& lock, F&& f) {
    lock.unlock();
    f();
    lock.lock();
}

void FailedCheck(FcStoreLock& lock, uint32_t fileId, uint32_t baseId) {
    FcStore& s = FcStoreState();
    if (s.client.failedCheck) Unlocked(lock, [&] { s.client.failedCheck(fileId, baseId); });
}

// Base ids the old list named and the new one no longer does lose every version.
void CompareDependencyLists(ArchiveFs* fs, const void* oldData, uint32_t oldSize, const void* newData,
                            uint32_t newSize) {
    TArray<FcDepPair> oldPairs, newPairs;
    if (FcDep2(oldData, oldSize, &oldPairs) != FcDepOk || FcDep2(newData, newSize, &newPairs) != FcDepOk) return;
    auto byBase = [](const FcDepPair& a, const FcDepPair& b) { return a.baseId < b.baseId; };
    std::sort(oldPairs.begin(), oldPairs.end(), byBase);
    std::sort(newPairs.begin(), newPairs.end(), byBase);
    // Both lists are sorted by base id, so one pass pairs them up. With old bases 100, 200, 300
    // and new bases 100, 300, n has moved on to 300 when 200 comes up; they differ, and the four
    // ids of the 200 record are deleted. A base that merely got a new file id is kept.
    const FcDepPair* n = newPairs.begin();
    for (const FcDepPair& o : oldPairs) {
        while (n != newPairs.end() && n->baseId < o.baseId) ++n;
        if (n != newPairs.end() && n->baseId == o.baseId) continue;
        for (uint32_t id : {o.fileId, o.baseId, o.fileId | FcOldVersionBit, o.baseId | FcOldVersionBit})
            ExeFileDelete(fs, id);
    }
}

// Decompresses against the held version and checks the CRC; false on failure (the
// file is then fetched again).
bool FinishFile(FcStoreLock& lock, FcArchiveEntry* e) {
    FcStore& s = FcStoreState();
    const void* reference = nullptr;
    uint32_t referenceSize = 0;
    const void* held = nullptr;
    if (e->heldId && e->heldEntry)
        held = ExeFileGetEntryData(s.fs, e->heldId | FcOldVersionBit, 0, e->heldEntry, &referenceSize);
    if (referenceSize) reference = held;
    TArray<uint8_t> out;
    bool ok = e->transmitted <= e->size && e->size <= FcMaxFileSize && e->data.Count() >= e->transmitted;
    if (!ok) LogPrintfA(2, "FcArchiveFinishFile: file %#x sizes %u/%u refused", e->fileId, e->transmitted, e->size);
    if (ok) {
        const uint32_t fileId = e->fileId;
        // Decompression can take long, so others may use the store meanwhile; no other walk picks
        // this entry up, because FcStoreWalk has marked it as processing.
        lock.unlock();
        out.SetCount(e->size, false);
        ok = CmpDecompress(out.Data(), e->size, e->data.Data(), e->transmitted, reference, referenceSize);
        if (ok) {
            // The checksum covers the content followed by the four bytes of the file id, so the
            // right content delivered for another file fails too.
            const uint32_t crc = CrcCalc(CrcCalc(0, out.Data(), out.Count()), &fileId, sizeof fileId);
            ok = crc == e->checksum;
        }
        if (ok && IsDependencyList(e->baseId) && reference)
            CompareDependencyLists(s.fs, reference, referenceSize, out.Data(), out.Count());
        lock.lock();
    }
    if (held) ExeFileReleaseData(held);
    FcStoreCloseHeld(e);
    e->heldId = 0;
    if (ok) {
        e->data.Swap(out);
        // Zero marks the data as decompressed, so a later pass skips this step and a form parked
        // from it records the same.
        e->transmitted = 0;
        return true;
    }
    // The entry is emptied before the client is called without the lock, because FcArchiveReceive
    // refuses a download for an entry that still counts as holding data.
    e->data = TArray<uint8_t>();
    e->hasData = false;
    e->parked = false;
    FailedCheck(lock, e->fileId, e->baseId);
    return false;
}

// Reads the parked form into memory; FcProcNothing or FcProcAgain when it cannot.
uint32_t Unpark(FcStoreLock& lock, FcArchiveEntry* e, bool* done) {
    FcStore& s = FcStoreState();
    *done = false;
    if (!e->parkedEntry && !ExeFileOpenEntry(s.fs, e->fileId, FcParkedStream, FileFlagRead, &e->parkedEntry)) {
        e->parked = false;
        return FcProcNothing;
    }
    if (!ExeFileEntryReady(s.fs, e->fileId, FcParkedStream, e->parkedEntry)) return FcProcAgain;
    uint32_t length = 0;
    const auto* bytes = static_cast<const uint8_t*>(
        ExeFileGetEntryData(s.fs, e->fileId, FcParkedStream, e->parkedEntry, &length));
    FcParkedTrailer trailer{};
    uint32_t dataLength = 0;
    const bool valid = bytes && FcParkedRead(bytes, length, &trailer, &dataLength);
    if (valid) {
        e->data.SetCount(dataLength, false);
        if (dataLength) std::memcpy(e->data.Data(), bytes, dataLength);
    }
    if (bytes) ExeFileReleaseData(bytes);
    if (!valid) {
        LogPrintfA(2, "FcArchiveProcess: parked form of %#x invalid (%u bytes)", e->fileId, length);
        ExeFileReleaseEntry(s.fs, &e->parkedEntry);
        e->parked = false;
        // Without this a later lookup would find stream 255 again and take the bad form for a
        // download.
        ExeFileDelete(s.fs, e->fileId);
        FailedCheck(lock, e->fileId, e->baseId);
        return FcProcNothing;
    }
    e->checksum = trailer.checksum;
    e->size = trailer.size;
    e->transmitted = trailer.transmitted;
    e->hasData = true;
    ExeFileReleaseEntry(s.fs, &e->parkedEntry);
    *done = true;
    return FcProcNothing;
}

// The entry stays, empty, for the download that the failed check asks for.
uint32_t Refetch(FcStoreLock& lock, FcArchiveEntry* e) {
    e->data = TArray<uint8_t>();
    e->hasData = false;
    e->parked = false;
    e->kind = FcKindUnknown;
    FailedCheck(lock, e->fileId, e->baseId);
    return FcProcNothing;
}

uint32_t ExpandAndWrite(FcStoreLock& lock, FcArchiveEntry* e, bool closing) {
    FcStore& s = FcStoreState();
    // First pass only: a set expander means an earlier call has done this already. Handles are
    // closed before the file id is deleted, and the parked form goes with it, so from here on the
    // data is in memory alone.
    if (!e->expander) {
        FcStoreCloseHeld(e);
        e->heldId = 0;
        e->parked = false;
        if (e->parkedEntry) ExeFileReleaseEntry(s.fs, &e->parkedEntry);
        ExeFileDelete(s.fs, e->fileId);
    }
    bool failed = false;
    TArray<uint8_t> expanded;
    // DnBloatFile leaves expander set while there is more to do. A normal walk then returns and
    // comes back later with the same expander; a closing one goes on here until the expansion is
    // done.
    for (;;) {
        Unlocked(lock, [&] { DnBloatFile(e->fileId, e->data.Count(), e->data.Data(), &failed, &expanded, &e->expander); });
        if (!e->expander) break;
        if (!closing) return FcProcAgain;
    }
    if (failed) return Refetch(lock, e);
    const TArray<uint8_t>& out = expanded.Count() ? expanded : e->data;
    ArchiveHeld held = nullptr;
    ExeFileWriteEntry(s.fs, e->fileId, 0, out.Data(), out.Count(), 0, &held);
    ExeFileReleaseEntry(s.fs, &held);
    // Old versions newer than this one are of no use as delta bases.
    for (uint32_t step = 0; step < kSearchLimit; ++step) {
        uint32_t lo = 0, hi = 0;
        // With file 130 and base 100, an old 140 on the same entry makes hi 140 once its top bit
        // is masked off; it is deleted and the ids are read again, until the largest is 130 or
        // less.
        if (!ExeFileGetInfo(s.fs, e->baseId | FcOldVersionBit, &lo, &hi) || (hi & ~FcOldVersionBit) <= e->fileId)
            break;
        if (!ExeFileDelete(s.fs, hi)) break;
    }
    // FcArchiveLookup takes a file as current only when its ids run from base id to file id, so
    // without this link the stored file would not be recognised; it is dropped and fetched anew
    // instead.
    if (e->baseId != e->fileId && !ExeFileLinkId(s.fs, e->baseId, e->fileId)) {
        LogPrintfA(2, "FcArchiveWrite: could not link base id %#x to %#x", e->baseId, e->fileId);
        ExeFileDelete(s.fs, e->fileId);
        return Refetch(lock, e);
    }
    if (IsDependencyList(e->baseId) && s.client.dependencyList) {
        bool loaded = true;
        Unlocked(lock, [&] { loaded = s.client.dependencyList(e->data.Data(), e->data.Count()); });
        if (!loaded) {
            ExeFileDelete(s.fs, e->fileId);
            ExeFileDelete(s.fs, e->baseId);
            return Refetch(lock, e);
        }
    }
    e->data = TArray<uint8_t>();
    e->hasData = false;
    return FcProcFinished;
}

FcArchiveEntry* FirstEntry(uint32_t stage, bool closing) {
    FcStore& s = FcStoreState();
    for (uint32_t p = FcPriorities; p-- > 0;)
        for (FcArchiveEntry* e : s.lists[stage].byPriority[p]) {
            // An entry still waiting for its download must not hold up those behind it.
            const bool waiting = !e->hasData && !e->parked && !e->expander;
            // An entry in processing belongs to a walk that has let go of the lock, so it is
            // passed over even when closing. Waiting entries are taken then, so that they can be
            // destroyed.
            if (!e->processing && (closing || !waiting)) return e;
        }
    return nullptr;
}

}  // namespace

uint32_t FcStoreProcess(FcStoreLock& lock, FcArchiveEntry* e, bool closing) {
    FcStore& s = FcStoreState();
    // Closing starts no new work: data is parked, and an entry without data is simply dropped.
    // Only a started expansion goes on below, since its parked form has already been deleted.
    if (closing && !e->expander) {
        FcStorePark(e);
        return FcProcFinished;
    }
    if (e->parked && !e->hasData) {
        bool done = false;
        const uint32_t result = Unpark(lock, e, &done);
        if (!done) return result;
    }
    if (e->transmitted) {
        if (!e->hasData) return FcProcNothing;
        // heldId is the plain id, while the archive keeps the version under its old-version id. If
        // it cannot be opened, decompression goes ahead without a reference, and a failure there
        // ends in FailedCheck.
        if (e->heldId && !e->heldEntry &&
            !ExeFileOpenEntry(s.fs, e->heldId | FcOldVersionBit, 0, FileFlagRead, &e->heldEntry))
            e->heldId = 0;
        if (e->heldEntry && !ExeFileEntryReady(s.fs, e->heldId | FcOldVersionBit, 0, e->heldEntry))
            return FcProcAgain;
        if (!FinishFile(lock, e)) return FcProcNothing;
    }
    if (!e->hasData) return FcProcNothing;
    if (e->kind == FcKindUnknown) e->kind = DnBloatKind(e->data.Count(), e->data.Data());
    if (e->kind & DnKindGameThread) {
        if (!s.gameBound) {
            // Parking counts as finished: the walk destroys the entry, and a later FcArchiveLookup
            // finds stream 255 and starts from there.
            FcStorePark(e);
            return FcProcFinished;
        }
        if (s.gameThread != std::this_thread::get_id()) return FcProcToGame;
    }
    if ((e->kind & DnKindDeferrable) && s.defer) return FcProcNothing;
    return ExpandAndWrite(lock, e, closing);
}

uint32_t FcStoreWalk(FcStoreLock& lock, uint32_t stage, bool closing) {
    FcStore& s = FcStoreState();
    for (;;) {
        FcArchiveEntry* e = FirstEntry(stage, closing);
        if (!e) return FcWalkNothing;
        if (!closing) {
            const bool deferrable = e->kind != FcKindUnknown && (e->kind & DnKindDeferrable);
            // FirstEntry returns the highest priority that is ready, so when this entry is below
            // the threshold the other ready ones are too, and the walk can end.
            if ((s.defer && deferrable) || e->priority < s.threshold) return FcWalkNothing;
        }
        e->processing = true;
        const uint32_t result = FcStoreProcess(lock, e, closing);
        e->processing = false;
        switch (result) {
            case FcProcFinished:
                FcStoreDestroy(e);
                return FcWalkCompleted;
            case FcProcAgain:
                return FcWalkAgain;
            case FcProcToGame:
                // The move keeps the priority, and the loop then takes the next entry of this
                // stage, so a file meant for the game thread does not use up the timer's walk.
                FcStoreUnlink(e);
                FcStoreLink(e, FcStageGame, e->priority);
                continue;
            default:
                if (closing) {
                    // In closing mode an entry that yields nothing has to go as well, or Drain
                    // would never see the list empty.
                    FcStoreDestroy(e);
                    return FcWalkCompleted;
                }
                return FcWalkNothing;
        }
    }
}

void FcArchiveCleanup() {
    FcStore& s = FcStoreState();
    FcStoreLock lock(s.lock);
    if (!s.fs) return;
    TArray<FcDepPair> pairs;
    FcDepAllPairs(&pairs);
    std::sort(pairs.begin(), pairs.end(), [](const FcDepPair& a, const FcDepPair& b) { return a.baseId < b.baseId; });
    TArray<ArchiveStreamRecord> records;
    ExeFileListStreams(s.fs, &records);
    std::sort(records.begin(), records.end(),
              [](const ArchiveStreamRecord& a, const ArchiveStreamRecord& b) { return a.smallestId < b.smallestId; });
    ExeFileSetAutoFlush(s.fs, false);
    uint32_t previous = 0;
    for (const ArchiveStreamRecord& r : records) {
        const uint32_t lo = r.smallestId, hi = r.largestId;
        // One entry can have several streams, each with its own record; after sorting they stand
        // together and only the first counts.
        if ((lo & FcOldVersionBit) || lo < FcCleanupFirstId || lo == previous) continue;
        previous = lo;
        const FcDepPair* pair = std::lower_bound(pairs.begin(), pairs.end(), lo,
                                                 [](const FcDepPair& p, uint32_t id) { return p.baseId < id; });
        // If the list names file 9500 for base 9000 and the entry has ids 9000 and 9400, it is out
        // of date and both ids are demoted, so FindDeltaBase can still offer it. A base id that
        // the list does not name is left alone.
        if (pair == pairs.end() || pair->baseId != lo || pair->fileId == hi) continue;
        FcStoreDemote(s.fs, lo);
        if (hi != lo && !(hi & FcOldVersionBit)) FcStoreDemote(s.fs, hi);
    }
    ExeFileSetAutoFlush(s.fs, true);
}
