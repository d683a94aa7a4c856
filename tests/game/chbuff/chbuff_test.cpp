// Buff lists: order, notices, the exact log texts of the anomalies, timed buffs.
#include "game/chbuff/chbuff.h"

#include <gtest/gtest.h>

#include <random>

#include "game/chstate/chstatetest.h"
#include "support/loglines.h"

using namespace chstatetest;

namespace {

// Sends buff messages to ChCliBuffOnMessage and checks the lists kept for each agent in state_. A
// buff can appear twice: as a source on the caster, through messages 63 and 64, and as a target on
// the agent that has it, through 65 to 68. The two sides are separate messages and neither creates
// the other. Lists are read with the enum functions, which move a cursor that starts at 0, and
// changes are also checked through the notices. Timed buffs take their start from the simulated
// clock.
class ChBuffTest : public ChStateTest {
protected:
    void Send(std::vector<uint32_t> record) { EXPECT_EQ(ChCliBuffOnMessage(&state_, record.data()), 1u); }
    std::vector<uint32_t> TargetIds(AgentId agent) {
        std::vector<uint32_t> ids;
        uint32_t it = 0;
        while (const ChCliBuffTarget* t = ChCliBuffEnumTargets(&state_, agent, &it)) ids.push_back(t->buffId);
        return ids;
    }
    ChCliBuffState state_;
};

TEST_F(ChBuffTest, SourcesAndTargetsKeepBuffIdOrder) {
    Send(Msg({63, 5, 9, 100, 1, 30}));  // caster 9 maintains buff 30 on 5
    // Buff 10 arrives after buff 30 but is listed first below. The notices, in contrast, keep the
    // order of arrival.
    Send(Msg({63, 6, 9, 101, 2, 10}));
    uint32_t it = 0;
    const ChCliBuffSource* first = ChCliBuffEnumSources(&state_, 9, &it);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->buffId, 10u);
    EXPECT_EQ(first->target, 6u);
    EXPECT_EQ(ChCliBuffEnumSources(&state_, 9, &it)->buffId, 30u);
    EXPECT_EQ(ChCliBuffEnumSources(&state_, 9, &it), nullptr);
    EXPECT_EQ(Of(0x10000062), (std::vector<std::vector<uint32_t>>{{9, 100, 1, 30, 5}, {9, 101, 2, 10, 6}}));

    Send(Msg({65, 5, 9, 100, 1, 30}));
    Send(Msg({66, 5, 200, 3, 20, 5000}));
    EXPECT_EQ(TargetIds(5), (std::vector<uint32_t>{20, 30}));
    // The buff from message 65 has caster 9 and no time, so its last two words are 0. The timed
    // one has caster 0, its duration of 5000 and its start, the simulated clock at 100000.
    EXPECT_EQ(Of(0x10000055), (std::vector<std::vector<uint32_t>>{{5, 100, 1, 30, 9, 0, 0},
                                                                   {5, 200, 3, 20, 0, 5000, 100000}}));
    Send(Msg({64, 9, 10}));
    EXPECT_EQ(Of(0x10000063), (std::vector<std::vector<uint32_t>>{{9, 10}}));
}

TEST_F(ChBuffTest, ExtendingATimedBuffRestartsItFromNow) {
    Send(Msg({66, 5, 200, 3, 20, 5000}));
    TimeAdvanceSimulated(4000);
    Send(Msg({67, 5, 7, 20, 9000}));
    uint32_t it = 0;
    const ChCliBuffTarget* t = ChCliBuffEnumTargets(&state_, 5, &it);
    EXPECT_EQ(t->duration, 9000u);
    // The start moves from 100000 to 104000, so the buff now runs to 113000. The 1000 ms that were
    // left of the first 5000 are not added.
    EXPECT_EQ(t->start, 104000u);
    EXPECT_EQ(Of(0x10000056), (std::vector<std::vector<uint32_t>>{{20, 7, 9000}}));
    // The client never expires it by itself.
    TimeAdvanceSimulated(60000);
    EXPECT_EQ(TargetIds(5), (std::vector<uint32_t>{20}));
}

