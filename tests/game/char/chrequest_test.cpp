// Requests of the local character: their checks and the bytes that go out.
#include "chtest.h"

#include "game/char/chidentity.h"
#include "game/char/chrequest.h"
#include "text/skill/constskill.h"

namespace {

using namespace chtest;

// Makes requests for the local character and compares the bytes on the wire with messages built by
// hand. The fixture's peer and map tables answer from file globals and constants, so a test sets a
// global, makes a request and reads Sent(), which hands over only what went out since the last
// read. Notifications pile up in Calls(), so a check for none must precede a request that
// notifies.
constexpr AgentId kRequestAgent = 10;

uint32_t g_skill = 0;
uint32_t g_used = 0;
std::vector<uint8_t> g_quantities;

class CharRequest : public CharWire {
protected:
    void SetUp() override {
        CharWire::SetUp();
        g_skill = 0;
        g_used = 0;
        peers_.chapterMask = [](bool) { return 0xFFFFFFFFu; };
        // Each slot yields g_skill with copy 2, which is the 2 in the expected skill messages.
        peers_.skillSlot = [](AgentId, uint32_t, uint32_t* skill, uint32_t* copy) {
            *skill = g_skill;
            *copy = 2;
            return true;
        };
        peers_.skillUsing = [](AgentId, uint32_t) { ++g_used; };
        peers_.itemQuantity = [](uint32_t item) -> uint32_t { return item < g_quantities.size() ? g_quantities[item] : 0; };
        ChCliSetPeerOps(&peers_);
        map_.bounds = [] { return MapRect{-100.0f, -100.0f, 100.0f, 100.0f}; };
        GameSetMapOps(&map_);
        Local(1, kRequestAgent);
        AddAgent(kRequestAgent, ChCliPlayerKeyBase + 1);
        // Drops whatever creating the agent logged, so that Stopped() answers for the requests
        // alone.
        Calls().clear();
    }
    // Takes the lowest id of the type that lacks SkillFlagCharClient. Ids start at 1 because 0
    // means none was found, hence the asserts.
    static SkillId SkillOfType(uint32_t type) {
        for (SkillId s = 1; s < ConstSkillCount; ++s)
            if (ConstGetSkill(s)->type == type && !(ConstGetSkill(s)->flags & SkillFlagCharClient)) return s;
        return 0;
    }
    // The first word is the message id and takes two bytes, each later word four, low byte first;
    // the tail follows unchanged. Out({63, 5}) gives 3F 00 05 00 00 00. The list must hold at
    // least the id.
    static std::vector<uint8_t> Out(std::initializer_list<uint32_t> words, std::vector<uint8_t> tail = {}) {
        Wire w(*words.begin());
        std::vector<uint8_t> bytes = w.Bytes();
        for (auto it = words.begin() + 1; it != words.end(); ++it)
            for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(*it >> (8 * b)));
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    }
    bool Stopped() { return !CallsNamed("notify").empty(); }
    GameMapOps map_{};
};

TEST_F(CharRequest, ADeadCharacterRequestsNothing) {
    ChCliOnVitalsFlags(kRequestAgent, ChCliFlagDead);
    EXPECT_NE(ChCliSendCodedRequest(5), 0u);
    EXPECT_NE(ChCliSendMsg55(3), 0u);
    EXPECT_TRUE(Sent().empty());
    ChCliOnVitalsFlags(kRequestAgent, 0);
    EXPECT_EQ(ChCliSendCodedRequest(5), 0u);
    EXPECT_EQ(Sent(), Out({63, 5}));
}

