#include "oslayer/openal/alengine_internal.h"

#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"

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
    std::vector<AlVoice*> voices;
    uint32_t sources = 0;  // sources held by voices
    float listener[3] = {0, 0, 0};
    float rolloff = 1.0f;
    std::vector<uint8_t> scratch;
};

namespace {

constexpr uint32_t kSlicesAhead = 4;
constexpr uint32_t kRenderChunk = 256;

std::mutex g_registryLock;
uint32_t g_loopbackRate = 0;
AlEngine* g_loopbackEngine = nullptr;

// Makes the engine's context current on this thread for one call, and lets it go
// again, so that no thread ends holding a context.
class Selected {
public:
    explicit Selected(ALCcontext* context) { alcSetThreadContext(context); }
    ~Selected() { alcSetThreadContext(nullptr); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
};

ALenum FormatOf(const AlData* d) { return d->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

uint32_t SliceBytes(const AlData* d) {
    uint32_t bytes = d->rate / 100 * d->block;  // 10 ms
    return bytes ? bytes : d->block;
}

}  // namespace

void AlEngineSetLoopback(uint32_t rate) {
    std::lock_guard<std::mutex> hold(g_registryLock);
    g_loopbackRate = rate;
}

bool AlEngineRenderLoopback(int16_t* out, uint32_t frames) {
    std::lock_guard<std::mutex> hold(g_registryLock);
    return g_loopbackEngine && g_loopbackEngine->Render(out, frames);
}

AlEngine* AlEngine::Open(const AlEngineSetup& setup) {
    uint32_t loopbackRate;
    {
        std::lock_guard<std::mutex> hold(g_registryLock);
        loopbackRate = g_loopbackRate;
    }
    auto* s = new AlEngineState;
    std::vector<ALCint> attrs;
    if (loopbackRate) {
        s->loopback = true;
        s->device = alcLoopbackOpenDeviceSOFT(nullptr);
        if (s->device && !alcIsRenderFormatSupportedSOFT(s->device, ALCsizei(loopbackRate), ALC_STEREO_SOFT,
                                                         ALC_SHORT_SOFT)) {
            alcCloseDevice(s->device);
            s->device = nullptr;
        }
        attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                 ALC_FREQUENCY, ALCint(loopbackRate)};
    } else {
        s->device = alcOpenDevice(nullptr);
        if (setup.periodSamples) attrs = {ALC_REFRESH, ALCint(44100 / setup.periodSamples)};
    }
    if (!s->device) {
        LogPrintfA(2, "AlEngine::Open(): no OpenAL device");
        delete s;
        return nullptr;
    }
    // Samples go out as mixed: no limiter, no head-related filtering.
    attrs.insert(attrs.end(), {ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, ALC_HRTF_SOFT, ALC_FALSE, 0});
    s->context = alcCreateContext(s->device, attrs.data());
    if (!s->context) {
        LogPrintfA(2, "AlEngine::Open(): no OpenAL context");
        alcCloseDevice(s->device);
        delete s;
        return nullptr;
    }
    auto* engine = new AlEngine;
    engine->s_ = s;
    {
        std::lock_guard<std::mutex> hold(engine->lock_);
        const Selected selected(s->context);
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        const float forward[3] = {0, 1, 0};
        const float origin[3] = {0, 0, 0};
        const float o[6] = {-forward[0], forward[1], forward[2], 0, 0, -1};
        alListenerfv(AL_POSITION, origin);
        alListenerfv(AL_ORIENTATION, o);
    }
    if (s->loopback) {
        std::lock_guard<std::mutex> hold(g_registryLock);
        g_loopbackEngine = engine;
    } else {
        engine->feeder_ = std::thread([engine] { engine->FeederLoop(); });
    }
    return engine;
}

AlEngine::~AlEngine() {
    {
        std::lock_guard<std::mutex> hold(g_registryLock);
        if (g_loopbackEngine == this) g_loopbackEngine = nullptr;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    if (feeder_.joinable()) feeder_.join();
    std::lock_guard<std::mutex> hold(lock_);
    ED_ASSERT_MSG(s_->voices.empty(), "AlEngine closed with live voices");
    alcDestroyContext(s_->context);
    alcCloseDevice(s_->device);
    delete s_;
}

void AlEngine::FeederLoop() {
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (stop_) return;
            const Selected selected(s_->context);
            PumpLocked();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool AlEngine::Render(int16_t* out, uint32_t frames) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!s_->loopback) return false;
    const Selected selected(s_->context);
    while (frames) {
        const uint32_t n = frames < kRenderChunk ? frames : kRenderChunk;
        PumpLocked();
        alcRenderSamplesSOFT(s_->device, out, ALCsizei(n));
        out += n * 2;
        frames -= n;
    }
    return true;
}

AlData* AlEngine::CreateData(uint32_t channels, uint32_t rate, uint32_t bytes, const void* data, bool ring) {
    if ((channels != 1 && channels != 2) || rate == 0 || rate > 192000) return nullptr;
    auto* d = new AlData;
    d->channels = channels;
    d->rate = rate;
    d->block = 2 * channels;
    d->ring = ring;
    d->bytes.assign(bytes, 0);
    if (data && bytes) memcpy(d->bytes.data(), data, bytes);
    if (!ring) {
        std::lock_guard<std::mutex> hold(lock_);
        const Selected selected(s_->context);
        alGetError();
        alGenBuffers(1, &d->buffer);
        const uint32_t usable = bytes / d->block * d->block;
        alBufferData(d->buffer, FormatOf(d), d->bytes.data(), ALsizei(usable), ALsizei(rate));
        if (alGetError() != AL_NO_ERROR) {
            if (d->buffer) alDeleteBuffers(1, &d->buffer);
            delete d;
            return nullptr;
        }
    }
    return d;
}

void AlEngine::RetainData(AlData* data) {
    std::lock_guard<std::mutex> hold(lock_);
    ++data->refs;
}

void AlEngine::ReleaseData(AlData* data) {
    std::lock_guard<std::mutex> hold(lock_);
    ED_ASSERT(data->refs > 0);
    if (--data->refs) return;
    const Selected selected(s_->context);
    if (data->buffer) alDeleteBuffers(1, &data->buffer);
    delete data;
}

uint32_t AlEngine::DataBytes(const AlData* data) const { return uint32_t(data->bytes.size()); }

bool AlEngine::LockData(AlData* data, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                        uint32_t* n2) {
    std::lock_guard<std::mutex> hold(lock_);
    const uint32_t size = uint32_t(data->bytes.size());
    if (offset >= size || bytes > size || size == 0 || data->locked) return false;
    const uint32_t first = bytes < size - offset ? bytes : size - offset;
    uint8_t* base = data->bytes.data();
    if (data->ring) {
        data->lockCopy.resize(bytes);
        memcpy(data->lockCopy.data(), base + offset, first);
        memcpy(data->lockCopy.data() + first, base, bytes - first);
        base = nullptr;
    }
    data->locked = true;
    data->lockOffset = offset;
    data->lockFirst = first;
    data->lockSecond = bytes - first;
    *p1 = base ? base + offset : data->lockCopy.data();
    *n1 = first;
    if (p2) *p2 = bytes > first ? (base ? base : data->lockCopy.data() + first) : nullptr;
    if (n2) *n2 = bytes - first;
    return true;
}

void AlEngine::UnlockData(AlData* data) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!data->locked) return;
    data->locked = false;
    if (data->ring) {
        uint8_t* base = data->bytes.data();
        memcpy(base + data->lockOffset, data->lockCopy.data(), data->lockFirst);
        memcpy(base, data->lockCopy.data() + data->lockFirst, data->lockSecond);
        return;
    }
    const Selected selected(s_->context);
    // A buffer held by a source cannot take new samples: idle voices let go of it and
    // take it again when they next play.
    for (AlVoice* v : s_->voices) {
        if (v->data != data || !v->source) continue;
        ALint state = 0;
        alGetSourcei(v->source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING && state != AL_PAUSED) alSourcei(v->source, AL_BUFFER, 0);
    }
    alGetError();
    const uint32_t usable = uint32_t(data->bytes.size()) / data->block * data->block;
    alBufferData(data->buffer, FormatOf(data), data->bytes.data(), ALsizei(usable), ALsizei(data->rate));
    if (alGetError() != AL_NO_ERROR)
        LOG_ONCE_A(0, "AlEngine::UnlockData(): a sound written while a voice holds it keeps its old samples");
}

