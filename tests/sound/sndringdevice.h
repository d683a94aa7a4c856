// A test device that keeps every sound's bytes in memory, lets the test set each
// ring's play cursor and counts references; safe for the decode thread.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "sound/device/snddevice.h"

// Stands in for sound hardware with plain memory that a test can inspect. Each created sound is a
// RingSound whose address serves as its handle, and it stays in the device's list until the device
// is destroyed, even with no references left. The system writes through LockSound and UnlockSound,
// which hold the device's mutex in between, while the test moves the play cursor through an atomic
// that needs no lock.
struct RingSound {
    int refs = 1;
    int copies = 0;
    uint32_t flags = 0;
    SndFormat format = {};
    std::vector<uint8_t> bytes;
    std::atomic<uint32_t> play{0};
    bool endLoop = false;
    int32_t level = 0;
    std::vector<int32_t> levels;
};

// Valid only for handles that came from a RingDevice.
inline RingSound* Ring(DevSound s) { return reinterpret_cast<RingSound*>(s); }

class RingDevice final : public CSndDevice {
public:
    ~RingDevice() override {
        for (RingSound* s : made) delete s;
    }
    DevSound CreateSound(uint32_t flags, const SndFormat& format, uint32_t bytes, const void* data) override {
        std::lock_guard guard(lock);
        auto* s = new RingSound;
        s->flags = flags;
        s->format = format;
        // The filler lets a test tell bytes that were never written from silence.
        s->bytes.assign(bytes, 0xAA);
        if (data) std::memcpy(s->bytes.data(), data, bytes);
        made.push_back(s);
        return reinterpret_cast<DevSound>(s);
    }
    void RefSound(DevSound s) override {
        std::lock_guard guard(lock);
        ++Ring(s)->refs;
    }
    void ReleaseSound(DevSound s) override {
        std::lock_guard guard(lock);
        // On failure this also returns, so the count does not drop below 0.
        ASSERT_GT(Ring(s)->refs, 0);
        --Ring(s)->refs;
    }
    int GetPlayPosition(DevSound s, uint32_t* position) override {
        *position = Ring(s)->play.load();
        return 1;
    }
    int LockSound(DevSound s, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                  uint32_t* n2) override {
        // Held until UnlockSound, so the test reads the ring only between writes.
        lock.lock();
        RingSound* r = Ring(s);
        // A range past the end wraps: with size 100, offset 80 and 50 bytes, the first part is the
        // last 20 bytes and the second the first 30.
        const uint32_t size = uint32_t(r->bytes.size());
        if (offset >= size || bytes > size) {
            // A refused lock must not be followed by UnlockSound.
            lock.unlock();
            return 0;
        }
        *p1 = r->bytes.data() + offset;
        *n1 = std::min(bytes, size - offset);
        *p2 = *n1 < bytes ? r->bytes.data() : nullptr;
        *n2 = bytes - *n1;
        return 1;
    }
    // Must come from the thread that locked, as std::mutex requires.
    void UnlockSound(DevSound, void*, uint32_t, void*, uint32_t) override { lock.unlock(); }
    void EndLoop(DevSound s) override {
        std::lock_guard guard(lock);
        Ring(s)->endLoop = true;
    }
    void SetVolume(DevSound s, int32_t level) override {
        std::lock_guard guard(lock);
        Ring(s)->level = level;
        Ring(s)->levels.push_back(level);
    }
    // Copies share the bytes; each holds one reference.
    DevSound DuplicateSound(DevSound s) override {
        std::lock_guard guard(lock);
        // Tests clear this to make copying fail.
        if (!duplicates) return nullptr;
        ++Ring(s)->refs;
        ++Ring(s)->copies;
        // The copy is the same handle, so cursor and levels are shared as well.
        return s;
    }
    int HasSeriousError() override { return serious.load(); }
    size_t Made() {
        std::lock_guard guard(lock);
        return made.size();
    }

    std::mutex lock;
    std::vector<RingSound*> made;
    std::atomic<int> serious{0};
    bool duplicates = true;
};

