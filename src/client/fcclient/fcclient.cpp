// The request table: making, expanding, sending in batches, finishing and cancelling
// requests, and the per-thread handles.
#include <algorithm>

#include "base/containers/array.h"
#include "base/diag/log.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "client/fcclient/fcclient_internal.h"
#include "client/fcstore/fcarchive.h"
#include "client/filedep/fcdep.h"
#include "client/filesrv/fcsrv.h"
#include "platform/event/evt.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Keeps the requests of all threads in one ordered list and turns them into batches for the file
// server. A request starts as base ids; FcEvaluate expands it once the dependency list is ready,
// then walks its files with a cursor and sends those the store lacks. Files are shared records
// with one reference for each request that lists them and one while in flight. FcFinishRequests
// drops files the store now holds and completes a request when none are left. The table is changed
// under the request lock, which the helpers expect their caller to hold.
FcThreadHandles* ThreadHandles(bool create) {
    auto* handles = static_cast<FcThreadHandles*>(PropGet(PropSlotFileContent));
    if (!handles && create) {
        handles = new FcThreadHandles;
        PropSetValue(PropSlotFileContent, handles);
    }
    return handles;
}

// Zero is skipped when the counter wraps, because FcRequestExecutable returns it for a refusal:
// after 0xFFFFFFFF comes 1.
FcRequestHandle NextHandle(FcThreadHandles* handles) {
    if (++handles->last == 0) handles->last = 1;
    return handles->last;
}

// A thread's property set ends: its requests go with it.
void DestroyThreadHandles(void* value) {
    auto* handles = static_cast<FcThreadHandles*>(value);
    FcClient& c = FcClientState();
    {
        Guard hold(c.lock);
        bool freed = false;
        for (auto it = c.requests.begin(); it != c.requests.end();) {
            FcRequest* r = *it;
            if (r->thread != handles) {
                ++it;
                continue;
            }
            it = c.requests.erase(it);
            FcFreeRequest(r);
            freed = true;
        }
        // Run after the loop, since completing a request removes it from the same list and could
        // invalidate the iterator.
        if (freed) FcFinishRequests(true);
    }
    delete handles;
}

[[maybe_unused]] const bool g_registered = [] {
    PropSetDestroyFn(PropSlotFileContent, &DestroyThreadHandles);
    return true;
}();

// The caller's event context; none on a thread without a property set of its own.
EvtContext* CallerContext() {
    PropSet* set = ExeGetThreadProps();
    return set && set != PropSetNone ? EvtGetContext() : nullptr;
}

// Requests stand in falling priority, equal ones in order of arrival: into 2, 1, 1, 0 a new 1 goes
// just before the 0. Insertion at the head ignores priority.
void Insert(FcRequest* r, bool atHead) {
    FcClient& c = FcClientState();
    if (atHead) {
        c.requests.push_front(r);
        return;
    }
    auto it = c.requests.begin();
    while (it != c.requests.end() && (*it)->priority >= r->priority) ++it;
    c.requests.insert(it, r);
}

FcFileRecord* FindOrCreate(uint32_t fileId, uint32_t baseId) {
    FcClient& c = FcClientState();
    auto& slot = c.records[fileId];
    if (!slot) {
        slot = new FcFileRecord;
        slot->fileId = fileId;
        slot->baseId = baseId;
        ++c.created;
    }
    return slot;
}

void AddFile(FcRequest* r, uint32_t fileId, uint32_t baseId) {
    uint32_t held = 0;
    bool busy = false;
    if (FcArchiveLookup(r->priority, fileId, baseId, &held, &busy)) return;
    FcFileRecord* record = FindOrCreate(fileId, baseId);
    // A busy file is already being stored, so it counts as finished now, yet it stays in the
    // request until a later lookup accepts it.
    if (busy) FcMarkFinished(record, true);
    ++record->refs;
    r->files.push_back(record);
}

void Expand(FcRequest* r) {
    FcClient& c = FcClientState();
    TArray<FcDepPair> pairs(64);
    if (r->flags & FcReqEveryFile) {
        FcDepAllPairs(&pairs);
    } else {
        for (uint32_t base : r->wanted) pairs.Add({0, base});
    }
    FcDepResolve(&pairs, &c.scratch, r->flags & FcReqNoExpansion);
    for (const FcDepPair& pair : pairs) {
        if (!pair.fileId) continue;
        if (pair.fileId < pair.baseId) {
            // The store keys a current file by base id lowest, file id highest.
            LogPrintfA(2, "FcRequestFiles: file %#x lies below its base id %#x, skipped", pair.fileId, pair.baseId);
            continue;
        }
        AddFile(r, pair.fileId, pair.baseId);
    }
    r->wanted = {};
    r->expanded = true;
}

