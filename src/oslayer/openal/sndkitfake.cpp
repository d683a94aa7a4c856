/*
 * Plays the part of an audio kit without mixing anything: calls succeed or fail as g_script says,
 * and their arguments land in g_record. KitCreateFake clears the record and returns a FakeSystem,
 * whose sounds and channels are entries in the record's vectors, with FakeSound holding just an
 * index and a channel handle being a position. Because the state lives in the record and not in
 * the objects, it can still be read after they are released. Setting the script comes before
 * creating the system if refuseSystem is to count.
 */
#include "oslayer/openal/sndkitfake.h"

#include <cstring>

#include "base/core/str.h"

namespace {

KitFakeScript g_script;
KitFakeRecord g_record;

// Holds an index and not a pointer, because g_record.sounds may move its entries as it grows. The
// index is good until KitCreateFake clears the record, so release all sounds before making the
// next system.
class FakeSound final : public IKitSound {
public:
    explicit FakeSound(int32_t index) : index_(index) {}
    void Release() override {
        // Marks the entry and leaves it in place; erasing it would shift the indexes held by other
        // sounds and channels.
        g_record.sounds[size_t(index_)].released = true;
        delete this;
    }
    bool Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2) override {
        std::vector<uint8_t>& data = g_record.sounds[size_t(index_)].bytes;
        const uint32_t size = uint32_t(data.size());
        // Testing offset first keeps the subtraction below from wrapping, and it also refuses any
        // lock on an empty sound.
        if (offset >= size || bytes > size) return false;
        // Splits at the end of the data: with 1000 bytes, offset 900 and 300 wanted, the first
        // piece is 100 bytes and the second is 200 from the start. Without a wrap the second piece
        // is null with length 0.
        const uint32_t first = bytes < size - offset ? bytes : size - offset;
        *p1 = data.data() + offset;
        *n1 = first;
        *p2 = bytes > first ? data.data() : nullptr;
        *n2 = bytes - first;
        return true;
    }
    bool Unlock(void*, uint32_t, void*, uint32_t) override { return true; }
    int32_t Index() const { return index_; }

private:
    ~FakeSound() override = default;
    int32_t index_;
};

