// The engine's records and helpers, shared by its two source files (alengine.cpp:
// opening, rendering, sounds and the feeder; alvoice.cpp: voices). Nothing outside
// the engine includes this.
#pragma once
#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "oslayer/openal/alengine_internal.h"

struct AlData {
    int32_t refs = 1;
    uint32_t channels = 1;
    uint32_t rate = 44100;
    uint32_t block = 2;
    bool ring = false;
    std::vector<uint8_t> bytes;
    ALuint buffer = 0;  // static sounds
    // A ring is read by the feeder while its writer fills it: a lock hands out a copy
    // of the range, and the unlock puts it back under the engine's lock.
    bool locked = false;
    uint32_t lockOffset = 0, lockFirst = 0, lockSecond = 0;
    std::vector<uint8_t> lockCopy;
};

struct AlSlice {
    ALuint buffer;
    uint32_t start;
    uint32_t bytes;
};

// A voice holds an OpenAL source only from its first play on (sources are few; the
// sounds a cache keeps are many); its settings live here and go to the source when it
// takes one. A voice that has ended gives its source back when sources run out.
struct AlVoice {
    AlData* data = nullptr;
    ALuint source = 0;
    bool is3d = false;
    bool loop = false;
    bool muteAtMax = false;
    bool wantPlay = false;  // rings: started and not yet drained
    float gain = 1.0f;
    float pan = 0.0f;
    float pitch = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 1e30f;
    float position[3] = {0, 0, 0};
    // Rings: the read cursor, the slices queued and spare slice buffers.
    uint32_t feed = 0;
    bool feeding = false;
    std::deque<AlSlice> queued;
    std::vector<ALuint> spare;
};

struct AlEngineState {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    std::string deviceName;  // as OpenAL names the opened device
    std::vector<AlVoice*> voices;
    uint32_t sources = 0;  // sources held by voices
    float listener[3] = {0, 0, 0};
    float rolloff = 1.0f;
    std::vector<uint8_t> scratch;
};

// Makes the engine's context current on this thread for one call, and lets it go
// again, so that no thread ends holding a context.
class AlSelected {
public:
    explicit AlSelected(ALCcontext* context) { alcSetThreadContext(context); }
    ~AlSelected() { alcSetThreadContext(nullptr); }
    AlSelected(const AlSelected&) = delete;
    AlSelected& operator=(const AlSelected&) = delete;
};

inline ALenum AlFormatOf(const AlData* d) { return d->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }
