// The agent views' interface: answers without a view, the pending record behind a
// view built later, the view notifications, the music cues, dead characters' bars,
// leaving a cinematic, the view table's dump and the character client's operations.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "agentview/api/avapi.h"
#include "agentview/api/avapichar.h"
#include "agentview/avtest.h"
#include "agentview/char/avcharview.h"
#include "agentview/manager/avmanager.h"
#include "game/char/chrecords.h"
#include "agentview/view/avview.h"
#include "agentview/music/avmusic.h"
#include "agentview/shadow/avshadow.h"
#include "game/host/viewops.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using namespace avtest;

// Drives the agent views through their public calls and checks the answers, the posted
// notifications and the state of the views. The fixture replaces the music output with a recorder
// that appends each mode and theme here, and SetUp empties the list so that every test counts from
// zero. Tests that need a shadow preference install a source reading the variable below. TearDown
// removes both hooks before the base fixture shuts down.
std::vector<std::pair<uint32_t, uint32_t>> g_apiMusic;
// Read through a source function at the time of the call, so a test can change it after installing
// the source.
uint32_t g_apiShadowPref = 2;

class AvApiTest : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        g_apiMusic.clear();
        // Static because its address is handed over and used after SetUp has returned.
        static const AvMusicSoundOps ops{[](uint32_t mode, uint32_t theme) { g_apiMusic.push_back({mode, theme}); },
                                         nullptr, nullptr, nullptr, nullptr};
        AvMusicSetSoundOps(&ops);
    }
    void TearDown() override {
        AvMusicSetSoundOps(nullptr);
        AvSetShadowPrefSource(nullptr);
        AvTest::TearDown();
    }
    // Counts the posted notifications with this code whose first word is the agent. The empty
    // check comes first because some notifications may carry no words.
    static uint32_t ApiPosted(uint32_t code, AgentId agent) {
        uint32_t n = 0;
        for (const Posted& p : PostedList()) n += p.code == code && !p.words.empty() && p.words[0] == agent;
        return n;
    }
    // Update words are 32-bit integers, so a float travels as its bit pattern.
    static uint32_t ApiF(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
};

// Allegiance, kind and the player test have a neutral answer when there is no character view,
// while position and marker are fatal because they have none to give.
TEST_F(AvApiTest, QueriesWithoutACharacterView) {
    AddView(5, AvKindGadget, 10, 10);
    EXPECT_EQ(AvGetCharAllegiance(5), 7);  // a gadget
    EXPECT_EQ(AvGetCharAllegiance(6), 7);  // no view at all
    EXPECT_EQ(AvGetViewKind(5), AvKindGadget);
    EXPECT_EQ(AvGetViewKind(6), 0u);
    EXPECT_FALSE(AvIsPlayerChar(6));
    Vec3 p{};
    EXPECT_FATAL(AvGetAgentPosition(6, &p), "AvGetAgentPosition: no view");
    EXPECT_FATAL(AvGetCharMarker(5), "AvGetCharMarker: no character view");
}

TEST_F(AvApiTest, ALevelSentBeforeTheViewShowsOnceItIsMade) {
    // Agent 9 does not exist yet, so the level can only go to the pending record. Creating the
    // view must then copy it into the shown values.
    AvCharSetLevel(9, 14);
    EXPECT_EQ(AvGetCharLevel(9), 14);
    EXPECT_TRUE(AvHasCharData(9));
    AddAgent(9, 50, 50);
    AvCreateNpcView(9, 0x20000001);
    ASSERT_NE(AvGetCharViewOf(9), nullptr);
    EXPECT_EQ(AvGetCharViewOf(9)->shown.level, 14);
    EXPECT_EQ(ApiPosted(AvNotifyViewMade, 9), 1u);
}

TEST_F(AvApiTest, RemovingAlwaysAnnouncesTheRemoval) {
    // The notification goes out even when there was nothing to remove, so listeners cannot take it
    // as proof that a view existed.
    AvRemoveCharView(11);  // never had a view
    EXPECT_EQ(ApiPosted(AvNotifyViewRemoved, 11), 1u);
    AddAgent(12, 0, 0);
    AvCreatePlayerView(12, 0x30000002, 2);
    EXPECT_EQ(AvGetCharPlayerNumber(12), 2u);
    AvRemoveCharView(12);
    EXPECT_EQ(AvGetViewKind(12), 0u);
    EXPECT_EQ(ApiPosted(AvNotifyViewRemoved, 12), 1u);
}

