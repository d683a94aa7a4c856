// The project's English string list as the local server serves it: every text the game
// controls and the status window name is there and decodes through the string cache
// from the served files, under the archive ids the client reads them by.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "agentview/char/avcharplate.h"
#include "agentview/util/avutil.h"
#include "game/lang/lang.h"
#include "platform/file/filelayer.h"
#include "text/strings/textdecode.h"
#include "text/text/text_support.h"
#include "text/text/textformat.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictlhideui.h"
#include "ui/ctl/uictlsmall.h"
#include "ui/ctl/uictlstatus.h"
#include "ui/pregame/servedstrings.h"
#include "support/loglines.h"

namespace {

struct StrGot {
    std::vector<std::u16string> texts;
    static void Take(void* user, const char16_t* text) { static_cast<StrGot*>(user)->texts.emplace_back(text); }
};

class UiStrings : public texttest::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        served_ = UiTestServeStrings();
    }
    void TearDown() override {
        LetGoOfEveryContextsFiles();
        TextTest::TearDown();
        UiTestExpectEveryFileClosed();
    }
    // The thread's own context, outside this fixture's, may still be reading a served
    // file for an earlier test that ended between its reads.
    void LetGoOfEveryContextsFiles() {
        UiTestLetGoOfServedStrings();
        ExeSetThreadProps(previous_);
        UiTestLetGoOfServedStrings();
        ExeSetThreadProps(set_);
    }
    std::u16string Decode(const char16_t* encoded) {
        StrGot got;
        TextDecodeRequest(encoded, &StrGot::Take, &got);
        for (int i = 0; i < 3000 && got.texts.empty(); ++i) {
            TextUpdate(128);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got.texts.empty() ? u"(never decoded)" : got.texts.back();
    }
    uint32_t served_ = 0;
};

TEST_F(UiStrings, EveryTextTheControlsNameIsServed) {
    EXPECT_GT(served_, 0u);
    // The stat line's bare numbers are read with their number below.
    std::vector<uint32_t> ids = {UiHideUiLabelText, UiHideUiClockText, UiStatusTitleText, 24, 42, 342, 1416};
    for (uint32_t i = 0; i < UiCtlUrlLinkCount; ++i) ids.push_back(UiCtlUrlGetLink(i).textId);
    for (uint32_t id : ids) EXPECT_FALSE(Decode(TextEncodeString(id)).empty()) << id;
    EXPECT_EQ(Decode(TextEncodeString(UiStatusTitleText)), u"Status");
    EXPECT_EQ(Decode(TextEncodeString(87523)), u"Open the page");
}

// The agent views' line about a character is joined with its name once the served
// strings have decoded it.
TEST_F(UiStrings, ACharactersLineIsLoggedAfterItsName) {
    LogLines lines(2);
    AvShowDebugText(2, TextEncodeStringArgs(8, TextParamStr1, u"Aria"), u"Health non-zero on resurrect (agent %u)", 7u);
    for (int i = 0; i < 3000 && AvDebugTextPendingCount() != 0; ++i) {
        TextUpdate(128);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(AvDebugTextPendingCount(), 0u);
    EXPECT_EQ(lines.Count("Aria: Health non-zero on resurrect (agent 7)"), 1);
}

TEST_F(UiStrings, TextsTakeTheirParameters) {
    // The hide-interface label with its countdown: the blank comes from the clock's text.
    const char16_t* label = TextConcat(TextEncodeString(UiHideUiLabelText),
                                       TextEncodeStringArgs(UiHideUiClockText, TextParamStr1, u"00", TextParamStr2, u"07"));
    EXPECT_EQ(Decode(label), u"Hide interface 00:07");
    EXPECT_EQ(Decode(TextEncodeStringArgs(UiStatTextNegative, TextParamNum1, 5)), u"-5");
    EXPECT_EQ(Decode(TextEncodeStringArgs(UiStatTextPositive, TextParamNum1, 12)), u"12");
    EXPECT_EQ(Decode(TextEncodeStringArgs(1416, TextParamSeg1, TextEncodeString(342), TextParamNum1, 9)),
              u"Waiting for the servers... (9)");
}

// A character's plate: the name comes nested, as the character client encodes it, and
// the guild tag as plain text.
TEST_F(UiStrings, TheNamePlatesTextsTakeTheNameAndTheTag) {
    const std::u16string name = TextEncodeStringArgs(8, TextParamStr1, u"Aria");
    struct Case {
        CharNameForm form;
        const char16_t* shown;
    };
    const Case cases[] = {
        {CharNameForm::Tagged, u"Aria (TAG)"},
        {CharNameForm::OwnGuild, u"Aria (TAG, your guild)"},
        {CharNameForm::MarkedGuild, u"Aria (TAG, marked guild)"},
        {CharNameForm::Corpse, u"Aria (dead)"},
    };
    for (const Case& c : cases) {
        const uint32_t id = CharNameFormText(c.form);
        EXPECT_EQ(Decode(TextEncodeStringArgs(id, TextParamSeg1, name.c_str(), TextParamStr2, u"TAG")), c.shown) << id;
    }
}

// Every language's files name the language in its own words; their other texts, and
// the other languages' names, are the English ones.
TEST_F(UiStrings, EachLanguageNamesItselfInItsOwnFiles) {
    struct Case {
        uint32_t language;
        const char16_t* name;
    };
    const Case cases[] = {{0, u"English"}, {1, u"한국어"},  {2, u"Français"}, {5, u"Español"},
                          {8, u"日本語"},  {9, u"Polski"}, {10, u"Русский"}};
    for (const Case& c : cases) {
        TextSetLanguage(c.language);
        EXPECT_EQ(Decode(TextEncodeString(LangGetNameTextId(c.language))), c.name) << c.language;
    }
    TextSetLanguage(3);
    EXPECT_EQ(Decode(TextEncodeString(LangGetNameTextId(2))), u"French");
    EXPECT_EQ(Decode(TextEncodeString(342)), u"Waiting for the servers...");
    TextSetLanguage(0);
    EXPECT_EQ(Decode(TextEncodeString(LangGetNameTextId(3))), u"German");
}

}  // namespace
