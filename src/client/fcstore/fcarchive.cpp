/*
 * Keeps an entry for a file that was looked up and not found current, until its data has been
 * written to the archive or parked there. FcArchiveLookup makes the entry, FcArchiveReceive fills
 * it, and walks run from TimerWork or FcArchivePumpStore carry it on; both claim busy first, so
 * their walks never overlap. Entries, lists and mode live in one FcStore under its lock, while
 * client.evaluate is called with lock and busy both given up. FcArchiveStart has to come first.
 */
#include "client/fcstore/fcarchive.h"

#include <cstring>

#include "base/diag/log.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "client/fcstore/fcarchive_internal.h"
#include "client/filedep/fcdep.h"
#include "platform/event/evt.h"
#include "platform/exec/exetimer.h"

namespace {

// The archive may hold any id layout; a search never runs longer than this.
constexpr uint32_t kSearchLimit = 64;

// Returns the timer's next delay: 0 to run again at once, 1 to come back shortly because another
// walk holds busy or deferring is on, ExeTimerNone to sleep until woken. A walk completes at most
// one entry, so the timer has to return for the rest.
int32_t TimerWork() {
    FcStore& s = FcStoreState();
    if (s.busy.exchange(true)) return 1;
    s.wake = false;
    uint32_t walk = FcWalkNothing;
    bool defer = false;
    {
        FcStoreLock lock(s.lock);
        if (s.fs) walk = FcStoreWalk(lock, FcStageTimer, false);
        defer = s.defer;
    }
    s.busy = false;
    if (s.client.evaluate) s.client.evaluate(walk == FcWalkCompleted);
    if (walk == FcWalkAgain || walk == FcWalkCompleted) return defer ? 1 : 0;
    // A wake that came during the walk would otherwise be lost.
    return s.wake.exchange(false) ? 0 : ExeTimerNone;
}

int32_t TimerProc(uintptr_t) { return TimerWork(); }

void GameShutdownHandler(const EvtDispatchInfo*, const void*) { FcArchiveGameShutdown(); }

bool OnGameThread(const FcStore& s) { return s.gameBound && s.gameThread == std::this_thread::get_id(); }

// Walks a stage in closing mode until it is empty.
void Drain(FcStoreLock& lock, uint32_t stage) {
    FcStore& s = FcStoreState();
    for (;;) {
        bool empty = true;
        for (const auto& list : s.lists[stage].byPriority) empty = empty && list.empty();
        if (empty) return;
        FcStoreWalk(lock, stage, true);
    }
}

// Raises the file and everything it needs to the priority asked for.
void RaisePriority(FcStore& s, uint32_t fileId, uint32_t baseId, uint32_t priority) {
    TArray<FcDepPair> pairs;
    pairs.Add({fileId, baseId});
    // Turns the pair into the file and its whole dependency closure; those without an entry are
    // passed over below. A raised entry is linked to the timer stage even if it stood in the game
    // stage, and the next timer walk sorts it by kind again.
    FcDepResolve(&pairs, reinterpret_cast<FcDepScratch**>(&s.depScratch), false);
    bool raised = false;
    auto raise = [&](FcArchiveEntry* e) {
        if (e->priority >= priority) return;
        FcStoreUnlink(e);
        FcStoreLink(e, FcStageTimer, priority);
        raised = true;
    };
    for (const FcDepPair& pair : pairs) {
        const auto found = s.entries.find(pair.fileId);
        if (found != s.entries.end()) raise(found->second);
    }
    // The file itself, also when the dependency table does not know it yet.
    const auto self = s.entries.find(fileId);
    if (self != s.entries.end()) raise(self->second);
    if (raised) FcStoreWakeTimer();
}

// Looks for an older version of the file to serve as the delta base, demoting and
// deleting the ids that stand in the way; 0 when there is none.
uint32_t FindDeltaBase(ArchiveFs* fs, uint32_t fileId, uint32_t baseId) {
    // lo and hi are the smallest and largest id of the entry, read afresh after each change. For
    // file 130 with base 100 and an entry under 100 and 120, the first pass demotes 100, the
    // second demotes 120, and the third sees only old 100 and old 120 and returns 120, the nearest
    // version below 130.
    for (uint32_t step = 0; step < kSearchLimit; ++step) {
        uint32_t lo = 0, hi = 0;
        if (!ExeFileGetInfo(fs, baseId, &lo, &hi) && !ExeFileGetInfo(fs, baseId | FcOldVersionBit, &lo, &hi))
            return 0;
        const uint32_t loPlain = lo & ~FcOldVersionBit, hiPlain = hi & ~FcOldVersionBit;
        bool changed;
        if (loPlain < baseId) {
            changed = ExeFileDelete(fs, lo);
        } else if (hiPlain > fileId) {
            changed = ExeFileDelete(fs, hi);
        } else if (!(lo & FcOldVersionBit) && lo != fileId) {
            FcStoreDemote(fs, lo);
            changed = true;
        } else if (!(hi & FcOldVersionBit) && hi != fileId) {
            FcStoreDemote(fs, hi);
            changed = true;
        } else if (hi == fileId) {
            // Old ids carry the top bit and sort above plain ones, so with hi plain lo is plain
            // too; both are then fileId, and there is no older version.
            return 0;
        } else if (ExeFileHasStream(fs, hi, 0)) {
            if (hiPlain < fileId) return hiPlain;
            return loPlain < fileId ? loPlain : 0;
        } else {
            changed = ExeFileDelete(fs, hi);
        }
        if (!changed) {
            LogPrintfA(2, "FcArchiveLookup: archive ids of %#x would not change (%#x..%#x)", baseId, lo, hi);
            return 0;
        }
    }
    LogPrintfA(2, "FcArchiveLookup: search for a base of %#x gave up", fileId);
    return 0;
}

}  // namespace

