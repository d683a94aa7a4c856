// Inside the file-content client: requests, shared file records, the in-flight list
// and the client-wide state under the request lock. Only src/client/fcclient includes it.
#pragma once
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "client/fcclient/fcapi.h"

struct ArchiveFs;
struct EvtContext;
struct ExeTimer;
struct PropSet;
struct FcDepScratch;

constexpr uint32_t FcMaxInFlight = 32;
constexpr uint32_t FcBatchPairs = 16;

// File record flags.
constexpr uint32_t FcRecordFinished = 1u << 31;
constexpr uint32_t FcRecordRetry = 1u << 30;  // fetch again without a delta base

// Client flags.
constexpr uint32_t FcClientServer = 1u << 0;
constexpr uint32_t FcClientInfo = 1u << 1;
constexpr uint32_t FcClientRequested = 1u << 2;
constexpr uint32_t FcClientDepStarted = 1u << 3;
constexpr uint32_t FcClientDepReady = 1u << 4;
constexpr uint32_t FcClientDepParsed = 1u << 6;

// Request flags.
constexpr uint32_t FcReqNoExpansion = 1u << 0;
constexpr uint32_t FcReqEvent = 1u << 1;
constexpr uint32_t FcReqEveryFile = 1u << 2;

struct FcFileRecord {
    uint32_t refs = 0;
    uint32_t fileId = 0;  // 0 only for a cancel marker
    uint32_t baseId = 0;
    uint32_t heldId = 0;
    uint32_t flags = 0;
    bool inFlight = false;
};

// The slot-8 value of a thread: the last handle it was given.
struct FcThreadHandles {
    uint32_t last = 0;
};

struct FcRequest {
    uint32_t priority = 0;
    FcRequestHandle handle = 0;
    uint32_t cursor = 0;
    EvtContext* context = nullptr;
    FcThreadHandles* thread = nullptr;
    uint32_t flags = 0;
    bool expanded = false;
    std::vector<uint32_t> wanted;
    std::vector<FcFileRecord*> files;
};

struct FcClient {
    std::recursive_mutex lock;
    ArchiveFs* fs = nullptr;
    uint32_t flags = 0;
    uint32_t exeFileId = 0, depFileId = 0, third = 0;
    bool haveIds = false;
    std::list<FcRequest*> requests;
    std::unordered_map<uint32_t, FcFileRecord*> records;
    std::deque<FcFileRecord*> inFlight;
    uint32_t inFlightCount = 0;  // markers not counted
    uint32_t created = 0, released = 0, finished = 0, finishedNoDownload = 0;
    FcDepScratch* scratch = nullptr;
    PropSet* props = nullptr;
    ExeTimer* depTimer = nullptr;
    bool manualTimers = false;
    bool depLoadPending = false;
    bool evaluating = false;
    bool evaluateAgain = false;
    FcThreadHandles internalThread;  // owner of the client's own requests
};
FcClient& FcClientState();

// All with the request lock held.
void FcEvaluate(bool finish);
void FcFinishRequests(bool all);
void FcReleaseRef(FcFileRecord* record);
void FcReleaseInFlightRange(size_t from, size_t to);  // positions of the in-flight list
void FcStartDependencyLoad();
void FcMarkFinished(FcFileRecord* record, bool withoutDownload);
// An internal request for one file, first in line, priority 2.
FcRequest* FcInternalRequest(uint32_t fileId, uint32_t baseId);
void FcFreeRequest(FcRequest* request);
void FcServerLostLocked();
