// The decode thread against a device that keeps every sound's bytes in memory and
// lets the test set each ring's play cursor. Content is made by the MP3 test kit.
#include "sound/decode/snddecode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "../mp3testkit.h"
#include "../sndringdevice.h"
#include "sound/device/snddevice.h"
#include "sound/filter/sndlevel.h"
#include "sound/mp3/mp3.h"
#include "sound/options/sndsettings.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

// Drives the decode thread through its task interface and inspects what it wrote into an in-memory
// device. A test wraps MP3 bytes in shared data, creates a task, polls it until it reports done
// and compares the sound's bytes with a direct decode of the same file. Whole decodes give up
// their handle with the result, while streams keep theirs and go on refilling a ring as the play
// cursor moves. Finished tasks stay listed until a collection pass run after the test clock has
// moved, and a sound's reference count shows who still holds it. The device, the callbacks and the
// clock must be in place before the thread starts.
RingDevice* g_device = nullptr;
// Atomic because the test moves the clock while the decode thread may be reading it.
std::atomic<uint32_t> g_decodeNow{1000};
const SndDecodeOps kDecodeOps = {[]() -> CSndDevice* { return g_device; }, []() { return g_decodeNow.load(); }};

// Polls about every 2 ms and looks once more after the last sleep, so a condition met during that
// sleep still counts. Sleeps may overrun, so the limit is a minimum, not an exact time.
template <typename Pred>
bool WaitFor(Pred pred, int ms = 5000) {
    for (int i = 0; i < ms / 2; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

std::vector<uint8_t> Bytes(const std::vector<int16_t>& pcm) {
    std::vector<uint8_t> out(pcm.size() * 2);
    std::memcpy(out.data(), pcm.data(), out.size());
    return out;
}

// Builds the 11-byte header that can precede the MP3 data: three letters, then the leading and
// trailing sample counts as 32-bit values, lowest byte first.
std::vector<uint8_t> TrimHeader(uint32_t leading, uint32_t trailing) {
    return {'A', 'M', 'P', uint8_t(leading), uint8_t(leading >> 8), uint8_t(leading >> 16), uint8_t(leading >> 24),
            uint8_t(trailing), uint8_t(trailing >> 8), uint8_t(trailing >> 16), uint8_t(trailing >> 24)};
}

std::vector<uint8_t> MakeMp3(double seconds, uint32_t channels, uint32_t seed) {
    EncodeParams p;
    p.mode = channels == 1 ? Mode::Mono : Mode::Joint;
    return EncodeMp3(MakePcm(Signal::Sweep, 44100, channels, seconds, seed), p);
}

// The bytes become shared and constant, so the task can hold them for as long as it needs after
// the test's own copy is gone.
SndFileData Share(std::vector<uint8_t> bytes) {
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

class DecodeThread : public ::testing::Test {
protected:
    void SetUp() override {
        g_device = &device;
        g_decodeNow = 1000;
        SndDecodeSetOps(&kDecodeOps);
        ASSERT_TRUE(SndThreadStart());
    }
    // The thread stops before the counts are read and before the callbacks and the device pointer
    // are withdrawn, so nothing can still be calling them. The device outlives this, as a member
    // of the fixture.
    void TearDown() override {
        SndThreadStop();
        EXPECT_EQ(SndDecodeTaskCount(), 0u);
        EXPECT_EQ(SndDecodesInFlight(), 0u);
        SndDecodeSetOps(nullptr);
        g_device = nullptr;
    }
    // Polls until done; returns the sound (with the caller's reference) or null.
    DevSound Finish(HDecodeTask* task, uint32_t* bytes = nullptr, SndFormat* format = nullptr) {
        // Takes the handle by pointer because the poll may clear it: a whole decode's handle is
        // null afterwards, a stream's is not.
        DevSound sound = nullptr;
        uint32_t size = 0;
        SndFormat f = {};
        EXPECT_TRUE(WaitFor([&] { return SndDecodeTaskPoll(task, &sound, &size, &f) == 1; }));
        if (bytes) *bytes = size;
        if (format) *format = f;
        return sound;
    }
    // Moves the clock 200 ms on before each pass, so calling it in the middle of a timed check
    // such as a fade would shift that check.
    void Collect() {
        g_decodeNow += 200;
        SndCollectTasks();
    }
    // A task reports done just before its step leaves the active list.
    bool CollectAll() {
        return WaitFor([&] { Collect(); return SndDecodeTaskCount() == 0; });
    }
    RingDevice device;
};

// The boundary is 256 KiB: 262144 bytes are still decoded whole and one byte more is streamed. A
// trim count keeps a larger file whole only when it also loops; without a loop flag the counts
// make no difference.
TEST(SoundDecodeRules, StreamOrDecodeWholeByteAndTrimRule) {
    struct Case {
        uint32_t size;
        uint32_t leading, trailing;
        uint32_t flags;
        bool stream;
    } cases[] = {
        {262144, 0, 0, 0, false},
        {262145, 0, 0, 0, true},
        {262145, 0, 0, kSndFlagLoop, true},
        {262145, 10, 20, kSndFlagLoop, false},
        {262145, 10, 20, kSndFlagLoopAlt, false},
        {262145, 10, 20, 0, true},
        {262145, 10, 0, kSndFlagLoop, false},  // one count is enough to keep it whole
        {10, 10, 20, 0, false},
    };
    for (const Case& c : cases) {
        // The buffer is never shorter than the 11-byte header, so the 10-byte case can be filled
        // in full while the function is told of only 10 bytes.
        std::vector<uint8_t> data(std::max<uint32_t>(c.size, 11), 0);
        if (c.leading || c.trailing) {
            const auto header = TrimHeader(c.leading, c.trailing);
            std::copy(header.begin(), header.end(), data.begin());
        }
        EXPECT_EQ(SndShouldStream(data.data(), c.size, c.flags), c.stream)
            << c.size << " " << c.leading << " " << c.trailing << " " << c.flags;
    }
}

TEST(SoundDecodeRules, TrimHeaderIsLittleEndianAfterAmp) {
    const uint8_t header[] = {'A', 'M', 'P', 0x01, 0x02, 0x03, 0x04, 0xFF, 0x00, 0x00, 0x80};
    // The starting values are not zero, so they show that a header that is too short or has the
    // wrong letters resets both counts instead of leaving them alone.
    uint32_t leading = 9, trailing = 9;
    SndReadTrim(header, sizeof header, &leading, &trailing);
    EXPECT_EQ(leading, 0x04030201u);
    EXPECT_EQ(trailing, 0x800000FFu);
    SndReadTrim(header, 10, &leading, &trailing);  // too short to hold both counts
    EXPECT_EQ(leading | trailing, 0u);
    const uint8_t other[] = {'A', 'M', 'Q', 1, 0, 0, 0, 1, 0, 0, 0};
    SndReadTrim(other, sizeof other, &leading, &trailing);
    EXPECT_EQ(leading | trailing, 0u);
}

// Two references exist once the task is done: the caller's, which came with the poll, and the
// task's own. Collecting the task drops the second, which leaves the one released at the end.
TEST_F(DecodeThread, WholeDecodeGivesOurDecoderPcmOnce) {
    const auto mp3 = MakeMp3(0.4, 2, 1);
    const OurResult want = OurDecode(mp3);
    ASSERT_TRUE(want.opened);
    HDecodeTask task = SndDecodeTaskCreate(Share(mp3), kSndFlag3d, nullptr);
    EXPECT_EQ(SndDecodesInFlight(), 1u);
    uint32_t bytes = 0;
    SndFormat format = {};
    DevSound sound = Finish(&task, &bytes, &format);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(task, nullptr);  // a whole decode's handle closes with its result
    EXPECT_EQ(device.Made(), 1u);
    EXPECT_EQ(Ring(sound)->flags, kSndFlag3d);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_EQ(format.samplesPerSec, 44100u);
    // The PCM is counted in 16-bit values and the task reports bytes, hence the factor of two.
    EXPECT_EQ(bytes, want.pcm.size() * 2);
    EXPECT_EQ(Ring(sound)->bytes, Bytes(want.pcm));
    EXPECT_TRUE(CollectAll());
    EXPECT_EQ(SndDecodesInFlight(), 0u);
    EXPECT_EQ(Ring(sound)->refs, 1);  // the task's own reference went with it
    device.ReleaseSound(sound);
}

TEST_F(DecodeThread, TrimCutsWholeSampleFramesOfEveryChannel) {
    struct Case {
        uint32_t channels, leading, trailing;
    } cases[] = {{2, 100, 50}, {1, 333, 1}, {2, 1, 0}};
    for (const Case& c : cases) {
        const auto plain = MakeMp3(0.3, c.channels, 2);
        const OurResult full = OurDecode(plain);
        auto trimmed = TrimHeader(c.leading, c.trailing);
        trimmed.insert(trimmed.end(), plain.begin(), plain.end());
        HDecodeTask task = SndDecodeTaskCreate(Share(trimmed), kSndFlagLoop, nullptr);
        DevSound sound = Finish(&task);
        ASSERT_NE(sound, nullptr);
        // Trim counts are per channel, so they are multiplied by the channel count: 100 leading
        // samples of a stereo file skip 200 values, while 333 of a mono file skip 333.
        const std::vector<int16_t> want(full.pcm.begin() + c.leading * c.channels,
                                        full.pcm.end() - c.trailing * c.channels);
        EXPECT_EQ(Ring(sound)->bytes, Bytes(want)) << c.channels << " " << c.leading;
        device.ReleaseSound(sound);
    }
    EXPECT_TRUE(CollectAll());
}

TEST_F(DecodeThread, TrimLongerThanTheAudioAndDataWithoutFramesGiveNoSound) {
    // Each count of 2^30 mono samples is 2^31 bytes, and the two together are 2^32, which is zero
    // in 32 bits. A check that added them up in that width would take this header for no trim at
    // all.
    auto over = TrimHeader(1u << 30, 1u << 30);
    const auto mp3 = MakeMp3(0.1, 1, 3);
    over.insert(over.end(), mp3.begin(), mp3.end());
    const std::vector<uint8_t> noise(5000, 0x5A);
    LogLines log(2);
    for (const auto& data : {over, noise}) {
        HDecodeTask task = SndDecodeTaskCreate(Share(data), 0, nullptr);
        EXPECT_EQ(Finish(&task), nullptr);
        EXPECT_EQ(task, nullptr);
    }
    // Each of the two inputs logs one line, and neither gets as far as creating a device sound.
    EXPECT_EQ(log.Count("SndDecodeTask"), 2);
    EXPECT_EQ(device.Made(), 0u);
    EXPECT_TRUE(CollectAll());
}

TEST_F(DecodeThread, LevelFilterHearsEveryDecodedByte) {
    const auto mp3 = MakeMp3(0.5, 2, 4);
    // The test holds its own reference to the filter and releases it only after the task has been
    // collected, so the write index can be read in between.
    CSndFilter* filter = SndFilterCreate(0);
    HDecodeTask task = SndDecodeTaskCreate(Share(mp3), 0, filter);
    DevSound sound = Finish(&task);
    ASSERT_NE(sound, nullptr);
    // One slot per millisecond of audio: about 500 for half a second.
    auto* level = static_cast<CSndLevelFilter*>(filter);
    EXPECT_GE(level->WriteIndex(), 450u);
    EXPECT_EQ(filter->format.channels, 2u);
    EXPECT_TRUE(CollectAll());
    SndFilterRelease(filter);
    device.ReleaseSound(sound);
}

// Half a second of audio fills only part of the ring, so the rest must be silence. The test then
// moves the cursor by hand to see how far the thread refills behind it and when it marks the sound
// to stop.
TEST_F(DecodeThread, PlainStreamEndsInSilenceAndStopsAfterTheLastChunk) {
    const auto mp3 = MakeMp3(0.5, 2, 5);
    const auto want = Bytes(OurDecode(mp3).pcm);
    HDecodeTask task = SndDecodeTaskCreate(Share(mp3), kSndFlagStream, nullptr);
    uint32_t ring = 0;
    DevSound sound = Finish(&task, &ring);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(task, nullptr);  // a playing stream keeps its handle
    const uint32_t chunk = Mp3GetFrameSamples(44100, 2, 2);
    ASSERT_EQ(ring, chunk * 152);
    RingSound* r = Ring(sound);
    EXPECT_TRUE(r->flags & kSndFlagStream);
    ASSERT_LT(want.size(), ring);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), r->bytes.begin()));
    EXPECT_TRUE(std::all_of(r->bytes.begin() + ptrdiff_t(want.size()), r->bytes.end(), [](uint8_t b) { return !b; }));

    // Half the ring played: the silence is rewritten in whole chunks, 32 bytes short of the cursor.
    std::fill(r->bytes.begin(), r->bytes.end(), 0x11);
    r->play = ring / 2;
    SndDecodeWake();
    // The ring holds 152 chunks, so half is 76. Taking off 32 bytes leaves the 76th incomplete,
    // and the write covers 75 whole chunks: the byte before this offset turns to zero and the byte
    // at it keeps the marker.
    const uint32_t first = (ring / 2 - 32) / chunk * chunk;
    // The device lock is held for each look, since the decode thread writes these bytes.
    ASSERT_TRUE(WaitFor([&] { std::lock_guard g(device.lock); return r->bytes[first - 1] == 0; }));
    EXPECT_FALSE(r->endLoop);
    EXPECT_EQ(r->bytes[first], 0x11);

    // The cursor wrapped: the write reaches the ring's end, so the sound stops there.
    r->play = 100;
    SndDecodeWake();
    ASSERT_TRUE(WaitFor([&] { std::lock_guard g(device.lock); return r->endLoop; }));
    EXPECT_EQ(r->bytes[ring - 1], 0);
    HandleClose(task);
    EXPECT_TRUE(CollectAll());
    EXPECT_EQ(r->refs, 1);
    device.ReleaseSound(sound);
}

TEST_F(DecodeThread, LoopingStreamRestartsWithoutAGap) {
    const auto mp3 = MakeMp3(0.25, 2, 6);
    const auto once = Bytes(OurDecode(mp3).pcm);
    HDecodeTask task = SndDecodeTaskCreate(Share(mp3), kSndFlagLoop | kSndFlagStream, nullptr);
    uint32_t ring = 0;
    DevSound sound = Finish(&task, &ring);
    ASSERT_NE(sound, nullptr);
    const std::vector<uint8_t>& bytes = Ring(sound)->bytes;
    // Every ring byte must equal the file's PCM taken round and round. Even a single byte of
    // padding between two passes would shift all that follows and fail here.
    for (size_t at = 0; at < ring; ++at) ASSERT_EQ(bytes[at], once[at % once.size()]) << at;
    HandleClose(task);  // closing the handle ends the stream
    SndDecodeWake();
    EXPECT_TRUE(CollectAll());
    EXPECT_EQ(Ring(sound)->refs, 1);
    device.ReleaseSound(sound);
}

// The fade holds its own reference to the sound, so the count is 2 while it runs and falls back to
// 1 when it has ended and been collected.
TEST_F(DecodeThread, FadeOutReachesSilenceAtItsDurationThenLetsGo) {
    DevSound sound = device.CreateSound(0, SndFormat{1, 1, 22050, 44100, 2, 16, 0}, 64, nullptr);
    g_decodeNow = 5000;
    SndFadeOut(sound, 1000, -500);
    EXPECT_EQ(Ring(sound)->refs, 2);
    struct Step {
        uint32_t at;
        int32_t level;
    } steps[] = {{0, -500}, {500, SndVolumeToLevel(0.5f) - 500}, {900, SndVolumeToLevel(1.0f - 900.0f / 1000.0f) - 500}, {1000, kSndLevelSilent}};
    // Each step is awaited before the clock moves on, since the thread works out the level from
    // the clock when it wakes.
    for (const Step& s : steps) {
        g_decodeNow = 5000 + s.at;
        SndDecodeWake();
        ASSERT_TRUE(WaitFor([&] { std::lock_guard g(device.lock); return Ring(sound)->level == s.level; }))
            << s.at << " " << Ring(sound)->level;
    }
    ASSERT_TRUE(CollectAll());
    EXPECT_EQ(Ring(sound)->refs, 1);
    // Near the end the base could carry the sum below the silent level, so every level the sound
    // was ever given is checked against that floor.
    for (int32_t level : Ring(sound)->levels) EXPECT_GE(level, kSndLevelSilent);
    device.ReleaseSound(sound);
}

// Closing the handle does not cancel the decode: the sound is still made, and as nobody polled for
// it, the collected task drops the last reference.
TEST_F(DecodeThread, ClosedBeforeDoneIsCollectedWithoutEffect) {
    HDecodeTask task = SndDecodeTaskCreate(Share(MakeMp3(0.6, 2, 7)), 0, nullptr);
    HandleClose(task);
    ASSERT_TRUE(CollectAll());
    ASSERT_EQ(device.Made(), 1u);
    EXPECT_EQ(device.made[0]->refs, 0);
}

TEST_F(DecodeThread, CallbackRunsAtDestructionOrAtOnce) {
    int calls = 0;
    auto bump = [](void* user) { ++*static_cast<int*>(user); };
    HDecodeTask task = SndDecodeTaskCreate(Share(MakeMp3(0.1, 1, 8)), 0, nullptr);
    SndDecodeTaskSetCallback(task, bump, &calls);
    // Still zero however fast the decode was, because the callback waits for the task's
    // destruction and no collection has run yet.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(CollectAll());
    EXPECT_EQ(calls, 1);
    SndDecodeTaskSetCallback(task, bump, &calls);  // the task is gone: at once
    EXPECT_EQ(calls, 2);
    DevSound sound = nullptr;
    uint32_t bytes = 0;
    SndFormat format = {};
    // Polling a handle whose task is gone reports done with no sound and clears the handle, so a
    // caller's polling loop always ends.
    EXPECT_EQ(SndDecodeTaskPoll(&task, &sound, &bytes, &format), 1);
    EXPECT_EQ(task, nullptr);
    EXPECT_EQ(sound, nullptr);
}

