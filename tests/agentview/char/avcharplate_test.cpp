// The name a character's plate is given: which text the display name takes, and the
// plate posted in the text colour of its side, renamed when a dead NPC rises; a
// player's title label in outposts, from the title the server gives the player.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "agentview/avtest.h"
#include "agentview/char/avcharaction.h"
#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplate.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avcharview.h"
#include "client/catalog/catfeed.h"
#include "client/catalog/catwire.h"
#include "client/catalog/catalog.h"
#include "client/conn/gcgame.h"
#include "game/char/chcontext.h"
#include "game/char/chmove.h"
#include "game/char/chquery.h"
#include "game/guild/gucli.h"
#include "game/chprogress/chprogress.h"
#include "game/mission/mscli.h"
#include "support/loglines.h"
#include "text/text/text.h"

namespace {

using namespace avtest;

TEST(CharPlateNameTest, TheDisplayNameTakesItsTextFromSideGuildAndPlace) {
    struct Case {
        CharNameInput in;
        uint32_t text;
    };
    auto with = [](bool player, bool dead, bool tag, bool outpost, bool own, bool marked, bool hidden = false) {
        CharNameInput in;
        in.player = player, in.dead = dead, in.tagExists = tag, in.outpost = outpost;
        in.ownGuild = own, in.markedGuild = marked, in.ownTagHidden = hidden;
        return in;
    };
    const Case cases[] = {
        {with(false, false, false, false, false, false), 0},
        {with(false, true, false, false, false, false), 2027},  // a dead NPC
        {with(false, false, true, true, true, true), 0},        // NPCs carry no tag
        {with(true, true, false, false, false, false), 0},      // a dead player keeps its name
        {with(true, false, true, false, true, true), 2067},     // outside outposts every tag is plain
        {with(true, false, true, true, false, false), 2067},
        {with(true, false, true, true, true, true), 2068},      // the own guild wins over a mark
        {with(true, false, true, true, false, true), 32577},
        {with(true, false, false, true, true, true), 0},        // no tag: the name alone
        {with(true, false, true, true, true, false, true), 0},  // the local player hiding its tag
        {with(true, false, true, false, false, false, true), 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CharNameFormText(CharNameFormFor(cases[i].in)), cases[i].text) << "case " << i;
}

class CharPlateTest : public AvTest {
protected:
    static const Posted* Last(uint32_t code) {
        const Posted* found = nullptr;
        for (const Posted& p : PostedList())
            if (p.code == code) found = &p;
        return found;
    }
    static std::u16string Text(const Posted* p) {
        const auto* text = reinterpret_cast<const char16_t*>(p->words[3]);
        return text ? std::u16string(text) : std::u16string();
    }
};

TEST_F(CharPlateTest, ADeadNpcsPlateNamesItsCorpseUntilItRises) {
    AddAgent(5, 0.0f, 0.0f);
    CharView* v = CharViewCreate(5, 0, 3, 0);
    ASSERT_NE(v, nullptr);
    HModel model = MakeModel(ModelDesc(10, 60, {{AvSeqDerivedId(0x33E46F23, 'u'), 2.0f}}));
    CharViewReleaseModel(v);
    AvViewSetModel(v, model);
    v->animSet = CharAnimSetAcquire(model, false);
    HandleClose(model);
    const std::u16string name = TextEncodeString(3);  // the character client's name of a stranger
    const std::u16string corpse = TextEncodeStringArgs(2027, TextParamSeg1, name.c_str());

    AvViewSetHovered(v, true);
    const Posted* shown = Last(AvNotifyPlateShow);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Text(shown), name);
    EXPECT_EQ(shown->words[5], 0xC0FF0000u);  // an enemy's text colour at alpha 192

    AvCharRecordSetState(5, CharStateDead, false);
    CharViewQueueEffect(v, CharFxStateSet, CharStateDead);
    AvUpdate(0.05f);
    AvViewSetHovered(v, false);
    PostedList().clear();
    AvViewSetHovered(v, true);
    shown = Last(AvNotifyPlateShow);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Text(shown), corpse);
    EXPECT_EQ(shown->words[5], 0xC0A0A0A0u);  // grey while dead

    // Rising renames the plate that is showing.
    PostedList().clear();
    AvCharRecordSetState(5, 0, false);
    CharViewQueueEffect(v, CharFxStateSet, 0);
    AvUpdate(0.05f);
    const Posted* changed = Last(AvNotifyPlateChange);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(Text(changed), name);
    EXPECT_EQ(changed->words[5], 0xC0FF0000u);
}

// The character client fed as the server feeds it: the instance, player records, their
// titles and the track table the titles' texts come from.
class CharFedTest : public CharPlateTest {
protected:
    void SetUp() override {
        CharPlateTest::SetUp();
        GcGameTablesRegister();
        ChCliGetContext();
        feed_ = std::make_unique<CatFeed>();
        ChCliSetConnection(feed_->Conn());
    }
    void TearDown() override {
        ChCliSetConnection(nullptr);
        feed_.reset();
        CatGameRoutesReset();
        GcGameTablesRelease();
        CharPlateTest::TearDown();
    }
    void Send(const CatWire& w) { ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u); }
    // The views restarted in an instance of the type (0: an outpost).
    void Instance(uint32_t type) {
        Send(CatWire(408).U32(5).U16(10).U8(type).U32(3).U8(2).U8(0));
        AvShutdown();
        AvInitialize();
    }
    // Player n's hovered character view; answers the plate it posts.
    const Posted* Hover(AgentId id, uint32_t n) {
        AddAgent(id, 0.0f, 0.0f);
        CharView* v = CharViewCreate(id, 0, 1, n);
        EXPECT_NE(v, nullptr);
        if (!v) return nullptr;
        PostedList().clear();
        AvViewSetHovered(v, true);
        return Last(AvNotifyPlateShow);
    }
    static std::u16string Title(const Posted* p) {
        const auto* text = reinterpret_cast<const char16_t*>(p->words[8]);
        return text ? std::u16string(text) : std::u16string();
    }
    std::unique_ptr<CatFeed> feed_;
};

