// The decode thread: MPEG decoding of whole files, streamed sounds fed into a device
// ring while they play, and fade-outs run away from the game thread. The game thread
// makes a task and polls it through its HDecodeTask; the thread steps every active
// task in turn. Everything here is called from the game thread.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/time/handle.h"
#include "sound/format/sndformat.h"

class CSndDevice;
class CSndFilter;
struct DevSoundObject;

using HDecodeTask = Handle;
constexpr uint32_t kSndDecodeTaskKey = HandleKey("sdec");

// Compressed file bytes, shared by the cache entry and every task that reads them, so
// that an entry deleted while its decode still runs cannot pull the data away.
using SndFileData = std::shared_ptr<const std::vector<uint8_t>>;

// Files above this many bytes are streamed instead of decoded whole, unless they
// carry trim counts and loop (or are timed).
constexpr uint32_t kSndStreamThreshold = 0x40000;
constexpr uint32_t kSndTrimHeaderBytes = 11;  // "AMP", u32 leading, u32 trailing

// Which device the tasks write to and the millisecond clock. Until installed: the
// none device and the executive's clock.
struct SndDecodeOps {
    CSndDevice* (*device)();
    uint32_t (*now)();
};
void SndDecodeSetOps(const SndDecodeOps* ops);

// The leading and trailing sample-frame counts of a trim header; 0, 0 without one.
void SndReadTrim(const uint8_t* data, uint32_t size, uint32_t* leading, uint32_t* trailing);
bool SndShouldStream(const uint8_t* data, uint32_t size, uint32_t flags);

// Starts the thread "DsDecodeThread"; a second start while one runs is fatal.
bool SndThreadStart();
// Waits for the thread and destroys every task on the calling thread.
void SndThreadStop();
bool SndThreadRunning();

// A stream (flags with 0x40000000) or a whole-file decode of the data; null data is
// fatal. The level filter, when given, gets a reference and every byte produced.
HDecodeTask SndDecodeTaskCreate(SndFileData data, uint32_t flags, CSndFilter* filter);
// A stream of the outside music library's current stream (its token; 0 is fatal).
HDecodeTask SndLibraryStreamCreate(uint32_t token);
// The library stream's chunk: a hundredth of the ring in whole sample frames.
uint32_t SndLibraryChunkBytes(uint32_t ringBytes, uint32_t blockAlign);
// Lowers the sound to silence over the duration from its start level, then lets it go.
void SndFadeOut(DevSoundObject* sound, uint32_t durationMs, int32_t startLevel);
// 0 while the task works; 1 when done: the device sound (with a reference for the
// caller), its bytes and format, and the handle closed and nulled unless the task
// is a stream that made a sound.
int SndDecodeTaskPoll(HDecodeTask* task, DevSoundObject** sound, uint32_t* bytes, SndFormat* format);
using SndDecodeCallback = void (*)(void* user);
// Called when the task is destroyed while the thread runs; at once when it is gone.
void SndDecodeTaskSetCallback(HDecodeTask task, SndDecodeCallback callback, void* user);
// Destroys finished tasks nobody polls any more; works at most every 166 ms.
void SndCollectTasks();

// Wakes the thread for a pass now instead of at its next period.
void SndDecodeWake();

// Whole-file decodes alive now (the cache's decodes in flight).
uint32_t SndDecodesInFlight();
// Tasks on the active and the finished list (tests).
uint32_t SndDecodeTaskCount();