FcStore& FcStoreState() {
    // Never destroyed: thread property destroyers may reach the store at exit.
    static FcStore* state = new FcStore;
    return *state;
}

void FcStoreLink(FcArchiveEntry* entry, uint32_t stage, uint32_t priority) {
    FcStore& s = FcStoreState();
    // stage, priority and position together tell FcStoreUnlink which list holds the entry, so none
    // of them may change without the matching move between lists.
    entry->stage = stage;
    entry->priority = priority;
    auto& list = s.lists[stage].byPriority[priority];
    entry->position = list.insert(list.end(), entry);
}

void FcStoreUnlink(FcArchiveEntry* entry) {
    FcStoreState().lists[entry->stage].byPriority[entry->priority].erase(entry->position);
}

void FcStoreWakeTimer() {
    FcStore& s = FcStoreState();
    // Set before the timer is touched: if a timer run is under way, TimerWork finds the flag at
    // its end and goes round again.
    s.wake = true;
    if (s.timer) ExeTimerSet(s.timer, 0, ExeTimerEarlierOnly);
}

void FcStoreDemote(ArchiveFs* fs, uint32_t id) {
    // Linked before the delete, so that the entry still has an id when the plain one goes.
    if (!ExeFileLinkId(fs, id | FcOldVersionBit, id))
        LogPrintfA(2, "FcArchive: could not keep %#x as an old version", id);
    ExeFileDelete(fs, id);
}

void FcStoreCloseHeld(FcArchiveEntry* entry) {
    FcStore& s = FcStoreState();
    if (entry->heldEntry) ExeFileReleaseEntry(s.fs, &entry->heldEntry);
}

void FcStoreDestroy(FcArchiveEntry* entry) {
    FcStore& s = FcStoreState();
    FcStoreCloseHeld(entry);
    if (entry->parkedEntry) ExeFileReleaseEntry(s.fs, &entry->parkedEntry);
    FcStoreUnlink(entry);
    s.entries.erase(entry->fileId);
    delete entry;
}

void FcStorePark(FcArchiveEntry* e) {
    FcStore& s = FcStoreState();
    // After Unpark an entry has both its data and its parked form; stream 255 then still holds the
    // download, so just the memory copy is dropped. An entry without data writes nothing, which
    // lets a closing walk pass in one that is still waiting.
    if (e->hasData && !e->parked) {
        // Rounds up to a multiple of 4: 10 bytes of data give 12, and with the trailer a form of
        // 24 bytes.
        const uint32_t padded = (e->data.Count() + 3) & ~3u;
        TArray<uint8_t> form;
        form.SetCount(padded + FcParkedTrailerBytes, true);
        if (e->data.Count()) std::memcpy(form.Data(), e->data.Data(), e->data.Count());
        const FcParkedTrailer trailer{e->checksum, e->size, e->transmitted};
        std::memcpy(form.Data() + padded, &trailer, sizeof trailer);
        if (e->parkedEntry) ExeFileReleaseEntry(s.fs, &e->parkedEntry);
        ArchiveHeld held = nullptr;
        ExeFileWriteEntry(s.fs, e->fileId, FcParkedStream, form.Data(), form.Count(), 0, &held);
        ExeFileReleaseEntry(s.fs, &held);
        e->parked = true;
    }
    e->data = TArray<uint8_t>();
    e->hasData = false;
}

