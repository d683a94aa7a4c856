// Agent sounds: the impact table and its crowd layer, the damage-bit pick, reaction,
// swoosh and status sounds with their script values, the weapon-key index, and a
// character's own sound that waits for the previous one and follows the character, and
// a voice line that weights the lip layer by its loudness.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "agentview/api/avapichar.h"
#include "agentview/avtest.h"
#include "agentview/char/avcharspeech.h"
#include "agentview/char/avcharview.h"
#include "agentview/sounds/avsounds.h"
#include "base/file/fileid.h"
#include "base/time/rand.h"
#include "client/download/dnapi.h"
#include "model/instance/mdlinstance.h"
#include "model/seq/mdloverlay.h"
#include "support/fatal.h"

namespace {

using namespace avtest;

// One record per created sound, filled in by the recorders that follow. A sound starts with one
// handle, its creator's, and counts as closed once the closes have caught up with the handles.
struct SndPlayed {
    uint32_t file;
    uint32_t flags;
    float at[3];
    float distance;
    std::vector<std::pair<uint32_t, uint32_t>> vars;
    bool detached = false, closed = false;
    std::vector<float> movedX;
    uint32_t handles = 1, closes = 0;  // duplicates taken and closes, the first included
    bool stopped = false;
    float loudness = 0.0f;
};

std::vector<SndPlayed> g_sndPlayed;
uint32_t g_sndQuality = 3;

// The handle is the record's position plus one, so the first sound isn't null. Adding a record may
// move the others, so a reference into the log must not be used after another sound is created.
HSoundRef SndTestCreate(const char16_t* name, uint32_t flags, const float at[3], float distance) {
    g_sndPlayed.push_back({FileNameToId(name), flags, {at[0], at[1], at[2]}, distance, {}, false, false, {}});
    return reinterpret_cast<HSoundRef>(uintptr_t(g_sndPlayed.size()));
}
// Undoes the plus one. A handle is good only until the log is cleared; after that it would point
// past the end or at another sound, so views still holding one must be gone first.
SndPlayed& SndTestOf(HSoundRef s) { return g_sndPlayed[reinterpret_cast<uintptr_t>(s) - 1]; }
// Keeps the values in the order they were set, and the tests compare whole lists, so a changed
// order fails them too.
void SndTestVar(HSoundRef s, uint32_t key, uint32_t value) { SndTestOf(s).vars.push_back({key, value}); }
void SndTestDetach(HSoundRef s) { SndTestOf(s).detached = true; }
// After one duplicate there are two handles: the first close gives 1 of 2 and leaves the sound
// open, the second gives 2 of 2 and closes it.
void SndTestClose(HSoundRef s) {
    SndTestOf(s).closed = ++SndTestOf(s).closes >= SndTestOf(s).handles;
}
uint32_t SndTestQuality() { return g_sndQuality; }
bool g_sndStillPlaying = true;  // every open sound plays until this clears
int SndTestPlaying(HSoundRef s) { return g_sndStillPlaying && !SndTestOf(s).closed; }
int SndTestMove(HSoundRef s, const float at[3]) {
    SndTestOf(s).movedX.push_back(at[0]);
    return 1;
}
float SndTestLoudness(HSoundRef s) { return SndTestOf(s).loudness; }
void SndTestStop(HSoundRef s, uint32_t) { SndTestOf(s).stopped = true; }
// Hands back the same handle and only raises the count. Who owns which handle can't be told from
// the value, so tests look at handles and closes.
HSoundRef SndTestDuplicate(HSoundRef s) {
    ++SndTestOf(s).handles;
    return s;
}
// Filled by position, so the entries must stay in the order in which AvSoundOps declares its
// members.
const AvSoundOps kSndTestOps{&SndTestCreate,   &SndTestVar,      &SndTestDetach, &SndTestClose,
                             &SndTestQuality,  &SndTestPlaying,  &SndTestMove,   &SndTestLoudness,
                             &SndTestStop,     &SndTestDuplicate};

class AvSoundsTest : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        DnEnable(false);  // no file server here: every file counts as held
        g_sndPlayed.clear();
        g_sndQuality = 3;
        g_sndStillPlaying = true;
        AvSetSoundOps(&kSndTestOps);
        // A fixed seed makes the random draws the same on every run, so the tests that count how
        // often something plays can't fail now and then.
        RandSeed(12345, 67890);
    }
    void TearDown() override {
        AvSetSoundOps(nullptr);
        AvTest::TearDown();
        // Switched back on for whatever test comes next in the same process.
        DnEnable(true);
    }
    static uint32_t Plays(uint32_t file) {
        uint32_t n = 0;
        for (const SndPlayed& p : g_sndPlayed) n += p.file == file;
        return n;
    }
};