TEST_F(CharFedTest, APlayerInAnOutpostShowsItsRankedTitleInADimmerColour) {
    const std::u16string text = TextEncodeString(5);
    Send(CatWire(244).U32(2).U32(1).U32(25).Str(text));
    Send(CatWire(245).U16(4).U32(2));
    Instance(0);
    const Posted* plate = Hover(40, 4);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(Title(plate), std::u16string(ChCliGetTrackText(2, 0, 1)));
    EXPECT_NE(Title(plate), std::u16string(ChCliGetTrackText(2, 1, 1)));  // the other sex's form
    // Another player's outpost colour at three quarters: 0x9B, 0xBE, 0xFF become
    // 0x74, 0x8E, 0xBF.
    EXPECT_EQ(plate->words[9], 0xFF748EBFu);
    EXPECT_EQ(plate->words[5], 0xC09BBEFFu);  // the name keeps its own
}

TEST_F(CharFedTest, NoTitleShowsOutsideOutpostsForNpcsOrForATitleTheClientLacks) {
    const std::u16string text = TextEncodeString(5);
    Send(CatWire(244).U32(2).U32(1).U32(25).Str(text));
    Send(CatWire(245).U16(4).U32(2));
    Send(CatWire(245).U16(6).U32(9));  // beyond the track table
    Instance(1);
    const Posted* plate = Hover(40, 4);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->words[8], 0u);
    EXPECT_EQ(plate->words[9], 0u);
    Instance(0);
    plate = Hover(41, 7);  // a player without a title
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->words[8], 0u);
    plate = Hover(42, 0);  // an NPC
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->words[8], 0u);
    LogLines faults(2);
    plate = Hover(43, 6);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->words[8], 0u);
    // Among the lines of the stand-in figure's missing files, one names the title.
    uint32_t named = 0;
    for (const std::string& line : faults.Take()) named += line.find("title 9 of player 6") != std::string::npos;
    EXPECT_EQ(named, 1u);
}

// The local player's view made before the client holds its appearance stands in as a
// plain figure; it is no player figure, so it does not become the default one.
TEST_F(CharFedTest, TheLocalPlayersViewWithoutItsAppearanceIsNoDefaultFigure) {
    Instance(0);
    ASSERT_EQ(MsCliGetPlayerNumber(), 5u);
    AddAgent(44, 0.0f, 0.0f);
    CharView* v = CharViewCreate(44, 0, 1, 5);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->stateFlags & CharViewLocal);
    EXPECT_NE(v->model, nullptr);
}

// A guild's tag follows its members' names; the local player may keep it off its own.
TEST_F(CharFedTest, TheLocalPlayerWhoHidesTheOwnTagShowsTheNameAloneWhileOthersKeepTheirs) {
    CatWire guild(289);
    guild.U16(3);
    for (uint32_t b = 0; b < 16; ++b) guild.U8(b == 0 ? 1 : 0);
    guild.Str(u"Guild").Str(u"TAG").U8(20);
    for (uint32_t k = 0; k < 5; ++k) guild.U8(k + 1);
    Send(guild.U16(600).U8(7).U8(1).U32(10).U8(0));
    ASSERT_EQ(std::u16string(GuCliGetGuildTag(3)), u"TAG");
    Instance(1);
    ASSERT_EQ(MsCliGetPlayerNumber(), 5u);
    for (AgentId id : {40u, 42u, 44u, 46u}) AvCharRecordSetGuild(id, 3);
    auto tagged = [](AgentId id) {
        return TextEncodeStringArgs(2067, TextParamSeg1, ChCliGetAgentDisplayName(id), TextParamStr2, u"TAG");
    };
    struct Case {
        bool hide;
        AgentId agent;
        uint32_t player;
        bool tagShown;
    };
    const Case cases[] = {
        {false, 44, 5, true}, {false, 40, 4, true},
        {true, 46, 5, false}, {true, 42, 4, true},  // another member keeps the tag
    };
    for (const Case& c : cases) {
        ChCliSetHideOwnGuildTag(c.hide);
        const Posted* plate = Hover(c.agent, c.player);
        ASSERT_NE(plate, nullptr);
        const std::u16string name = ChCliGetAgentDisplayName(c.agent);
        EXPECT_EQ(Text(plate), c.tagShown ? tagged(c.agent) : name) << "agent " << c.agent << " hide " << c.hide;
    }
    ChCliSetHideOwnGuildTag(false);
}

TEST(CharTitleColourTest, RedGreenAndBlueDimToThreeQuartersAndAlphaStays) {
    EXPECT_EQ(CharTitleColour(0xFF00FF00u), 0xFF00BF00u);
    EXPECT_EQ(CharTitleColour(0xFFFF0000u), 0xFFBF0000u);
    EXPECT_EQ(CharTitleColour(0x80A0A0A0u), 0x80787878u);
}

}  // namespace