AlVoice* AlEngine::CreateVoice(AlData* data, bool is3d) {
    std::lock_guard<std::mutex> hold(lock_);
    auto* v = new AlVoice;
    v->data = data;
    ++data->refs;
    v->is3d = is3d && data->channels == 1;
    s_->voices.push_back(v);
    return v;
}

void AlEngine::Unbind(AlVoice* v) {
    if (!v->source) return;
    alSourceStop(v->source);
    alSourcei(v->source, AL_BUFFER, 0);
    alDeleteSources(1, &v->source);
    v->source = 0;
    --s_->sources;
    for (const AlSlice& slice : v->queued) v->spare.push_back(slice.buffer);
    v->queued.clear();
}

bool AlEngine::Bind(AlVoice* v) {
    if (v->source) return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        alGetError();
        alGenSources(1, &v->source);
        if (alGetError() == AL_NO_ERROR && v->source) break;
        v->source = 0;
        if (attempt) {
            LOG_ONCE_A(1, "AlEngine::Bind(): no free source (%u in use)", s_->sources);
            return false;
        }
        // Out of sources: take back those of voices that have ended.
        for (AlVoice* other : s_->voices) {
            if (!other->source || (other->data->ring && other->wantPlay)) continue;
            ALint state = 0;
            alGetSourcei(other->source, AL_SOURCE_STATE, &state);
            if (state == AL_STOPPED || state == AL_INITIAL) Unbind(other);
        }
    }
    ++s_->sources;
    const ALuint source = v->source;
    if (v->is3d) {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcef(source, AL_ROLLOFF_FACTOR, s_->rolloff);
        alSourcef(source, AL_REFERENCE_DISTANCE, v->minDistance);
        alSourcef(source, AL_MAX_DISTANCE, v->maxDistance);
        const float mirrored[3] = {-v->position[0], v->position[1], v->position[2]};
        alSourcefv(source, AL_POSITION, mirrored);
    } else {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        // Stereo sounds play their channels as they are.
        if (v->data->channels == 2) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        ApplyPan(v);
    }
    alSourcef(source, AL_PITCH, v->pitch);
    ApplyGain(v);
    return true;
}