TEST_F(AvSoundsTest, EveryImpactRowPlaysItsFileForItsCategoryAndBit) {
    const AvImpactRow* rows = AvImpactRows();
    std::map<uint32_t, uint32_t> perCategory;
    for (uint32_t i = 0; i < AvImpactRowCount; ++i) {
        const AvImpactRow& r = rows[i];
        ++perCategory[r.category];
        EXPECT_EQ(AvImpactLookup(r.category, r.bit), r.file) << i;
        g_sndPlayed.clear();
        // Thirteen seconds is more than the twelve of quiet that restart the impact meter, so the
        // crowd can't add a second sound and each row leaves exactly one record.
        AvTriggerAdvance(13.0);  // a quiet meter: no crowd
        AvPlayImpact(nullptr, r.category, r.bit, {1, 2, 3}, 900.0f, false, false, i % 2 == 1);
        ASSERT_EQ(g_sndPlayed.size(), 1u) << i;
        EXPECT_EQ(g_sndPlayed[0].file, r.file) << i;
        // Odd rows pass true as the last argument, and that adds 0x2000 to the flags; the even
        // rows show the plain 0x1.
        EXPECT_EQ(g_sndPlayed[0].flags, i % 2 ? 0x2001u : 0x1u);
        EXPECT_EQ(g_sndPlayed[0].distance, 900.0f);
        // Impacts are let go right after they start: the sound is detached and its handle closed
        // within the call, so the caller has nothing to release.
        EXPECT_TRUE(g_sndPlayed[0].detached && g_sndPlayed[0].closed);
    }
    EXPECT_EQ(perCategory.size(), 7u);
    for (const auto& [category, count] : perCategory) EXPECT_EQ(count, 10u) << category;
    // Spot values as the table gives them.
    EXPECT_EQ(AvImpactLookup(1, 1), 79815u);
    EXPECT_EQ(AvImpactLookup(4, 512), 175294u);
    EXPECT_EQ(AvImpactLookup(7, 16), 175316u);
    // The table has seven categories with ten rows each, and a category without rows gives 0
    // instead of failing.
    EXPECT_EQ(AvImpactLookup(8, 1), 0u);
}

TEST_F(AvSoundsTest, IndexesWithoutRowsEndInTheirDefaultAndFlagsSetScriptValues) {
    struct Case {
        // None of these indexes has rows for its bit, so the file comes from the index's default.
        // Both script flags are set, and each sends its own key with the value 1, in this order.
        uint32_t index, mask, file;
    } cases[] = {{0, 2, 78970}, {8, 1, 111858}, {9, 4, 107746}, {14, 512, 111860}};
    for (const Case& c : cases) {
        g_sndPlayed.clear();
        AvPlayImpact(nullptr, c.index, c.mask, {0, 0, 0}, 0.0f, true, true, false);
        ASSERT_EQ(g_sndPlayed.size(), 1u) << c.index;
        EXPECT_EQ(g_sndPlayed[0].file, c.file) << c.index;
        const std::vector<std::pair<uint32_t, uint32_t>> vars{{0xD2064289, 1}, {0xD204D98E, 1}};
        EXPECT_EQ(g_sndPlayed[0].vars, vars);
    }
    EXPECT_EQ(AvImpactIndexForType(3), 9u);
    EXPECT_EQ(AvImpactIndexForType(8), 14u);
    EXPECT_EQ(AvImpactIndexForType(11), 11u);
    // An unknown type doesn't fail but falls back to index 3, one that has a crowd sound.
    EXPECT_EQ(AvImpactIndexForType(99), 3u);
    // A mask without bits leaves nothing to pick from, so it is a fatal error and not a silent
    // call.
    EXPECT_FATAL(AvPlayImpact(nullptr, 1, 0, {0, 0, 0}, 0, false, false, false),
                 "AvPlayImpact: an empty damage mask");
}

