// The instance record, shared by the instance's source files.
#pragma once
#include <list>

#include "sound/cache/sndcache.h"
#include "sound/category/sndocclusion.h"
#include "sound/core/sndinstance.h"
#include "sound/format/sndformat.h"

class CSoundImp final : public CSndCacheUser {
public:
    using Link = std::list<CSoundImp*>::iterator;

    ~CSoundImp() override;
    bool Waiting() override;
    int PollStream() override;
    int Start() override;
    int StartScript() override;
    void OnGroupVolume(uint32_t group) override;
    void Discard() override;

    bool IsAlive();
    bool Streamed() const { return (record.flags & kSndFlagStreamedData) != 0; }
    bool Is3d() const { return (record.flags & (0x400 | 0x800)) != 0; }
    void ComputeLevel();
    void Play();

    static constexpr uint32_t kSndFlagStreamedData = 0x40000000;

    SndCreateRecord record;
    CSndCacheImp* entry = nullptr;
    Handle handle = nullptr;
    DevSoundObject* sound = nullptr;
    HDecodeTask task = nullptr;
    CSndFilter* filter = nullptr;  // a streamed instance's own level filter
    float amplitude = 0.0f;        // its last value
    Handle script = nullptr;  // HSndScriptContext while it runs a script
    uint32_t dueMs = 0;       // of its next script run
    uint32_t ranAt = 0;       // the update that last ran it
    SndFormat format = {};
    CSndCategory* category = nullptr;
    uint32_t group = 0;
    uint32_t priority = 0;
    float d2 = 0.0f;
    uint32_t startMs = 0, lastEnvelopeMs = 0, lastFilterMs = 0;
    uint32_t streamBytes = 0;
    bool isVirtual = false;
    bool streaming = false;
    bool entryGone = false;  // the cache let go of it
    SndOcclusionState occlusion = {};

    Link all, live, started, envelope, loop3d, scripted, eaxSource;
    bool inLive = false, inStarted = false, inEnvelope = false, inLoop3d = false, inScripted = false,
         inEaxSource = false;
};
