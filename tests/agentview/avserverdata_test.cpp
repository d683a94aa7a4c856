// Server messages and everyday acts that once ended the client through the agent views:
// the selected, hovered or targeted character leaving, names that are empty or plain,
// a player whose record never came, agent id 0, effect ids beyond the table, an
// observed agent without a view and a gadget's model file id. Each now logs one
// level-2 line (or none, where nothing is wrong) and the client goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentview/avgametest.h"
#include "agentview/char/avcharaction.h"
#include "agentview/char/avcharview.h"
#include "agentview/composite/cpsbase.h"
#include "agentview/select/avselect.h"
#include "graphics/texture/grtex2d.h"
#include "game/char/chidentity.h"
#include "support/loglines.h"
#include "text/text/text.h"

namespace {

using avgame::AvGameTest;
using avgame::Notices;

constexpr AgentId kSdChar = 20;
constexpr uint32_t kSdNpcKey = 0x20000003;

class AvServerDataTest : public AvGameTest {
protected:
    // The text of the last plate shown, or null when none was shown.
    static const char16_t* LastPlate() {
        const char16_t* text = nullptr;
        for (const avgame::Notice& n : Notices())
            if (n.code == AvNotifyPlateShow) text = reinterpret_cast<const char16_t*>(n.words[3]);
        return text;
    }
    bool HasView(AgentId id) {
        bool has = false;
        game_.Run([&] { has = AvGetCharView(id) != nullptr; });
        return has;
    }
};

TEST_F(AvServerDataTest, TheSelectedHoveredOrTargetedCharacterLeavingLeavesNoSelection) {
    struct Case {
        const char* name;
        bool selected, hovered, candidate;
    };
    const Case cases[] = {
        {"selected", true, false, false},
        {"hovered", false, true, false},
        {"targeted", false, false, true},
        {"all three", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Create(kSdChar, kSdNpcKey, 100.0f, 0.0f);
        Frames(2);
        ASSERT_TRUE(HasView(kSdChar));
        Guarded([&] {
            if (c.selected) AvSelectAgent(kSdChar);
            if (c.candidate) AvSelect(AvGetSelectedAgent(), kSdChar);
            if (c.hovered) AvSetHovered(kSdChar);
            EXPECT_EQ(AvGetTarget(), kSdChar);
        }, "select");
        Send(CatWire(34).U32(kSdChar));
        Frames(2);
        EXPECT_FALSE(HasView(kSdChar));
        Guarded([] {
            EXPECT_EQ(AvGetSelectedAgent(), 0u);
            EXPECT_EQ(AvGetCandidate(), 0u);
            EXPECT_EQ(AvGetHovered(), 0u);
        }, "after");
    }
}

TEST_F(AvServerDataTest, AnEmptyNameShowsNoPlateTextAndAPlainOneShowsAsALiteral) {
    // NPC record 3 whose name the text check refuses (it is not an encoded text).
    Send(CatWire(86).U32(3).U32(0).U32(0).U32(0).U32(0).U32(0).U8(0).U8(0).Str(u"Wolf"));
    Create(kSdChar, kSdNpcKey, 100.0f, 0.0f);
    Create(kSdChar + 1, kSdNpcKey, 150.0f, 0.0f);
    Send(CatWire(156).U32(kSdChar + 1).Str(u"Bob"));  // a plain name from the server
    Frames(2);
    const std::u16string literal = TextEncodeStringArgs(2729, TextParamStr1, u"Bob");
    struct Case {
        AgentId agent;
        std::u16string plate;  // empty: no plate text
    };
    const Case cases[] = {{kSdChar, u""}, {kSdChar + 1, literal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        Guarded([&] {
            // Hover, select, Tab and the show-names key each ask for the name.
            Notices().clear();
            AvSetHovered(c.agent);
            const char16_t* shown = LastPlate();
            EXPECT_EQ(shown ? std::u16string(shown) : std::u16string(), c.plate);
            AvSelectAgent(c.agent);
            AvSetKeyNameMask(0xFFFFFFFFu);
            AvSetKeyNameMask(0);
            AvSetHovered(0);
            AvSelectAgent(0);
        }, "name");
        Frames(2);
    }
}

TEST_F(AvServerDataTest, ServerValuesThatOnceEndedTheClientAreLoggedAndDropped) {
    // A character with a view, a player key whose record never came, a gadget whose
    // definition names no model file.
    Create(kSdChar, kSdNpcKey, 100.0f, 0.0f);
    Create(kSdChar + 1, 0x30000005, 150.0f, 0.0f);
    Send(CatWire(264).U32(6).U32(0).U32(0x2).U8(100).Str(u"G"));
    Frames(2);
    struct Case {
        const char* name;
        CatWire wire;
        const char* line;  // the one level-2 line it logs; null for none
    };
    const Case cases[] = {
        {"160 code 42, agent 0", CatWire(160).U32(42).U32(0).U32(1), "agent id 0"},
        {"160 code 65, agent 0", CatWire(160).U32(65).U32(0).U32(1), "agent id 0"},
        {"160 code 66, agent 0", CatWire(160).U32(66).U32(0).U32(1), "agent id 0"},
        {"164 code 16, agent 0", CatWire(164).U32(16).U32(0).U32(kSdChar).U32(0), "agent id 0"},
        {"164 code 33, agent 0", CatWire(164).U32(33).U32(0).U32(0).U32(0), "agent id 0"},
        {"164 code 43, agent 0", CatWire(164).U32(43).U32(0).U32(0).U32(0), "agent id 0"},
        {"164 code 52, agent 0", CatWire(164).U32(52).U32(0).U32(0).U32(0), "agent id 0"},
        {"164 code 55, agent 0", CatWire(164).U32(55).U32(0).U32(0).U32(0), "agent id 0"},
        {"241, agent 0", CatWire(241).U32(0).U32(1), "agent id 0"},
        {"242, agent 0", CatWire(242).U32(0).U32(1), "agent id 0"},
        {"161 code 20, effect beyond the table", CatWire(161).U32(20).U32(kSdChar).U32(kSdChar).U32(60000),
         "outside the table"},
        {"173, an agent without a view", CatWire(173).U32(77).U8(1), "has no view"},
        {"160 code 65, a player standing as a monster", CatWire(160).U32(65).U32(kSdChar + 1).U32(3), nullptr},
        {"33, a gadget of no model file", CatWire(33), "names model file 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log(2);
        if (c.wire.Bytes().size() == 2)
            Create(kSdChar + 2, 6, 200.0f, 0.0f, 2);
        else
            Send(c.wire);
        Frames(3);
        if (c.line) {
            EXPECT_EQ(log.Count(c.line), 1);
        }
    }
    EXPECT_TRUE(HasView(kSdChar));
    EXPECT_TRUE(HasView(kSdChar + 1));
}

}  // namespace

namespace {

// The views' frame alone builds the composites: with no status window open nothing
// else calls the builder, and a player's figure must still finish.
class AvFrameCompositeTest : public AvGameTest {};

TEST_F(AvFrameCompositeTest, APlayersFigureFinishesWithTheViewsFramesAlone) {
    constexpr AgentId kPlayerAgent = 30;
    Send(CatWire(89).U32(5).U32(kPlayerAgent).U32(cpstest::Word(0, 0, 1)).U8(0).U32(0).U32(0).Str(u"Ada"));
    Create(kPlayerAgent, 0x30000005, 100.0f, 0.0f);
    uintptr_t player = 0, composite = 0;
    uint32_t dirty = 0;
    game_.Run([&] {
        AvGetCharComposites(kPlayerAgent, &player, &composite);
        dirty = CpsDirtyCount();
    });
    ASSERT_NE(player, 0u) << "a player's figure";
    EXPECT_GT(dirty, 0u) << "its build is under way";
    // The graphics frame reads the texture files; the views' frames do the rest.
    for (uint32_t frame = 0; frame < 40 && dirty; ++frame) {
        Frames(1);
        game_.Run([&] {
            GrTextureResetBudget();
            GrTextureUpkeep();
            dirty = CpsDirtyCount();
        });
    }
    EXPECT_EQ(dirty, 0u);
}

}  // namespace

namespace {

// Leaving a cinematic equips the hands the character client holds now, through the
// equip action, not the weapons the view last stored.
class AvCinematicEndTest : public AvGameTest {};

TEST_F(AvCinematicEndTest, LeavingACinematicEquipsTheHandsTheClientHoldsNow) {
    Create(kSdChar, kSdNpcKey, 100.0f, 0.0f);
    Frames(2);
    struct Case {
        uint32_t hand, item;
    };
    const Case cases[] = {{0, 0}, {1, 0}};  // empty hands queue nothing
    Guarded([&] {
        AvSetManagerFlags(AvManagerCinematic);
        for (const Case& c : cases) ChCliSetEquipSlot(kSdChar, ChCliEquipSlotFromView(c.hand), c.item);
        // While the cinematic runs the server puts an item in the main hand.
        ChCliSetEquipSlot(kSdChar, ChCliEquipSlotFromView(0), 77);
        CharView* v = AvGetCharViewRaw(kSdChar);
        ASSERT_NE(v, nullptr);
        while (IAgentView::ActionChar* a = v->pendingActions.First()) CharActionDelete(a);
        AvEndCinematic();
        uint32_t equips = 0;
        for (const IAgentView::ActionChar& a : v->pendingActions)
            if (a.type == CharActEquip) {
                ++equips;
                EXPECT_EQ(a.a[0], 0u);
                EXPECT_EQ(a.a[1], 77u);
            }
        EXPECT_EQ(equips, 1u);
    }, "cinematic");
    Frames(3);
}

}  // namespace