TEST_F(DecodeThread, ManyDecodesAtOnceAllFinish) {
    std::vector<HDecodeTask> tasks;
    const auto mp3 = MakeMp3(0.2, 2, 9);
    for (int i = 0; i < 12; ++i) tasks.push_back(SndDecodeTaskCreate(Share(mp3), 0, nullptr));
    EXPECT_EQ(SndDecodesInFlight(), 12u);
    for (HDecodeTask& t : tasks) {
        DevSound s = Finish(&t);
        ASSERT_NE(s, nullptr);
        // Results are released while later tasks may still be decoding, so the sounds must not
        // depend on one another.
        device.ReleaseSound(s);
    }
    EXPECT_TRUE(CollectAll());
    EXPECT_EQ(SndDecodesInFlight(), 0u);
}

TEST_F(DecodeThread, SeriousDeviceErrorEndsTheThreadAfterItsPass) {
    // Set before the task is created, so the device reports the error during the pass that handles
    // it.
    device.serious = 1;
    int calls = 0;
    HDecodeTask task = SndDecodeTaskCreate(Share(MakeMp3(0.1, 1, 11)), 0, nullptr);
    SndDecodeTaskSetCallback(task, [](void* user) { ++*static_cast<int*>(user); }, &calls);
    EXPECT_TRUE(WaitFor([] { return !SndThreadRunning(); }));
    SndThreadStop();  // the stop destroys what is left, with no callback once stopped
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(SndDecodeTaskCount(), 0u);
    HandleClose(task);
    // Shows that the thread can be started again after an error, and gives TearDown a running
    // thread to stop.
    ASSERT_TRUE(SndThreadStart());
}

