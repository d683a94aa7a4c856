// What the file-content client is told: a server chosen or lost, a file received, a
// cancel answered, a stored file that failed its check, a dependency list written;
// the dependency load; start-up, shut-down, state and statistics.
#include <chrono>
#include <thread>

#include "base/diag/log.h"
#include "base/time/prop.h"
#include "client/fcclient/fcclient_internal.h"
#include "client/fcstore/fcarchive.h"
#include "client/filedep/fcdep.h"
#include "client/filesrv/fcsrv.h"
#include "platform/archive/archivefs.h"
#include "platform/exec/exetimer.h"
#include "platform/file/filelayer.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Turns news from the server side and the store into changes of the request table, mostly followed
// by FcEvaluate to send or finish what has become possible. The dependency list is read from the
// archive if present and otherwise fetched by an internal request; once it is parsed, waiting
// requests can expand. Handlers take the request lock themselves. Start-up binds the store before
// the server side starts, and shut-down stops the server side, the timer and the store before it
// empties the table.
void DependencyReady() {
    FcClient& c = FcClientState();
    c.flags |= FcClientDepParsed;
    FcArchiveCleanup();
    // Set only after the cleanup, so that an evaluation in between still leaves requests
    // unexpanded.
    c.flags |= FcClientDepReady;
}

void RunDependencyLoad() {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    c.depLoadPending = false;
    if (!c.fs || (c.flags & FcClientDepParsed)) return;
    const uint32_t id = c.depFileId;
    if (id && ExeFileHasStream(c.fs, id, 0)) {
        ArchiveHeld held = nullptr;
        uint32_t size = 0;
        const void* data = nullptr;
        if (ExeFileOpenEntry(c.fs, id, 0, FileFlagRead, &held)) data = ExeFileGetEntryData(c.fs, id, 0, held, &size);
        // A failed open or read leaves size at 0 and is treated like a list that is too short,
        // which leads to the same deletion and new fetch as a corrupt one.
        const uint32_t error = size ? FcDepLoad(data, size) : uint32_t(FcDepShort);
        if (data) ExeFileReleaseData(data);
        if (held) ExeFileReleaseEntry(c.fs, &held);
        if (error == FcDepOk) {
            DependencyReady();
        } else {
            // Dropped so that a good copy is fetched; the program goes on.
            LogPrintfA(2, "File %#x:%#x corrupt (%u)", id, FcDepListBaseId, error);
            ExeFileDelete(c.fs, id);
            ExeFileDelete(c.fs, FcDepListBaseId);
            FcInternalRequest(id, FcDepListBaseId);
        }
    } else if (id) {
        FcInternalRequest(id, FcDepListBaseId);
    } else {
        LogPrintfA(2, "FcDependencyLoad: the server names no dependency list");
    }
    FcEvaluate(true);
}

int32_t DependencyTimer(uintptr_t) {
    RunDependencyLoad();
    return ExeTimerNone;
}

void OnServerChosen(const FcServerInfo& info) {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    // The ids of the first server stay in force until shut-down; a later server sets the flags
    // again but does not replace them.
    if (!c.haveIds) {
        c.exeFileId = info.exeFileId;
        c.depFileId = info.depFileId;
        c.third = info.third;
        c.haveIds = true;
    }
    c.flags |= FcClientServer | FcClientInfo;
    if ((c.flags & FcClientRequested) && !(c.flags & FcClientDepStarted)) FcStartDependencyLoad();
    FcEvaluate(true);
}

void OnServerLost() {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    FcServerLostLocked();
}

bool OnFileReceived(FcReceivedFile* file) {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    const auto found = c.records.find(file->fileId);
    FcFileRecord* record = found == c.records.end() ? nullptr : found->second;
    if (!record || !record->inFlight) {
        LogPrintfA(2, "FcFileReceived: file %#x was not asked for", file->fileId);
        return false;
    }
    const bool stored = FcArchiveReceive(file->fileId, record->heldId, file->checksum, file->size,
                                         file->transmitted, &file->data);
    // Marked before the reference is dropped, because FcReleaseRef would otherwise count the file
    // as finished without a download.
    FcMarkFinished(record, false);
    for (auto it = c.inFlight.begin(); it != c.inFlight.end(); ++it) {
        if (*it != record) continue;
        c.inFlight.erase(it);
        record->inFlight = false;
        if (--c.inFlightCount == 0) FcSrvSetFilesOutstanding(false);
        break;
    }
    // Copied because FcReleaseRef may free the record, while the ids are still needed for a new
    // request.
    const uint32_t fileId = record->fileId, baseId = record->baseId;
    FcReleaseRef(record);
    // The cursors of the requests that want this file have usually passed it, so a new request
    // starting at cursor 0 gets it sent again.
    if (!stored) {
        // The store had no place for it: fetched again like a file that failed its check.
        FcRequest* r = FcInternalRequest(fileId, baseId);
        (void)r;
    }
    FcEvaluate(true);
    return true;
}

