// The name a character's plate is given: which text the display name takes, and the
// plate posted in the text colour of its side, renamed when a dead NPC rises.
#include <gtest/gtest.h>

#include <string>

#include "agentview/avtest.h"
#include "agentview/char/avcharaction.h"
#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplate.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avcharview.h"
#include "text/text/text.h"

namespace {

using namespace avtest;

TEST(CharPlateNameTest, TheDisplayNameTakesItsTextFromSideGuildAndPlace) {
    struct Case {
        CharNameInput in;
        uint32_t text;
    };
    auto with = [](bool player, bool dead, bool tag, bool outpost, bool own, bool marked) {
        CharNameInput in;
        in.player = player, in.dead = dead, in.tagExists = tag, in.outpost = outpost;
        in.ownGuild = own, in.markedGuild = marked;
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

}  // namespace
