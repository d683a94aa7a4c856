// Reverb environments from EAX files written as profile text, and their mix.
#include "sound/category/sndeax.h"

#include <gtest/gtest.h>

#include <string>

#include "base/file/fileid.h"
#include "platform/file/file.h"
#include "support/loglines.h"
#include "support/tempdir.h"
#include "sound/category/profiletext.h"

namespace {

// Loads two environments: cave sets some values, one of them past the mixing range, and open sets
// none and so shows the defaults.
class SoundEax : public ::testing::Test {
protected:
    void SetUp() override {
        FileInstallSeam();
        WriteWholeFile(dir.Native("eax.ini"),
                       ProfileUtf16("[cave]\nRoomEffect=-500\nReverb=5000\nDecayTime=3.5\nEchoTime=0.1\n[open]\n"));
        const std::string path = dir.Native("eax.ini");
        // A fatal failure in SetUp skips the test body, so no test runs against an empty table.
        ASSERT_TRUE(SndLoadEaxFile(std::u16string(path.begin(), path.end()).c_str()));
    }
    // The table outlives the fixture, and the missing-file test below expects to find it empty.
    void TearDown() override { SndFreeEnvironments(); }
    TempDir dir;
};

TEST_F(SoundEax, SectionsInFileOrderWithDefaults) {
    ASSERT_EQ(SndEaxEnvironmentCount(), 2u);
    const SndEaxEnvironment* cave = SndEaxEnvironmentAt(0);
    EXPECT_EQ(cave->room, -500);
    EXPECT_EQ(cave->reverb, 5000);  // read as written; clamped only when mixed
    EXPECT_FLOAT_EQ(cave->decayTime, 3.5f);
    const SndEaxEnvironment* open = SndEaxEnvironmentAt(1);
    EXPECT_EQ(open->room, -1000);
    EXPECT_EQ(open->roomHF, -100);
    EXPECT_EQ(open->reflections, -2602);
    EXPECT_EQ(open->reverb, 200);
    EXPECT_FLOAT_EQ(open->decayTime, 1.49f);
    EXPECT_FLOAT_EQ(open->reflectionsDelay, 0.007f);
    EXPECT_FLOAT_EQ(open->reverbPan[0], 1.0f);
    EXPECT_FLOAT_EQ(open->airAbsorptionHF, -5.0f);
    // One past the last index gives null.
    EXPECT_EQ(SndEaxEnvironmentAt(2), nullptr);
}

// Each source adds its weight times the distance from a near-silent base to its environment. Two
// open sources at full volume give a room of -10000 + 2 * 9000 = 8000, cut to 0, and an echo time
// of 0.075 + 2 * 0.175 = 0.425, cut to 0.25. In the last case the fifth source is a full-volume
// cave, which would lift room to -500 if it counted.
TEST_F(SoundEax, MixWeighsEachSourceByItsVolume) {
    struct Case {
        std::vector<SndEaxSource> sources;
        int32_t room, reverb;
        float decay, echo;
        int badLines;
    } cases[] = {
        {{{0, 0}}, -500, 2000, 3.5f, 0.1f, 0},              // full weight, reverb clamped to 2000
        {{{0, -10000}}, -10000, -10000, 0.1f, 0.075f, 0},   // silent source: almost nothing
        {{{7, 0}}, -10000, -10000, 0.1f, 0.075f, 1},        // beyond the table: left out
        {{{1, 0}, {1, 0}}, -10000 + 2 * 9000, 2000, 0.1f + 2 * 1.39f, 0.075f + 2 * 0.175f, 0},
        // only the first four sources count
        {{{1, -10000}, {1, -10000}, {1, -10000}, {1, -10000}, {0, 0}}, -10000, -10000, 0.1f, 0.075f, 0},
    };
    for (const Case& c : cases) {
        LogLines log(2);
        SndMixEnvironments(nullptr, c.sources.data(), uint32_t(c.sources.size()));
        const SndEaxEnvironment& now = SndEaxCurrent();
        // The table holds the plain sum for room, and the upper bound of 0 is applied here.
        EXPECT_EQ(now.room, std::min(c.room, 0));
        EXPECT_EQ(now.reverb, c.reverb);
        EXPECT_NEAR(now.decayTime, c.decay, 1e-3);
        EXPECT_NEAR(now.echoTime, std::min(c.echo, 0.25f), 1e-4);
        EXPECT_EQ(log.Count("SndMixEnvironments"), c.badLines);
    }
}

TEST_F(SoundEax, OnlyAChangedMixCounts) {
    const SndEaxSource cave[] = {{0, 0}};
    // Switching off puts room at -10000, so the cave's -500 is bound to be a change in the first
    // mix.
    SndEaxOff(nullptr);
    EXPECT_EQ(SndEaxCurrent().room, -10000);
    EXPECT_TRUE(SndMixEnvironments(nullptr, cave, 1));
    EXPECT_FALSE(SndMixEnvironments(nullptr, cave, 1));
    // A call without sources reports no change, although the cave was mixed just before.
    EXPECT_FALSE(SndMixEnvironments(nullptr, cave, 0));
}

// Does not use the fixture, which would have loaded a good file first.
TEST(SoundEaxFile, MissingFileLogsAndReadsNothing) {
    FileInstallSeam();
    char16_t id[3];
    // 175191 is 0x02ac57, as in the log line below.
    FileIdToName(175191, id);
    LogLines log(2);
    EXPECT_FALSE(SndLoadEaxFile(id));
    EXPECT_EQ(log.Count("Sound: Failed to load eax init file 0x02ac57"), 1);
    EXPECT_FALSE(SndLoadEaxFile(nullptr));
    EXPECT_EQ(SndEaxEnvironmentCount(), 0u);
    const SndEaxSource any[] = {{0, 0}};
    // With no environments loaded, index 0 is already beyond the table and nothing changes.
    EXPECT_FALSE(SndMixEnvironments(nullptr, any, 1));
}

}  // namespace