TEST_F(CharRequest, InstanceTypesGateTheirRequests) {
    TestInstance() = ChCliInstanceExplorable;
    EXPECT_EQ(ChCliRequestHeroAdd(3), 1u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(ChCliSendMsg31(1.0f, 2.0f, 3), 0u);
    EXPECT_EQ(Sent(), Out({31, Bits(1.0f), Bits(2.0f), 3}));
    TestInstance() = ChCliInstanceOutpost;
    EXPECT_EQ(ChCliRequestHeroAdd(3), 0u);
    EXPECT_EQ(Sent(), Out({34}, {3, 0}));
    // A return of 0 does not prove a send: in an outpost this request returns 0 and puts nothing
    // on the wire.
    EXPECT_EQ(ChCliSendMsg48(1, 2), 0u);
    EXPECT_TRUE(Sent().empty());
}

// The range is half open: x = -100 is accepted, x = 100 is refused.
TEST_F(CharRequest, APointOnTheMaximumBoundIsOutsideTheMap) {
    EXPECT_NE(ChCliSendMsg76(100.0f, 0.0f, 0), 0u);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(ChCliSendMsg76(-100.0f, 0.0f, 0), 0u);
    EXPECT_EQ(Sent(), Out({76, Bits(-100.0f), Bits(0.0f), 0}));
}

TEST_F(CharRequest, SkillsOfTypeSeventeenAreNeverSentAndTypeThreeKeepsMoving) {
    TestInstance() = ChCliInstanceExplorable;
    g_skill = SkillOfType(17);
    ASSERT_NE(g_skill, 0u);
    ChCliUseSkill(kRequestAgent, 1, 20, 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(g_used, 0u);
    g_skill = SkillOfType(3);
    ASSERT_NE(g_skill, 0u);
    ChCliUseSkill(kRequestAgent, 1, 20, 1);
    EXPECT_EQ(Sent(), Out({74, g_skill, 2, 20}, {1}));
    EXPECT_FALSE(Stopped());
    g_skill = SkillOfType(14);
    ASSERT_NE(g_skill, 0u);
    ChCliUseSkill(kRequestAgent, 1, 20, 0);
    EXPECT_EQ(Sent(), Out({43, g_skill, 2, 20}, {0}));
    EXPECT_TRUE(Stopped());
    EXPECT_EQ(g_used, 2u);
    TestInstance() = ChCliInstanceOutpost;
    ChCliUseSkill(kRequestAgent, 1, 20, 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CharRequest, TextsAreCutToTheirFieldsAndStopsComeFirst) {
    EXPECT_EQ(ChCliSendMsg58(7, u"Name", u"toolongtext"), 0u);
    // Each text is a two-byte length and then its UTF-16 units; the second is cut from 11 units to
    // 5, and its length says 5.
    EXPECT_EQ(Sent(), Out({58, 7}, {4, 0, 'N', 0, 'a', 0, 'm', 0, 'e', 0, 5, 0, 't', 0, 'o', 0, 'o', 0, 'l', 0, 'o', 0}));
    EXPECT_EQ(ChCliSendMsg67(3, 4), 0u);
    EXPECT_TRUE(Stopped());
    EXPECT_EQ(Sent(), Out({67, 3}, {4}));
}

TEST_F(CharRequest, QuantitiesTheItemsAlreadyHaveAreLeftOut) {
    // Indexed by item id: item 1 has 5, item 2 has 6. Offering {5, 6} sends message 78 without
    // quantities; {5, 7} differs in one and sends message 81 with both, the unchanged 5 included.
    g_quantities = {0, 5, 6};
    const uint32_t items[] = {1, 2};
    const uint8_t same[] = {5, 6}, other[] = {5, 7};
    ChCliSendMsg81(1, 2, {2, items, same}, 3, {0, nullptr, nullptr});
    EXPECT_EQ(Sent(), Out({78}, {1, 2, 0, 0, 0, 2, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0}));
    ChCliSendMsg81(1, 2, {2, items, other}, 3, {0, nullptr, nullptr});
    EXPECT_EQ(Sent(), Out({81}, {1, 2, 0, 0, 0, 2, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 5, 7, 3, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(CharRequest, WithoutACharacterNothingIsSent) {
    AgRemove(kRequestAgent);
    AgFlushNotifications();
    EXPECT_EQ(C()->controlled, nullptr);
    EXPECT_EQ(ChCliSendMsg45(1), ChCliNoCharacter);
    EXPECT_EQ(ChCliSendMsg73(0, nullptr), ChCliNoCharacter);
    EXPECT_TRUE(Sent().empty());
    // This request needs no character, so it still goes out.
    ChCliSendMsg23(4, 2);
    EXPECT_EQ(Sent(), Out({23, 4, 2}));
}

}  // namespace
