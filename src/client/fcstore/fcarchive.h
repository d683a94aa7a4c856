// The received-file store: answers whether a file is present in the data archive and
// which older version can be its delta base, takes completed downloads, decompresses
// and checks them, has them expanded and writes them under their file id and base id.
// Work runs by priority on a timer thread, map data on the game thread's pump; what
// cannot be expanded yet is parked in stream 255 and survives a restart.
// Thread-safe (the store lock); FcArchivePump only on the bound game thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

struct ArchiveFs;

// Old versions of a file are kept under its ids with this bit set.
constexpr uint32_t FcOldVersionBit = 0x80000000u;
constexpr uint32_t FcParkedStream = 255;
// Ids below this are never touched by the clean-up pass.
constexpr uint32_t FcCleanupFirstId = 8192;

// Parked form (stream 255): the data, zero bytes up to a multiple of 4, then
// u32 checksum | u32 decompressed size | u32 transmitted size (0: data decompressed).
constexpr uint32_t FcParkedTrailerBytes = 12;
struct FcParkedTrailer {
    uint32_t checksum;
    uint32_t size;
    uint32_t transmitted;
};
static_assert(sizeof(FcParkedTrailer) == FcParkedTrailerBytes, "parked trailer");

// A parked form split into its values; false when it is invalid.
bool FcParkedRead(const uint8_t* bytes, uint32_t length, FcParkedTrailer* trailer, uint32_t* dataLength);

// The calls towards the file-content client, made without the store lock.
struct FcArchiveClient {
    // The file failed its check (or could not be stored): fetch it again.
    void (*failedCheck)(uint32_t fileId, uint32_t baseId);
    // A dependency list was written; false when it does not parse.
    bool (*dependencyList)(const void* data, uint32_t size);
    // A store pass ended; finish requests unless it completed nothing.
    void (*evaluate)(bool completed);
};

void FcArchiveStart(ArchiveFs* fs, const FcArchiveClient& client);
// The caller's thread becomes the game thread (its event context's shut-down walks
// the game-thread stage in closing mode).
void FcArchiveBindContext();
// What the game context's shut-down does; also for hosts that run no event context.
void FcArchiveGameShutdown();
// 1 present and current; 0 otherwise, with *heldId an older version to send as the
// delta base and *busy when the store already holds the file's data.
uint32_t FcArchiveLookup(uint32_t priority, uint32_t fileId, uint32_t baseId, uint32_t* heldId, bool* busy);
// Takes the data. False (logged, data freed) when no entry waits for it or it already
// holds data: the caller fetches the file again.
bool FcArchiveReceive(uint32_t fileId, uint32_t heldId, uint32_t checksum, uint32_t size, uint32_t transmitted,
                      TArray<uint8_t>* data);
// Game thread: walks the game-thread stage once; 1 when an entry was completed.
uint32_t FcArchivePumpStore();
void FcArchiveSetMode(uint32_t threshold, bool defer);
void FcArchiveResetPriorities();
void FcArchiveCleanup();
// Parks every download that is not expanded, then unbinds the archive.
void FcArchiveStop();
bool FcArchiveBound();
uint32_t FcArchiveEntryCount();

// ---- test seams ----
// With manual timing no timer is made; the test runs the timer's work itself.
void FcArchiveUseManualTimerForTest(bool manual);
// One run of the timer's work: its next delay, -1 when it would wait to be woken.
int32_t FcArchiveTimerRunForTest();
// Whether a wake is pending for the manual timer.
bool FcArchiveTimerWantedForTest();