bool FcParkedRead(const uint8_t* bytes, uint32_t length, FcParkedTrailer* trailer, uint32_t* dataLength) {
    if (length < FcParkedTrailerBytes + 1) return false;
    std::memcpy(trailer, bytes + length - FcParkedTrailerBytes, sizeof *trailer);
    if (!trailer->size && !trailer->transmitted) return false;
    *dataLength = trailer->transmitted ? trailer->transmitted : trailer->size;
    // The room before the trailer may be larger because of the padding: a 24-byte form with 10
    // transmitted bytes has room for 12, and the last two are ignored.
    return *dataLength <= length - FcParkedTrailerBytes;
}

void FcArchiveStart(ArchiveFs* fs, const FcArchiveClient& client) {
    FcStore& s = FcStoreState();
    FcStoreLock lock(s.lock);
    ED_ASSERT_MSG(!s.fs, "FcArchiveStart: already started");
    s.fs = fs;
    s.client = client;
    s.threshold = 0;
    s.defer = false;
    s.wake = false;
    if (!s.manualTimer) ExeTimerCreate(&s.timer, &TimerProc, ExeTimerNone, 0, nullptr);
}

void FcArchiveBindContext() {
    FcStore& s = FcStoreState();
    {
        FcStoreLock lock(s.lock);
        s.gameBound = true;
        s.gameThread = std::this_thread::get_id();
    }
    PropSet* set = ExeGetThreadProps();
    if (set && set != PropSetNone && EvtGetContext()) EvtRegisterHandler(EvtTypeShutdown, &GameShutdownHandler, 0);
}

void FcArchiveGameShutdown() {
    FcStore& s = FcStoreState();
    FcStoreLock lock(s.lock);
    if (!s.gameBound) return;
    // gameBound is cleared only after the drain: once it is false FcStoreProcess parks game-thread
    // kinds, while an expansion already started still needs this thread to carry it on. A second
    // call finds it false and does nothing.
    if (s.fs) Drain(lock, FcStageGame);
    s.gameBound = false;
}

uint32_t FcArchiveLookup(uint32_t priority, uint32_t fileId, uint32_t baseId, uint32_t* heldId, bool* busy) {
    ED_ASSERT(priority < FcPriorities && fileId && baseId && heldId && busy);
    *heldId = 0;
    *busy = false;
    FcStore& s = FcStoreState();
    FcStoreLock lock(s.lock);
    if (!s.fs) return 0;
    const auto found = s.entries.find(fileId);
    if (found != s.entries.end()) {
        FcArchiveEntry* e = found->second;
        if (e->priority < priority) RaisePriority(s, fileId, baseId, priority);
        *heldId = e->heldId;
        *busy = e->hasData || e->parked;
        return 0;
    }
    uint32_t lo = 0, hi = 0;
    // Current means that the entry's ids run from exactly baseId to fileId, as ExpandAndWrite
    // links them. For file 130 with base 100 they must be 100 and 130; an old-version id on the
    // same entry would make hi larger and fail the test.
    if (ExeFileHasStream(s.fs, fileId, 0) && ExeFileGetInfo(s.fs, fileId, &lo, &hi) && lo == baseId && hi == fileId)
        return 1;
    auto* e = new FcArchiveEntry;
    e->fileId = fileId;
    e->baseId = baseId;
    e->heldId = FindDeltaBase(s.fs, fileId, baseId);
    s.entries[fileId] = e;
    FcStoreLink(e, FcStageTimer, priority);
    *heldId = e->heldId;
    // A form parked in an earlier run is picked up here, so the file need not be fetched again.
    // Below the threshold a wake would be useless, since FcStoreWalk stops at such an entry.
    if (ExeFileHasStream(s.fs, fileId, FcParkedStream)) {
        e->parked = true;
        *busy = true;
        if (priority >= s.threshold) FcStoreWakeTimer();
    }
    return 0;
}