TEST_F(AvSoundsTest, FromTheSixteenthImpactTheCrowdPlaysOneTimeInSixAndTheMeterRestarts) {
    const uint32_t crowd = AvImpactCrowdFile(3);
    ASSERT_EQ(crowd, 78953u);
    // Fifteen impacts are the most that pass without the crowd; the sixteenth is the first that
    // may draw it.
    for (int i = 0; i < 15; ++i) AvPlayImpact(nullptr, 3, 1, {0, 0, 0}, 0, false, false, false);
    EXPECT_EQ(Plays(crowd), 0u);
    EXPECT_EQ(AvImpactRate(), 15u);
    // Impacts 16 onwards within the window: each plays the crowd with probability 1/6.
    constexpr int kRuns = 1200;
    for (int i = 0; i < kRuns; ++i) AvPlayImpact(nullptr, 3, 1, {0, 0, 0}, 0, false, false, false);
    // About 200 crowd sounds are expected from 1200 tries at 1/6, and the bounds allow 150 to 250.
    // That is nearly four standard deviations of 12.9 either way, wide enough for chance yet
    // narrow enough to catch a wrong probability.
    EXPECT_GT(Plays(crowd), uint32_t(kRuns / 6 * 0.75));
    EXPECT_LT(Plays(crowd), uint32_t(kRuns / 6 * 1.25));
    for (const SndPlayed& p : g_sndPlayed) {
        if (p.file == crowd) {
            EXPECT_EQ(p.flags, 0x41u);
        }
    }
    // An index without a crowd sound never plays one.
    g_sndPlayed.clear();
    // The meter is far above sixteen here, so the sixty records show that the missing crowd comes
    // from the index and not from a low count.
    for (int i = 0; i < 60; ++i) AvPlayImpact(nullptr, 1, 1, {0, 0, 0}, 0, false, false, false);
    EXPECT_EQ(g_sndPlayed.size(), 60u);
    // Quarters older than the window leave the total; 12 s of quiet restarts it.
    AvTriggerAdvance(7.6);
    AvPlayImpact(nullptr, 1, 1, {0, 0, 0}, 0, false, false, false);
    // The count of 1 is the impact just played: after 7.6 s none of the earlier ones is left in
    // the window.
    EXPECT_EQ(AvImpactRate(), 1u);
    AvTriggerAdvance(12.0);
    g_sndPlayed.clear();
    AvPlayImpact(nullptr, 3, 1, {0, 0, 0}, 0, false, false, false);
    EXPECT_EQ(AvImpactRate(), 1u);
    EXPECT_EQ(Plays(crowd), 0u);
}

TEST_F(AvSoundsTest, AMaskOfTwoBitsPicksEachEquallyOften) {
    constexpr int kRuns = 1000;
    for (int i = 0; i < kRuns; ++i) {
        AvTriggerAdvance(13.0);  // no crowd
        // 0x24 holds the bits 4 and 32. Each call plays one of the two files and never both, so
        // the counts add up to the number of runs.
        AvPlayImpact(nullptr, 1, 0x24, {0, 0, 0}, 0, false, false, false);
    }
    const uint32_t four = Plays(AvImpactLookup(1, 4)), thirtyTwo = Plays(AvImpactLookup(1, 32));
    EXPECT_EQ(four + thirtyTwo, uint32_t(kRuns));
    // About 500 each are expected, with a standard deviation near 16, so 430 fails only when the
    // pick really leans to one side.
    EXPECT_GT(four, 430u);
    EXPECT_GT(thirtyTwo, 430u);
}

