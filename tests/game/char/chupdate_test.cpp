// Agent update codes: what is stored and what reaches the agent views.
#include "chtest.h"

#include "game/char/chidentity.h"
#include "game/host/viewops.h"

namespace {

using namespace chtest;

// Feeds agent update messages through the wire path and compares the charUpdate calls that arrive
// at the view double. Some codes only store a word that a later code picks up, others forward at
// once, so the order of the sends within a test is part of what it checks. Recorded calls pile up
// until Calls().clear(), which a test uses to drop what its setup or an earlier step logged.
class CharUpdate : public CharWire {
protected:
    std::vector<Call> Views() { return CallsNamed("charUpdate"); }
    // Matches the double's layout of op, agent, then words, so the list given must begin with the
    // agent.
    static Call Op(uint32_t op, std::vector<uint32_t> words) {
        words.insert(words.begin(), op);
        return {"charUpdate", words};
    }
    void Value(uint32_t code, AgentId agent, uint32_t value) { Send(Wire(160).U32(code).U32(agent).U32(value)); }
    void Value2(uint32_t code, AgentId agent, AgentId other, uint32_t value) {
        Send(Wire(161).U32(code).U32(agent).U32(other).U32(value));
    }
    void Pool(uint32_t code, AgentId agent, AgentId other, uint32_t value) {
        Send(Wire(164).U32(code).U32(agent).U32(other).U32(value));
    }
};

TEST_F(CharUpdate, StashedWordsFeedCodeTwentyTwoAndAreClearedAfter) {
    Value(23, 5, 0xA);
    Value(25, 5, 0xC);
    Value(22, 5, 77);
    Value(22, 5, 78);
    // Code 25's word wins over code 23's, so 0xA does not show up; the second code 22 finds
    // nothing stored and goes out as op 23 with zeros.
    EXPECT_EQ(Views(), (std::vector<Call>{Op(25, {5, 77, 0xC}), Op(23, {5, 78, 0, 0})}));
    for (uint32_t w : C()->updateWords) EXPECT_EQ(w, 0u);
    Calls().clear();
    Value(26, 5, 1);
    Value(27, 5, 2);
    Value(22, 5, 3);
    Value(27, 5, 2);
    Value(22, 5, 4);
    EXPECT_EQ(Views(), (std::vector<Call>{Op(26, {5, 3, 1}), Op(27, {5, 4, 2})}));
}

TEST_F(CharUpdate, CodeTwentyEightSetsBitSixteenOfTheFirstWord) {
    Value(28, 5, 9);
    Value(23, 5, 0x3);
    Value(24, 5, 0x4);
    Value(28, 5, 9);
    // The bit is 0x10: code 23's 0x3 becomes 0x13 in the last word, and code 24's 0x4 goes before
    // it.
    EXPECT_EQ(Views(), (std::vector<Call>{Op(23, {5, 9, 0, 0x10}), Op(23, {5, 9, 0x4, 0x13})}));
    for (uint32_t w : C()->updateWords) EXPECT_EQ(w, 0u);
}

TEST_F(CharUpdate, WhileTheViewsAreQuietTheStateIsStillKept) {
    C()->message91 = ChCliMessage91Quiet;
    ChCliNpcGrow(C(), 1, "test");
    AddAgent(6, ChCliNpcKeyBase + 1);
    Calls().clear();
    Value(10, 6, 42);
    Value(13, 6, 0b11);
    Value(64, 6, 0);
    Value(0, 6, 5);
    Pool(16, 6, 7, 100);
    EXPECT_TRUE(Views().empty());
    // The 42 is still there after pool code 16, which does not use it up in the quiet state.
    EXPECT_EQ(C()->lastCode10, 42u);
    EXPECT_EQ(C()->code64Agent, 6u);
    EXPECT_EQ(ChCliFindObject(6)->modelMask, 0b11u);
    EXPECT_EQ(ChCliGetAgentOverrideWord0(6), 0u);  // code 0 stores only on its way to the views
    C()->message91 = 0;
    Value(0, 6, 5);
    EXPECT_EQ(ChCliGetAgentOverrideWord0(6), 5u);
    EXPECT_EQ(Views(), (std::vector<Call>{Op(0, {6})}));
}

TEST_F(CharUpdate, TheCodeTenValueIsForwardedOnce) {
    Value(10, 5, 33);
    Pool(16, 5, 7, 100);
    Pool(17, 5, 7, 101);
    Pool(55, 5, 7, 102);
    // The 33 rides on the first hit and the second carries 0; the last word tells code 17 from
    // code 16.
    EXPECT_EQ(Views(), (std::vector<Call>{Op(AvCharOpHit, {5, 7, 100, 33, 0}), Op(AvCharOpHit, {5, 7, 101, 0, 1}),
                                          Op(AvCharOpChange, {5, 7, 1, 102, 0, 0})}));
}

TEST_F(CharUpdate, SetsOfTheOverrideRecordTakeOnlyIndicesUpToFour) {
    Value2(14, 5, 4, 0xB4);
    Value2(15, 5, 2, 0xA2);
    // Index 5 is dropped without a view call, which is why three sends lead to two calls.
    Value2(14, 5, 5, 0xB5);
    EXPECT_EQ(ChCliGetAgentOverrideSetB(5, 4), 0xB4u);
    EXPECT_EQ(ChCliGetAgentOverrideSetA(5, 2), 0xA2u);
    EXPECT_EQ(Views(), (std::vector<Call>{Op(0, {5}), Op(0, {5})}));
}

TEST_F(CharUpdate, CodesForwardTheirWords) {
    // Code 21 puts the agent itself in place of the other one, and code 32 makes two calls,
    // neither carrying the 9.
    struct Case {
        uint32_t code;
        AgentId other;
        uint32_t value;
        std::vector<Call> views;
    } const cases[] = {
        {1, 0, 9, {Op(1, {5})}},
        {4, 8, 9, {Op(4, {5, 8, 0})}},
        {11, 0, 9, {Op(11, {5, 9})}},
        {20, 8, 9, {Op(20, {5, 8, 9})}},
        {21, 8, 9, {Op(20, {5, 5, 9})}},
        {32, 0, 9, {Op(43, {5, 1, 0}), Op(33, {5, 1, Bits(1.0f)})}},
        {35, 0, 9, {Op(35, {5, Bits(0.4f)})}},
        {36, 0, 9, {Op(36, {5, 9})}},
        {38, 8, 9, {Op(38, {5, 8, 9})}},
        {42, 0, 9, {Op(41, {5, 1, 9})}},
        {54, 0, 9, {Op(54, {5, 0, 9})}},
        {5, 8, 9, {}},
        {63, 8, 9, {}},
    };
    for (const Case& k : cases) {
        Calls().clear();
        Value2(k.code, 5, k.other, k.value);
        EXPECT_EQ(Views(), k.views) << k.code;
    }
    Calls().clear();
    Value(6, 5, 12);
    Value(48, 5, 13);
    EXPECT_EQ(Calls(), (std::vector<Call>{{"setAura", {5, 12, 1}}, {"notify", {0x10000025, 5, 13}}}));
    EXPECT_EQ(ChCliGetAgentLook(5), 9u);  // code 36's look word
}

TEST_F(CharUpdate, VitalsFlagsReachTheObjectAndTheViews) {
    ChCliNpcGrow(C(), 1, "test");
    // Agent 6 has no object yet, so its flags wait in agentFlags until creation.
    Send(Wire(241).U32(6).U32(ChCliFlagDead));
    AddAgent(6, ChCliNpcKeyBase + 1);
    EXPECT_EQ(ChCliFindObject(6)->flags, ChCliFlagDead);  // copied at creation
    Calls().clear();
    Send(Wire(242).U32(6).U32(ChCliFlagImmobile));
    Send(Wire(158).U32(6).U32(1).U32(2));
    // The new word replaces the old one: the dead flag is gone, not merged.
    EXPECT_EQ(ChCliFindObject(6)->flags, ChCliFlagImmobile);
    EXPECT_EQ(Views(), (std::vector<Call>{Op(AvCharOpMessage + 242, {6, ChCliFlagImmobile}),
                                          Op(AvCharOpMessage + 158, {6, 0, 1, 2})}));
    Send(Wire(241).U32(AgIdLimit).U32(1));  // past the bound: dropped
    // Agent 6 grew the table to entries 0 to 6, hence 7.
    EXPECT_EQ(C()->agentFlags.Count(), 7u);
}

}  // namespace
