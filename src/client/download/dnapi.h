// The download front end: the rest of the client asks for archive files here by base
// id. Calls become file-content requests, batched in some download modes; requests
// that must survive a suspension are kept and made again; callbacks run once the
// downloads are done. Game thread only; the file-content client locks for itself.
// Started by DnStartup, ended by DnShutdown.
#pragma once
#include <cstdint>

#include "client/fcclient/fcapi.h"

struct ArchiveFs;

// DnRequestFiles flags.
constexpr uint32_t DnFlagKeep = 0x1;          // cancelled on suspension, made again on resumption
constexpr uint32_t DnFlagLastOfSet = 0x2;     // progress may now be computed
constexpr uint32_t DnFlagNoDeps = 0x4;
constexpr uint32_t DnFlagBackground = 0x8;    // only with 0x1 or 0x10000
constexpr uint32_t DnFlagTop = 0x10;
constexpr uint32_t DnFlagEveryFile = 0x20;
constexpr uint32_t DnFlagPriorityList = 0x10000;

constexpr FcRequestHandle DnNoRequest = 0xFFFFFFFFu;
// DnPoll's result once every file has finished.
constexpr uint32_t DnPollDone = 0xFFFFFFFFu;

// The progress tracker's side (download progress window). Until it is installed the
// waiting bit is nobody's and background requests are always allowed.
struct DnProgressOps {
    void (*clearWaiting)();
    bool (*backgroundRefused)();  // the tracker's bit 1
    uint32_t (*baselineBytes)();  // total bytes received when tracking began
};
void DnSetProgressOps(const DnProgressOps* ops);
// Whether the tracker refuses background requests now (false without a tracker).
bool DnIsBackgroundRefused();

using DnCallback = void (*)();

// Starts the file-content client on the open archive and sets mode 0; nonzero to go
// on with the game. Disabled downloads: 1 at once.
uint32_t DnStartup(ArchiveFs* fs, bool fullyQualified);
void DnShutdown();
void DnEnable(bool enable);
bool DnIsEnabled();
// Modes 0..4 (others are fatal): flushes, then sets the file-content mode word.
void DnSetMode(uint32_t mode);
void DnSetSuspended(bool suspended);
void DnRequestFiles(uint32_t count, const uint32_t* baseIds, uint32_t flags);
FcRequestHandle DnFileCacheRequest(uint32_t count, const uint32_t* baseIds, uint32_t flags);
// The handle of the request made, or 0 when the batch was empty.
FcRequestHandle DnFlushBatch();
void DnPump();
void DnReleaseRequests();
void DnRequestManifest();
void DnRequestManifests();
bool DnIsPending();
void DnWhenIdle(DnCallback callback, bool final);
void DnCancelWhenIdle(DnCallback callback);
// Files finished while work remains, else DnPollDone; *bytes as received since
// tracking began (since start-up without a tracker) while a server is chosen or the
// client is idle, else 0.
uint32_t DnPoll(uint32_t* bytes);
// Flushes, pumps, reads the statistics and has the progress tracker compute the
// reading, then runs the callbacks as DnPoll does. Tracking runs between DnTrackBegin
// and DnTrackEnd (client/dntrack), which flush the batch first.
struct DnTrackReading;
void DnPollProgress(DnTrackReading* out);
uint32_t DnArchivePump();

// ---- for tests ----
// The mode word FcSetMode receives for a download mode.
uint32_t DnModeWord(uint32_t mode);
// Recorded requests: kept list then priority list, their handles in order.
uint32_t DnRecordedHandles(FcRequestHandle* out, uint32_t capacity);