// Quality 0 silences reactions, 1 lets only the character's own through, and from 2 on everyone's
// play. When several flags are set, 0x20 wins over 0x2, then come 0x200 and 0x40: 0x22 plays the
// file of 0x20, and 0x242 that of 0x2. The files of kind 0 lie 11 above those of kind 1. Other
// kinds, or flags outside these four, play nothing.
TEST_F(AvSoundsTest, ReactionSoundsFollowTheQualityPresetAndTheirFlags) {
    struct Case {
        uint32_t quality;
        bool own;
        uint32_t kind, flags;
        uint32_t file;  // 0: nothing plays
    } cases[] = {
        {0, true, 1, 0x20, 0},        {1, false, 1, 0x20, 0},       {1, true, 1, 0x20, 230128},
        {2, false, 1, 0x20, 230128},  {3, true, 1, 0x22, 230128},   {3, true, 1, 2, 230029},
        {3, true, 1, 0x200, 230095},  {3, true, 1, 0x40, 230062},   {3, true, 0, 0x20, 230139},
        {3, true, 0, 0x242, 230040},  {3, true, 0, 0x240, 230106},  {3, true, 0, 0x40, 230073},
        {3, true, 0, 0x1, 0},         {3, true, 2, 0x20, 0},
    };
    for (const Case& c : cases) {
        g_sndPlayed.clear();
        g_sndQuality = c.quality;
        AvPlayReactionSound(c.kind, c.flags, {0, 0, 0}, c.own);
        if (!c.file) {
            EXPECT_TRUE(g_sndPlayed.empty()) << c.quality << " " << c.kind << " " << c.flags;
            continue;
        }
        ASSERT_EQ(g_sndPlayed.size(), 1u);
        EXPECT_EQ(g_sndPlayed[0].file, c.file);
        // A character's own reaction carries 0x2000 on top of the 0x41 that the others get.
        EXPECT_EQ(g_sndPlayed[0].flags, c.own ? 0x2041u : 0x41u);
    }
}

TEST_F(AvSoundsTest, SwooshStatusAndReactionAtCarryTheirValues) {
    AvPlaySwoosh({0, 0, 0}, {100, 200, -10}, 0.25f, false);
    AvPlaySwoosh({0, 0, 0}, {100, 200, -10}, 0.5f, true);
    ASSERT_EQ(g_sndPlayed.size(), 2u);
    EXPECT_EQ(g_sndPlayed[0].file, AvSwooshFile);
    EXPECT_EQ(g_sndPlayed[0].flags, 0x1u);
    EXPECT_EQ(g_sndPlayed[1].flags, 0x2001u);
    // The sound sits nine tenths of the way from the first point to the second: 100, 200, -10
    // becomes 90, 180, -9.
    EXPECT_FLOAT_EQ(g_sndPlayed[0].at[0], 90.0f);
    EXPECT_FLOAT_EQ(g_sndPlayed[0].at[1], 180.0f);
    EXPECT_FLOAT_EQ(g_sndPlayed[0].at[2], -9.0f);
    using Vars = std::vector<std::pair<uint32_t, uint32_t>>;
    // The script value isn't proportional to the argument: 0.25 sends 100, while twice as much
    // sends 280.
    EXPECT_EQ(g_sndPlayed[0].vars, (Vars{{0xF604410C, 100}}));
    EXPECT_EQ(g_sndPlayed[1].vars, (Vars{{0xF604410C, 280}}));
    EXPECT_TRUE(g_sndPlayed[1].detached && g_sndPlayed[1].closed);

    g_sndPlayed.clear();
    // The first and third arguments go out unchanged, as 7 and 9. The second isn't passed on as it
    // stands: 0x28 goes out last, as 5.
    AvPlayStatusSound(7, 0x28, 9, {1, 1, 1}, false);
    ASSERT_EQ(g_sndPlayed.size(), 1u);
    EXPECT_EQ(g_sndPlayed[0].file, AvStatusFile);
    EXPECT_EQ(g_sndPlayed[0].vars, (Vars{{0x590BA63D, 7}, {0x590BC47E, 9}, {0x590BC668, 5}}));

    g_sndPlayed.clear();
    AvPlayReactionAt(0, {0, 0, 0}, true);
    ASSERT_EQ(g_sndPlayed.size(), 1u);
    EXPECT_EQ(g_sndPlayed[0].file, AvReactionAtFile);
    EXPECT_EQ(g_sndPlayed[0].flags, 0x2041u);
    // The index exists in the signature, but 0 is the only value accepted; anything else stops the
    // program.
    EXPECT_FATAL(AvPlayReactionAt(1, {0, 0, 0}, false), "AvPlayReactionAt: index is not 0");
    AvPlaySoundAt(91607, {0, 0, 0}, false);
    EXPECT_EQ(g_sndPlayed.back().file, 91607u);
    EXPECT_EQ(g_sndPlayed.back().flags, 0x41u);
}

