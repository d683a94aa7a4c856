/*
 * Plays voices through OpenAL sources on one device and context. Plain data is loaded into a
 * single AL buffer at creation and again at each unlock, while ring data stays in memory and is
 * queued on its voice's source in short slices. A feeder thread refills those queues, or the
 * Render call does so on a loopback device. An engine's lock_ guards its voices and data, and AL
 * calls are made under it with the context selected. Where the registry lock is held together with
 * lock_, the registry lock comes first.
 */
#include "oslayer/openal/alengine_internal.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "oslayer/openal/aloutput.h"
#include "oslayer/openal/alvoice_internal.h"

namespace {

// Four slices of about 10 ms keep some 40 ms queued, well above the feeder's 5 ms sleep. More
// would delay the moment when rewritten ring data is heard.
constexpr uint32_t kSlicesAhead = 4;
// At 44100 this is under 6 ms, shorter than a slice, so the queues are refilled before they run
// out during a long render.
constexpr uint32_t kRenderChunk = 256;

// Guards the three variables below, which are shared by all engines.
std::mutex g_registryLock;
uint32_t g_loopbackRate = 0;
AlEngine* g_loopbackEngine = nullptr;
std::vector<const AlEngineState*> g_open;  // oldest first

// The opened device's own name: its full name where the library offers full names
// (asked only then, so no error is left on the device), else the plain one.
std::string DeviceNameOf(ALCdevice* device) {
    const char* name = nullptr;
    if (alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT")) name = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
    if (!name || !*name) name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    return name ? name : "";
}

// Returns whole frames only: 16-bit stereo at 44100 gives 441 * 4 = 1764 bytes. A rate below 100
// divides to zero, and one frame is used instead so that feeding still advances.
uint32_t SliceBytes(const AlData* d) {
    uint32_t bytes = d->rate / 100 * d->block;  // 10 ms
    return bytes ? bytes : d->block;
}

}  // namespace

// Takes effect for engines opened afterwards. Zero selects the real output device again.
void AlEngineSetLoopback(uint32_t rate) {
    std::lock_guard<std::mutex> hold(g_registryLock);
    g_loopbackRate = rate;
}

bool AlEngineRenderLoopback(int16_t* out, uint32_t frames) {
    // Held for the whole render. The destructor needs this lock first, so the engine cannot go
    // away halfway.
    std::lock_guard<std::mutex> hold(g_registryLock);
    return g_loopbackEngine && g_loopbackEngine->Render(out, frames);
}

bool AlOutputDeviceName(char* name, uint32_t size) {
    std::lock_guard<std::mutex> hold(g_registryLock);
    // The engine opened last is reported. With none open the name is empty and the result false.
    StrCopyA(name, g_open.empty() ? "" : g_open.back()->deviceName.c_str(), size);
    return !g_open.empty();
}

// Returns null, with everything opened so far closed again, when the device or the context cannot
// be had.
AlEngine* AlEngine::Open(const AlEngineSetup& setup) {
    uint32_t loopbackRate;
    {
        // The rate is copied so that the lock is not held while a device opens, which may take
        // long.
        std::lock_guard<std::mutex> hold(g_registryLock);
        loopbackRate = g_loopbackRate;
    }
    auto* s = new AlEngineState;
    // Pairs of key and value, which the 0 appended last brings to an end.
    std::vector<ALCint> attrs;
    if (loopbackRate) {
        s->loopback = true;
        s->device = alcLoopbackOpenDeviceSOFT(nullptr);
        // A device that cannot render 16-bit stereo at this rate is closed and then handled like
        // one that did not open.
        if (s->device && !alcIsRenderFormatSupportedSOFT(s->device, ALCsizei(loopbackRate), ALC_STEREO_SOFT,
                                                         ALC_SHORT_SOFT)) {
            alcCloseDevice(s->device);
            s->device = nullptr;
        }
        attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                 ALC_FREQUENCY, ALCint(loopbackRate)};
    } else {
        s->device = alcOpenDevice(nullptr);
        // The period is turned into updates per second: 441 samples give 44100 / 441 = 100.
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
    s->deviceName = DeviceNameOf(s->device);
    auto* engine = new AlEngine;
    engine->s_ = s;
    {
        std::lock_guard<std::mutex> hold(engine->lock_);
        const AlSelected selected(s->context);
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        const float forward[3] = {0, 1, 0};
        const float origin[3] = {0, 0, 0};
        // The same mirrored axes as in SetListener, here for a listener at the origin facing along
        // y.
        const float o[6] = {-forward[0], forward[1], forward[2], 0, 0, -1};
        alListenerfv(AL_POSITION, origin);
        alListenerfv(AL_ORIENTATION, o);
    }
    {
        std::lock_guard<std::mutex> hold(g_registryLock);
        g_open.push_back(s);
        if (s->loopback) g_loopbackEngine = engine;
    }
    // A loopback engine is pumped by Render and needs no thread. The feeder starts last, when the
    // state it reads is complete.
    if (!s->loopback) {
        engine->feeder_ = std::thread([engine] { engine->FeederLoop(); });
    }
    return engine;
}

// Leaves the registry first, so that no loopback render can start, then stops the feeder, and only
// then destroys the context and the device.
AlEngine::~AlEngine() {
    {
        std::lock_guard<std::mutex> hold(g_registryLock);
        if (g_loopbackEngine == this) g_loopbackEngine = nullptr;
        std::erase(g_open, s_);
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    // Joined without lock_, because the feeder needs that lock to see stop_. A loopback engine has
    // no thread to join.
    if (feeder_.joinable()) feeder_.join();
    std::lock_guard<std::mutex> hold(lock_);
    ED_ASSERT_MSG(s_->voices.empty(), "AlEngine closed with live voices");
    alcDestroyContext(s_->context);
    alcCloseDevice(s_->device);
    delete s_;
}

// The lock is taken anew for each round and is free during the sleep, so other calls can get in.
void AlEngine::FeederLoop() {
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (stop_) return;
            const AlSelected selected(s_->context);
            PumpLocked();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool AlEngine::Render(int16_t* out, uint32_t frames) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!s_->loopback) return false;
    const AlSelected selected(s_->context);
    while (frames) {
        const uint32_t n = frames < kRenderChunk ? frames : kRenderChunk;
        // Pumping before each chunk lets ring voices continue through a request longer than their
        // queued slices.
        PumpLocked();
        alcRenderSamplesSOFT(s_->device, out, ALCsizei(n));
        // Two 16-bit samples a frame, so 256 frames advance the pointer by 512.
        out += n * 2;
        frames -= n;
    }
    return true;
}

// Copies the samples, or starts with silence when data is null. Returns null for an unsupported
// channel count or rate, or if AL refuses the buffer.
AlData* AlEngine::CreateData(uint32_t channels, uint32_t rate, uint32_t bytes, const void* data, bool ring) {
    if ((channels != 1 && channels != 2) || rate == 0 || rate > 192000) return nullptr;
    auto* d = new AlData;
    d->channels = channels;
    d->rate = rate;
    d->block = 2 * channels;
    d->ring = ring;
    d->bytes.assign(bytes, 0);
    if (data && bytes) memcpy(d->bytes.data(), data, bytes);
    // A ring gets no AL buffer here, since its slices are filled straight from memory while it
    // plays.
    if (!ring) {
        std::lock_guard<std::mutex> hold(lock_);
        const AlSelected selected(s_->context);
        // Clears any older error, so the check below reports only these calls.
        alGetError();
        alGenBuffers(1, &d->buffer);
        // AL takes whole frames only: 1003 bytes of stereo are cut to 1000.
        const uint32_t usable = bytes / d->block * d->block;
        alBufferData(d->buffer, AlFormatOf(d), d->bytes.data(), ALsizei(usable), ALsizei(rate));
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

// The last reference deletes the AL buffer along with the memory. AL does not delete a buffer that
// a source still holds, so voices must detach before they let go.
void AlEngine::ReleaseData(AlData* data) {
    std::lock_guard<std::mutex> hold(lock_);
    ED_ASSERT(data->refs > 0);
    if (--data->refs) return;
    const AlSelected selected(s_->context);
    if (data->buffer) alDeleteBuffers(1, &data->buffer);
    delete data;
}

uint32_t AlEngine::DataBytes(const AlData* data) const { return uint32_t(data->bytes.size()); }

// Hands out a range that may wrap past the end as two pieces. Only one lock at a time is granted,
// and lock_ is not held between LockData and UnlockData.
bool AlEngine::LockData(AlData* data, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                        uint32_t* n2) {
    std::lock_guard<std::mutex> hold(lock_);
    const uint32_t size = uint32_t(data->bytes.size());
    if (offset >= size || bytes > size || size == 0 || data->locked) return false;
    // With size 1000, offset 900 and 300 bytes, the first piece has 100 bytes and the second 200,
    // starting at 0.
    const uint32_t first = bytes < size - offset ? bytes : size - offset;
    uint8_t* base = data->bytes.data();
    // The caller writes into a copy, so the pump cannot queue half-written samples. The copy
    // starts with the present contents, so bytes left untouched survive the unlock.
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
    // An unlock without a lock is ignored.
    if (!data->locked) return;
    data->locked = false;
    if (data->ring) {
        uint8_t* base = data->bytes.data();
        // Puts both pieces back where they came from. Slices already queued keep the old samples,
        // so the change is heard only in slices queued from now on.
        memcpy(base + data->lockOffset, data->lockCopy.data(), data->lockFirst);
        memcpy(base, data->lockCopy.data() + data->lockFirst, data->lockSecond);
        return;
    }
    // Plain data is loaded again as a whole, not only the locked range.
    const AlSelected selected(s_->context);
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
    alBufferData(data->buffer, AlFormatOf(data), data->bytes.data(), ALsizei(usable), ALsizei(data->rate));
    if (alGetError() != AL_NO_ERROR)
        LOG_ONCE_A(0, "AlEngine::UnlockData(): a sound written while a voice holds it keeps its old samples");
}

void AlEngine::SetListener(const float position[3], const float forward[3]) {
    std::lock_guard<std::mutex> hold(lock_);
    const AlSelected selected(s_->context);
    memcpy(s_->listener, position, sizeof(s_->listener));
    // Negating x mirrors the caller's space into OpenAL's right-handed one. Facing y with up at
    // -z, AL's right is -x, which is the caller's +x. Source positions need the same mirroring.
    const float p[3] = {-position[0], position[1], position[2]};
    const float o[6] = {-forward[0], forward[1], forward[2], 0.0f, 0.0f, -1.0f};
    alListenerfv(AL_POSITION, p);
    alListenerfv(AL_ORIENTATION, o);
    // Muting at the maximum distance depends on where the listener is, so the gain of these voices
    // is set again after each move.
    for (AlVoice* v : s_->voices)
        if (v->is3d && v->muteAtMax) ApplyGain(v);
}

// The value is stored in the engine state and also given to 3D voices that already have a source.
void AlEngine::SetRolloff(float rolloff) {
    std::lock_guard<std::mutex> hold(lock_);
    const AlSelected selected(s_->context);
    s_->rolloff = rolloff;
    for (AlVoice* v : s_->voices)
        if (v->is3d && v->source) alSourcef(v->source, AL_ROLLOFF_FACTOR, rolloff);
}

void AlEngine::SetDistanceFactor(float) {
    // Velocities are always zero, so the unit length changes nothing that is heard.
}

// Needs lock_ held and the context selected. Voices on plain data are skipped, since AL plays
// their single buffer without help.
void AlEngine::PumpLocked() {
    for (AlVoice* v : s_->voices)
        if (v->data->ring && v->wantPlay) PumpVoice(v);
}

// Takes back the slices that were played, fills the queue up again, then makes sure that the
// source runs or ends the playback.
void AlEngine::PumpVoice(AlVoice* v) {
    if (!v->wantPlay || !v->source) return;
    ALint processed = 0;
    alGetSourcei(v->source, AL_BUFFERS_PROCESSED, &processed);
    // AL returns buffers in the order they were queued, so the front of queued is the one that
    // comes back. Its name is kept for reuse.
    while (processed-- > 0 && !v->queued.empty()) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(v->source, 1, &buffer);
        v->queued.pop_front();
        v->spare.push_back(buffer);
    }
    AlData* d = v->data;
    // A trailing part of a frame is left out. Data shorter than one frame gives 0, and the loop
    // below queues nothing.
    const uint32_t size = uint32_t(d->bytes.size()) / d->block * d->block;
    while (v->feeding && v->queued.size() < kSlicesAhead && size) {
        uint32_t bytes = SliceBytes(d);
        // The last slice before the end may be short: 4000 bytes in slices of 1764 go out as 1764,
        // 1764 and 472.
        if (bytes > size - v->feed) bytes = size - v->feed;
        ALuint buffer = 0;
        if (!v->spare.empty()) {
            buffer = v->spare.back();
            v->spare.pop_back();
        } else {
            alGenBuffers(1, &buffer);
        }
        alBufferData(buffer, AlFormatOf(d), d->bytes.data() + v->feed, ALsizei(bytes), ALsizei(d->rate));
        alSourceQueueBuffers(v->source, 1, &buffer);
        v->queued.push_back({buffer, v->feed, bytes});
        v->feed += bytes;
        // At the end the feed point returns to the start. A looping voice goes on from there,
        // while another stops feeding and plays out what is queued.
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
        // Finished slices were unqueued above, so a source that ran dry continues with new slices
        // instead of repeating old ones.
        alSourcePlay(v->source);
    } else {
        // Reached once the queue is empty and nothing more was fed. Later pumps then skip the
        // voice.
        v->wantPlay = false;
    }
}
