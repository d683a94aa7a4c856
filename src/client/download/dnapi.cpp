/*
 * Takes file requests from the client, gathers or sends them according to the mode, and passes
 * them to the file-content client. Requests flagged for a list are recorded with their ids, so
 * they can be canceled, or canceled and issued again around a suspension. Polling sends the
 * waiting batch, pumps the archive, reads the counters and, once every file has finished, runs the
 * registered callbacks. All of this shares one unlocked state object, and progress tracking is
 * reached through a replaceable table of functions.
 */
#include "client/download/dnapi.h"

#include <algorithm>
#include <list>
#include <vector>

#include "base/core/edassert.h"
#include "base/time/prop.h"
#include "client/dntrack/dntrack.h"
#include "client/filesrv/fcsrv.h"
#include "client/splash/dnsplash.h"
#include "text/const/constmanifest.h"

namespace {

// The ids and flags are kept beside the handle because a resumed request has to be issued again
// from them.
struct DnRequest {
    std::vector<uint32_t> ids;
    uint32_t flags = 0;
    FcRequestHandle handle = DnNoRequest;
};

struct DnState {
    bool disabled = false;
    bool suspended = false;
    // Set by each request sent and cleared only when a poll finds all files finished, or at
    // shutdown.
    bool pending = false;
    bool started = false;
    uint32_t mode = 0;
    std::vector<uint32_t> batch;
    uint32_t batchFlags = 0;
    std::list<DnRequest> kept;
    std::list<DnRequest> priority;
    std::vector<DnCallback> idle, finals;  // sorted by address
    const DnProgressOps* progress = nullptr;
};

DnState& State() {
    static DnState state;
    return state;
}

void ClearWaiting() {
    if (State().progress && State().progress->clearWaiting) State().progress->clearWaiting();
}

bool BackgroundRefused() { return State().progress && State().progress->backgroundRefused && State().progress->backgroundRefused(); }

// The priority flag wins when both list flags are set. A request with neither is not recorded, so
// nothing here can cancel it later.
void Record(const uint32_t* ids, uint32_t count, uint32_t flags, FcRequestHandle handle) {
    DnState& s = State();
    std::list<DnRequest>* list = (flags & DnFlagPriorityList) ? &s.priority : (flags & DnFlagKeep) ? &s.kept : nullptr;
    if (!list) return;
    list->push_back(DnRequest{std::vector<uint32_t>(ids, ids + count), flags, handle});
}

// Only requests that have not finished are canceled; the list is emptied either way.
void Release(std::list<DnRequest>& list) {
    for (const DnRequest& r : list)
        if (r.handle != DnNoRequest && FcRequestStatus(r.handle) < FcStatusFinished) FcRequestCancel(r.handle);
    list.clear();
}

// Keeps the set sorted and free of duplicates, so registering a callback twice runs it once. The
// addresses are compared as integers because ordering unrelated pointers directly is not well
// defined.
void Insert(std::vector<DnCallback>& set, DnCallback callback) {
    auto less = [](DnCallback a, DnCallback b) {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    };
    const auto at = std::lower_bound(set.begin(), set.end(), callback, less);
    if (at == set.end() || *at != callback) set.insert(at, callback);
}

// Last first, each removed before it is called (it may register itself again).
void RunCallbacks(std::vector<DnCallback>& set) {
    // The loop looks at the set afresh each turn, since a callback may add or remove entries while
    // it runs.
    while (!set.empty()) {
        const DnCallback callback = set.back();
        set.pop_back();
        callback();
    }
}

void RequestManifest(uint32_t list, uint32_t flags) {
    uint32_t count = 0;
    const uint32_t* ids = ConstGetManifest(list, &count);
    DnRequestFiles(count, ids, flags);
}

}  // namespace

void DnSetProgressOps(const DnProgressOps* ops) { State().progress = ops; }

uint32_t DnModeWord(uint32_t mode) {
    switch (mode) {
        case 0:
        case 3:
            return 1;
        case 1:
        case 2:
            return 0x40000002;
        case 4:
            return 0xC0000002;
        default:
            ED_ASSERT_MSG(false, "DnSetMode: unknown download mode");
    }
}

// When downloads are disabled this still returns 1 but leaves started false, so DnShutdown will
// not shut down a client that never started.
uint32_t DnStartup(ArchiveFs* fs, bool fullyQualified) {
    DnState& s = State();
    if (s.disabled) return 1;
    DnTrackInstall();
    FcStartup(fs, fullyQualified);
    s.started = true;
    DnSetMode(0);
    return 1;
}