TEST_F(AvSoundsTest, WeaponKeysAreIndexedByHandAAndB) {
    struct Case {
        uint32_t hand, a, b;
        // The index is (b - 1) x 20 + (a - 1) x 2 + hand, with an a of 0 treated like 2. For hand
        // 1, a 10, b 12 that is 220 + 18 + 1 = 239, the last entry. An a of 11 or a b of 13 lies
        // outside and gives -1.
        int32_t index;
    } cases[] = {{0, 1, 1, 0},   {1, 1, 1, 1},     {0, 0, 1, 2},      {1, 0, 3, 43}, {1, 10, 12, 239},
                 {0, 11, 12, -1}, {0, 1, 13, -1},  {0, 2, 1, 2},      {1, 10, 1, 19}};
    for (const Case& c : cases) EXPECT_EQ(AvWeaponSoundIndex(c.hand, c.a, c.b), c.index) << c.a << " " << c.b;
    // The given first key of each row of 20.
    EXPECT_EQ(AvWeaponKey(0), 0xD5197425u);
    EXPECT_EQ(AvWeaponKey(20), 0x3634EAA8u);
    // The same key as at 20: keys may repeat between rows, so a key can't be turned back into an
    // index.
    EXPECT_EQ(AvWeaponKey(220), 0x3634EAA8u);
    EXPECT_NE(AvWeaponKey(1), AvWeaponKey(0));
    // Outside the table nothing is asked of the model or played.
    HModel model = DefaultModel();
    // Two ways to stay silent: here b is out of range and the index is -1, while the next call has
    // a valid index but finds no sound in the model.
    AvPlayWeaponSound(model, 0, 1, 13, {0, 0, 0}, false);
    AvPlayWeaponSound(model, 0, 1, 1, {0, 0, 0}, false);  // the model declares no sounds
    EXPECT_TRUE(g_sndPlayed.empty());
    // b counts from 1, so 0 is a caller's error and treated as fatal, unlike a value that is too
    // large.
    EXPECT_FATAL(AvPlayWeaponSound(model, 0, 1, 0, {0, 0, 0}, false), "AvPlayWeaponSound: b is 0");
    HandleClose(model);
}

