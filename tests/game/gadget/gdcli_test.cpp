// The gadget client played through the game connection: definitions and names, the
// accumulated text, gadget agents with and without views, map props, and the side
// keys that outside a mission are dropped.
#include "game/agent/agent.h"
#include "game/gadget/gdcli.h"
#include "../cinematic/citest.h"

namespace {

using namespace citest;
using Lines = std::vector<std::string>;

// Messages go in through Send, and what the gadget client asks of the views comes back from Take
// as lines of text. Take and Logs hand over what has gathered since their last call, so each
// expectation covers only the steps just before it.
class Gadget : public CinematicTest {
protected:
    void SetUp() override {
        CinematicTest::SetUp();
        AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
    }
    void Define(uint32_t def, uint32_t flags, const std::u16string& name) {
        // The model file is derived from the definition number, so definition 3 has model file
        // 903, which the first test checks.
        Send(CatWire(264).U32(def).U32(900 + def).U32(flags).U8(100).Str(name));
    }
    void AddGadget(AgentId id, uint32_t def, AgentKind kind = 2) {
        AgCreateData d{};
        d.id = id;
        d.creationValue = def;
        d.kind = kind;
        d.position = {0.0f, 0.0f, 0, 0};
        d.facingX = 1.0f;
        d.speedFraction = 1.0f;
        d.radius = 10.0f;
        ASSERT_TRUE(AgAdd(d));
        // The flush delivers the notification of the new agent, so the gadget client has dealt
        // with it by the time the helper returns.
        AgFlushNotifications();
    }
    std::u16string Name(AgentId id) {
        const char16_t* n = GdCliGetGadgetName(id);
        return n ? n : u"(null)";
    }
};

TEST_F(Gadget, EmptyNameKeepsTheDefinitionsName) {
    Define(3, 0, u"Gate");
    Define(3, 0, u"");
    const GadgetDef* d = GdCliGetGadgetDef(3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::u16string(d->name), u"Gate");
    EXPECT_EQ(d->modelFile, 903u);
    // The count is the highest defined number plus one: defining 3 gives 4. The slots below it
    // exist but are blank, so definition 1 can be fetched and has a null name.
    EXPECT_EQ(GdCliDefinitionCount(), 4u);
    EXPECT_EQ(GdCliGetGadgetDef(1)->name, nullptr);
    Send(CatWire(265).U32(1));
    EXPECT_EQ(GdCliGetGadgetDef(1)->flags, GdDefFlagViewless);
}

TEST_F(Gadget, TextChunksJoinUntilTheEnd) {
    Send(CatWire(268).Str(u"Hello, "));
    Send(CatWire(268).Str(u"world"));
    Send(CatWire(269).U32(42));
    EXPECT_EQ(Take(), Lines{"notify 0x100000A3 0 42"});
    EXPECT_EQ(Rec().lastText, u"Hello, world");
    // The first end message took the joined text with it, so a second one without new chunks
    // reports a null text.
    Send(CatWire(269).U32(43));
    EXPECT_EQ(Take(), Lines{"notify 0x100000A3 0 43"});
    EXPECT_EQ(Rec().lastText, u"(null)");
    Send(CatWire(266).U32(5).Str(u"t"));
    Send(CatWire(267).U8(2).Str(u"n").U32(6).U16(7));
    EXPECT_EQ(Take(), (Lines{"notify 0x100000A1 0 5", "notify 0x100000A0 2 6"}));
}

TEST_F(Gadget, AgentsWithAndWithoutViews) {
    Define(1, 0, u"Lever");
    Define(2, GdDefFlagViewless, u"Hidden");
    AddGadget(10, 1);
    AddGadget(11, 2);
    AddGadget(12, 0, 3);  // a marker: no object, no view
    EXPECT_EQ(Take(), Lines{"gcreate 10 1"});
    // Both agents get the same messages, but only agent 10 has a view, so agent 11 must add
    // nothing to the lines checked below.
    for (AgentId id : {10u, 11u}) {
        Send(CatWire(278).U32(id).U32(0x21));
        Send(CatWire(278).U32(id).U32(0x20));
        Send(CatWire(275).U32(id).U8(3));
        Send(CatWire(270).U32(id));
    }
    Send(CatWire(278).U32(12).U32(1));  // not a gadget: ignored
    Send(CatWire(278).U32(99).U32(1));  // no agent: ignored
    // For agent 10, 0x21 sets bit 0x01, which activates, and bit 0x20, which gives the gflag line.
    // Going on to 0x20 clears only the first bit, so a deactivation follows without a second
    // gflag.
    EXPECT_EQ(Take(), (Lines{"gactivate 10 0x21", "gflag 10 1", "gdeactivate 10 0x20", "gtint 10 3", "glaunch 10"}));
    Send(CatWire(276).U32(10).Str(u"Own"));
    Send(CatWire(276).U32(10).Str(u""));
    // The empty name sent second does not wipe the agent's own name. Agent 11 has none and falls
    // back to its definition's name.
    EXPECT_EQ(Name(10), u"Own");
    EXPECT_EQ(Name(11), u"Hidden");
    EXPECT_EQ(Name(12), u"(null)");
    AgRemove(10);
    AgRemove(11);
    AgFlushNotifications();
    EXPECT_EQ(Take(), Lines{"gdestroy 10"});
}

// Views that start after the server's gadgets ask again: each gadget with a view comes
// back in agent order with the state the server last set; viewless ones and gadgets
// whose agent went do not.
TEST_F(Gadget, AnnouncingAgainRecreatesEachViewWithItsState) {
    Define(1, 0, u"Lever");
    Define(2, GdDefFlagViewless, u"Hidden");
    // The agents are added out of order on purpose: the views must come back as 11, 13, 14,
    // whatever the order of creation.
    AddGadget(14, 1);
    AddGadget(11, 1);
    AddGadget(12, 2);
    AddGadget(13, 1);
    AddGadget(10, 1);
    Send(CatWire(278).U32(11).U32(0x21));  // activated and disabled
    Send(CatWire(278).U32(13).U32(0x20));  // disabled only
    Send(CatWire(278).U32(14).U32(0x9));   // activated only
    AgRemove(10);
    AgFlushNotifications();
    Take();
    GdCliAnnounceViews();
    // Each view is created before its state is replayed. Agent 13 (0x20) gets only gflag, agent 14
    // (0x9) only gactivate, and agent 11 (0x21) both.
    EXPECT_EQ(Take(), (Lines{"gcreate 11 1", "gactivate 11 0x21", "gflag 11 1", "gcreate 13 1", "gflag 13 1",
                             "gcreate 14 1", "gactivate 14 0x9"}));
    for (AgentId id : {11u, 12u, 13u, 14u}) AgRemove(id);
    AgFlushNotifications();
}

TEST_F(Gadget, UndefinedDefinitionGivesAViewlessGadget) {
    AddGadget(20, 7);
    EXPECT_EQ(Take(), Lines{});
    EXPECT_EQ(Logs(), Lines{"2 GdCliCreateAgent: agent 20 names undefined gadget 7"});
    // The gadget is kept although its definition is missing, so later state messages for it are
    // accepted quietly and log nothing more.
    Send(CatWire(278).U32(20).U32(1));
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(Gadget, MapProps) {
    Send(CatWire(274).U16(5).U32(0b001).U32(0b101));
    // Bit 0 is set in both words and gives pathing 1 and sight 2. Bit 2 is set only in the second
    // and gives pathing 0 and sight 1. Bit 1 is in neither, so nothing is called for it.
    EXPECT_EQ(Take(), (Lines{"pathing 5 0 1", "sight 5 0 2", "pathing 5 2 0", "sight 5 2 1"}));
    Send(CatWire(272).U16(6).U8(0));
    Send(CatWire(272).U16(6).U8(2));
    EXPECT_EQ(Take(), (Lines{"propreset 6 1", "propreset 6 2", "proptint 6"}));
    Send(CatWire(271).U16(7).U8(12).U32(3));
    Send(CatWire(271).U16(7).U8(1).U32(1));
    // The byte is an index into the animation table. 12 and 1 are inside it and reach the prop as
    // animation ids; 26 is past the end and is logged instead.
    Send(CatWire(271).U16(7).U8(26).U32(0));
    EXPECT_EQ(Take(), (Lines{"propanimate 7 0x6EBF21C4 7", "propanimate 7 0x35E6AE29 3"}));
    EXPECT_EQ(Logs(), Lines{"2 GdCliOnPropAnimate: animation 26 beyond the table dropped"});
    Send(CatWire(273).U16(8).U32(0));
    Send(CatWire(273).U16(8).U32(4));
    EXPECT_EQ(Take(), (Lines{"proppainter 8 0 none", "proppainter 8 4 fn"}));
}

TEST_F(Gadget, SideKeysOutsideAMissionAreDropped) {
    Define(1, 0, u"Flag");
    AddGadget(30, 1);
    Take();
    Send(CatWire(277).U32(30).U32(9));
    EXPECT_EQ(Take(), Lines{});
    EXPECT_EQ(Logs(), Lines{"2 GdCliOnSide: side key 9 is no mission party's"});
    // The key is checked before the null first argument matters, so the call ends in the log line.
    GdCliPaintSideFn(nullptr, 9, true);
    EXPECT_EQ(Logs(), Lines{"2 GdCliPaintSideFn: side key 9 is no mission party's"});
}

TEST_F(Gadget, DefinitionTableIsBounded) {
    // The number equal to the limit is the first one refused. The table does not grow for it, and
    // one line is logged.
    Send(CatWire(264).U32(GdCliMaxDefinitions).U32(1).U32(0).U8(100).Str(u"x"));
    EXPECT_EQ(GdCliDefinitionCount(), 0u);
    EXPECT_EQ(Logs().size(), 1u);
}

}  // namespace
