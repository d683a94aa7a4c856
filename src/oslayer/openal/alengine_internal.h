// The voice engine under both sound seams: sounds are OpenAL buffers (static) or rings
// in our memory fed to a source slice by slice (written while they play); voices are
// sources over a shared sound. World vectors are mirrored on x, so that a listener
// with up (0, 0, -1) hears +x on the right as the callers' coordinates mean. Every
// call takes the engine's one lock; a feeder thread (or the loopback render) keeps
// rings queued.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct AlData;
struct AlVoice;
struct AlEngineState;

struct AlEngineSetup {
    uint32_t periodSamples;  // 0: the library's default
};

class AlEngine {
public:
    // Null when no OpenAL device or context can be opened.
    static AlEngine* Open(const AlEngineSetup& setup);
    ~AlEngine();
    AlEngine(const AlEngine&) = delete;
    AlEngine& operator=(const AlEngine&) = delete;

    // 16-bit PCM, one or two channels; null for any other format. With ring, data may
    // be null (zeros). One lock at a time per sound; a second fails until the unlock.
    AlData* CreateData(uint32_t channels, uint32_t rate, uint32_t bytes, const void* data, bool ring);
    void RetainData(AlData* data);
    void ReleaseData(AlData* data);
    uint32_t DataBytes(const AlData* data) const;
    bool LockData(AlData* data, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                  uint32_t* n2);
    void UnlockData(AlData* data);

    AlVoice* CreateVoice(AlData* data, bool is3d);  // retains the data
    void DestroyVoice(AlVoice* voice);              // stops it and releases the data
    // Starts from the beginning (rewind) or from where it stands.
    void Play(AlVoice* voice, bool loop, bool rewind);
    void Stop(AlVoice* voice);
    void SetLoop(AlVoice* voice, bool loop);
    bool IsPlaying(AlVoice* voice);
    bool IsLooping(AlVoice* voice);
    uint32_t Position(AlVoice* voice);  // bytes from the start of the data
    uint32_t VoiceRate(const AlVoice* voice) const;
    void SetGain(AlVoice* voice, float gain);
    void SetPan(AlVoice* voice, float pan);  // 2D mono sounds
    void SetPitch(AlVoice* voice, float pitch);
    void SetPosition(AlVoice* voice, const float position[3]);
    void SetDistances(AlVoice* voice, float minDistance, float maxDistance);
    void SetMuteAtMax(AlVoice* voice, bool mute);

    void SetListener(const float position[3], const float forward[3]);
    void SetRolloff(float rolloff);
    void SetDistanceFactor(float metresPerUnit);

    // Loopback engines render here (16-bit stereo); false for device-backed ones.
    bool Render(int16_t* out, uint32_t frames);

private:
    AlEngine() = default;
    void PumpLocked();
    void PumpVoice(AlVoice* v);
    void ApplyGain(AlVoice* v);
    void ApplyPan(AlVoice* v);
    bool Bind(AlVoice* v);
    void Unbind(AlVoice* v);
    void FeederLoop();

    std::mutex lock_;
    AlEngineState* s_ = nullptr;
    std::thread feeder_;
    bool stop_ = false;
};

// Loopback mode of the engines opened afterwards (tests): rate in samples per second,
// 0 for the device's own output.
void AlEngineSetLoopback(uint32_t rate);
// Renders the most recently opened loopback engine that is still open.
bool AlEngineRenderLoopback(int16_t* out, uint32_t frames);
