// Inside the received-file store: the entries, the two work lists and the shared state
// under the store lock. Only src/client/fcstore includes this header.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/containers/array.h"
#include "client/fcstore/fcarchive.h"
#include "platform/archive/archivefs.h"

struct ExeTimer;

constexpr uint32_t FcKindUnknown = 0x80000000u;
constexpr uint32_t FcStageGame = 0;   // list 0: the game thread's pump
constexpr uint32_t FcStageTimer = 1;  // list 1: where new entries go
constexpr uint32_t FcPriorities = 3;

struct FcArchiveEntry {
    uint32_t fileId = 0;
    uint32_t priority = 0;
    uint32_t baseId = 0;
    uint32_t heldId = 0;
    ArchiveHeld heldEntry = nullptr;    // the old version, open for reading
    ArchiveHeld parkedEntry = nullptr;  // stream 255, open for reading
    bool parked = false;
    bool hasData = false;
    bool processing = false;  // a walk works on it with the lock released
    uint32_t checksum = 0;
    uint32_t size = 0;
    uint32_t transmitted = 0;
    void* expander = nullptr;
    TArray<uint8_t> data;
    uint32_t kind = FcKindUnknown;
    uint32_t stage = FcStageTimer;
    std::list<FcArchiveEntry*>::iterator position;
};

// Each stage keeps one list per priority: walked priority 2 first, first come first
// served within a priority.
struct FcWorkList {
    std::list<FcArchiveEntry*> byPriority[FcPriorities];
};

using FcStoreLock = std::unique_lock<std::mutex>;

struct FcStore {
    std::mutex lock;
    ArchiveFs* fs = nullptr;
    FcArchiveClient client{};
    std::unordered_map<uint32_t, FcArchiveEntry*> entries;
    FcWorkList lists[2];
    bool gameBound = false;
    std::thread::id gameThread;
    uint32_t threshold = 0;
    bool defer = false;
    std::atomic<bool> busy{false};
    std::atomic<bool> wake{false};
    ExeTimer* timer = nullptr;
    bool manualTimer = false;
    void* depScratch = nullptr;
};
FcStore& FcStoreState();

// Walk results and processing results.
enum FcWalk : uint32_t { FcWalkNothing = 0, FcWalkAgain = 2, FcWalkCompleted = 3 };
enum FcProcess : uint32_t { FcProcNothing = 0, FcProcFinished = 1, FcProcAgain = 2, FcProcToGame = 3 };

void FcStoreLink(FcArchiveEntry* entry, uint32_t stage, uint32_t priority);
void FcStoreUnlink(FcArchiveEntry* entry);
void FcStoreWakeTimer();
void FcStorePark(FcArchiveEntry* entry);
void FcStoreCloseHeld(FcArchiveEntry* entry);
void FcStoreDestroy(FcArchiveEntry* entry);
// Processes one entry; may release the lock around expensive work and client calls.
uint32_t FcStoreProcess(FcStoreLock& lock, FcArchiveEntry* entry, bool closing);
uint32_t FcStoreWalk(FcStoreLock& lock, uint32_t stage, bool closing);
// Old versions: link id | FcOldVersionBit to the entry, then drop the plain id.
void FcStoreDemote(ArchiveFs* fs, uint32_t id);
