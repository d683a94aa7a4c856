// The character object's life: views, control flags, removal and the local-player event.
#include "chtest.h"

#include "game/char/chidentity.h"

namespace {

using namespace chtest;

// Follows a character object from creation to removal and checks which calls it makes to the view
// layer at each stage. NPC records and key entries are prepared before an agent is added, because
// creation reads them to set the control flags. Agents appear and vanish through the agent layer,
// whose notices drive the object, while the local-player event is passed in by hand.
constexpr uint32_t kOwnTeam = 0x72656473;

class CharObject : public CharTest {};

TEST_F(CharObject, CreationBuildsTheViewAndTakesTheNpcControlFlags) {
    Npc(1, 0x30 | 0x1000);
    TestInstance() = ChCliInstanceExplorable;
    ChCliOnAgentKey(20, 7, ChCliNpcKeyBase + 1);
    AddAgent(20, ChCliNpcKeyBase + 1);
    AddAgent(21, ChCliPlayerKeyBase + 4);
    // The flags of NPC record 1 give the first three parts and the key entry made before creation
    // the last. The player below has neither and gets 0.
    EXPECT_EQ(ChCliFindObject(20)->control, 0x8u | 0x10u | ChCliControlNoTurn | ChCliControlKnown);
    EXPECT_EQ(ChCliFindObject(21)->control, 0u);
    EXPECT_EQ(Calls(), (std::vector<Call>{{"createCharacterView", {20, ChCliNpcKeyBase + 1}},
                                          {"createPlayerView", {21, ChCliPlayerKeyBase + 4, 4}}}));
}

// Views that start after the agents appeared ask for them again, the same way.
TEST_F(CharObject, AnnouncingAsksForEveryObjectsViewAgain) {
    Npc(1, 0);
    AddAgent(20, ChCliNpcKeyBase + 1);
    AddAgent(21, ChCliPlayerKeyBase + 4);
    // A copy, since the log it comes from is cleared on the next line.
    const std::vector<Call> first = Calls();
    Calls().clear();
    ChCliAnnounceViews();
    EXPECT_EQ(Calls(), first);
    EXPECT_EQ(ChCliFindObject(20)->control, 0u) << "announcing changes no control flags";

    // A transformation the server sent while no views ran is shown on the new view.
    ChCliFindObject(21)->overrideKey = ChCliNpcKeyBase + 1;
    Calls().clear();
    ChCliAnnounceViews();
    std::vector<Call> transformed = first;
    // The override follows the creation of the view it applies to; agent 21 is the last one, so it
    // ends the list.
    transformed.push_back({"setAppearanceOverride", {21, ChCliNpcKeyBase + 1}});
    EXPECT_EQ(Calls(), transformed);
}

TEST_F(CharObject, RemovalForgetsPlayersOfOtherTeamsAndTheControlledObject) {
    C()->ownTeam = kOwnTeam;
    Local(1, 10);
    AddAgent(10, ChCliPlayerKeyBase + 1, kOwnTeam);
    AddAgent(11, ChCliPlayerKeyBase + 2, 0x62616464);
    AddAgent(12, ChCliNpcKeyBase + 1, kOwnTeam);
    ChCliOnAgentName(12, u"Kept until removal");
    ASSERT_EQ(C()->controlled, ChCliFindObject(10));
    // Gives the last sent position a value, so that its reset on removal can be seen.
    C()->lastSent = {1, 2, 0, 0};
    Calls().clear();
    for (AgentId a : {10u, 11u, 12u}) AgRemove(a);
    // Delivers the removal notices before the results are checked.
    AgFlushNotifications();
    EXPECT_EQ(C()->controlled, nullptr);
    EXPECT_FALSE(PathPositionIsSet(C()->lastSent));
    // Agent 10 is on the own team and 12 is an NPC, so only the player 11 is forgotten, while all
    // three lose their view.
    EXPECT_EQ(CallsNamed("forgetAgent"), (std::vector<Call>{{"forgetAgent", {11}}}));
    EXPECT_EQ(CallsNamed("destroyCharacterView").size(), 3u);
    EXPECT_TRUE(C()->overrides[12].displayName.Empty());  // an NPC without key entry
}

TEST_F(CharObject, TheLocalPlayerEventTakesControl) {
    AddAgent(30, ChCliPlayerKeyBase + 6);
    Calls().clear();
    ChCliBase* o = ChCliFindObject(30);
    ChCliBaseNotify({AgNotifyEvent, 30, 1, o, 0, 0, nullptr, 0x3});
    EXPECT_EQ(C()->controlled, o);
    // The player number comes out of the appearance key: base + 6 gives 6.
    EXPECT_EQ(C()->localPlayer, 6u);
    EXPECT_TRUE(o->Controlled());
    EXPECT_EQ(Calls(), (std::vector<Call>{{"notify", {0x10000013, 0}},
                                          {"notify", {0x10000021, 6}},
                                          {"setCameraTarget", {30}}}));
    // An NPC cannot be the local character: logged, nothing taken.
    AddAgent(31, ChCliNpcKeyBase + 2);
    // Agent 30 has to stay in control when the event names an NPC.
    ChCliBaseNotify({AgNotifyEvent, 31, 1, ChCliFindObject(31), 0, 0, nullptr, 0x1});
    EXPECT_EQ(C()->controlled, o);
}

}  // namespace
