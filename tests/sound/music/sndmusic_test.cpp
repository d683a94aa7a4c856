// Music: requests replacing one another with fades, the not-interrupted flag, the stop
// fades, closing handles, unopenable files and the options behind the start record.
#include "base/file/fileid.h"
#include "musictest.h"
#include "sound/options/sndopt.h"
#include "support/loglines.h"

namespace {

using Music = MusicTest;

// The time the sound's level first reached silence, or 0.
uint32_t SilentAt(const std::vector<RecordDevice::Level>& levels) {
    // -10000 is the level of full silence. The first match wins, so later levels do not move the
    // time.
    for (const auto& l : levels)
        if (l.level <= -10000) return l.atMs;
    return 0;
}

// A level between the start and silence was set on the way down.
bool Gradual(const std::vector<RecordDevice::Level>& levels, uint32_t from) {
    // Both limits are exclusive. A jump straight from full level to silence leaves nothing between
    // them and is not a fade.
    for (const auto& l : levels)
        if (l.atMs > from && l.level < -1000 && l.level > -9000) return true;
    return false;
}

TEST_F(Music, OfTwoRequestsInOneFrameOnlyTheSecondPlays) {
    Start();
    HMusic a = Request("a.mp3");
    // No tick runs between the two requests, so the first is replaced before it can reach the
    // device.
    HMusic b = Request("b.mp3");
    ASSERT_TRUE(TickUntil([&] { return Playing("b.mp3"); }));
    EXPECT_EQ(recorder->Played().size(), 1u);
    EXPECT_EQ(SndMusicInspect().count, 1u);
    EXPECT_FALSE(SndMusicIsAlive(a));
    EXPECT_TRUE(SndMusicIsAlive(b));
    // A handle stays the caller's to close even when its music is no longer alive.
    HandleClose(a);
    HandleClose(b);
}

TEST_F(Music, ANewRequestFadesTheCurrentAndFollowsItsStream) {
    Start();
    HMusic a = Request("a.mp3");
    ASSERT_TRUE(TickUntil([&] { return Playing("a.mp3"); }));
    // Kept now, because later plays are added to the recorder and the fade must be followed on
    // this sound.
    DevSound first = PlayedSound(0);
    const uint32_t asked = g_testNow;
    HMusic b = Request("b.mp3");
    EXPECT_EQ(SndMusicInspect().state, 3u);
    // Three more while it fades: only the last follows.
    HMusic c = Request("c.mp3");
    HMusic d = Request("d.mp3");
    ASSERT_TRUE(TickUntil([&] { return Playing("d.mp3"); }));
    const uint32_t followed = recorder->Played().back().atMs;
    // The new music starts before the old one's fade of 1000 ms is over; together with the later
    // check that silence comes after this start, this proves an overlap.
    EXPECT_LT(followed - asked, 1000u);
    // Only a and d were ever played; b and c were dropped while they waited.
    EXPECT_EQ(recorder->Played().size(), 2u);
    EXPECT_FALSE(SndMusicIsAlive(b));
    EXPECT_FALSE(SndMusicIsAlive(c));
    ASSERT_TRUE(TickUntil([&] { return SilentAt(recorder->LevelsOf(first)) != 0; }));
    const uint32_t silent = SilentAt(recorder->LevelsOf(first));
    // Below a hundredth of its volume a fade is silent: within its last 1 %.
    EXPECT_GE(silent - asked, 990u);
    EXPECT_LE(silent - asked, 1000u + 50u + 20u);
    EXPECT_TRUE(Gradual(recorder->LevelsOf(first), asked));
    EXPECT_GT(silent, followed);
    for (HMusic h : {a, b, c, d}) HandleClose(h);
}

TEST_F(Music, MusicNotToBeInterruptedIsFollowedByTheNewest) {
    Start();
    HMusic a = Request("a.mp3", kSndFlagMusicFromFile | kSndFlagNotInterrupted);
    ASSERT_TRUE(TickUntil([&] { return Playing("a.mp3"); }));
    DevSound first = PlayedSound(0);
    HMusic b = Request("b.mp3");
    HMusic c = Request("c.mp3");
    // 50 ticks of 10 ms make half a second, well inside the two seconds of the file.
    for (int i = 0; i < 50; ++i) Tick();
    EXPECT_TRUE(Playing("a.mp3"));
    // The playing music and both waiting requests are still counted; b goes only when its turn
    // would have come.
    EXPECT_EQ(SndMusicInspect().count, 3u);
    // It plays to its end (two seconds), then only the newest follows.
    ASSERT_TRUE(TickUntil([&] { return Playing("c.mp3"); }));
    // 0 means no silent level was ever set: the music ended by itself and was not faded.
    EXPECT_EQ(SilentAt(recorder->LevelsOf(first)), 0u);
    EXPECT_EQ(recorder->Played().size(), 2u);
    EXPECT_FALSE(SndMusicIsAlive(b));
    for (HMusic h : {a, b, c}) HandleClose(h);
}

TEST_F(Music, StopFadesAndClosingTheHandle) {
    Start();
    // A long fade is held to 3500 ms, a short one is taken as asked, and closing the handle fades
    // over 1000 ms.
    struct Case {
        uint32_t fade;  // 0: close the handle
        uint32_t expected;
    } cases[] = {{10000, 3500}, {700, 700}, {0, 1000}};
    for (const Case& c : cases) {
        HMusic a = Request("a.mp3");
        ASSERT_TRUE(TickUntil([&] { return Playing("a.mp3"); }));
        // The recorder keeps the plays of earlier cases, so the newest entry is the one of this
        // round.
        DevSound sound = recorder->Played().back().sound;
        const uint32_t asked = g_testNow;
        if (c.fade) {
            SndStopMusicFade(c.fade);
            EXPECT_EQ(SndMusicInspect().fadeMs, c.expected);
        } else {
            HandleClose(a);
        }
        ASSERT_TRUE(TickUntil([&] { return SilentAt(recorder->LevelsOf(sound)) != 0; }, 3000));
        const uint32_t silent = SilentAt(recorder->LevelsOf(sound)) - asked;
        // A fade counts as silent within its last hundredth, so 3500 ms may end from 3465 on. The
        // upper limit allows 70 ms for the steps of clock and fade.
        EXPECT_GE(silent, c.expected - c.expected / 100) << c.fade;
        EXPECT_TRUE(Gradual(recorder->LevelsOf(sound), asked)) << c.fade;
        EXPECT_LE(silent, c.expected + 70) << c.fade;
        // Each case has to end with no music left, or the next request would meet the old one
        // still fading.
        ASSERT_TRUE(TickUntil([] { return SndMusicInspect().count == 0; }));
        if (c.fade) HandleClose(a);
    }
}

TEST_F(Music, AnUnopenableFileLogsOnceAndEnds) {
    Start();
    char16_t id[3];
    FileIdToName(0x5cc61, id);
    struct Case {
        std::u16string name;
        std::string label;
    } cases[] = {{Name("missing.mp3"), "missing.mp3'"}, {id, "Music '0x05cc61' failed to open ("}};
    for (const Case& c : cases) {
        LogLines log(2);
        SndCreateRecord r;
        r.flags = kSndFlagMusicFromFile | kSndGroupMusic;
        HMusic m = SndMusicCreate(c.name.c_str(), &r);
        // Twenty passes give a repeated attempt time to log again, so a count of 1 shows that the
        // failure is final.
        for (int i = 0; i < 20; ++i) Tick();
        EXPECT_EQ(log.Count(c.label), 1) << c.label;
        EXPECT_EQ(SndMusicInspect().count, 0u);
        EXPECT_FALSE(SndMusicIsAlive(m));
        HandleClose(m);
    }
}

TEST_F(Music, TheMusicOptionsFillTheStartRecord) {
    Start();
    SndSetMusicParams(7, 8, 9);
    struct Case {
        uint32_t key, value;
        uint32_t word;
    } cases[] = {{0x4DD95B92, 4, 1}, {0x9F0460BA, 148, 2}, {0x9735747C, 77, 0}};
    for (const Case& c : cases) {
        SndSetOption(c.key, c.value);
        // A word of 0 marks an option that is set without a check of the record.
        if (c.word) {
            EXPECT_EQ(SndMusicStartRecord()[c.word], c.value) << std::hex << c.key;
        }
    }
    // Fetched once and read again after the later setters, so it has to point at the live record
    // and not at a copy.
    const uint32_t* start = SndMusicStartRecord();
    EXPECT_EQ(start[0], 1u);
    EXPECT_EQ(start[3], 7u);
    EXPECT_EQ(start[5], 9u);
    SndSetMusic(2, 5);
    SndSetMapId(33);
    EXPECT_EQ(SndGetMusicMode(), 2u);
    EXPECT_EQ(SndGetMusicTheme(), 5u);
    // The map id and this option share one value: 33 has replaced the 148 set above.
    EXPECT_EQ(SndGetOption(0x9F0460BA), 33u);
    EXPECT_EQ(start[1], 2u);
    EXPECT_EQ(start[2], 33u);
}

TEST_F(Music, TheMusicGroupSetsItsLevel) {
    Start();
    HMusic a = Request("a.mp3");
    ASSERT_TRUE(TickUntil([&] { return Playing("a.mp3"); }));
    const int32_t before = SndMusicInspect().level;
    SndSetVolume(kSndGroupMusic, 0.1f);
    // Levels add up, so changing the group swaps its old share, that of volume 0.8, for the new
    // one.
    EXPECT_EQ(SndMusicInspect().level, before + SndVolumeToLevel(0.1f) - SndVolumeToLevel(0.8f));
    SndMusicSetVolume(a, 0.5f);
    // The music's own volume is a further term on top of the group's and does not replace it.
    EXPECT_EQ(SndMusicInspect().level, before + SndVolumeToLevel(0.1f) - SndVolumeToLevel(0.8f) +
                                           SndVolumeToLevel(0.5f));
    SndSetAppFocus(0);
    // Losing focus silences the music whatever the other volumes are.
    EXPECT_EQ(SndMusicInspect().level, -10000);
    SndSetAppFocus(1);
    HandleClose(a);
}

}  // namespace
