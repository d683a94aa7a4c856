// The task kinds the decode thread steps, shared by the thread and the task files.
#pragma once
#include <atomic>
#include <cstdint>

#include "sound/decode/snddecode.h"
#include "sound/mp3/mp3.h"

class CSndDevice;

struct SndTaskRef;

class CDecodeTask {
public:
    CDecodeTask() = default;
    CDecodeTask(const CDecodeTask&) = delete;
    CDecodeTask& operator=(const CDecodeTask&) = delete;
    virtual ~CDecodeTask();
    // Nonzero keeps the task active.
    virtual int Step() = 0;
    virtual uint32_t Period() const = 0;
    virtual bool IsStream() const { return false; }
    virtual bool IsWholeDecode() const { return false; }

    SndTaskRef* owner = nullptr;          // game thread, under the list lock
    std::atomic<bool> ownerClosed{false}; // read by the thread: a closed stream ends
    uint32_t flags = 0;
    DevSoundObject* sound = nullptr;
    std::atomic<int> done{0};
    uint32_t bufferSize = 0;
    SndFormat format = {};
    CSndFilter* filter = nullptr;
    SndDecodeCallback callback = nullptr;
    void* user = nullptr;
};

CSndDevice* SndDecodeDevice();
uint32_t SndDecodeNow();

CDecodeTask* SndMakeFadeOut(DevSoundObject* sound, uint32_t durationMs, int32_t startLevel);
CDecodeTask* SndMakeWholeDecode(SndFileData data, uint32_t flags, CSndFilter* filter);
CDecodeTask* SndMakeFileStream(SndFileData data, uint32_t flags, CSndFilter* filter);
CDecodeTask* SndMakeLibraryStream(uint32_t token);
// Bytes of PCM a whole-file decode may produce before it gives up.
constexpr uint32_t kSndDecodeMaxPcm = 64u << 20;
