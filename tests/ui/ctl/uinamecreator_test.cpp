// The name entry as a control: the script list hidden for a single script, the rule
// lines in table order, marks on the typed name, and rule lines before any check.
#include "ui/ctl/uinamecreator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/containers/array.h"
#include "frame/ctledit/ctledit.h"
#include "frame/ctltext/ctltext.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "text/text/text.h"
#include "text/text/textformat.h"

namespace {

// Runs the name entry as a live control and reads its state back from its children: which are
// visible, what the rule lines say and whether the name counts as valid. The territory decides
// which scripts are offered, and the control gets it from a source function that the fixture
// points at this global. A test therefore sets the territory before it creates the control. Typing
// is imitated in two steps, by setting the edit child's text and then sending its change
// notification.
int32_t g_entryTerritory = 0;
int32_t EntryTerritory() { return g_entryTerritory; }

class UiNameCreatorTest : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        UiNameCreatorSetTerritorySource(&EntryTerritory);
    }
    void TearDown() override {
        FrameRootTest::TearDown();
        UiNameCreatorSetTerritorySource(nullptr);
    }
    // The purpose is passed as the address of a parameter that dies with this call, so the control
    // has to copy it while it is being created.
    static FrameId Make(uint32_t purpose) { return FrameCreate(0, 0, 1, &UiNameCreatorProc, &purpose, nullptr); }
    // Shown rule lines in child order.
    static std::vector<uint32_t> Rules(FrameId f) {
        std::vector<uint32_t> rules;
        for (FrameId c = FrameGetRelative(f, FrRelCreatedFirst, 0); c; c = FrameGetRelative(f, FrRelCreatedNext, c)) {
            const uint32_t id = FrameGetChildId(c);
            // Children from UiNameChildFirstRule upwards are rule lines, and the offset from it is
            // the rule number. Hidden lines are left out because the current script does not use
            // them.
            if (id >= UiNameChildFirstRule && FrameIsVisible(c)) rules.push_back(id - UiNameChildFirstRule);
        }
        return rules;
    }
    static std::u16string EntrySource(FrameId text) {
        TArray<char16_t> source;
        FrameSendMsg(text, CtlMsgTextGetSource, nullptr, &source);
        // An empty array may have no data to point to, so the count is checked first; otherwise
        // the text is read up to its terminator.
        return source.Count() ? std::u16string(source.Data()) : std::u16string();
    }
};

TEST_F(UiNameCreatorTest, SingleScriptHidesTheListAndItsLabel) {
    g_entryTerritory = 0;  // one script: 2
    const FrameId one = Make(UiNameCharacter);
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(one, UiNameChildScripts)));
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(one, UiNameChildLabel)));
    // The order is 0, 1, 4, 2, not ascending, so sorting the lines by number would break it.
    EXPECT_EQ(Rules(one), (std::vector<uint32_t>{0, 1, 4, 2}));
    // Make gives each control the same child id, so the old one goes before the next is made.
    FrameDestroy(one);
    g_entryTerritory = 1;  // two scripts
    const FrameId two = Make(UiNameCharacter);
    EXPECT_TRUE(FrameIsVisible(FrameGetChild(two, UiNameChildScripts)));
    EXPECT_TRUE(FrameIsVisible(FrameGetChild(two, UiNameChildLabel)));
    FrameDestroy(two);
    g_entryTerritory = 0;
    const FrameId tag = Make(UiNameGuildTag);
    // Under the same script a guild tag shows rule 5 where a character name shows rule 4.
    EXPECT_EQ(Rules(tag), (std::vector<uint32_t>{0, 1, 5, 2}));
}

TEST_F(UiNameCreatorTest, TypingChecksTheNameAndMarksTheBadCharacter) {
    g_entryTerritory = 0;
    const FrameId f = Make(UiNameCharacter);
    const FrameId edit = FrameGetChild(f, UiNameChildEdit);
    // 9 is neither of the expected answers, so reading 0 next proves that the control wrote its
    // reply.
    uint32_t valid = 9;
    FrameSendMsg(f, UiNameMsgIsValid, nullptr, &valid);
    EXPECT_EQ(valid, 0u);  // empty
    CtlEditSetText(edit, u"Ada Velmora");
    // Sent from the edit, so it arrives at the name control as its parent, which then checks the
    // new text.
    FrameNotifyParent(edit, CtlNotifyEditChanged, nullptr, nullptr);
    FrameSendMsg(f, UiNameMsgIsValid, nullptr, &valid);
    EXPECT_EQ(valid, 1u);
    // Visible lines alone are examined; a hidden rule says nothing about this name.
    for (uint32_t rule : Rules(f)) EXPECT_EQ(UiNameRuleCell(FrameGetChild(f, UiNameChildFirstRule + rule)), 1u);
    CtlEditSetText(edit, u"Ada V3lmora");
    FrameNotifyParent(edit, CtlNotifyEditChanged, nullptr, nullptr);
    FrameSendMsg(f, UiNameMsgIsValid, nullptr, &valid);
    EXPECT_EQ(valid, 0u);
    uint32_t length = 0;
    FrameSendMsg(f, UiNameMsgGetLength, nullptr, &length);
    // The length still counts the offending digit: 3 letters, a space and 7 more characters make
    // 11.
    EXPECT_EQ(length, 11u);
}

TEST_F(UiNameCreatorTest, RuleLineShowsItsUnsatisfiedTextBeforeAnyCheck) {
    // Rule 0 of a character name, created on its own without the surrounding control.
    UiNameRuleInit init{0, UiNameCharacter};
    const FrameId line = FrameCreate(0, 0, 1, &UiNameRuleProc, &init, nullptr);
    const FrameId text = FrameGetChild(line, 1);
    EXPECT_EQ(EntrySource(text), std::u16string(TextEncodeString(3)));  // no script yet
    // The script number is carried in the argument pointer itself, not behind it.
    FrameSendMsg(line, UiNameRuleMsgScript, reinterpret_cast<void*>(uintptr_t{2}), nullptr);
    // The expected text comes from the rules function, so this checks that the line displays that
    // text with its number as first parameter, not that the wording is right.
    const UiNameRuleText unsatisfied = UiNameRuleLineText(UiNameCharacter, 0, 2, false);
    EXPECT_EQ(EntrySource(text),
              std::u16string(TextEncodeStringArgs(unsatisfied.textId, TextParamNum1, uint32_t(unsatisfied.number))));
    EXPECT_EQ(UiNameRuleCell(line), UiNameRuleCellBroken);
    // Giving the line a script left it broken; it takes this message to turn it to met.
    FrameSendMsg(line, UiNameRuleMsgSatisfied, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    EXPECT_EQ(UiNameRuleCell(line), UiNameRuleCellMet);
}

}  // namespace
