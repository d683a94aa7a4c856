// The name entry's rules: which rule lines a script shows and in what order, their
// texts before and after a check, and the marks over offending characters.
#include "ui/ctl/uinamerules.h"

#include <gtest/gtest.h>

#include "support/fatal.h"

#include "text/rules/namerules.h"

namespace {

// Calls the name rules directly, without frames, and compares their answers with fixed
// expectations. A purpose and a script select the rule lines; the text of a line depends on both
// and on whether the rule is met; checking a whole name yields flags, a message and one style for
// each character. This helper reduces the lines to their rule numbers but keeps their order, which
// is part of what is tested.
std::vector<uint32_t> NameRules(uint32_t purpose, uint32_t script) {
    std::vector<uint32_t> rules;
    for (const UiNameRuleLine& l : UiNameRuleLines(purpose, script)) rules.push_back(l.rule);
    return rules;
}

TEST(UiNameRules, ScriptsShowTheirRuleLinesInTableOrder) {
    EXPECT_EQ(NameRules(UiNameCharacter, 2), (std::vector<uint32_t>{0, 1, 4, 2}));
    EXPECT_EQ(NameRules(UiNameGuildTag, 2), (std::vector<uint32_t>{0, 1, 5, 2}));
    EXPECT_EQ(NameRules(UiNameCharacter, 0), (std::vector<uint32_t>{0, 1, 3, 5, 2}));
    EXPECT_EQ(NameRules(UiNameSecond, 4), (std::vector<uint32_t>{0, 1, 3, 2}));
    // An unused script merely gives an empty list, while purpose 3, past the ones used here, is
    // fatal.
    EXPECT_TRUE(NameRules(UiNameCharacter, 7).empty());
    EXPECT_FATAL(UiNameRuleBits(3, 0), nullptr);
}

TEST(UiNameRules, RuleTextsBeforeAndAfterACheck) {
    uint32_t minimum = 0, maximum = 0;
    // The limits are looked up instead of written into the cases, which therefore still hold if
    // the limits for character names change.
    GmNameLengthLimits(0, &minimum, &maximum);
    struct Case {
        uint32_t purpose, rule, script;
        bool satisfied;
        uint32_t text;
        int32_t number;
    };
    // Rules 0 and 1 carry the maximum and minimum length as their number, and -1 marks a text
    // without one. Purpose 2 has limits of its own, 4 and 2. With no script chosen, text 3 is used
    // even for rule 4.
    const Case cases[] = {
        {0, 0, 0, false, 1179, int32_t(maximum)}, {0, 0, 0, true, 1180, int32_t(maximum)},
        {0, 1, 0, false, 1181, int32_t(minimum)}, {2, 1, 1, false, 1181, 2},
        {2, 0, 1, true, 1180, 4},                 {0, 2, 3, false, 1199, -1},
        {2, 2, 3, false, 1203, -1},               {0, 3, 0, false, 18430, -1},
        {0, 3, 4, true, 1190, -1},                {0, 4, 1, false, 1191, -1},
        {2, 5, 0, true, 1206, -1},                {0, 4, UiNameNoScript, false, 3, -1},
    };
    for (const Case& c : cases) {
        const UiNameRuleText t = UiNameRuleLineText(c.purpose, c.rule, c.script, c.satisfied);
        EXPECT_EQ(t.textId, c.text) << c.purpose << "/" << c.rule << "/" << c.script;
        EXPECT_EQ(t.number, c.number) << c.purpose << "/" << c.rule << "/" << c.script;
    }
    // Script 2 shows rules 0, 1, 4 and 2 for a character name, so asking for the text of rule 3 is
    // fatal.
    EXPECT_FATAL(UiNameRuleLineText(0, 3, 2, false), nullptr);
}

TEST(UiNameRules, BadCharacterMarksItAloneAndOverlongMarksTheRest) {
    const UiNameCheck ok = UiNameCheckText(UiNameCharacter, 2, u"Ada Velmora");
    EXPECT_EQ(ok.flags, 0u);
    // One style for each of the 11 characters, the space included; 0 means unmarked.
    EXPECT_EQ(ok.charStyles, std::vector<uint32_t>(11, 0));
    const UiNameCheck bad = UiNameCheckText(UiNameCharacter, 2, u"Ada V%lmora");
    EXPECT_NE(bad.flags, 0u);
    std::vector<uint32_t> want(11, 0);
    // The letters, the space and the V take indices 0 to 4, which puts the percent sign at 5. The
    // valid letters after it stay unmarked.
    want[5] = 1;
    EXPECT_EQ(bad.charStyles, want);
    // Past the copy's end every character is marked.
    const std::u16string longName(40, u'a');
    const UiNameCheck over = UiNameCheckText(UiNameCharacter, 2, longName);
    EXPECT_TRUE(over.flags & GmNameTooLong);
    EXPECT_EQ(over.messageText, 1173u);
    // The styles cover all 40 characters given, not just those that fit, so the overlong tail can
    // be marked as well.
    ASSERT_EQ(over.charStyles.size(), 40u);
    EXPECT_EQ(over.charStyles[39], 1u);
    EXPECT_EQ(over.charStyles[32], 1u);
    // A valid name has two possible messages, chosen by whether count is zero, so the expectation
    // follows the count.
    EXPECT_EQ(ok.messageText, ok.count ? 1171u : 1172u);
}

TEST(UiNameRules, AllowedScriptsPerTerritory) {
    // Territories 0 to 6 each need at least one script for both purposes, or there would be no
    // rules to check a name by.
    for (int32_t territory = 0; territory < 7; ++territory) {
        EXPECT_FALSE(UiNameAllowedScripts(UiNameCharacter, territory).empty()) << territory;
        EXPECT_FALSE(UiNameAllowedScripts(UiNameGuildTag, territory).empty()) << territory;
    }
}

}  // namespace