void Complete(FcRequest* r) {
    FcClient& c = FcClientState();
    if ((r->flags & FcReqEvent) && r->context) {
        const FcRequestHandle handle = r->handle;
        EvtPost(r->context, 0, EvtMessage{0, &handle, sizeof handle});
    }
    c.requests.remove(r);
    FcFreeRequest(r);
}

// Handles are counted per thread, so two threads can both have a 1 and the owner must match too.
// Passing false keeps a mere question from creating a slot value.
FcRequest* FindRequest(FcRequestHandle handle) {
    FcClient& c = FcClientState();
    FcThreadHandles* thread = ThreadHandles(false);
    if (!thread) return nullptr;
    for (FcRequest* r : c.requests)
        if (r->handle == handle && r->thread == thread) return r;
    return nullptr;
}

void SendBatches(std::vector<std::vector<FcRequestPair>>& batches) {
    for (const auto& batch : batches) {
        if (FcSrvSendRequest(batch.data(), uint32_t(batch.size()))) continue;
        // The server went away between choosing and sending: everything is asked again.
        FcServerLostLocked();
        // The records of the later batches are already in the in-flight list, which the call above
        // has emptied, so there is nothing left to undo here.
        return;
    }
}

}  // namespace

FcClient& FcClientState() {
    static FcClient* state = new FcClient;  // never destroyed: see the slot destroyer
    return *state;
}

void FcMarkFinished(FcFileRecord* record, bool withoutDownload) {
    FcClient& c = FcClientState();
    if (record->flags & FcRecordFinished) return;
    record->flags |= FcRecordFinished;
    ++c.finished;
    if (withoutDownload) ++c.finishedNoDownload;
}

// The last reference frees the record. One not yet finished is counted as finished here, which
// keeps created, finished and released equal once no record is left. A cancel marker has file id
// 0, is not in the map and touches no counter.
void FcReleaseRef(FcFileRecord* record) {
    FcClient& c = FcClientState();
    if (--record->refs) return;
    if (record->fileId) {
        FcMarkFinished(record, true);
        c.records.erase(record->fileId);
        ++c.released;
    }
    delete record;
}

// Covers from up to but not including to. The records leave the list before their references are
// dropped, so it holds no pointer to a freed one.
void FcReleaseInFlightRange(size_t from, size_t to) {
    FcClient& c = FcClientState();
    const bool had = c.inFlightCount != 0;
    to = std::min(to, c.inFlight.size());
    if (from >= to) return;
    std::vector<FcFileRecord*> released(c.inFlight.begin() + ptrdiff_t(from), c.inFlight.begin() + ptrdiff_t(to));
    c.inFlight.erase(c.inFlight.begin() + ptrdiff_t(from), c.inFlight.begin() + ptrdiff_t(to));
    for (FcFileRecord* record : released) {
        if (record->fileId) --c.inFlightCount;
        record->inFlight = false;
        FcReleaseRef(record);
    }
    if (had && !c.inFlightCount) FcSrvSetFilesOutstanding(false);
}

void FcFreeRequest(FcRequest* r) {
    for (FcFileRecord* record : r->files) FcReleaseRef(record);
    delete r;
}

// Marked as expanded from the start, so it needs no dependency list; that is how the list itself
// can be fetched. The caller must run FcEvaluate to have it sent.
FcRequest* FcInternalRequest(uint32_t fileId, uint32_t baseId) {
    FcClient& c = FcClientState();
    auto* r = new FcRequest;
    r->priority = 2;
    r->handle = NextHandle(&c.internalThread);
    r->thread = &c.internalThread;
    r->expanded = true;
    AddFile(r, fileId, baseId);
    Insert(r, true);
    return r;
}

// A call that arrives while another is running only asks that one for a further round, so walks do
// not nest. The finish pass comes last because it can free requests.
void FcEvaluate(bool finish) {
    FcClient& c = FcClientState();
    if (c.evaluating) {
        c.evaluateAgain = true;
        return;
    }
    c.evaluating = true;
    do {
        c.evaluateAgain = false;
        if (!(c.flags & FcClientServer)) break;
        std::vector<std::vector<FcRequestPair>> batches(1);
        for (FcRequest* r : c.requests) {
            if (!r->expanded) {
                if (!(c.flags & FcClientDepReady)) continue;
                Expand(r);
            }
            while (r->cursor < r->files.size()) {
                FcFileRecord* record = r->files[r->cursor];
                uint32_t held = 0;
                bool busy = false;
                if (record->inFlight || FcArchiveLookup(r->priority, record->fileId, record->baseId, &held, &busy) ||
                    busy) {
                    ++r->cursor;
                    continue;
                }
                const bool batchEmpty = batches.back().empty();
                // A batch is begun only with room for all 16 pairs: at 17 in flight 15 places are
                // free and nothing starts, at 16 a batch can. Of 40 missing files 32 go out and 8
                // wait, with the cursor on the first of them.
                if (c.inFlightCount >= FcMaxInFlight || (batchEmpty && FcMaxInFlight - c.inFlightCount < FcBatchPairs))
                    break;
                // The id is kept in the record because FcArchiveReceive needs the same base when
                // the data arrives.
                record->heldId = (record->flags & FcRecordRetry) ? 0 : held;
                record->inFlight = true;
                // The in-flight list holds its own reference, so the record outlives a request
                // that is cancelled before the file arrives.
                ++record->refs;
                c.inFlight.push_back(record);
                if (c.inFlightCount++ == 0) FcSrvSetFilesOutstanding(true);
                batches.back().push_back({record->fileId, record->heldId});
                if (batches.back().size() == FcBatchPairs) batches.emplace_back();
                ++r->cursor;
            }
        }
        if (batches.back().empty()) batches.pop_back();
        SendBatches(batches);
    } while (c.evaluateAgain);
    c.evaluating = false;
    if (finish) FcFinishRequests(false);
}

