// Download progress: turns the file-content client's counters into what the user sees
// while files download (a smooth value 0..4096, a percentage, a stage, bytes, a rate
// and the files remaining) and makes the archive save its changes every 5 s while
// tracking runs. Start-up or game thread only, one tracker per process; tracking runs
// from DnTrackBegin to DnTrackEnd.
#pragma once
#include <cstdint>

#include "client/fcclient/fcapi.h"

// Stages.
constexpr uint32_t DnStageConnecting = 0;
constexpr uint32_t DnStageDownloading = 2;
constexpr uint32_t DnStageDecompressing = 3;
constexpr uint32_t DnStageLoading = 4;
constexpr uint32_t DnStageFailed = 5;

constexpr uint32_t DnTrackFull = 4096;
constexpr uint32_t DnAverageFileSize = 15360;  // assumed before any download

struct DnTrackReading {
    uint32_t changeKey;  // redraw only when it changed
    uint32_t percent;
    uint32_t value;      // 0..4096
    uint32_t stage;
    uint32_t bytes;      // received since tracking began
    uint32_t rate;       // bytes per second
    int32_t filesRemaining;  // -1 unknown
};

// Installs the tracker as the download front end's progress side.
void DnTrackInstall();
// Flushes the download front end's batch first (the front end's forwarder).
void DnTrackBegin(bool waiting, bool noBackground);
void DnTrackEnd();
// status: the file-content status 0..4 (above 4 is fatal).
void DnTrackGet(uint32_t status, const FcStats& stats, DnTrackReading* out);
bool DnTrackNoBackground();
// The last request of a set has been made: progress may be computed.
void DnTrackClearWaiting();

// The status line of the start window for a stage ("Downloading 1.5MB (20KB/sec)").
void DnTrackStatusText(uint32_t stage, uint32_t bytes, uint32_t rate, char* out, uint32_t capacity);
// "%u file(s) remaining", or empty when the count is unknown.
void DnTrackFilesText(int32_t filesRemaining, char* out, uint32_t capacity);

// ---- seams ----
// Where DnTrackBegin reads its baseline (FcGetStats by default; null restores it).
using DnStatsSource = uint32_t (*)(FcStats* stats);
void DnTrackSetStatsSource(DnStatsSource source);
// The archive flush setting DnTrackBegin/End and the 5 s clock pass on (the data
// archive's by default; null restores it).
using DnFlushSink = void (*)(uint32_t flag);
void DnTrackSetFlushSink(DnFlushSink sink);
// The average file size the smoother assumes now (for tests).
int64_t DnTrackAverageFileSize(const FcStats& stats);