TEST_F(DecodeThread, MisuseIsFatal) {
    // The fixture has already started the thread, which makes this a second start.
    EXPECT_FATAL(SndThreadStart(), "SndThreadStart(): the decode thread is already running");
    EXPECT_FATAL(SndDecodeTaskCreate(nullptr, 0, nullptr), "SndDecodeTaskCreate(): no data");
    EXPECT_FATAL(SndFadeOut(nullptr, 10, 0), "SndFadeOut(): no sound");
}

// Mutated files through both task kinds: every one ends, none crashes.
TEST_F(DecodeThread, MutatedFilesEndQuietly) {
    const auto base = MakeMp3(0.2, 2, 10);
    // A fixed seed makes each run produce the same damaged files, so a failing round can be
    // repeated.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 24; ++round) {
        auto data = base;
        for (int k = 0; k < 40; ++k) data[next() % data.size()] ^= uint8_t(next() >> 16);
        // Every third round also cuts the file at a random length, which may be zero; the next
        // line then puts one byte back so the task has data.
        if (round % 3 == 0) data.resize(next() % data.size());
        if (data.empty()) data.push_back(0);
        const uint32_t flags = (round & 1) ? kSndFlagStream | kSndFlagLoop : 0;
        HDecodeTask task = SndDecodeTaskCreate(Share(data), flags, nullptr);
        DevSound sound = Finish(&task);
        if (sound) device.ReleaseSound(sound);
        // The handle may be null by now, after a whole decode, or still open, for a stream that is
        // playing; both have to end here before the final collection.
        HandleCloseSafe(task);
    }
    SndDecodeWake();
    EXPECT_TRUE(CollectAll());
}

}  // namespace