// Without all, only files before the cursor are looked up, since FcEvaluate has not yet passed the
// rest. A request with no files at all completes here too.
void FcFinishRequests(bool all) {
    FcClient& c = FcClientState();
    for (auto it = c.requests.begin(); it != c.requests.end();) {
        FcRequest* r = *it;
        ++it;
        if (!r->expanded) continue;
        const size_t look = all ? r->files.size() : std::min<size_t>(r->cursor, r->files.size());
        for (size_t i = 0, seen = 0; seen < look && i < r->files.size(); ++seen) {
            FcFileRecord* record = r->files[i];
            uint32_t held = 0;
            bool busy = false;
            if (!record->inFlight &&
                FcArchiveLookup(r->priority, record->fileId, record->baseId, &held, &busy) && !busy) {
                r->files.erase(r->files.begin() + ptrdiff_t(i));
                // Keeps the cursor on the same file: with A B C D and the cursor at 3 on D,
                // dropping B leaves D at 2.
                if (r->cursor > i) --r->cursor;
                FcReleaseRef(record);
            } else {
                ++i;
            }
        }
        if (r->files.empty()) Complete(r);
    }
}

FcRequestHandle FcRequestFiles(const uint32_t* baseIds, uint32_t count, uint32_t flags) {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    c.flags |= FcClientRequested;
    // The load needs the file id from the server information. If that has not arrived, the flag
    // just set makes OnServerChosen start the load.
    if ((c.flags & FcClientInfo) && !(c.flags & FcClientDepStarted)) FcStartDependencyLoad();
    auto* r = new FcRequest;
    r->priority = std::min<uint32_t>(flags & FcFlagPriorityMask, 2);
    r->thread = ThreadHandles(true);
    r->handle = NextHandle(r->thread);
    r->context = CallerContext();
    if (flags & FcFlagNoExpansion) r->flags |= FcReqNoExpansion;
    if (flags & FcFlagCompletionEvent) r->flags |= FcReqEvent;
    if (flags & FcFlagEveryFile) r->flags |= FcReqEveryFile;
    r->wanted.assign(baseIds, baseIds + count);
    Insert(r, false);
    // Copied before FcEvaluate, which may complete and free the request, for instance when the
    // store already holds every file.
    const FcRequestHandle handle = r->handle;
    FcEvaluate(true);
    return handle;
}

uint32_t FcRequestStatus(FcRequestHandle handle) {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    if (handle == 0 ? c.requests.empty() : !FindRequest(handle)) return FcStatusFinished;
    return FcSrvGetState();
}

void FcRequestCancel(FcRequestHandle handle) {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    FcRequest* r = FindRequest(handle);
    if (!r) return;
    c.requests.remove(r);
    FcFreeRequest(r);
    // Only when the last request goes is the server told to cancel; otherwise files in flight are
    // left to arrive. The marker notes the point in the in-flight list at which this happened, so
    // OnCancelAnswer can tell earlier files from later ones.
    if (c.requests.empty() && (c.flags & FcClientServer)) {
        auto* marker = new FcFileRecord;
        marker->refs = 1;
        marker->inFlight = true;
        c.inFlight.push_back(marker);
        FcSrvSendCancel();
    }
    FcArchiveResetPriorities();
    FcFinishRequests(true);
}

FcRequestHandle FcRequestExecutable() {
    FcClient& c = FcClientState();
    Guard hold(c.lock);
    if (!(c.flags & FcClientInfo)) {
        LogPrintfA(2, "FcRequestExecutable: no server information yet");
        return 0;
    }
    c.flags |= FcClientRequested;
    FcThreadHandles* thread = ThreadHandles(true);
    FcRequest* r = FcInternalRequest(c.exeFileId, FcDepExecutableBaseId);
    // Handed over from the internal owner so that FcRequestStatus and FcRequestCancel find it for
    // this thread. This must precede FcEvaluate, which may already complete it.
    r->thread = thread;
    r->handle = NextHandle(thread);
    r->context = CallerContext();
    const FcRequestHandle handle = r->handle;
    FcEvaluate(true);
    return handle;
}