void AlEngine::DestroyVoice(AlVoice* v) {
    AlData* data = v->data;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const Selected selected(s_->context);
        Unbind(v);
        if (!v->spare.empty()) alDeleteBuffers(ALsizei(v->spare.size()), v->spare.data());
        std::erase(s_->voices, v);
        delete v;
    }
    ReleaseData(data);
}

void AlEngine::Play(AlVoice* v, bool loop, bool rewind) {
    std::lock_guard<std::mutex> hold(lock_);
    const Selected selected(s_->context);
    v->loop = loop;
    if (!Bind(v)) return;
    if (!v->data->ring) {
        ALint state = 0, held = 0;
        alGetSourcei(v->source, AL_SOURCE_STATE, &state);
        alGetSourcei(v->source, AL_BUFFER, &held);
        if (state != AL_PLAYING && state != AL_PAUSED && ALuint(held) != v->data->buffer)
            alSourcei(v->source, AL_BUFFER, ALint(v->data->buffer));
        alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        if (rewind || state != AL_PLAYING) alSourcePlay(v->source);
        return;
    }
    if (v->wantPlay && !rewind) return;  // already playing: only the loop flag changes
    alSourceStop(v->source);
    alSourcei(v->source, AL_BUFFER, 0);
    for (const AlSlice& slice : v->queued) v->spare.push_back(slice.buffer);
    v->queued.clear();
    if (rewind) v->feed = 0;
    v->feeding = true;
    v->wantPlay = true;
    PumpVoice(v);
}