TEST_F(AvSoundsTest, ACharactersSoundWaitsForItsLastAndFollowsIt) {
    struct Case {
        const char* what;
        uint32_t player;
        uint32_t flags;
    } cases[] = {
        {"player: 0x40 off, 0x2000 on", 1, 0x4 | 0x2000},
        {"other character: 0x40 off", 0, 0x4},
    };
    char16_t name[3];
    FileIdToName(4242, name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing is possible because the view of the previous case, and with it every handle
        // into the log, is gone by the end of each turn.
        g_sndPlayed.clear();
        g_sndStillPlaying = true;
        // The agent stays from one case to the next and is added only once; the view is made and
        // destroyed in every turn.
        if (!AgIsIdValid(3)) AddAgent(3, 50, 0);
        CharView* v = CharViewCreate(3, 0, 1, c.player);
        ASSERT_NE(v, nullptr);
        // The caller asks for 0x40, but it is taken out for both kinds of character. The player's
        // view puts 0x2000 in instead, so the sound arrives with 0x2004, the other character's
        // with 0x4.
        AvCharPlaySound(3, name, 0x40 | 0x4);
        AvCharPlaySound(3, name, 0x4);  // the first still plays: nothing new
        ASSERT_EQ(g_sndPlayed.size(), 1u);
        EXPECT_EQ(g_sndPlayed[0].file, 4242u);
        EXPECT_EQ(g_sndPlayed[0].flags, c.flags);
        EXPECT_FLOAT_EQ(g_sndPlayed[0].at[0], v->pos.x);
        AvUpdate(0.05f);
        ASSERT_FALSE(g_sndPlayed[0].movedX.empty());  // it follows the character
        EXPECT_FLOAT_EQ(g_sndPlayed[0].movedX.back(), v->pos.x);
        // An ended sound isn't noticed until the next update, which closes its handle and so makes
        // room for a new one.
        g_sndStillPlaying = false;
        AvUpdate(0.05f);
        EXPECT_TRUE(g_sndPlayed[0].closed);  // released once it has ended
        AvCharPlaySound(3, name, 0x4);
        EXPECT_EQ(g_sndPlayed.size(), 2u);
        CharViewDestroyAgent(3);
        // The second sound was never released by an update, so destroying the view has to close
        // it.
        EXPECT_TRUE(g_sndPlayed[1].closed);
    }
}