void OnCancelAnswer(uint32_t fileId) {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    size_t marker = c.inFlight.size();
    // Markers are added at the tail, so the first one found belongs to the oldest cancel still
    // unanswered.
    for (size_t i = 0; i < c.inFlight.size(); ++i)
        if (!c.inFlight[i]->fileId) {
            marker = i;
            break;
        }
    if (marker == c.inFlight.size()) {
        LogPrintfA(2, "FcCancelAnswer: file %#x answers no cancel", fileId);
        return;
    }
    size_t named = marker;
    for (size_t i = 0; i < marker; ++i)
        if (c.inFlight[i]->fileId == fileId) {
            named = i;
            break;
        }
    // Named before the marker: the files up to it are still coming, the rest were dropped.
    const size_t from = named < marker ? named + 1 : 0;
    // With A, B, C, marker, D in flight, an answer naming B releases C and the marker; A, B and D
    // stay. An answer naming no file before the marker releases A, B, C and the marker.
    FcReleaseInFlightRange(from, marker + 1);
    // Dropped files lie behind the cursors, so each walk starts over; files still in flight are
    // stepped over by their inFlight flag.
    for (FcRequest* r : c.requests) r->cursor = 0;
    FcEvaluate(true);
}

const FcSrvClient kServerCalls{&OnServerChosen, &OnServerLost, &OnFileReceived, &OnCancelAnswer};

void OnFailedCheck(uint32_t fileId, uint32_t baseId) {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    const auto found = c.records.find(fileId);
    bool abandon = false;
    if (found != c.records.end()) {
        // Read before the flag is set, so a first failure leads to a fetch without a delta base
        // and a second one, while the same record lives, to a change of server.
        abandon = found->second->flags & FcRecordRetry;
        found->second->flags |= FcRecordRetry;
    }
    FcRequest* r = FcInternalRequest(fileId, baseId);
    if (!abandon) {
        // The record may have been created only by the request just made, in which case the lookup
        // above found nothing to mark.
        for (FcFileRecord* record : r->files)
            if (record->fileId == fileId) record->flags |= FcRecordRetry;
    }
    if (abandon) {
        LogPrintfA(2, "FcFailedCheck: file %#x failed twice; changing servers", fileId);
        FcSrvAbandonCurrent();
    }
    FcEvaluate(true);
}

bool OnDependencyList(const void* data, uint32_t size) {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    if (c.flags & FcClientDepParsed) return true;
    const uint32_t error = FcDepLoad(data, size);
    if (error != FcDepOk) {
        LogPrintfA(2, "File %#x:%#x corrupt (%u)", c.depFileId, FcDepListBaseId, error);
        return false;
    }
    // Nothing is evaluated here; waiting requests expand at the next FcEvaluate that finds a
    // server.
    DependencyReady();
    return true;
}

void OnStorePass(bool completed) {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    FcEvaluate(completed);
}

}  // namespace

// Markers go as well as files, since the lost server will not answer them. The cursors return to 0
// so that the next server is asked for everything still missing. The information flag stays, and
// with it the ids.
void FcServerLostLocked() {
    FcClient& c = FcClientState();
    c.flags &= ~FcClientServer;
    for (FcRequest* r : c.requests) r->cursor = 0;
    FcReleaseInFlightRange(0, c.inFlight.size());
}

void FcStartDependencyLoad() {
    FcClient& c = FcClientState();
    c.flags |= FcClientDepStarted;
    if (c.manualTimers) {
        c.depLoadPending = true;
        return;
    }
    if (c.depTimer) ExeTimerDestroy(c.depTimer, 0);
    ExeTimerCreate(&c.depTimer, &DependencyTimer, 0, 0, c.props);
}

void FcStartup(ArchiveFs* fs, bool fullyQualified) {
    FcClient& c = FcClientState();
    {
        Guard hold(c.lock);
        ED_ASSERT_MSG(!c.fs, "FcStartup: already started");
        c.fs = fs;
        c.props = c.manualTimers ? nullptr : PropThreadCreate(PropFlagNoCreators);
        FcArchiveUseManualTimerForTest(c.manualTimers);
        FcArchiveStart(fs, FcArchiveClient{&OnFailedCheck, &OnDependencyList, &OnStorePass});
        FcArchiveBindContext();
    }
    // The handlers are set before the server side starts, and by then the store is bound. The lock
    // has been released at this point.
    FcSrvSetClient(&kServerCalls);
    FcSrvStartup(fullyQualified);
}