void AlEngine::Stop(AlVoice* v) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!v->source) return;
    const Selected selected(s_->context);
    if (v->data->ring) {
        ALint offset = 0;
        alGetSourcei(v->source, AL_BYTE_OFFSET, &offset);
        if (!v->queued.empty()) v->feed = (v->queued.front().start + uint32_t(offset)) % v->data->bytes.size();
        v->wantPlay = false;
        v->feeding = false;
        alSourceStop(v->source);
        alSourcei(v->source, AL_BUFFER, 0);
        for (const AlSlice& slice : v->queued) v->spare.push_back(slice.buffer);
        v->queued.clear();
        return;
    }
    alSourcePause(v->source);
}

void AlEngine::SetLoop(AlVoice* v, bool loop) {
    std::lock_guard<std::mutex> hold(lock_);
    v->loop = loop;
    if (!v->source || v->data->ring) return;
    const Selected selected(s_->context);
    alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

bool AlEngine::IsPlaying(AlVoice* v) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!v->source) return false;
    const Selected selected(s_->context);
    if (v->data->ring) {
        PumpVoice(v);
        return v->wantPlay;
    }
    ALint state = 0;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

bool AlEngine::IsLooping(AlVoice* v) {
    std::lock_guard<std::mutex> hold(lock_);
    return v->loop;
}

uint32_t AlEngine::Position(AlVoice* v) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!v->source) return v->data->ring ? v->feed : 0;
    const Selected selected(s_->context);
    ALint offset = 0;
    if (!v->data->ring) {
        alGetSourcei(v->source, AL_BYTE_OFFSET, &offset);
        return uint32_t(offset);
    }
    PumpVoice(v);
    if (v->queued.empty()) return v->feed;
    alGetSourcei(v->source, AL_BYTE_OFFSET, &offset);
    return uint32_t((uint64_t(v->queued.front().start) + uint32_t(offset)) % v->data->bytes.size());
}

uint32_t AlEngine::VoiceRate(const AlVoice* v) const { return v->data->rate; }

void AlEngine::ApplyGain(AlVoice* v) {
    if (!v->source) return;
    float gain = v->gain;
    if (v->is3d && v->muteAtMax) {
        const float dx = v->position[0] - s_->listener[0], dy = v->position[1] - s_->listener[1],
                    dz = v->position[2] - s_->listener[2];
        if (dx * dx + dy * dy + dz * dz > v->maxDistance * v->maxDistance) gain = 0.0f;
    }
    alSourcef(v->source, AL_GAIN, gain);
}

void AlEngine::ApplyPan(AlVoice* v) {
    if (!v->source || v->is3d || v->data->channels != 1) return;
    // Listener-relative: +x is the listener's right in OpenAL's own frame.
    const float at[3] = {v->pan, 0.0f, -std::sqrt(1.0f - v->pan * v->pan)};
    alSourcefv(v->source, AL_POSITION, at);
}

void AlEngine::SetGain(AlVoice* v, float gain) {
    std::lock_guard<std::mutex> hold(lock_);
    const Selected selected(s_->context);
    v->gain = gain;
    ApplyGain(v);
}

void AlEngine::SetPan(AlVoice* v, float pan) {
    std::lock_guard<std::mutex> hold(lock_);
    const Selected selected(s_->context);
    v->pan = pan < -1 ? -1 : pan > 1 ? 1 : pan;
    ApplyPan(v);
}

void AlEngine::SetPitch(AlVoice* v, float pitch) {
    std::lock_guard<std::mutex> hold(lock_);
    const Selected selected(s_->context);
    v->pitch = pitch > 0 ? pitch : 1.0f;
    if (v->source) alSourcef(v->source, AL_PITCH, v->pitch);
}

