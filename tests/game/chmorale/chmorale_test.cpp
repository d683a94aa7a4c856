// Morale and professions: the hash of morale values, the sorted profession table,
// the secondary bits that arrive before their record, and forgetting an agent.
#include <gtest/gtest.h>

#include "client/notify/uinotify.h"
#include "game/chmorale/chmorale.h"
#include "game/chmsg/chneighbours.h"
#include "game/chmsg/topictest.h"
#include "support/loglines.h"

namespace {

using namespace chtopic;

// Messages 157, 183 and 184 go as wire bytes through the real unpacker into `s_`. The state is
// declared before the feed, so it outlives the handler that refers to it.
class ChMorale : public ::testing::Test {
protected:
    ChMorale() : feed_({157, 183, 184}, [this](const void* r) { ChCliMoraleApply(s_, r); }) {
        // Sizes are in bytes: two words for morale and secondary bits, three for professions. A
        // notice without a kept copy answers 0 from Word.
        notices_.Keep(UiNotifyMorale, 8);
        notices_.Keep(UiNotifyProfessions, 12);
        notices_.Keep(UiNotifySecondaryProfessions, 8);
        // The topic alone: the refit that 184 asks for is recorded, not run on a
        // character context of its own.
        ChCliNeighbourOps ops{};
        ops.attributesRefit = [](AgentId agent) { Refits().push_back(agent); };
        ChCliSetNeighbourOps(&ops);
        Refits().clear();
    }
    ~ChMorale() override { ChCliSetNeighbourOps(nullptr); }
    // Static because the refit lambda captures nothing and cannot reach the fixture. The list
    // outlives each test, hence the clearing in the constructor.
    static std::vector<AgentId>& Refits() {
        static std::vector<AgentId> refits;
        return refits;
    }
    ChCliMoraleState s_;
    Notices notices_;
    Feed feed_;
};

TEST_F(ChMorale, BitsBeforeTheRecordAreLoggedWithTheTextAndPostNothing) {
    LogLines log(2);
    feed_.Send(183, {7u, 0x30u});
    EXPECT_EQ(log.Count("OnProfessionSecondaryBits (agent 7, secondaryBits 48): Agent not found in sort array"), 1);
    EXPECT_TRUE(notices_.Take().empty());
    EXPECT_EQ(ChCliGetProfessionBits(s_, 7), 0u);
}

// The second 184 overwrites professions 3 and 5 with 4 and 6 and the last word with 0, but leaves
// the bits from 183 alone. Each 184 asks for a refit, so agent 7 is recorded twice.
TEST_F(ChMorale, ARepeatedProfessionKeepsTheSecondaryBits) {
    feed_.Send(184, {7u, 3u, 5u, 1u});
    feed_.Send(183, {7u, 0x30u});
    feed_.Send(184, {7u, 4u, 6u, 0u});
    EXPECT_EQ(ChCliGetProfessionBits(s_, 7), 0x30u);
    EXPECT_EQ(Refits(), (std::vector<AgentId>{7, 7}));
    EXPECT_EQ(ChCliGetPrimaryProfession(s_, 7), 4u);
    EXPECT_EQ(ChCliGetSecondaryProfession(s_, 7), 6u);
    EXPECT_EQ(ChCliGetProfessionWord4(s_, 7), 0u);
    EXPECT_EQ(ChCliHasProfession(s_, 7, 6), 1u);
    EXPECT_EQ(ChCliHasProfession(s_, 7, 3), 0u);
    const std::vector<Notice> n = notices_.Take();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[1].code, UiNotifySecondaryProfessions);
    EXPECT_EQ(n[2].Word(1), 4u);
    EXPECT_EQ(n[2].Word(2), 6u);
}

TEST_F(ChMorale, AnAgentWithoutRecordAnswersProfessionElevenAndMoraleZero) {
    EXPECT_EQ(ChCliGetPrimaryProfession(s_, 9), ChCliProfessionNone);
    EXPECT_EQ(ChCliGetSecondaryProfession(s_, 9), ChCliProfessionNone);
    // Asking for 11 must give 0 although both getters answer none: a missing record matches no
    // profession.
    EXPECT_EQ(ChCliHasProfession(s_, 9, 11), 0u);
    EXPECT_EQ(ChCliGetMorale(s_, 9), 0u);
    feed_.Send(184, {9u, 1u, 2u, 1u});
    ChCliProfessionForget(s_, 9);
    EXPECT_EQ(ChCliGetPrimaryProfession(s_, 9), ChCliProfessionNone);
}

TEST_F(ChMorale, ProfessionsStaySortedByAgent) {
    // Four messages leave three records, since the second 10 updates the first. Each primary is
    // agent / 10, so agent 20 must read 2 after the sorting.
    for (uint32_t agent : {30u, 10u, 20u, 10u}) feed_.Send(184, {agent, agent / 10, 0u, 0u});
    ASSERT_EQ(s_.professions.Count(), 3u);
    EXPECT_EQ(s_.professions[0].agent, 10u);
    EXPECT_EQ(s_.professions[2].agent, 30u);
    EXPECT_EQ(ChCliGetPrimaryProfession(s_, 20), 2u);
}

TEST_F(ChMorale, FiveAgentsInOneBucketGrowTheTableBeforeTheFifthIsLinked) {
    const uint32_t before = s_.morale.TableSize();
    // Multiples of the table size share a bucket. Four fit without growth; the fifth doubles the
    // table, and all five must still be found afterwards.
    for (uint32_t k = 0; k < 4; ++k) feed_.Send(157, {k * before, 50u + k});
    EXPECT_EQ(s_.morale.TableSize(), before);
    feed_.Send(157, {4 * before, 54u});
    EXPECT_EQ(s_.morale.TableSize(), 2 * before);
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(ChCliGetMorale(s_, k * before), 50u + k);
    // A known agent is updated in place: agent 0 goes from 50 to 7 and the count stays 5, but a
    // sixth notice is posted.
    feed_.Send(157, {0u, 7u});
    EXPECT_EQ(s_.morale.Count(), 5u);
    EXPECT_EQ(ChCliGetMorale(s_, 0), 7u);
    const std::vector<Notice> n = notices_.Take();
    ASSERT_EQ(n.size(), 6u);
    EXPECT_EQ(n[5].Word(0), 0u);
    EXPECT_EQ(n[5].Word(1), 7u);
    ChCliMoraleReset(s_);
    EXPECT_EQ(ChCliGetMorale(s_, 4 * before), 0u);
}

TEST(ChMoraleMutation, MutatedMessagesNeverReachAFatalCheck) {
    Notices notices;
    ChCliMoraleState s;
    // The state lives through all 3000 rounds, even when a refused message replaces the
    // connection, so later messages meet records left by earlier ones.
    MutationLoop({157, 183, 184}, 130, 3000, [&](const void* r) { ChCliMoraleApply(s, r); }, HostileNumber);
}

}  // namespace
