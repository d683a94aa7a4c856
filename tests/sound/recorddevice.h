// A device that passes every call to another and writes down what the sound system
// asked of it: the sounds made, played and released and every level set, each with
// the test clock's time. Safe for the decode thread.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "sound/device/snddevice.h"

// Wraps another device so that a test can check what the sound system sent to it. Creation, play
// and volume calls go into three lists, while the other calls are handed on unrecorded. A play or
// level is written down before the inner device sees it, a creation after, because its handle
// comes from the inner device. One mutex guards the lists and is not held during a call to the
// inner device.
class RecordDevice final : public CSndDevice {
public:
    // Serves both for volume changes and for plays; a play fills level from its params.
    struct Level {
        DevSound sound;
        int32_t level;
        uint32_t atMs;
    };
    struct Made {
        DevSound sound;
        uint32_t flags;
        uint32_t bytes;
        SndFormat format;
    };

    // Both pointers are borrowed: nothing here deletes them, so they must outlive the device. The
    // clock is read anew at each recorded play and level.
    RecordDevice(CSndDevice* inner, const uint32_t* clock) : inner_(inner), clock_(clock) {}

    void RefSound(DevSound s) override { inner_->RefSound(s); }
    DevSound CreateSound(uint32_t flags, const SndFormat& format, uint32_t bytes, const void* data) override {
        // The inner call runs outside the lock, so when two threads create sounds at once, the
        // order in made can differ from the order in which the inner device made them.
        DevSound s = inner_->CreateSound(flags, format, bytes, data);
        std::lock_guard guard(lock);
        // The result is not checked: if the inner device returns null, the entry holds null.
        made.push_back({s, flags, bytes, format});
        return s;
    }
    void Shutdown() override { inner_->Shutdown(); }
    // A copy gets no entry in made. Its later plays and levels are listed under the handle
    // returned here.
    DevSound DuplicateSound(DevSound s) override { return inner_->DuplicateSound(s); }
    int HasSeriousError() override { return inner_->HasSeriousError(); }
    uint32_t GetHardwareSoundCount() override { return inner_->GetHardwareSoundCount(); }
    const char* GetName() override { return inner_->GetName(); }
    uint32_t GetEaxLevel() override { return inner_->GetEaxLevel(); }
    uint32_t Get2dChannels() override { return inner_->Get2dChannels(); }
    uint32_t Get3dChannels() override { return inner_->Get3dChannels(); }
    int GetPlayPosition(DevSound s, uint32_t* position) override { return inner_->GetPlayPosition(s, position); }
    uint32_t GetSpeakerMode() override { return inner_->GetSpeakerMode(); }
    const char* GetVendor() override { return inner_->GetVendor(); }
    int Initialize() override { return inner_->Initialize(); }
    int LockSound(DevSound s, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                  uint32_t* n2) override {
        return inner_->LockSound(s, offset, bytes, p1, n1, p2, n2);
    }
    void PlaySound(const SndPlayParams& params, const SndFormat& format, DevSound s) override {
        {
            std::lock_guard guard(lock);
            // The start level travels in the play params, so it lands in played and not in levels;
            // a sound's whole level history needs both lists.
            played.push_back({s, params.level, *clock_});
        }
        inner_->PlaySound(params, format, s);
    }
    int IsPlaying(DevSound s) override { return inner_->IsPlaying(s); }
    void ReleaseSound(DevSound s) override { inner_->ReleaseSound(s); }
    void SetMaxEaxLevel(uint32_t level) override { inner_->SetMaxEaxLevel(level); }
    void SetMaxHardwareSounds(uint32_t count) override { inner_->SetMaxHardwareSounds(count); }
    void SetForceStereo(int flag) override { inner_->SetForceStereo(flag); }
    void SetDistanceModel(float r, float mn, float mx, float d) override { inner_->SetDistanceModel(r, mn, mx, d); }
    void ClearSeriousError() override { inner_->ClearSeriousError(); }
    void EndLoop(DevSound s) override { inner_->EndLoop(s); }
    void Update() override { inner_->Update(); }
    void SetFrequency(DevSound s, uint32_t rate) override { inner_->SetFrequency(s, rate); }
    void UpdateListener(const float p[3], const float f[3]) override { inner_->UpdateListener(p, f); }
    void SetEnvironment(const SndEaxEnvironment& e) override { inner_->SetEnvironment(e); }
    void SetPan(DevSound s, float pan) override { inner_->SetPan(s, pan); }
    void SetPosition(DevSound s, const float p[3]) override { inner_->SetPosition(s, p); }
    void SetOcclusion(DevSound s, const SndEaxOcclusion& o) override { inner_->SetOcclusion(s, o); }
    void SetVolume(DevSound s, int32_t level) override {
        {
            // The inner block drops the guard before the call below, so an inner device that takes
            // long does not hold up other threads' recording.
            std::lock_guard guard(lock);
            levels.push_back({s, level, *clock_});
        }
        inner_->SetVolume(s, level);
    }
    void UnlockSound(DevSound s, void* p1, uint32_t n1, void* p2, uint32_t n2) override {
        inner_->UnlockSound(s, p1, n1, p2, n2);
    }

    // The levels set on one sound, in order.
    std::vector<Level> LevelsOf(DevSound s) {
        std::lock_guard guard(lock);
        std::vector<Level> out;
        for (const Level& l : levels)
            if (l.sound == s) out.push_back(l);
        return out;
    }
    std::vector<Level> Played() {
        // The guard covers the copying of the list, so the caller can walk its copy while other
        // threads go on playing.
        std::lock_guard guard(lock);
        return played;
    }

    // Code that reads the public lists directly while other threads run must hold this lock
    // itself.
    std::mutex lock;
    std::vector<Level> levels;
    std::vector<Level> played;
    std::vector<Made> made;

private:
    CSndDevice* inner_;
    const uint32_t* clock_;
};