void AlEngine::SetPosition(AlVoice* v, const float position[3]) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!v->is3d) return;
    const Selected selected(s_->context);
    memcpy(v->position, position, sizeof(v->position));
    if (v->source) {
        const float mirrored[3] = {-position[0], position[1], position[2]};
        alSourcefv(v->source, AL_POSITION, mirrored);
    }
    ApplyGain(v);
}

void AlEngine::SetDistances(AlVoice* v, float minDistance, float maxDistance) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!v->is3d) return;
    const Selected selected(s_->context);
    v->minDistance = minDistance;
    v->maxDistance = maxDistance;
    if (v->source) {
        alSourcef(v->source, AL_REFERENCE_DISTANCE, minDistance);
        alSourcef(v->source, AL_MAX_DISTANCE, maxDistance);
    }
    ApplyGain(v);
}

void AlEngine::SetMuteAtMax(AlVoice* v, bool mute) {
    std::lock_guard<std::mutex> hold(lock_);
    const Selected selected(s_->context);
    v->muteAtMax = mute;
    ApplyGain(v);
}

void AlEngine::SetListener(const float position[3], const float forward[3]) {
    std::lock_guard<std::mutex> hold(lock_);
    const Selected selected(s_->context);
    memcpy(s_->listener, position, sizeof(s_->listener));
    const float p[3] = {-position[0], position[1], position[2]};
    const float o[6] = {-forward[0], forward[1], forward[2], 0.0f, 0.0f, -1.0f};
    alListenerfv(AL_POSITION, p);
    alListenerfv(AL_ORIENTATION, o);
    for (AlVoice* v : s_->voices)
        if (v->is3d && v->muteAtMax) ApplyGain(v);
}

void AlEngine::SetRolloff(float rolloff) {
    std::lock_guard<std::mutex> hold(lock_);
    const Selected selected(s_->context);
    s_->rolloff = rolloff;
    for (AlVoice* v : s_->voices)
        if (v->is3d && v->source) alSourcef(v->source, AL_ROLLOFF_FACTOR, rolloff);
}

void AlEngine::SetDistanceFactor(float) {
    // Velocities are always zero, so the unit length changes nothing that is heard.
}

void AlEngine::PumpLocked() {
    for (AlVoice* v : s_->voices)
        if (v->data->ring && v->wantPlay) PumpVoice(v);
}

void AlEngine::PumpVoice(AlVoice* v) {
    if (!v->wantPlay || !v->source) return;
    ALint processed = 0;
    alGetSourcei(v->source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !v->queued.empty()) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(v->source, 1, &buffer);
        v->queued.pop_front();
        v->spare.push_back(buffer);
    }
    AlData* d = v->data;
    const uint32_t size = uint32_t(d->bytes.size()) / d->block * d->block;
    while (v->feeding && v->queued.size() < kSlicesAhead && size) {
        uint32_t bytes = SliceBytes(d);
        if (bytes > size - v->feed) bytes = size - v->feed;
        ALuint buffer = 0;
        if (!v->spare.empty()) {
            buffer = v->spare.back();
            v->spare.pop_back();
        } else {
            alGenBuffers(1, &buffer);
        }
        alBufferData(buffer, FormatOf(d), d->bytes.data() + v->feed, ALsizei(bytes), ALsizei(d->rate));
        alSourceQueueBuffers(v->source, 1, &buffer);
        v->queued.push_back({buffer, v->feed, bytes});
        v->feed += bytes;
        if (v->feed >= size) {
            v->feed = 0;
            if (!v->loop) v->feeding = false;
        }
    }
    ALint state = 0;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return;
    // Not playing: start (or restart after running dry), or the last pass has drained.
    if (!v->queued.empty()) {
        alSourcePlay(v->source);
    } else {
        v->wantPlay = false;
    }
}