void FcShutdown() {
    FcClient& c = FcClientState();
    FcSrvShutdown();
    FcSrvSetClient(nullptr);
    ExeTimer* timer = nullptr;
    {
        // The timer is only taken out under the lock and destroyed after it is released: its
        // callback takes the same lock, so waiting for it while holding the lock could deadlock.
        Guard hold(c.lock);
        timer = c.depTimer;
        c.depTimer = nullptr;
    }
    if (timer) ExeTimerDestroy(timer, ExeTimerWaitCallback);
    FcArchiveStop();
    Guard hold(c.lock);
    while (!c.requests.empty()) {
        FcRequest* r = c.requests.front();
        c.requests.pop_front();
        FcFreeRequest(r);
    }
    FcReleaseInFlightRange(0, c.inFlight.size());
    // Requests and the in-flight list have given up their references by now; this frees any record
    // that still remains.
    for (auto& [id, record] : c.records) delete record;
    c.records.clear();
    FcDepScratchFree(c.scratch);
    c.scratch = nullptr;
    FcDepClear();
    if (c.props) PropThreadDestroy(c.props);
    c.props = nullptr;
    c.fs = nullptr;
    c.flags = 0;
    c.exeFileId = c.depFileId = c.third = 0;
    c.haveIds = false;
    c.inFlightCount = 0;
    c.created = c.released = c.finished = c.finishedNoDownload = 0;
    c.depLoadPending = false;
}

uint32_t FcGetState(uint32_t* executableFileId) {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    // Stays ready after a server is lost, because only shut-down clears this flag.
    if (c.flags & FcClientInfo) {
        *executableFileId = c.exeFileId;
        return FcStateReady;
    }
    *executableFileId = 0;
    return FcSrvGetState();
}

uint32_t FcGetStats(FcStats* stats) {
    FcClient& c = FcClientState();
    const FcSrvProgress progress = FcSrvGetProgress();
    Guard hold(c.lock);
    stats->received = progress.received;
    stats->transmittedSize = progress.transmitted;
    stats->totalBytes = progress.totalBytes;
    stats->finished = c.finished;
    stats->finishedNoDownload = c.finishedNoDownload;
    stats->released = c.released;
    stats->created = c.created;
    bool waiting = !(c.flags & FcClientInfo);
    for (const FcRequest* r : c.requests) waiting = waiting || !r->expanded;
    stats->waiting = waiting;
    // Records are checked too, because a file in flight can outlive the last request that wanted
    // it.
    const bool idle = (c.flags & FcClientInfo) && c.requests.empty() && c.records.empty();
    if (!idle) return FcSrvGetState();
    // Each record is counted once as created, and by the time it leaves the map once as finished
    // and once as released.
    ED_ASSERT_MSG(c.created == c.finished && c.finished == c.released, "FcGetStats: counters disagree");
    return FcStateReady;
}

void FcSetMode(uint32_t mode) {
    // For example, 0x80000002 gives threshold 2, deferral 0 and window mode 1.
    FcArchiveSetMode(mode & 3, (mode >> 30) & 1);
    FcSrvSetWindowMode(mode >> 31);
}

uint32_t FcArchivePump() { return FcArchiveBound() ? FcArchivePumpStore() : 0; }

// Has to be set before FcStartup, which reads it to choose the property set and the store's timer.
void FcUseManualTimersForTest(bool manual) { FcClientState().manualTimers = manual; }

void FcRunTimersForTest() {
    FcClient& c = FcClientState();
    bool load;
    {
        Guard hold(c.lock);
        load = c.depLoadPending;
    }
    if (load) RunDependencyLoad();
    // Archive reads complete on the file layer's thread: wait for them, boundedly.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Rest means that the timer asks for no further run and none is wanted; after ten seconds the
    // loop gives up and logs.
    while (std::chrono::steady_clock::now() < end) {
        if (FcArchiveTimerRunForTest() < 0 && !FcArchiveTimerWantedForTest()) return;
        std::this_thread::yield();
    }
    LogPrintfA(2, "FcRunTimersForTest: the store never came to rest");
}

void FcInFlightForTest(uint32_t* ids, uint32_t* count, uint32_t capacity) {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    *count = 0;
    // The count is the number of ids written, so a list longer than capacity is cut off at the
    // tail.
    for (FcFileRecord* record : c.inFlight)
        if (*count < capacity) ids[(*count)++] = record->fileId;
}