bool FcArchiveReceive(uint32_t fileId, uint32_t heldId, uint32_t checksum, uint32_t size, uint32_t transmitted,
                      TArray<uint8_t>* data) {
    FcStore& s = FcStoreState();
    TArray<uint8_t> taken;
    // Emptied first, so the caller's array gives up the data on every return path. taken is
    // declared before the lock and is therefore freed after the lock is released.
    taken.Swap(*data);
    FcStoreLock lock(s.lock);
    if (!s.fs) return true;
    const auto found = s.entries.find(fileId);
    if (found == s.entries.end()) {
        LogPrintfA(2, "FcArchiveReceive: file %#x has no entry", fileId);
        return false;
    }
    FcArchiveEntry* e = found->second;
    if (e->hasData || e->parked || e->parkedEntry || e->expander) {
        LogPrintfA(2, "FcArchiveReceive: file %#x is already held", fileId);
        return false;
    }
    // The data may be a delta against another version than the one offered; a handle opened for
    // the earlier id would then give the wrong reference.
    if (heldId != e->heldId) {
        FcStoreCloseHeld(e);
        e->heldId = heldId;
    }
    e->checksum = checksum;
    e->size = size;
    e->transmitted = transmitted;
    e->data.Swap(taken);
    e->hasData = true;
    e->kind = FcKindUnknown;
    // FcStoreWalk would not process an entry below the threshold, so its data goes to the archive
    // instead of staying in memory.
    if (e->priority < s.threshold) FcStorePark(e);
    else FcStoreWakeTimer();
    return true;
}

uint32_t FcArchivePumpStore() {
    FcStore& s = FcStoreState();
    {
        FcStoreLock lock(s.lock);
        if (!s.fs) return 0;
        ED_ASSERT_MSG(OnGameThread(s), "FcArchivePump: not on the game thread");
    }
    if (s.busy.exchange(true)) return 0;
    uint32_t walk;
    {
        FcStoreLock lock(s.lock);
        walk = FcStoreWalk(lock, FcStageGame, false);
    }
    s.busy = false;
    if (s.client.evaluate) s.client.evaluate(walk == FcWalkCompleted);
    return walk == FcWalkCompleted ? 1 : 0;
}

void FcArchiveSetMode(uint32_t threshold, bool defer) {
    FcStore& s = FcStoreState();
    FcStoreLock lock(s.lock);
    s.threshold = threshold;
    s.defer = defer;
    FcStoreWakeTimer();
}

void FcArchiveResetPriorities() {
    FcStore& s = FcStoreState();
    FcStoreLock lock(s.lock);
    for (auto& stage : s.lists) {
        for (uint32_t p = FcPriorities; p-- > 1;) {
            auto& from = stage.byPriority[p];
            for (FcArchiveEntry* e : from) e->priority = 0;
            // splice keeps the list iterators valid, so each entry's position still works for
            // FcStoreUnlink. Starting at the top, the lists a, b and c of priorities 0, 1 and 2
            // end up in the order a, c, b.
            stage.byPriority[0].splice(stage.byPriority[0].end(), from);
        }
    }
}

void FcArchiveStop() {
    FcStore& s = FcStoreState();
    ExeTimer* timer = nullptr;
    {
        FcStoreLock lock(s.lock);
        timer = s.timer;
        s.timer = nullptr;
    }
    // The wait for a running callback happens without the lock, because that callback takes the
    // lock and could never finish otherwise. With s.timer cleared first, a wake can no longer
    // reach the timer being destroyed.
    if (timer) ExeTimerDestroy(timer, ExeTimerWaitCallback);
    // The pump may not run any more: the game stage is walked here.
    FcArchiveGameShutdown();
    while (s.busy.exchange(true)) std::this_thread::yield();
    {
        FcStoreLock lock(s.lock);
        if (s.fs) {
            Drain(lock, FcStageTimer);
            Drain(lock, FcStageGame);
        }
        ED_ASSERT_MSG(s.entries.empty(), "FcArchiveStop: entries left");
        FcDepScratchFree(reinterpret_cast<FcDepScratch*>(s.depScratch));
        s.depScratch = nullptr;
        s.fs = nullptr;
        s.client = {};
    }
    s.busy = false;
}

bool FcArchiveBound() {
    FcStore& s = FcStoreState();
    FcStoreLock lock(s.lock);
    return s.fs != nullptr;
}

uint32_t FcArchiveEntryCount() {
    FcStore& s = FcStoreState();
    FcStoreLock lock(s.lock);
    return uint32_t(s.entries.size());
}

void FcArchiveUseManualTimerForTest(bool manual) { FcStoreState().manualTimer = manual; }

int32_t FcArchiveTimerRunForTest() { return TimerWork(); }

bool FcArchiveTimerWantedForTest() { return FcStoreState().wake; }
