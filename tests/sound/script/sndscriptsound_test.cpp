// Scripted sounds in the running core: runs at their due times, their sounds, the
// template at each play, the names a script may open and the handle's operations.
#include <vector>

#include "scripttest.h"
#include "sound/category/sndcategory.h"
#include "sound/category/sndeax.h"
#include "sound/core/sndinstance.h"
#include "sound/options/sndopt.h"

namespace {

// Runs scripts as real sounds, loaded from files by the core's worker threads and driven by the
// test clock. Scripted writes a script, creates its sound and updates without passing time until
// the script is seen running or over; Frame then moves the clock on. SndGetStat(2) is above 0
// while scripts run. Tests that look inside a script use Bare instead, whose context belongs to no
// sound and is run by hand. StartWarm comes first where plays must start at once, because it puts
// the decoded sound in the cache.
class ScriptedSound : public ScriptCoreTest {
protected:
    std::string Categories() override {
        // In the tests below, 3DMode=2 appears as the flag bits 0xC00 and SoundType=1 as group 1.
        return "[default]\r\nMinSounds=300\r\nMaxSounds=300\r\n[flat]\r\n3DMode=0\r\n"
               "[deep]\r\n3DMode=2\r\nSoundType=1\r\n";
    }
    // A scripted sound whose script has started (or already finished).
    HSound Scripted(const std::string& text, uint32_t flags = 0) {
        WriteScript("s.scr", text);
        const uint32_t before = SndCacheEntryCount();
        HSound h = SndCreate(Name("s.scr").c_str(), flags);
        // The second condition is needed for scripts such as a lone stop, which can be over within
        // one update and so never show up in the count.
        EXPECT_TRUE(Until([&] { return SndGetStat(2) > 0 || (h && !SndIsPlaying(h)); })) << before;
        return h;
    }
    // The key's 32 bits written as a signed decimal, for use after push in a script's text.
    static std::string Key(const char16_t* name) { return std::to_string(int32_t(SndCategoryKey(name))); }
};

std::vector<uint32_t> g_fired;

// Notes the test clock, so that tests can check when a trigger fired and not only how often.
void Record(void*) { g_fired.push_back(g_testNow); }

TEST_F(ScriptedSound, TheStopByteEndsItsSoundAtTheFirstRun) {
    Start();
    HSound h = Scripted("stop");
    Frame(10);
    EXPECT_EQ(SndGetStat(2), 0u);
    EXPECT_EQ(SndIsPlaying(h), 0);
    HandleClose(h);
}

TEST_F(ScriptedSound, AWaitLoopRunsAtItsDueTimes) {
    Start();
    g_fired.clear();
    SndRegisterTrigger(&Record, 77, nullptr);
    HSound h = Scripted("again:\npush 77\ntrigger\npush 5000\nwait\njump again");
    // The first run comes at the start or at the first frame; either way five in 20 s.
    for (int i = 0; i < 201; ++i) Frame(100);
    ASSERT_EQ(g_fired.size(), 5u);
    for (size_t i = 1; i < g_fired.size(); ++i) EXPECT_EQ(g_fired[i] - g_fired[i - 1], 5000u);
    EXPECT_EQ(SndIsPlaying(h), 1);
    HandleClose(h);
    // Closing the handle ends the script, though its loop has no end of its own.
    EXPECT_EQ(SndGetStat(2), 0u);
}

TEST_F(ScriptedSound, AStoppedScriptEndsWhenItsSoundsEnd) {
    StartWarm();
    // The empty loop hits the instruction limit, which stops the script but not the sound it has
    // started.
    HSound h = Scripted("name mono.mp3\npush 0\nplay\nloop:\njump loop");
    EXPECT_EQ(SndIsPlaying(h), 1);
    // The sound is half a second long; the script waits for it at each run.
    for (int i = 0; i < 4 && SndIsPlaying(h); ++i) Frame(50);
    EXPECT_EQ(SndIsPlaying(h), 1);
    for (int i = 0; i < 40 && SndIsPlaying(h); ++i) Frame(100);
    EXPECT_EQ(SndIsPlaying(h), 0);
    HandleClose(h);
}

TEST_F(ScriptedSound, WaitingForSoundsAndLiveResults) {
    StartWarm();
    struct Case {
        const char* text;
        uint32_t first, afterwards;
    } cases[] = {
        {"name mono.mp3\npush 0\nplay\nwaitsounds\nstop", kSndScriptWaitSoundMs, 0},
        {"name mono.mp3\npush 0\nplay", kSndScriptLiveMs, 0},
        {"name mono.mp3\npush 0\nplay\npush 2\nwait", 2, 0},
    };
    for (const Case& c : cases) {
        BareScript* s = Bare(c.text);
        // A script that ends while its sound plays returns kSndScriptLiveMs and not 0, so its
        // owner knows to come back.
        EXPECT_EQ(s->Run(), c.first) << c.text;
        // Three seconds, long enough for the half-second sound to end.
        for (int i = 0; i < 30; ++i) Frame(100);
        EXPECT_EQ(s->Run(), c.afterwards) << c.text;
    }
}

TEST_F(ScriptedSound, EachPlayResetsTheTemplate) {
    StartWarm();
    BareScript* s = Bare(
        "name mono.mp3\npush 150\npitch\npush 0\npush -300\nvolumepoint\npush 200\npush -100\nvolumepoint\n"
        "push 0\nplay\npush 0\nplay\npush 1\nwait");
    ASSERT_EQ(s->Run(), 1u);
    const SndScriptView v = s->View();
    // Only group 1 is left in the template after the plays.
    EXPECT_EQ(v.record->flags, 1u);
    EXPECT_TRUE(v.record->volumeEnvelope.points.empty());
    ASSERT_EQ(v.sounds, 2u);
    EXPECT_EQ(SndGetFlags(v.soundHandles[0]) & 0x80280u, 0x80280u);
    // The second play comes after the reset, so it has none of the envelope bits the first one
    // got.
    EXPECT_EQ(SndGetFlags(v.soundHandles[1]) & 0x80280u, 0u);
}

TEST_F(ScriptedSound, TheThreeDModeComesFromTheFirstPlaysCategory) {
    StartWarm();
    struct Case {
        const char16_t* first;
        const char16_t* second;
        uint32_t firstBits, secondBits;
    } cases[] = {
        {u"flat", u"deep", 0, 0},
        {u"deep", u"deep", 0xC00, 0xC00},
    };
    for (const Case& c : cases) {
        BareScript* s = Bare("name mono.mp3\npush " + Key(c.first) + "\ncategory\npush 0\nplay\npush " +
                             Key(c.second) + "\ncategory\npush 0\nplay\npush 1\nwait");
        ASSERT_EQ(s->Run(), 1u);
        const SndScriptView v = s->View();
        ASSERT_EQ(v.sounds, 2u);
        // In the first case the flat category of the first play fixes the mode, so the second
        // sound stays without 0xC00 although its own category asks for it.
        EXPECT_EQ(SndGetFlags(v.soundHandles[0]) & 0xC00u, c.firstBits);
        EXPECT_EQ(SndGetFlags(v.soundHandles[1]) & 0xC00u, c.secondBits);
    }
    // The category's sound type becomes the group.
    BareScript* s = Bare("push " + Key(u"deep") + "\ncategory\npush 1\nwait");
    // No play is needed: the category instruction itself writes the group into the template.
    s->Run();
    EXPECT_EQ(s->View().record->flags & 0x4000Fu, 0x40001u);
}

TEST_F(ScriptedSound, NamesStayBesideTheScript) {
    StartWarm();
    struct Case {
        const char* name;
        bool plays;
    } cases[] = {
        {"mono.mp3", true}, {"../mono.mp3", false}, {"/etc/hostname", false}, {"", false}, {"a/../../x", false},
    };
    for (const Case& c : cases) {
        BareScript* s = Bare(std::string("name ") + c.name + "\npush 0\nplay\npush 1\nwait");
        // A refused name makes play stop the script, so the wait is not reached and no sound is
        // held.
        EXPECT_EQ(s->Run(), c.plays ? 1u : 0u) << c.name;
        EXPECT_EQ(s->View().sounds, c.plays ? 1u : 0u) << c.name;
    }
    // A missing entry fails the same way.
    BareScript* s = Bare("name mono.mp3\npush 3\nplay\npush 1\nwait");
    EXPECT_EQ(s->Run(), 0u);
}

TEST_F(ScriptedSound, FireAndForgetScriptsKeepNoHandles) {
    StartWarm();
    // Duration 0 loops a sound in other scripts. Under 0x40 the loop flag is left out, so the
    // sound can end by itself with nobody holding a handle.
    WriteScript("s.scr", "name mono.mp3\npush 0\nduration\npush 0\nplay");
    EXPECT_EQ(SndCreate(Name("s.scr").c_str(), 0x40), nullptr);
    // Nothing to wait for: the script is over at once, its one-shot plays on.
    ASSERT_TRUE(Until([] { return SndInstanceCount() == 2 && SndGetStat(2) == 0; }));
    EXPECT_EQ(SndGetStat(0), 2u);
}

TEST_F(ScriptedSound, TheHandleStopsSetsVariablesAndCloses) {
    StartWarm();
    const uint32_t base = SndInstanceCount();
    g_fired.clear();
    SndRegisterTrigger(&Record, 78, nullptr);
    const std::string text =
        "name mono.mp3\npush 0\nduration\npush 0\nplay\n"
        "again:\npush 9\ngetvar\njumpzero idle\npush 78\ntrigger\nidle:\npush 100\nwait\njump again";
    HSound h = Scripted(text);
    Frame(100);
    // Variable 9 is still 0, so jumpzero skips the trigger in each round.
    EXPECT_TRUE(g_fired.empty());
    SndSetScriptVar(h, 9, 1);
    Frame(100);
    EXPECT_EQ(g_fired.size(), 1u);
    // One instance for the script and one for the sound it plays.
    EXPECT_EQ(SndInstanceCount(), base + 2);
    // Stopping ends the script and its looping sound.
    SndStop(h, 0);
    EXPECT_EQ(SndIsPlaying(h), 0);
    // Both instances are gone while the handle is still open.
    EXPECT_EQ(SndInstanceCount(), base);
    HandleClose(h);
    HSound again = Scripted(text);
    Frame(10);
    EXPECT_EQ(SndInstanceCount(), base + 2);
    HandleClose(again);
    // Closing without a stop has the same effect on both.
    EXPECT_EQ(SndInstanceCount(), base);
}

}  // namespace

namespace {

TEST_F(ScriptedSound, AScriptsEnvironmentJoinsTheMix) {
    WriteText("eax.ini", "[open]\r\n[cave]\r\nRoomEffect=-300\r\nDecayTime=7.5\r\n");
    ASSERT_TRUE(SndLoadEaxFile(Name("eax.ini").c_str()));
    Start();
    // Index 1 picks the second section, cave. The long wait keeps the script alive during the
    // frames below.
    HSound h = Scripted("push 1\nenvironment\npush 100000\nwait");
    Frame(10);
    const float at[3] = {500, 0, 0}, facing[3] = {0, 1, 0};
    SndSetListener(at, facing);
    Frame(100);
    EXPECT_EQ(SndEaxCurrent().room, -300);
    EXPECT_FLOAT_EQ(SndEaxCurrent().decayTime, 7.5f);
    HandleClose(h);
}

}  // namespace
