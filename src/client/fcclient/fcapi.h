// The file-content client: callers name the archive files they need by base id; the
// client expands each request through the dependency list, asks the received-file
// store which files are missing, sends those to the current file server in batches,
// hands completed files to the store and reports a request finished once all of its
// files are in the archive. Any thread; one request lock (re-entrant) serialises it.
// Handles are per thread (property slot 8); a thread's requests end with its set.
#pragma once
#include <cstdint>

struct ArchiveFs;

using FcRequestHandle = uint32_t;

// FcRequestFiles flags.
constexpr uint32_t FcFlagPriorityMask = 0x3;      // 0..2
constexpr uint32_t FcFlagCompletionEvent = 0x10;  // post event 30, code 0, the handle
constexpr uint32_t FcFlagNoExpansion = 0x20;      // without dependencies
constexpr uint32_t FcFlagEveryFile = 0x40;        // every file of the dependency list

// Results that are not a server state.
constexpr uint32_t FcStatusFinished = 3;  // FcRequestStatus: unknown, finished or cancelled
constexpr uint32_t FcStateReady = 3;      // FcGetState / FcGetStats: information in / idle

struct FcStats {
    uint32_t received;           // bytes of the file now arriving, 0 when none
    uint32_t transmittedSize;    // its transmitted size, 0 when none
    uint32_t finished;           // files finished (received, or needed no download)
    uint32_t finishedNoDownload; // found being stored, or released before arriving
    uint32_t released;           // file records released
    uint32_t created;            // file records created
    uint32_t totalBytes;         // data bytes received since start-up
    uint32_t waiting;            // nonzero while a request waits for the list or a server
};

// Binds the store to the archive and the calling thread (the game thread), starts the
// server side.
void FcStartup(ArchiveFs* fs, bool fullyQualified);
void FcShutdown();

FcRequestHandle FcRequestFiles(const uint32_t* baseIds, uint32_t count, uint32_t flags);
// FcStatusFinished when the handle is unknown to the calling thread (for 0: when no
// request exists); otherwise the server state (0, 1, 2 or 4).
uint32_t FcRequestStatus(FcRequestHandle handle);
void FcRequestCancel(FcRequestHandle handle);
// The current client executable (base id 4102), first in line. 0 before the server
// information has arrived (refused, logged).
FcRequestHandle FcRequestExecutable();
uint32_t FcGetState(uint32_t* executableFileId);
uint32_t FcGetStats(FcStats* stats);
// Bits 0-1 the store's priority threshold, bit 30 its deferral, bit 31 the window mode.
void FcSetMode(uint32_t mode);
// Game thread: completes game-thread expansions; 0 when no archive is bound.
uint32_t FcArchivePump();

// ---- test seams ----
// With manual timers the dependency load and the store's timer wait for FcRunTimersForTest.
void FcUseManualTimersForTest(bool manual);
// Runs a pending dependency load, then the store's timer until it would wait.
void FcRunTimersForTest();
// The file ids in flight (0 for a cancel marker), head first.
void FcInFlightForTest(uint32_t* ids, uint32_t* count, uint32_t capacity);