TEST_F(ChBuffTest, AnomaliesLogTheirTextsAndChangeNothing) {
    LogLines log(2);
    // The rows run in order on one state. Those with a null text are set-up steps: the first three
    // rows need agent 5 to have no record, the fourth creates it with the untimed buff 30, and a
    // later one gives the agent source 40.
    const struct {
        std::vector<uint32_t> record;
        const char* text;
    } cases[] = {
        {Msg({64, 5, 20}), "BuffSourceRemove (agent 5, buffId 20): No BuffState exists for agent"},
        {Msg({67, 5, 7, 20, 9}), "BuffTargetExtendTimed (agent 5, buffId 20): No BuffState exists for agent"},
        {Msg({68, 5, 20}), "BuffTargetRemove (agent 5, buffId 20): No BuffState exists for agent"},
        {Msg({65, 5, 9, 100, 1, 30}), nullptr},
        {Msg({65, 5, 9, 101, 2, 30}), "BuffTargetAdd (agent 5, skill 101, buffId 30): BuffId exists on agent already"},
        {Msg({66, 5, 102, 2, 30, 9}), "BuffTargetAdd (agent 5, skill 102, buffId 30): BuffId exists on agent already"},
        {Msg({67, 5, 7, 31, 9}), "BuffTargetExtendTimed (agent 5, buffId 31): BuffId not found for agent"},
        {Msg({67, 5, 7, 30, 9}), "BuffTargetExtendTimed (agent 5, buffId 30): BuffId is not a timed buff"},
        {Msg({68, 5, 31}), "BuffTargetRemove (agent 5, buffId 31): BuffId is not on agent"},
        {Msg({63, 6, 5, 100, 1, 40}), nullptr},
        {Msg({63, 6, 5, 103, 1, 40}), "BuffSourceAdd (agent 5, skill 103): BuffId exists on agent already"},
        {Msg({64, 5, 41}), "BuffSourceRemove (agent 5, buffId 41): BuffId is not on agent"},
    };
    for (const auto& c : cases) {
        Notices().clear();
        Send(c.record);
        // The log is emptied for set-up rows too, so that the count of one line below belongs to
        // the current row alone.
        const std::vector<std::string> lines = log.Take();
        if (!c.text) continue;
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_NE(lines[0].find(c.text), std::string::npos) << lines[0];
        EXPECT_TRUE(Notices().empty()) << c.text;
    }
    uint32_t it = 0;
    const ChCliBuffTarget* t = ChCliBuffEnumTargets(&state_, 5, &it);
    // Still skill 100: the refused adds of 101 and 102 under the same buff id must not overwrite
    // the first entry.
    EXPECT_EQ(t->skill, 100u);
    EXPECT_EQ(t->duration, 0u);
}

TEST_F(ChBuffTest, AnEmptiedRecordStaysUntilTheAgentLeaves) {
    Send(Msg({66, 5, 200, 3, 20, 5000}));
    Send(Msg({68, 5, 20}));
    EXPECT_EQ(Of(0x10000057), (std::vector<std::vector<uint32_t>>{{20}}));
    EXPECT_EQ(state_.records.Count(), 1u);
    ChCliBuffRemoveAgent(&state_, 5);
    EXPECT_EQ(state_.records.Count(), 0u);
    LogLines log(2);
    Send(Msg({68, 5, 20}));
    // The text tells the two states apart: an emptied record would report that the buff is not on
    // the agent, a removed one that there is no record.
    EXPECT_EQ(log.Count("No BuffState exists"), 1);
    Send(Msg({66, 5, 200, 3, 20, 5000}));
    ChCliBuffClear(&state_);
    uint32_t it = 0;
    EXPECT_EQ(ChCliBuffEnumTargets(&state_, 5, &it), nullptr);
}

TEST_F(ChBuffTest, MutatedMessagesNeverReachAFatalCheck) {
    LogLines log;
    std::mt19937 random(4141);
    const std::vector<std::vector<uint32_t>> seeds = {Msg({63, 5, 9, 1, 1, 3}), Msg({64, 9, 3}),
                                                      Msg({65, 5, 9, 1, 1, 4}), Msg({66, 5, 1, 1, 5, 9}),
                                                      Msg({67, 5, 1, 5, 9}),    Msg({68, 5, 4})};
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint32_t> record = seeds[random() % seeds.size()];
        const size_t at = 1 + random() % (record.size() - 1);
        // Half of the changes are numbers from 0 to 7, so agents and buff ids often meet existing
        // ones and reach the duplicate and removal paths.
        record[at] = random() % 2 ? random() % 8 : random();
        Send(record);
    }
    // The strict comparison checks for sorted order and for duplicates at once. Starting at 1
    // skips lists with fewer than two entries.
    for (const ChCliBuffRecord& r : state_.records)
        for (uint32_t i = 1; i < r.targets.Count(); ++i) EXPECT_LT(r.targets[i - 1].buffId, r.targets[i].buffId);
}

}  // namespace
