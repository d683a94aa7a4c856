// The frame-engine, sound and agent-view tables: their neutral behaviour, and a recording
// double installed in part.
#include <gtest/gtest.h>

#include <vector>

#include "game/host/frameops.h"
#include "game/host/sceneops.h"
#include "game/host/socialops.h"
#include "game/host/soundops.h"
#include "game/host/viewops.h"

namespace {

// Shared by both recorders below, each of which appends two words per call. A test therefore
// clears it first and compares the whole vector, which checks order and count as well as values.
std::vector<uint32_t> g_calls;

// The payload address is kept as a number, cut to 32 bits, and not read through, so a test can
// pass a small integer dressed as a pointer.
void RecordNotify(uint32_t code, const void* payload) {
    g_calls.push_back(code);
    g_calls.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(payload)));
}
// Returns 7 so that an answer from this double can be told apart from GameSoundNone.
GameSoundId RecordCreate(uint32_t fileId, uint32_t flags) {
    g_calls.push_back(fileId);
    g_calls.push_back(flags);
    return 7;
}

TEST(GameHostOps, FrameNotificationsReachNoOneUntilInstalled) {
    g_calls.clear();
    GameSetFrameOps(nullptr);
    GameFrame().notify(0x10000008, nullptr);
    EXPECT_TRUE(g_calls.empty());
    const GameFrameOps ops{&RecordNotify};
    GameSetFrameOps(&ops);
    // Code and payload arrive as one pair: 0x10000022, then the 42 carried in the pointer itself.
    GameFrame().notify(0x10000022, reinterpret_cast<const void*>(uintptr_t{42}));
    EXPECT_EQ(g_calls, (std::vector<uint32_t>{0x10000022, 42}));
    // Installation is global and ops is a local of this test, so the neutral table goes back
    // before the body ends.
    GameSetFrameOps(nullptr);
}

TEST(GameHostOps, SoundPlaysNothingUntilInstalled) {
    g_calls.clear();
    GameSetSoundOps(nullptr);
    EXPECT_EQ(GameSound().create(152357, 0x40), GameSoundNone);
    EXPECT_EQ(GameSound().create3d(1, 1, 0, 0, 0), GameSoundNone);
    EXPECT_EQ(GameSound().getVolume(2), 1.0f);
    GameSound().stop(GameSoundNone, 500);
    // Value-initialisation makes the members null; only create is filled in, so create3d further
    // down has to fall back to the neutral one.
    GameSoundOps ops{};
    ops.create = &RecordCreate;
    GameSetSoundOps(&ops);
    EXPECT_EQ(GameSound().create(152357, 0x40), 7u);
    EXPECT_EQ(g_calls, (std::vector<uint32_t>{152357, 0x40}));
    EXPECT_EQ(GameSound().create3d(1, 1, 0, 0, 0), GameSoundNone);  // left null: neutral
    GameSetSoundOps(nullptr);
}

}  // namespace

namespace {

std::vector<AgentId> g_animated;
int g_deferred = 0;
void RecordAnimate(AgentId agent, uint32_t animation, bool, uint32_t) {
    g_animated.push_back(agent);
    g_animated.push_back(animation);
}
bool AllValid(AgentId) { return true; }

TEST(GameHostOps, WithoutViewsNoAgentHasOneAndDeferredWorkRunsAtOnce) {
    GameSetViewOps(nullptr);
    EXPECT_FALSE(GameViews().isAgentValid(5));
    // The outputs start at 1 so that a neutral function leaving them untouched would give a sum of
    // 3 and fail.
    float x = 1, y = 1, z = 1;
    GameViews().agentPosition(5, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
    EXPECT_EQ(GameViews().selectedAgent(), 0u);
    g_deferred = 0;
    // One count from each call gives 2, and reading it straight afterwards shows that neither call
    // waited.
    GameViews().deferCall([] { ++g_deferred; });
    GameViews().runDeferred([] { ++g_deferred; });
    EXPECT_EQ(g_deferred, 2);
    CpsAppearance appearance;
    // A nonzero word put in beforehand shows that the neutral call clears the result rather than
    // leaving it.
    appearance.words[0] = 9;
    GameViews().compositeAppearance(nullptr, &appearance);
    EXPECT_EQ(appearance.words[0], 0u);
}

TEST(GameHostOps, AViewTableInstalledInPartKeepsTheRestNeutral) {
    g_animated.clear();
    GameViewOps ops{};
    ops.animate = &RecordAnimate;
    ops.isAgentValid = &AllValid;
    GameSetViewOps(&ops);
    GameViews().animate(12, 0x44, true, 0);
    EXPECT_EQ(g_animated, (std::vector<AgentId>{12, 0x44}));
    EXPECT_TRUE(GameViews().isAgentValid(12));
    // steersFacing was left null in ops, so the neutral answer stands beside the two installed
    // members.
    EXPECT_FALSE(GameViews().steersFacing());
    GameSetViewOps(nullptr);
    EXPECT_FALSE(GameViews().isAgentValid(12));
}

}  // namespace

namespace {

uint32_t ThreeMembers() { return 3; }

TEST(GameHostOps, NoPartyOrGuildUntilTheirClientsInstallTheTable) {
    GameSetSocialOps(nullptr);
    uint32_t player = 7, flags = 7, online = 7;
    EXPECT_EQ(GameSocial().guildMyName(), nullptr);
    EXPECT_EQ(GameSocial().partyPlayerCount(), 0u);
    EXPECT_FALSE(GameSocial().partyMember(0, &player, &flags));
    EXPECT_FALSE(GameSocial().partyFindMember(1));
    EXPECT_EQ(GameSocial().rosterCount(), 0u);
    EXPECT_EQ(GameSocial().rosterEntry(0, &online), nullptr);
    GameSocialOps ops{};
    ops.partyPlayerCount = &ThreeMembers;
    GameSetSocialOps(&ops);
    EXPECT_EQ(GameSocial().partyPlayerCount(), 3u);
    EXPECT_EQ(GameSocial().rosterCount(), 0u);  // left null: neutral
    GameSetSocialOps(nullptr);
}

}  // namespace

namespace {

std::vector<uint32_t> g_scene;

TEST(GameHostOps, SceneIsNeutralUntilInstalledAndKeepsNullMembersNeutral) {
    g_scene.clear();
    GameSetSceneOps(nullptr);
    EXPECT_EQ(GameScene().mapId(), 0u);
    GameScene().freezeUpdates();
    GameScene().postFadeOut(0.0f);
    GameSceneOps ops{};
    ops.mapId = [] { return 12u; };
    // Appends the three arguments in call order, so one call with 4, 2, 1 must leave exactly those
    // words.
    ops.sightSetProp = [](uint32_t prop, uint32_t part, uint32_t state) {
        g_scene.insert(g_scene.end(), {prop, part, state});
    };
    GameSetSceneOps(&ops);
    EXPECT_EQ(GameScene().mapId(), 12u);
    GameScene().sightSetProp(4, 2, 1);
    GameScene().thawUpdates();  // left null: neutral
    EXPECT_EQ(g_scene, (std::vector<uint32_t>{4, 2, 1}));
    GameSetSceneOps(nullptr);
    EXPECT_EQ(GameScene().mapId(), 0u);
}

}  // namespace