// A voice line drives the lip overlay: full weight at the start, then the line's
// loudness (at most 1) each frame; it ends with the line, or at once when stopped.
TEST_F(AvSoundsTest, AVoiceLineWeightsTheLipLayerByItsLoudnessUntilItEnds) {
    MdlDescModel desc = ModelDesc(10, 60, {{1, 1.0f}, {CharSpeechSequence, 2.0f}});
    desc.animation.deformers = {1};  // the lip sequence drives the one bone
    desc.animation.deformerIds = {CharSpeechSequence};
    char16_t name[3];
    FileIdToName(4243, name);
    struct Case {
        const char* what;
        bool viaSound;  // a character sound with the speaking flag, else AvCharSpeak
        bool stopEarly;
    } cases[] = {{"speaking sound", true, false}, {"handed line", false, false}, {"stopped", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_sndPlayed.clear();
        g_sndStillPlaying = true;
        if (!AgIsIdValid(3)) AddAgent(3, 50, 0);
        CharView* v = CharViewCreate(3, 0, 1, 0);
        ASSERT_NE(v, nullptr);
        HModel model = MakeModel(desc);
        AvViewSetModel(v, model);
        // The view keeps its own hold on the model, so the test gives up its handle at once.
        HandleClose(model);
        const auto layer = [&] {
            const CModelInstance* m = ModelFromHandle(v->model);
            // Minus one stands for no layer at all. Weights run from 0 to 1, so it can't be
            // mistaken for a layer that is merely silent.
            return m->overlays.empty() ? -1.0f : m->overlays[0].weight;
        };
        HSoundRef line = nullptr;
        if (c.viaSound) {
            AvCharPlaySound(3, name, CharSoundSpeaks);
            ASSERT_EQ(g_sndPlayed.size(), 1u);
            EXPECT_EQ(g_sndPlayed[0].flags & CharSoundSpeaks, CharSoundSpeaks);
        } else {
            line = SndTestCreate(name, 0, std::array<float, 3>{}.data(), 0);
            AvCharSpeak(3, line);
        }
        // The reference stays good through the rest of this turn because no further sound is
        // created before the log is cleared.
        SndPlayed& heard = g_sndPlayed[0];
        // Two handles either way: for a character sound, one for the sound and one for the speech;
        // for a handed line, the caller's and the view's.
        EXPECT_EQ(heard.handles, 2u);  // the view keeps its own
        EXPECT_FLOAT_EQ(layer(), 1.0f);
        // Loudness becomes the weight as it is, up to 1: 0.25 stays 0.25 and 1.7 is cut to 1. It
        // is read during the update, so each value is set before it.
        for (const auto& [loud, weight] : {std::pair{0.25f, 0.25f}, {1.7f, 1.0f}}) {
            heard.loudness = loud;
            AvUpdate(0.05f);
            EXPECT_FLOAT_EQ(layer(), weight) << loud;
        }
        if (c.stopEarly) {
            AvCharStopSpeech(3);
            EXPECT_TRUE(heard.stopped);
        } else {
            g_sndStillPlaying = false;
            AvUpdate(0.05f);
            // A line that ends by itself is only released. The stop call is kept for lines that
            // are cut short.
            EXPECT_FALSE(heard.stopped);
        }
        EXPECT_EQ(layer(), -1.0f);  // the layer has ended
        EXPECT_EQ(v->speechSound, nullptr);
        // A handed line still belongs to the caller, who must close it; without this the sound
        // would have one close for two handles and not count as closed.
        if (line) AvCloseSound(line);
        CharViewDestroyAgent(3);
        EXPECT_TRUE(heard.closed);  // every handle let go
    }
}

// A line replaced by none ends the stopped line's layer; a view going away while its
// character speaks lets the line play on to its end.
TEST_F(AvSoundsTest, ALineReplacedByNoneEndsTheLayerAndAViewGoingAwayLetsItsLinePlayOn) {
    MdlDescModel desc = ModelDesc(10, 60, {{1, 1.0f}, {CharSpeechSequence, 2.0f}});
    desc.animation.deformers = {1};
    desc.animation.deformerIds = {CharSpeechSequence};
    char16_t name[3];
    FileIdToName(4244, name);
    AddAgent(3, 50, 0);
    CharView* v = CharViewCreate(3, 0, 1, 0);
    ASSERT_NE(v, nullptr);
    HModel model = MakeModel(desc);
    AvViewSetModel(v, model);
    HandleClose(model);
    const auto layers = [&] { return ModelFromHandle(v->model)->overlays.size(); };
    HSoundRef line = SndTestCreate(name, 0, std::array<float, 3>{}.data(), 0);
    AvCharSpeak(3, line);
    EXPECT_EQ(layers(), 1u);
    // Null means the character stops speaking: the running line is stopped and its layer removed
    // within the call. The update that follows checks that the layer doesn't come back.
    AvCharSpeak(3, nullptr);
    EXPECT_TRUE(g_sndPlayed[0].stopped);
    EXPECT_EQ(layers(), 0u);
    EXPECT_EQ(v->speechSound, nullptr);
    AvUpdate(0.05f);
    EXPECT_EQ(layers(), 0u);

    HSoundRef second = SndTestCreate(name, 0, std::array<float, 3>{}.data(), 0);
    AvCharSpeak(3, second);
    // The log wasn't cleared, so the second line is record 1, again with one handle for the caller
    // and one for the view.
    EXPECT_EQ(g_sndPlayed[1].handles, 2u);
    CharViewDestroyAgent(3);
    EXPECT_FALSE(g_sndPlayed[1].stopped);
    // Destroying the view closes one handle without a stop call, so the line plays on through the
    // handle the caller still has. Both of the caller's handles are then closed below.
    EXPECT_EQ(g_sndPlayed[1].closes, 1u);  // the view's own handle, the caller's stays
    AvCloseSound(line);
    AvCloseSound(second);
}

}  // namespace
