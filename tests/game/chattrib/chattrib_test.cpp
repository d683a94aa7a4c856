// Attribute records: rank costs, the profession fit, server messages and what they
// refuse. Requests that need the game connection are in the peer test.
#include "game/chattrib/chattrib.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "game/chstate/chstatetest.h"
#include "support/loglines.h"

using namespace chstatetest;

namespace {

// Sends server messages as arrays of words, with the message number in word 0, to
// ChCliAttribOnMessage and checks the records it keeps in state_. Message 56 creates an agent's
// record, and the messages that change one need it first. The professions come from the base
// fixture's P() and decide which attributes a record lists and which can be raised. Results are
// read through ChCliAttribGet and ChCliAttribEnum, and through the notices posted, which tests
// clear before a step that must stay silent.
constexpr AgentId kAgent = 7;

class ChAttribTest : public ChStateTest {
protected:
    // The handler returns 1 for refused messages as well, so a refusal can be seen only in the
    // log, the notices and the unchanged record.
    void Send(std::vector<uint32_t> record) { EXPECT_EQ(ChCliAttribOnMessage(&state_, record.data()), 1u); }
    // Message 59 from (attribute, base, effective) triples.
    void All(AgentId agent, std::vector<std::array<uint32_t, 3>> rows) {
        // The record has a fixed 51 words, 3 of header and 48 of values, which is room for 16
        // triples. Word 2 counts values, not triples.
        std::vector<uint32_t> record(3 + 48, 0);
        record[0] = 59, record[1] = agent, record[2] = uint32_t(rows.size() * 3);
        // The values go by column: all attributes, then all base ranks, then all effective ranks.
        // The triples {17, 3, 3} and {24, 2, 2} become 17, 24, 3, 2, 3, 2.
        for (size_t i = 0; i < rows.size(); ++i)
            for (size_t k = 0; k < 3; ++k) record[3 + k * rows.size() + i] = rows[i][k];
        Send(record);
    }
    std::vector<uint32_t> List(AgentId agent) {
        std::vector<uint32_t> list;
        uint32_t it = 0;
        while (const ChCliAttribEntry* e = ChCliAttribEnum(&state_, agent, &it)) list.push_back(e->attribute);
        return list;
    }
    ChCliAttribState state_;
};

TEST_F(ChAttribTest, RankCostsAndRefundsFollowTheTable) {
    P().professions[kAgent] = {1, 0, 0};
    Send(Msg({56, kAgent, 100, 3}));
    // base rank -> refund, next cost (attribute 17 belongs to profession 1)
    const int32_t expected[13][2] = {{0, 1},  {1, 2},  {2, 3},  {3, 4},   {4, 5},   {5, 6},  {6, 7},
                                     {7, 9},  {9, 11}, {11, 13}, {13, 16}, {16, 20}, {20, -1}};
    // The refund at a rank equals the next cost one rank lower: going from 8 to 9 costs 11, and
    // rank 9 gives 11 back. Rank 12 is the top, so its next cost is -1.
    for (uint32_t rank = 0; rank <= 12; ++rank) {
        Send(Msg({60, kAgent, 17, rank, rank + 2}));
        const ChCliAttribEntry* e = ChCliAttribGet(&state_, kAgent, 17);
        EXPECT_EQ(e->refund, expected[rank][0]) << rank;
        EXPECT_EQ(e->nextCost, expected[rank][1]) << rank;
        EXPECT_EQ(e->effective, int32_t(rank + 2));
    }
    // At rank 12 an increase is refused with the cost and nothing changes.
    Notices().clear();
    EXPECT_EQ(ChCliAttribIncrease(&state_, kAgent, 17), -1);
    EXPECT_TRUE(Notices().empty());
    // The points are still the 100 from message 56: ranks set by message 60 are not paid for out
    // of them.
    EXPECT_EQ(ChCliAttribGetPoints(&state_, kAgent), 100);
    EXPECT_EQ(ChCliAttribGetPoints2(&state_, kAgent), 3);
}

TEST_F(ChAttribTest, AttributesOfOtherProfessionsCannotBeRaised) {
    P().professions[kAgent] = {1, 2, 0};
    Send(Msg({56, kAgent, 100, 0}));
    // 22: secondary's attribute; 23: the secondary's primary-only one; 13: a profession
    // the agent lacks; 26: no profession.
    All(kAgent, {{22, 1, 1}, {23, 1, 1}, {13, 1, 1}, {26, 1, 1}, {17, 1, 1}});
    EXPECT_EQ(ChCliAttribGet(&state_, kAgent, 17)->nextCost, 2);
    EXPECT_EQ(ChCliAttribGet(&state_, kAgent, 22)->nextCost, 2);
    for (uint32_t a : {23u, 13u, 26u}) {
        EXPECT_EQ(ChCliAttribGet(&state_, kAgent, a)->nextCost, -1) << a;
        EXPECT_EQ(ChCliAttribIncrease(&state_, kAgent, a), -1) << a;
    }
    // Lowering rank 0 does nothing.
    Notices().clear();
    // The result is nonzero although nothing was lowered, so it does not tell a caller that a rank
    // changed.
    EXPECT_NE(ChCliAttribDecrease(&state_, kAgent, 18), 0u);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(ChAttribTest, RefitRemovesOnlyAttributesWithoutRanks) {
    P().professions[kAgent] = {1, 2, 0};
    Send(Msg({56, kAgent, 0, 0}));
    All(kAgent, {{17, 3, 3}, {24, 2, 2}});
    // Every attribute of the primary, the secondary's without its primary-only one.
    EXPECT_EQ(List(kAgent), (std::vector<uint32_t>{17, 18, 19, 20, 21, 22, 24, 25}));
    EXPECT_EQ(Of(0x10000030).size(), 8u);

    Notices().clear();
    P().professions[kAgent] = {3, 0, 0};
    ChCliAttribRefresh(&state_, kAgent);
    // Attributes 13 to 16 come with the new profession. 17 and 24 no longer fit but still have
    // base ranks 3 and 2, so they stay, while the unranked ones are removed, highest number first.
    EXPECT_EQ(List(kAgent), (std::vector<uint32_t>{13, 14, 15, 16, 17, 24}));
    const std::vector<std::vector<uint32_t>> removed = {{kAgent, 25}, {kAgent, 22}, {kAgent, 21},
                                                        {kAgent, 20}, {kAgent, 19}, {kAgent, 18}};
    EXPECT_EQ(Of(0x1000002D), removed);
    // Once its ranks are gone the old profession's attribute goes too.
    Send(Msg({60, kAgent, 24, 0, 0}));
    EXPECT_EQ(List(kAgent), (std::vector<uint32_t>{13, 14, 15, 16, 17}));
}

TEST_F(ChAttribTest, ControlledAgentCountsOnlyProfessionsOfItsChapters) {
    SetControlled(kAgent);
    P().professions[kAgent] = {1, 7, 0};  // chapters 0 and 2
    P().chapterMask = 1u << 0;   // masks 3 and 1
    P().chapterMask2 = 1u << 2;
    Send(Msg({56, kAgent, 0, 0}));
    All(kAgent, {});
    // Only chapter 0 is open through these masks, so profession 1 counts and the secondary, 7,
    // adds nothing.
    EXPECT_EQ(List(kAgent), (std::vector<uint32_t>{17, 18, 19, 20, 21}));
    P().professions[kAgent] = {1, 7, 1};  // flag bit 0: mask 2 alone
    ChCliAttribRefresh(&state_, kAgent);
    // Mask 2 opens chapter 2 instead, so now 7 counts and 1 does not. The attributes 17 to 21 had
    // no ranks, so the refresh could drop them.
    EXPECT_EQ(List(kAgent), (std::vector<uint32_t>{29, 30, 31}));
}

TEST_F(ChAttribTest, MessagesThatBreakTheServersPromisesAreDropped) {
    LogLines log(2);
    Send(Msg({55, kAgent, 0}));  // no record: ignored silently
    EXPECT_TRUE(log.Take().empty());
    Send(Msg({56, kAgent, 10, 0}));
    // Each row breaks one rule: an answer or a second create for an agent that already has a
    // record, an agent without one (99), a value count that is no multiple of three (4), an
    // attribute out of range (51), or a rank above 12.
    const struct {
        std::vector<uint32_t> record;
        const char* operation;
    } cases[] = {
        {Msg({55, kAgent, 0}), "ChCliAttribOnAnswer"},
        {Msg({56, kAgent, 1, 1}), "ChCliAttribOnCreate"},
        {Msg({57, 99, 5}), "ChCliAttribOnPoints"},
        {Msg({58, 99, 5}), "ChCliAttribOnPoints2"},
        {Msg({59, 99, 0}, 204), "ChCliAttribOnAll"},
        {Msg({59, kAgent, 4, 17, 1, 1, 1}, 204), "ChCliAttribOnAll"},
        {Msg({59, kAgent, 3, 51, 1, 1}, 204), "ChCliAttribOnAll"},
        {Msg({60, 99, 17, 1, 1}), "ChCliAttribOnOne"},
        {Msg({60, kAgent, 17, 13, 13}), "ChCliAttribOnOne"},
        {Msg({60, kAgent, 51, 1, 1}), "ChCliAttribOnOne"},
    };
    for (const auto& c : cases) {
        Notices().clear();
        Send(c.record);
        EXPECT_EQ(log.Count(c.operation), 1) << c.record[0];
        EXPECT_TRUE(Notices().empty()) << c.record[0];
    }
    // The second create asked for 1 point; the 10 of the first one must survive.
    EXPECT_EQ(ChCliAttribGetPoints(&state_, kAgent), 10);
    EXPECT_TRUE(List(kAgent).empty());
    // 57 and 58 post the values received.
    Send(Msg({57, kAgent, 12}));
    Send(Msg({58, kAgent, 4}));
    EXPECT_EQ(Of(0x1000002E), (std::vector<std::vector<uint32_t>>{{kAgent, 12}}));
    EXPECT_EQ(Of(0x1000002F), (std::vector<std::vector<uint32_t>>{{kAgent, 4}}));
    // 249 and a reset.
    ChCliAttribRemoveAgent(&state_, kAgent);
    EXPECT_FALSE(ChCliAttribHasRecord(&state_, kAgent));
    Send(Msg({56, kAgent, 1, 1}));
    ChCliAttribClear(&state_);
    EXPECT_FALSE(ChCliAttribHasRecord(&state_, kAgent));
}

TEST_F(ChAttribTest, MutatedMessagesNeverReachAFatalCheck) {
    LogLines log;
    std::mt19937 random(44);
    P().professions[kAgent] = {1, 2, 0};
    P().professions[8] = {9, 10, 1};
    SetControlled(8);
    const std::vector<std::vector<uint32_t>> seeds = {
        Msg({55, kAgent, 0}), Msg({56, kAgent, 30, 2}), Msg({57, kAgent, 12}), Msg({58, kAgent, 3}),
        Msg({59, kAgent, 6, 17, 22, 3, 2, 3, 2}, 204), Msg({60, kAgent, 17, 4, 5}),
    };
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint32_t> record = seeds[random() % seeds.size()];
        record.resize(51, 0);
        const int flips = 1 + int(random() % 3);
        for (int k = 0; k < flips; ++k) {
            // Word 0 is left alone, so the message number stays valid and the changes hit only the
            // contents.
            const size_t at = 1 + random() % (record.size() - 1);
            switch (random() % 4) {
            case 0: record[at] = random(); break;
            // Numbers below 64 stay close to real attributes and ranks, so more messages get past
            // the first checks than with fully random words.
            case 1: record[at] = random() % 64; break;
            case 2: record[at] ^= 1u << (random() % 32); break;
            default: record[1] = 7 + random() % 2; break;
            }
        }
        Send(record);
        if (round % 500 == 0) ChCliAttribRefresh(&state_, record[1]);
    }
    // The state is carried through all 4000 rounds, so this covers whatever records the accepted
    // messages left behind.
    for (const ChCliAttribRecord& r : state_.records) EXPECT_GE(r.points, 0);
}

}  // namespace