TEST_F(AvApiTest, MusicCuesSetModeAndTheme) {
    AvPlayMusicCue(22);
    AvPlayMusicCue(0);
    AvPlayMusicCue(21);
    AvPlayMusicCue(23);
    // Four cues are played and three calls are expected, so one cue must leave the music alone.
    // Comparing the whole list also checks the order.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{0, 0x3000074B}, {4, 0x3060A72D}, {4, 0x5443E1CD}};
    EXPECT_EQ(g_apiMusic, want);
}

TEST_F(AvApiTest, BarsOfDeadAndLivingCharacters) {
    AvCharSetBarMax(14, CharBarHealth, 480);
    AvCharSetBarValue(14, CharBarHealth, 1.4f);
    // The value lies above 1 and the cap below 0, so both ends of the range are tried: the cap
    // becomes 0, and the smaller of the two is 0.
    AvCharSetBarCap(14, CharBarHealth, -0.5f, 0.0f);
    CharBarState living = AvGetCharHealth(14);
    EXPECT_FLOAT_EQ(living.fraction, 0.0f);  // min(value, cap) clamped
    EXPECT_FLOAT_EQ(living.cap, 0.0f);
    AvCharEffect17(14, 0x10);  // without a view: the record
    const CharBarState dead = AvGetCharHealth(14);
    EXPECT_FLOAT_EQ(dead.fraction, 0.0f);
    EXPECT_EQ(dead.maxUnits, 480u);
    EXPECT_FLOAT_EQ(dead.rate, 0.0f);
    // The stored cap was 0, yet a dead character reads as 1. Only the maximum of 480 carries over
    // from the record.
    EXPECT_FLOAT_EQ(dead.cap, 1.0f);
    EXPECT_EQ(dead.stateFlags, 0x10u);
}

TEST_F(AvApiTest, EndingACinematicRestoresTheShadowQuality) {
    AvSetShadowPrefSource([] { return g_apiShadowPref; });
    AvSetManagerFlags(AvManagerCinematic);
    AvShadowSetLevel(1);
    // Changed after the cinematic began: the level must come from the preference as it is at the
    // end, 3, and neither from the old preference 2 nor from the level 1 set meanwhile.
    g_apiShadowPref = 3;
    AvEndCinematic();
    EXPECT_FALSE(AvIsCinematic());
    EXPECT_EQ(AvShadowGetLevel(), 3u);
    g_apiShadowPref = 5;
    EXPECT_FATAL(AvEndCinematic(), "AvEndCinematic: shadow quality above 3");
    // SetUp does not reset this variable, so the test puts back the starting value itself.
    g_apiShadowPref = 2;
}

TEST_F(AvApiTest, ACinematicPoseHoldsUntilItEnds) {
    constexpr uint32_t kPose = 0x51A7E0u;
    AddAgent(3, 0, 0);
    CharView* v = CharViewCreate(3, 0, 1, 0);
    ASSERT_NE(v, nullptr);
    HModel model = MakeModel(ModelDesc(10, 40, {{kPose, 2.0f}}));
    AvViewSetModel(v, model);
    // The test drops its own handle; the view keeps the model for the poses below.
    HandleClose(model);
    // A pose that starts moves the state to 60 when held and 59 when played once. A refused one
    // leaves the starting state as it was, and the result tells why: -1 for an unknown sequence,
    // 768 when the dying state 62 stands in the way.
    struct Case {
        const char* what;
        uint32_t sequence, startState;
        bool held;
        int32_t result;
        uint32_t state;
    } cases[] = {
        {"held pose", kPose, 6, true, 0, 60},
        {"played once", kPose, 6, false, 0, 59},
        {"missing sequence", kPose + 1, 6, true, -1, 6},
        {"dying outranks it", kPose, 62, true, 768, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set afresh for each case, since the case before has changed it.
        v->animState = c.startState;
        EXPECT_EQ(AvCharPlayPose(3, c.sequence, 1, c.held), c.result);
        EXPECT_EQ(v->animState, c.state);
    }
    EXPECT_EQ(AvCharPlayPose(4, kPose, 1, true), 0);  // no view: ignored
    AvCharPlayPose(3, kPose, 1, true);
    AvCharEndPose(3);
    EXPECT_NE(v->animState, 60u);
    CharViewDestroyAgent(3);
}

TEST_F(AvApiTest, PartySidesAreRecomputedFromTheAppearance) {
    ASSERT_NE(AvGetInstanceType(), 0u);  // no map: not an outpost
    for (AgentId id : {3u, 4u}) AddAgent(id, 50.0f * id, 0);
    CharView* a = CharViewCreate(3, 0, 1, 0);
    CharView* b = CharViewCreate(4, 0, 1, 0);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->stateFlags & CharViewPartyAlly);
    // Writing the flags directly leaves the party bit stale until a recompute. Both views get the
    // same flags, so the single call can be seen to touch agent 3 alone and the later call to
    // reach agent 4.
    a->appearanceFlags = b->appearanceFlags = ChCliLookOwnSide1;
    AvCharRecomputeParty(3);
    EXPECT_TRUE(a->stateFlags & CharViewPartyAlly);
    EXPECT_FALSE(b->stateFlags & CharViewPartyAlly);
    AvCharRecomputePartyAll();
    EXPECT_TRUE(b->stateFlags & CharViewPartyAlly);
    AvCharRecomputeParty(5);  // no view: ignored
    CharViewDestroyAgent(3);
    CharViewDestroyAgent(4);
}

