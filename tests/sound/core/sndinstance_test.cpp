// Sound instances: the live limit by priority, category limits and range for looping
// 3D sounds, stereo 3D files, timed sounds, envelopes and the application focus.
#include "sound/core/sndinstance.h"

#include <vector>

#include "sndcoretest.h"

namespace {

using SoundInstance = SoundCoreTest;

// Checks which sounds get to play and how loud they are. Most cases start the core, create a
// sound, wait for its file to decode and then move the clock, the listener, a volume or the focus
// before reading the sound's state or level. A refused sound still yields a handle, in state None,
// while a looping 3D sound that loses its place turns Virtual and can become Real again. The
// priority and envelope cases call their functions directly and need no running core.
TEST(SoundPriority, FollowsLoopGroupAndInterfaceBits) {
    struct Case {
        uint32_t flags, group, priority;
    } cases[] = {
        {0x10, 0, 6}, {0x10, 1, 6}, {0, 4, 5}, {0, 3, 4}, {0x2000, 2, 3},
        {0x2000, 1, 2}, {0x2000, 0, 2}, {0, 1, 1}, {0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SndPriorityOf(c.flags, c.group), c.priority) << c.flags << " " << c.group;
}

// The low flag bits pick the group, and a higher group gives a higher priority here: a newcomer of
// group 1 is refused when the limit is full of group 1 sounds, while one of group 2 takes a place.
TEST_F(SoundInstance, TheLiveLimitRefusesEqualAndEvictsLower) {
    Start();
    std::vector<HSound> sounds;
    sounds.push_back(Started("mono.mp3", 1));
    // Only the first sound waits for its file; the others are expected to be Real at once, with no
    // frame run in between.
    for (uint32_t i = 1; i < kSndLiveLimit; ++i) sounds.push_back(SndCreate(Name("mono.mp3").c_str(), 1));
    for (HSound h : sounds) ASSERT_EQ(SndGetState(h), SndState::Real);
    ASSERT_EQ(SndLiveCount(), kSndLiveLimit);
    HSound same = SndCreate(Name("mono.mp3").c_str(), 1);
    EXPECT_EQ(SndGetState(same), SndState::None);
    HSound higher = SndCreate(Name("mono.mp3").c_str(), 2);
    EXPECT_EQ(SndGetState(higher), SndState::Real);
    EXPECT_EQ(SndLiveCount(), kSndLiveLimit);
    // The live count is the same after the eviction, so the lost sound is found by counting
    // handles that went to None: exactly one.
    int gone = 0;
    for (HSound h : sounds) gone += SndGetState(h) == SndState::None;
    EXPECT_EQ(gone, 1);
    for (HSound h : sounds) HandleClose(h);
    HandleClose(same);
    HandleClose(higher);
}

class SoundLoop3d : public SoundCoreTest {
protected:
    // Makes a looping 3D sound on the x axis in the category limited to two sounds. The wait ends
    // on Virtual as well as on Real, so this also serves for sounds that start out of range.
    HSound Loop(float x) {
        SndCreateRecord record;
        record.flags = 0x10 | 0x400 | 0x40000;
        record.category = SndCategoryKey(u"amb");
        record.position[0] = x;
        HSound h = SndCreateEx(Name("mono.mp3").c_str(), &record);
        EXPECT_TRUE(WaitUntilNot(h, SndState::Waiting));
        return h;
    }
    // The frame after the move gives the core an update in which to choose again between Real and
    // Virtual.
    void MoveListener(float x) {
        const float at[3] = {x, 0, 0}, facing[3] = {0, 1, 0};
        SndSetListener(at, facing);
        Frame(200);
    }
};

TEST_F(SoundLoop3d, TheCategoryLimitKeepsTheNearest) {
    Start();
    MoveListener(-500000);  // out of range while they are made
    HSound far = Loop(900), nearest = Loop(100), middle = Loop(500);
    for (HSound h : {far, nearest, middle}) EXPECT_EQ(SndGetState(h), SndState::Virtual);
    // From 0 the distances are 100, 500 and 900, so with two places the sound at 900 stays
    // Virtual.
    MoveListener(0);
    EXPECT_EQ(SndGetState(nearest), SndState::Real);
    EXPECT_EQ(SndGetState(middle), SndState::Real);
    EXPECT_EQ(SndGetState(far), SndState::Virtual);
    // From 1000 the distances turn round: 100 for the sound at 900, 500 for the middle one and 900
    // for the one at 100, which gives up its place without being destroyed.
    MoveListener(1000);  // now the far one is nearest
    EXPECT_EQ(SndGetState(far), SndState::Real);
    EXPECT_EQ(SndGetState(middle), SndState::Real);
    EXPECT_EQ(SndGetState(nearest), SndState::Virtual);
    for (HSound h : {far, nearest, middle}) HandleClose(h);
}

TEST_F(SoundLoop3d, OutOfRangeIsVirtualUntilTheListenerComes) {
    Start();
    // This comes to 108000. The sound sits at 108010, so it is 10 too far from a listener at 0, in
    // range at 107910 from a listener at 100, and out again at 108110 from -100.
    const float range = 100.0f * 1080.0f;  // the default maximum distance
    HSound h = Loop(range + 10);
    EXPECT_EQ(SndGetState(h), SndState::Virtual);
    MoveListener(0);
    EXPECT_EQ(SndGetState(h), SndState::Virtual);
    MoveListener(100);
    EXPECT_EQ(SndGetState(h), SndState::Real);
    EXPECT_EQ(SndLiveCount(), 1u);
    MoveListener(-100);
    EXPECT_EQ(SndGetState(h), SndState::Virtual);
    EXPECT_EQ(SndLiveCount(), 0u);
    HandleClose(h);
    // Closing the handle takes the sound off the loop list at once, with no frame needed.
    EXPECT_EQ(SndLoop3dCount(), 0u);
}

TEST_F(SoundInstance, StereoThreeDPlaysInTwoDAndOneShotsOutOfRangeDoNot) {
    Start();
    // 200000 lies beyond the default maximum distance of 108000, so a mono one-shot is dropped,
    // not kept as Virtual.
    const float far[3] = {200000, 0, 0};
    HSound stereo = SndCreate3D(Name("stereo.mp3").c_str(), 0, far, 0.0f);
    ASSERT_TRUE(WaitUntilNot(stereo, SndState::Waiting));
    EXPECT_EQ(SndGetState(stereo), SndState::Real);
    // The stereo file lost both bits of 0xC00 once loaded, which is why the distance no longer
    // matters to it.
    EXPECT_EQ(SndGetFlags(stereo) & 0xC00, 0u);
    HSound mono = SndCreate3D(Name("mono.mp3").c_str(), 0, far, 0.0f);
    ASSERT_TRUE(WaitUntilNot(mono, SndState::Waiting));
    EXPECT_EQ(SndGetState(mono), SndState::None);
    HandleClose(stereo);
    HandleClose(mono);
}

TEST_F(SoundInstance, ATimedSoundStopsAtItsDuration) {
    Start();
    SndCreateRecord record;
    record.flags = 0x4000;
    record.durationMs = 1500;  // the file is half a second, played round
    HSound h = SndCreateEx(Name("mono.mp3").c_str(), &record);
    ASSERT_TRUE(WaitUntilNot(h, SndState::Waiting));
    // The wait left the clock alone, so these frames reach 1400 ms of the 1500. The next one lands
    // on 1500 exactly and the 1 ms frame goes past it, so the check does not depend on which side
    // of the limit the stop falls.
    for (int i = 0; i < 14; ++i) Frame(100);
    EXPECT_EQ(SndIsPlaying(h), 1);
    Frame(100);
    Frame(1);
    EXPECT_EQ(SndIsPlaying(h), 0);
    HandleClose(h);
}

TEST_F(SoundInstance, FocusSilencesEveryLevelUnlessGlobal) {
    Start();
    // Halving group 1 keeps the two levels apart, so a level restored from the wrong group would
    // show.
    SndSetVolume(1, 0.5f);
    HSound a = Started("mono.mp3", 0x10 | 1), b = Started("stereo.mp3", 0x10 | 2);
    const int32_t la = SndGetLevel(a), lb = SndGetLevel(b);
    EXPECT_EQ(la, SndGetGroupLevel(1));
    EXPECT_EQ(lb, SndGetGroupLevel(2));
    EXPECT_NE(la, lb);
    SndSetAppFocus(0);
    EXPECT_EQ(SndGetLevel(a), kSndLevelSilent);
    EXPECT_EQ(SndGetLevel(b), kSndLevelSilent);
    SndSetAppFocus(1);
    EXPECT_EQ(SndGetLevel(a), la);
    EXPECT_EQ(SndGetLevel(b), lb);
    // Global focus is set while the application has focus; losing focus afterwards must leave the
    // level alone.
    SndSetGlobalFocus(true);
    SndSetAppFocus(0);
    EXPECT_EQ(SndGetLevel(a), la);
    HandleClose(a);
    HandleClose(b);
}

TEST_F(SoundInstance, LevelSumsGroupVolumeScriptAndCategory) {
    Start();
    SndCreateRecord record;
    record.flags = 0x10 | 0x80 | 1;
    record.scriptVolume = -300;
    HSound h = SndCreateEx(Name("mono.mp3").c_str(), &record);
    ASSERT_TRUE(WaitUntilNot(h, SndState::Waiting));
    const int32_t group = SndGetGroupLevel(1);
    // The category file gives the default category no volume, so just the group level and the
    // script's -300 add up.
    EXPECT_EQ(SndGetLevel(h), group - 300);
    SndSetInstanceVolume(h, 0.5f);
    EXPECT_EQ(SndGetLevel(h), group - 300 + SndVolumeToLevel(0.5f));
    SndSetInstanceVolume(h, 0.0f);
    // Volume zero goes straight to the silent level and is not added to the other terms.
    EXPECT_EQ(SndGetLevel(h), kSndLevelSilent);
    HandleClose(h);
}

TEST(SoundEnvelope, InterpolatesHoldsAndFinishes) {
    struct Case {
        std::vector<SndEnvelopePoint> points;
        uint32_t elapsed;
        float value;
        bool running;
    };
    auto level = [](int32_t v, uint32_t t) {
        SndEnvelopePoint p;
        p.level = v;
        p.timeMs = t;
        return p;
    };
    // Before the first point its level holds, as at 50 ms with a first point at 100. Between
    // points the value is linear: 300 ms is halfway from 200 to 400, so halfway from -1000 to
    // -2000. Reaching the last point's time already counts as finished.
    const Case cases[] = {
        {{level(-500, 0)}, 0, -500, false},  // one point: held and finished at once
        {{level(0, 0), level(-1000, 1000)}, 0, 0, true},
        {{level(0, 0), level(-1000, 1000)}, 333, -333, true},  // truncated toward zero
        {{level(0, 0), level(-1000, 1000)}, 1000, -1000, false},
        {{level(0, 100), level(-1000, 200), level(-2000, 400)}, 50, 0, true},
        {{level(0, 100), level(-1000, 200), level(-2000, 400)}, 300, -1500, true},
        {{level(0, 100), level(-1000, 200), level(-2000, 400)}, 5000, -2000, false},
    };
    for (const Case& c : cases) {
        SndEnvelope e;
        e.points = c.points;
        e.elapsedMs = c.elapsed;
        // Starts at a value no case expects, so an evaluation that wrote nothing would fail.
        float v = 1.0f;
        EXPECT_EQ(SndEnvelopeEval(&e, true, &v), c.running) << c.elapsed;
        EXPECT_EQ(v, c.value) << c.elapsed;
    }
}

TEST_F(SoundInstance, AVolumeEnvelopeMovesTheLevelEachStep) {
    Start();
    SndCreateRecord record;
    record.flags = 0x10 | 0x80000 | 4;
    SndSetVolume(4, 1.0f);
    SndEnvelopePoint a, b;
    a.level = 0;
    a.timeMs = 0;
    b.level = -2000;
    b.timeMs = 1000;
    record.volumeEnvelope.points = {a, b};
    HSound h = SndCreateEx(Name("mono.mp3").c_str(), &record);
    ASSERT_TRUE(WaitUntilNot(h, SndState::Waiting));
    const int32_t group = SndGetGroupLevel(4);
    EXPECT_EQ(SndGetLevel(h), group);
    for (int i = 0; i < 5; ++i) Frame(100);
    // After 500 of 1000 ms the line stands at -1000. It falls 2 units a ms, so the tolerance of
    // 250 allows for a level last refreshed up to 125 ms away.
    EXPECT_NEAR(SndGetLevel(h), group - 1000, 250);
    for (int i = 0; i < 8; ++i) Frame(100);
    EXPECT_EQ(SndGetLevel(h), group - 2000);
    // At 1300 ms the envelope is over: the last level stays and the envelope bit is cleared.
    EXPECT_EQ(SndGetFlags(h) & 0x80000, 0u);
    HandleClose(h);
}

TEST_F(SoundInstance, OnlyOneRefusesWhileAnInstanceLives) {
    Start();
    HSound first = Started("mono.mp3", 0x10 | 0x20);
    HSound second = SndCreate(Name("mono.mp3").c_str(), 0x20);
    // A refusal shows in the state, not in the handle, so the refused sound has to be closed too.
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(SndGetState(second), SndState::None);
    HandleClose(first);
    HandleClose(second);
}

TEST_F(SoundInstance, AnEffectAtGroupVolumeZeroLoadsOnceTheVolumeIsBack) {
    Start();
    SndSetVolume(1, 0.0f);
    HSound muted = SndCreate(Name("stereo.mp3").c_str(), 1);
    ASSERT_TRUE(WaitUntilNot(muted, SndState::Waiting));
    EXPECT_EQ(SndGetState(muted), SndState::None);
    EXPECT_EQ(SndGetStat(4), 0u);  // nothing was decoded
    EXPECT_EQ(SndCacheEntryCount(), 0u);
    SndSetVolume(1, 1.0f);
    HSound back = Started("stereo.mp3", 1);
    EXPECT_EQ(SndGetState(back), SndState::Real);
    HandleClose(muted);
    HandleClose(back);
}

}  // namespace
