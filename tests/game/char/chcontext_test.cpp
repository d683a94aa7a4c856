// The character context: growth of the player table under our bound, reset, topics.
#include "chtest.h"
#include "game/chstate/chtopics.h"

#include <utility>

#include "game/chtopics/chtopics.h"

namespace {

using namespace chtest;

// Exercises the character context that the accessors and these tests share through C(). Looking up
// a player number extends the player table to reach it, up to a fixed bound, and a reset empties
// the tables and calls back into each topic. A topic is a state pointer with a set of callbacks,
// so tests put counting or recording callbacks in place and must restore the real ones before they
// end. The last test covers how stored texts tell empty from unset.
TEST_F(CharTest, ReadingAPlayerGrowsTheTableWithZeroedRecords) {
    EXPECT_EQ(ChCliGetPlayerAgentId(7), 0u);
    // The table is indexed by player number, so reading number 7 makes eight records. The loop
    // checks all of them, since the skipped numbers must be zeroed too.
    ASSERT_EQ(C()->players.Count(), 8u);
    for (const ChCliPlayerRecord& r : C()->players) {
        EXPECT_EQ(r.agent, 0u);
        EXPECT_EQ(r.appearance.words[4], 0u);
        EXPECT_TRUE(r.name.Empty());
        EXPECT_TRUE(r.group.members.Empty());
    }
    EXPECT_EQ(ChCliGetPlayerAppearance(9)->words[3], 0u);
    EXPECT_EQ(C()->players.Count(), 10u);
}

TEST_F(CharTest, PlayerNumbersPastOurBoundAreRefusedWithoutGrowth) {
    // The limit itself is already refused, so valid numbers end one below it. Without the bound,
    // 0x0FFFFFFF would ask for 268,435,456 records.
    EXPECT_EQ(ChCliGetPlayerAgentId(ChCliPlayerLimit), 0u);
    EXPECT_EQ(ChCliGetPlayerAppearance(0x0FFFFFFF), nullptr);
    EXPECT_EQ(ChCliGetPlayerName(0x0FFFFFFF), nullptr);
    EXPECT_EQ(C()->players.Count(), 0u);
}

TEST_F(CharTest, WithoutALocalPlayerTheControlledAgentIsNoneAndNothingGrows) {
    EXPECT_EQ(ChCliGetControlledAgentId(), 0u);
    EXPECT_EQ(C()->players.Count(), 0u);
    Local(3, 40);
    EXPECT_EQ(ChCliGetControlledAgentId(), 40u);
}

// The callbacks below capture nothing, so they count in globals; of the state only the address
// matters.
int g_resets = 0;
int g_destroyed = 0;
int g_state = 0;

TEST_F(CharTest, ResetEmptiesTheTablesAndResetsEveryTopicAndASecondResetChangesNothing) {
    // The notices topic is registered when the context is created: a counting
    // double takes its place for this test, the real state back afterwards.
    g_resets = g_destroyed = 0;
    // Empties the slot so that the double's own create callback supplies the state, and keeps the
    // real pointer for the end of the test.
    void* real = std::exchange(C()->topics[ChCliTopicNotices], nullptr);
    ChCliTopicRegister(ChCliTopicNotices, {[]() -> void* { return &g_state; },
                                           [](void*) { ++g_destroyed; },
                                           [](void*) { ++g_resets; }, nullptr, nullptr});
    EXPECT_EQ(ChCliTopicState(ChCliTopicNotices), &g_state);
    Local(2, 9);
    ChCliTextSet(&C()->players[2].name, u"Ilse");
    ChCliTextSet(&C()->ownName, u"Ilse");
    ChCliNpcGrow(C(), 4, "test")->modelFiles.Add(77);
    ChCliTextSet(&ChCliOverrideGrow(C(), 12, "test")->displayName, u"");
    C()->agentKeys.Add({12, 1, ChCliNpcKeyBase + 4});
    C()->flaggedAgents.Add(12);
    C()->keyValues.Add({12, 5});
    ChCliAgentFlagsCover(C(), 12, "test");
    C()->message91 = 2;
    C()->updateWords[3] = 8;
    C()->lastCode10 = 4;
    C()->code64Agent = 12;
    C()->ownTeam = 0x61626364;
    C()->lastSent = {1, 2, 0, 0};
    // The second pass starts from empty tables. The topics are still called again, hence one more
    // reset per pass.
    for (int pass = 0; pass < 2; ++pass) {
        ChCliReset();
        EXPECT_EQ(g_resets, pass + 1);
        EXPECT_EQ(C()->players.Count(), 0u);
        EXPECT_EQ(C()->npcs.Count(), 0u);
        EXPECT_EQ(C()->overrides.Count(), 0u);
        EXPECT_EQ(C()->agentKeys.Count() + C()->flaggedAgents.Count() + C()->keyValues.Count() +
                      C()->agentFlags.Count(),
                  0u);
        EXPECT_EQ(ChCliGetOwnName(), nullptr);
        // The fields are joined with OR, so the result is 0 only if each of them is 0.
        EXPECT_EQ(C()->localPlayer | C()->message91 | C()->updateWords[3] | C()->lastCode10 |
                      C()->code64Agent | C()->ownTeam,
                  0u);
        EXPECT_FALSE(PathPositionIsSet(C()->lastSent));
        EXPECT_EQ(C()->controlled, nullptr);
    }
    // The real callbacks go back together with the real state, so that the counting ones are never
    // handed a state they did not create.
    ChCliTopicsInstall();
    C()->topics[ChCliTopicNotices] = real;
}

std::vector<uint32_t> g_forgotten;

TEST_F(CharTest, ForgettingAnAgentReachesTheTopicsAndTheKeyValueList) {
    static int state = 0;
    g_forgotten.clear();
    // The two recording callbacks differ in what they receive: one gets the id of the forgotten
    // agent, the other gets none and leaves 0xEE as its mark.
    ChCliTopicRegister(ChCliTopicAttributes, {[]() -> void* { return &state; }, nullptr, nullptr,
                                              [](void*, AgentId a) { g_forgotten.push_back(a); },
                                              [](void*) { g_forgotten.push_back(0xEE); }});
    // Key 5 is there twice on purpose. Forgetting agent 5 removes the first match only, so 5, 9,
    // 5, 7 becomes 7, 9, 5.
    for (uint32_t k : {5u, 9u, 5u, 7u}) C()->keyValues.Add({k, k * 10});
    GcGameTablesRegister();
    {
        // The feed needs the registered game tables, so its scope ends before they are released.
        CatFeed feed;
        const Wire w = Wire(249).U32(5);
        ASSERT_EQ(feed.Deliver(w.Bytes().data(), w.Bytes().size()), 1u);
    }
    GcGameTablesRelease();
    EXPECT_EQ(g_forgotten, (std::vector<uint32_t>{5}));
    ASSERT_EQ(C()->keyValues.Count(), 3u);
    EXPECT_EQ(C()->keyValues[0].key, 7u);  // the last pair took the first one's place
    EXPECT_EQ(C()->keyValues[2].key, 5u);
    AddAgent(30, ChCliPlayerKeyBase + 6);
    ChCliBaseNotify({AgNotifyEvent, 30, 1, ChCliFindObject(30), 0, 0, nullptr, 0x2});
    // The event for agent 30 reaches the callback without an id, so the list gains 0xEE and not
    // 30.
    EXPECT_EQ(g_forgotten, (std::vector<uint32_t>{5, 0xEE}));
    // The attribute topic's own operations again: they destroy the state the context made.
    ChCliStatesRegister();
}

TEST_F(CharTest, AStoredEmptyTextCountsAsSet) {
    TArray<char16_t> text;
    // Null means never set. An empty text still yields a pointer, to its terminator, and callers
    // can tell the two apart.
    EXPECT_EQ(ChCliTextGet(text), nullptr);
    ChCliTextSet(&text, u"");
    ASSERT_NE(ChCliTextGet(text), nullptr);
    EXPECT_EQ(ChCliTextGet(text)[0], 0);
    ChCliTextSet(&text, u"Aldo");
    EXPECT_EQ(std::u16string(ChCliTextGet(text)), u"Aldo");
    // Setting null over a text leaves it empty but still set: the getter returns a pointer, not
    // null.
    ChCliTextSet(&text, nullptr);
    EXPECT_EQ(std::u16string(ChCliTextGet(text)), u"");
}

}  // namespace