TEST_F(AvApiTest, SavingTheLogWritesTheViewTable) {
    AddAgent(4, 10, 20);
    AvCreateNpcView(4, 0x20000003);
    AddView(7, AvKindItem, 5, 5);
    // Must be a writable array: mkdtemp replaces the six X characters in place.
    char dir[] = "/tmp/avapiXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    LogLines lines(2);
    ASSERT_TRUE(AvSaveLog(dir));
    EXPECT_EQ(lines.Count("AgentView log saved to disk"), 1);
    const std::string path = std::string(dir) + "/AgentView.log";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Kinds are printed in decimal and positions with two places.
    EXPECT_NE(text.str().find("4 kind=219 pos=(10.00,20.00"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("7 kind=1024"), std::string::npos) << text.str();
    // The file goes first because rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
    // A folder that cannot be written: the failure, never the success line.
    EXPECT_FALSE(AvSaveLog("/nonexistent/avapi"));
    const std::vector<std::string> said = lines.Take();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("failed"), std::string::npos);
}

TEST_F(AvApiTest, TheCharacterClientsOperationsReachTheViews) {
    // Starts from the operations already in place, so those AvFillViewOps does not set keep their
    // present value.
    GameViewOps ops = GameViews();
    AvFillViewOps(&ops);
    GameSetViewOps(&ops);
    AddAgent(3, 0, 0);
    AddAgent(4, 100, 0);
    GameViews().createCharacterView(3, 0x20000004);
    GameViews().createCharacterView(4, 0x20000005);
    ASSERT_TRUE(AvGetCharViewOf(3) && AvGetCharViewOf(4));
    const uint32_t level[1] = {17};
    GameViews().charUpdate(36, 3, level, 1);
    EXPECT_EQ(AvGetCharLevel(3), 17);
    const uint32_t attack[2] = {4, 0};
    GameViews().charUpdate(4, 3, attack, 2);
    GameViews().charUpdate(1, 3, nullptr, 0);
    // The words are the attacker, the change in health as float bits, and two zeros. The record
    // drops from 1.0 to 0.5 at once, but the shown bar waits for agent 3's attack to play: it
    // still reads 1.0 after 0.1 seconds and 0.5 after 1.1.
    const uint32_t hit[4] = {3, ApiF(-0.5f), 0, 0};
    GameViews().charUpdate(AvCharOpHit, 4, hit, 4);
    EXPECT_FLOAT_EQ(AvFindCharData(4)->health.value, 0.5f);
    EXPECT_FLOAT_EQ(AvGetCharViewOf(4)->shown.health.value, 1.0f);
    EXPECT_EQ(AvGetCharViewOf(3)->pendingActions.First()->type, uint32_t(CharActAttack));
    AvUpdate(0.1f);
    EXPECT_FLOAT_EQ(AvGetCharViewOf(4)->shown.health.value, 1.0f);
    AvUpdate(1.0f);
    EXPECT_FLOAT_EQ(AvGetCharViewOf(4)->shown.health.value, 0.5f);
    GameViews().selectMusic(22);
    // The recorder was empty until now, so the one call came through the operations table.
    EXPECT_EQ(g_apiMusic.size(), 1u);
    GameViews().destroyCharacterView(3);
    EXPECT_EQ(AvGetViewKind(3), 0u);
    // The table is a local of this test, so it is taken out before it goes out of scope.
    GameSetViewOps(nullptr);
}

}  // namespace