// The recorded requests are dropped without canceling each one, as the client is shut down first.
// The disabled flag and the progress table survive for the next start.
void DnShutdown() {
    DnState& s = State();
    DnCloseStartupWindow();
    if (s.started) FcShutdown();
    s.started = false;
    s.kept.clear();
    s.priority.clear();
    s.batch.clear();
    s.pending = false;
    s.suspended = false;
    s.idle.clear();
    s.finals.clear();
    // The next start begins in mode 0 with an empty batch.
    s.mode = 0;
    s.batchFlags = 0;
}

void DnEnable(bool enable) {
    DnState& s = State();
    s.disabled = !enable;
    if (!enable) {
        s.kept.clear();
        s.priority.clear();
    }
}

bool DnIsEnabled() { return !State().disabled; }

// The word is computed first, so an unknown mode asserts before anything changes. The batch is
// then sent while the old mode is still in force.
void DnSetMode(uint32_t mode) {
    const uint32_t word = DnModeWord(mode);
    DnFlushBatch();
    State().mode = mode;
    FcSetMode(word);
}

// Suspending cancels unfinished requests but keeps their entries, and drops those already
// finished. Resuming issues each remaining entry again and stores its new handle.
void DnSetSuspended(bool suspended) {
    DnState& s = State();
    if (suspended == s.suspended) return;
    // The flag has to change before the loop: on resume DnFileCacheRequest would otherwise still
    // see the suspension and refuse.
    s.suspended = suspended;
    for (std::list<DnRequest>* list : {&s.kept, &s.priority}) {
        for (auto it = list->begin(); it != list->end();) {
            DnRequest& r = *it;
            if (suspended) {
                if (r.handle != DnNoRequest && FcRequestStatus(r.handle) >= FcStatusFinished) {
                    it = list->erase(it);
                    continue;
                }
                if (r.handle != DnNoRequest) FcRequestCancel(r.handle);
            } else {
                r.handle = DnFileCacheRequest(uint32_t(r.ids.size()), r.ids.data(), r.flags);
            }
            ++it;
        }
    }
}

FcRequestHandle DnFileCacheRequest(uint32_t count, const uint32_t* baseIds, uint32_t flags) {
    DnState& s = State();
    ED_ASSERT_MSG(count && !s.disabled, "DnFileCacheRequest: nothing to request");
    ED_ASSERT_MSG(!(flags & DnFlagBackground) || (flags & (DnFlagKeep | DnFlagPriorityList)),
                  "DnFileCacheRequest: background without a list");
    ED_ASSERT_MSG(!(flags & DnFlagBackground) || !BackgroundRefused(), "DnFileCacheRequest: background refused");
    // Requests that belong to no list go through even while suspended.
    if (s.suspended && (flags & (DnFlagKeep | DnFlagPriorityList))) return DnNoRequest;
    // Top wins over background: the low value is 2 for top, 0 for background and 1 for the rest.
    uint32_t fcFlags = (flags & DnFlagTop) ? 2 : (flags & DnFlagBackground) ? 0 : 1;
    if (flags & DnFlagNoDeps) fcFlags |= FcFlagNoExpansion;
    if (flags & DnFlagEveryFile) fcFlags |= FcFlagEveryFile;
    s.pending = true;
    return FcRequestFiles(baseIds, count, fcFlags);
}

void DnRequestFiles(uint32_t count, const uint32_t* baseIds, uint32_t flags) {
    DnState& s = State();
    if (count && !s.disabled) {
        // One batch carries a single set of flags, so ids with different flags force out what was
        // gathered before. Mode 0 gathers nothing and sends at once.
        if (!s.batch.empty() && (s.mode == 0 || flags != s.batchFlags)) DnFlushBatch();
        if (s.mode != 0) {
            s.batch.insert(s.batch.end(), baseIds, baseIds + count);
            s.batchFlags = flags;
            return;
        }
        const FcRequestHandle handle = DnFileCacheRequest(count, baseIds, flags);
        if (handle != DnNoRequest) Record(baseIds, count, flags, handle);
    }
    // Reached also with no files or with downloads disabled, so the end of a set still lifts the
    // waiting state. A batched request returns earlier and leaves this to DnFlushBatch.
    if (flags & DnFlagLastOfSet) ClearWaiting();
}