class FakeSystem final : public IKitSystem {
public:
    void Release() override {
        g_record.released = true;
        g_record.open = false;
        delete this;
    }
    bool GetNumDrivers(int32_t* count) override {
        *count = int32_t(g_script.drivers.size());
        return true;
    }
    bool GetDriverName(int32_t driver, char* name, uint32_t size) override {
        if (driver < 0 || size_t(driver) >= g_script.drivers.size()) return false;
        StrCopyA(name, g_script.drivers[size_t(driver)].name.c_str(), size);
        return true;
    }
    bool GetDriverCaps(int32_t driver, KitDriverCaps* caps) override {
        if (driver < 0 || size_t(driver) >= g_script.drivers.size()) return false;
        *caps = g_script.drivers[size_t(driver)].caps;
        return true;
    }
    bool SetChannelCount(int32_t count) override {
        g_record.channelCount = count;
        return true;
    }
    bool SetSpeakerMode(int32_t mode) override {
        g_record.speakerMode = mode;
        return true;
    }
    bool SetMixBuffers(uint32_t samples, int32_t count) override {
        g_record.mixSamples = samples;
        g_record.mixBuffers = count;
        return true;
    }
    bool SetOutput(int32_t type) override {
        g_record.output = type;
        return true;
    }
    bool Init(int32_t, uint32_t) override {
        // Refused attempts count too, so a caller that fails once and then succeeds in stereo
        // shows 2.
        ++g_record.initCalls;
        if (g_script.refuseInit) return false;
        // Judged by the mode recorded last. A new record holds -1, so under refuseMultichannel the
        // caller must set stereo explicitly before Init can pass.
        if (g_script.refuseMultichannel && g_record.speakerMode != kKitSpeakerStereo) return false;
        g_record.open = true;
        return true;
    }
    bool GetHardwareChannels(int32_t* count2d, int32_t* count3d) override {
        *count2d = g_script.hardware2d;
        *count3d = g_script.hardware3d;
        // The counts are filled in either way, but the call reports failure until an Init has
        // succeeded.
        return g_record.open;
    }
    bool Set3dSettings(float doppler, float distanceFactor, float rolloff) override {
        g_record.doppler = doppler, g_record.distanceFactor = distanceFactor, g_record.rolloff = rolloff;
        return true;
    }
    bool SetListener(int32_t, const float position[3], const float*, const float forward[3],
                     const float up[3]) override {
        // Twelve bytes are the three floats of a vector. The listener index and velocity are not
        // recorded.
        memcpy(g_record.listenerPosition, position, 12);
        memcpy(g_record.listenerForward, forward, 12);
        memcpy(g_record.listenerUp, up, 12);
        return true;
    }
    bool Update() override {
        ++g_record.updates;
        return true;
    }
    IKitSound* CreateSound(const void* data, uint32_t mode, const KitSoundInfo& info) override {
        if (g_script.refuseSounds) return nullptr;
        KitFakeSound sound{mode, info, std::vector<uint8_t>(info.bytes), false};
        // Null data leaves the sound zero-filled at its full size, ready to be written through
        // Lock. Otherwise the caller must supply at least info.bytes bytes.
        if (data) memcpy(sound.bytes.data(), data, info.bytes);
        g_record.sounds.push_back(std::move(sound));
        // Taken after the push, so the first sound has index 0. The caller owns the object and
        // ends it with Release.
        return new FakeSound(int32_t(g_record.sounds.size() - 1));
    }
    bool PlaySound(IKitSound* sound, bool paused, KitChannel* channel) override {
        KitFakeChannel c;
        // The sound has to come from CreateSound here, since the cast is unchecked.
        c.sound = static_cast<FakeSound*>(sound)->Index();
        c.paused = paused;
        g_record.channels.push_back(c);
        *channel = KitChannel(g_record.channels.size());
        return true;
    }
    bool ChannelSetPaused(KitChannel ch, bool paused) override { return Do(ch, [&](KitFakeChannel& c) { c.paused = paused; }); }
    bool ChannelSetVolume(KitChannel ch, float v) override { return Do(ch, [&](KitFakeChannel& c) { c.volume = v; }); }
    bool ChannelSetPan(KitChannel ch, float v) override { return Do(ch, [&](KitFakeChannel& c) { c.pan = v; }); }
    bool ChannelSetFrequency(KitChannel ch, float v) override {
        return Do(ch, [&](KitFakeChannel& c) { c.frequency = v; });
    }
    bool ChannelSetLoopCount(KitChannel ch, int32_t n) override {
        return Do(ch, [&](KitFakeChannel& c) { c.loopCount = n; });
    }
    bool ChannelSet3dMinMax(KitChannel ch, float lo, float hi) override {
        return Do(ch, [&](KitFakeChannel& c) { c.minDistance = lo, c.maxDistance = hi; });
    }
    bool ChannelSet3dAttributes(KitChannel ch, const float position[3], const float*) override {
        return Do(ch, [&](KitFakeChannel& c) { memcpy(c.position, position, 12); });
    }
    bool ChannelIsPlaying(KitChannel ch, bool* playing) override {
        // A stopped channel still answers, with success and *playing false; the call itself fails
        // just for an unknown handle.
        return Do(ch, [&](KitFakeChannel& c) { *playing = !c.stopped; });
    }
    bool ChannelGetPosition(KitChannel ch, uint32_t* bytes) override {
        return Do(ch, [&](KitFakeChannel&) { *bytes = 0; });
    }
    bool ChannelStop(KitChannel ch) override { return Do(ch, [&](KitFakeChannel& c) { c.stopped = true; }); }

private:
    ~FakeSystem() override = default;
    // Shared path of the channel calls: it checks the handle, then runs f on the entry at ch - 1.
    // With 3 channels, handles 1 to 3 reach entries 0 to 2, while 0 and 4 return false without
    // running f, so output arguments stay unwritten.
    template <class F>
    bool Do(KitChannel ch, F f) {
        if (ch == kKitNoChannel || ch > g_record.channels.size()) return false;
        f(g_record.channels[ch - 1]);
        return true;
    }
};

}  // namespace

// Leaves the record alone and takes effect at once, even for a system already created.
void KitFakeSetScript(const KitFakeScript& script) { g_script = script; }
KitFakeRecord& KitFakeLast() { return g_record; }

IKitSystem* KitCreateFake() {
    // Returns before the reset, so after a refusal the record still describes the previous system.
    if (g_script.refuseSystem) return nullptr;
    g_record = KitFakeRecord{};
    return new FakeSystem;
}