// Returns 0 both when the batch was empty and when the request was held back by a suspension. The
// waiting state is lifted only after the request is made, so progress does not start before the
// set has been handed over.
FcRequestHandle DnFlushBatch() {
    DnState& s = State();
    if (s.batch.empty()) return 0;
    std::vector<uint32_t> ids;
    ids.swap(s.batch);
    const uint32_t flags = s.batchFlags;
    const FcRequestHandle handle = DnFileCacheRequest(uint32_t(ids.size()), ids.data(), flags);
    if (handle != DnNoRequest) Record(ids.data(), uint32_t(ids.size()), flags, handle);
    if (flags & DnFlagLastOfSet) ClearWaiting();
    return handle == DnNoRequest ? 0 : handle;
}

void DnPump() {
    PROP_ASSERT_INTERACTIVE();
    DnFlushBatch();
    FcArchivePump();
}

void DnReleaseRequests() {
    DnState& s = State();
    // Sending the batch first puts its request on a list if its flags ask for one, so the release
    // below covers it too.
    DnFlushBatch();
    Release(s.kept);
    Release(s.priority);
}

void DnRequestManifest() {
    Release(State().priority);
    RequestManifest(1, 0);
}

void DnRequestManifests() {
    Release(State().priority);
    RequestManifest(1, DnFlagPriorityList);
    // The background flag needs a list flag beside it, or DnFileCacheRequest asserts; it also
    // asserts while the tracker refuses background downloads.
    RequestManifest(2, DnFlagPriorityList | DnFlagBackground);
}

bool DnIsPending() { return State().pending; }

// With nothing pending the callback runs before this returns. The flush comes first because a
// gathered batch counts as pending only once it is sent.
void DnWhenIdle(DnCallback callback, bool final) {
    DnState& s = State();
    DnFlushBatch();
    if (!s.pending) {
        callback();
        return;
    }
    Insert(final ? s.finals : s.idle, callback);
}

void DnCancelWhenIdle(DnCallback callback) {
    DnState& s = State();
    for (auto* set : {&s.idle, &s.finals}) set->erase(std::remove(set->begin(), set->end(), callback), set->end());
}

namespace {

// Sending the batch before reading makes its files count in the figures, so a poll does not report
// completion while ids still wait here.
uint32_t ReadStats(FcStats* stats) {
    DnFlushBatch();
    FcArchivePump();
    *stats = {};
    return FcGetStats(stats);
}

// Once every file has finished: the idle callbacks, then, when the client is idle,
// the final ones. DnPollDone then, else the files finished.
uint32_t RunWhenDone(uint32_t state, const FcStats& stats) {
    DnState& s = State();
    if (stats.finished != stats.created) return stats.finished;
    // Cleared before the callbacks run, so a request made inside one sets it again and that mark
    // is not lost.
    s.pending = false;
    RunCallbacks(s.idle);
    if (state == FcStateReady) {
        // During a suspension the lists hold canceled requests that resuming must issue again, so
        // they are kept.
        if (!s.suspended) {
            s.kept.clear();
            s.priority.clear();
        }
        RunCallbacks(s.finals);
    }
    return DnPollDone;
}

}  // namespace

// Returns DnPollDone or the number of files finished so far. The byte count is reported as 0
// unless the client is in one of the two states tested below.
uint32_t DnPoll(uint32_t* bytes) {
    FcStats stats;
    const uint32_t state = ReadStats(&stats);
    const DnProgressOps* progress = State().progress;
    uint32_t baseline = progress && progress->baselineBytes ? progress->baselineBytes() : 0;
    // A baseline from before the file-content client restarted counts from its start.
    if (baseline > stats.totalBytes) baseline = 0;
    *bytes = (state == FcSrvCurrent || state == FcStateReady) ? stats.totalBytes - baseline : 0;
    return RunWhenDone(state, stats);
}

void DnPollProgress(DnTrackReading* out) {
    FcStats stats;
    const uint32_t state = ReadStats(&stats);
    // The reading is taken before the callbacks run, so it describes the state that led to them.
    DnTrackGet(state, stats, out);
    RunWhenDone(state, stats);
}

uint32_t DnArchivePump() { return FcArchivePump(); }

// Kept requests come before priority ones; handles beyond the capacity are left out, and the
// result counts only those written.
uint32_t DnRecordedHandles(FcRequestHandle* out, uint32_t capacity) {
    DnState& s = State();
    uint32_t n = 0;
    for (const auto* list : {&s.kept, &s.priority})
        for (const DnRequest& r : *list)
            if (n < capacity) out[n++] = r.handle;
    return n;
}

bool DnIsBackgroundRefused() { return BackgroundRefused(); }
