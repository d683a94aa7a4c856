// The web link: the page each kind of link opens, the guild page's encoding, the
// tooltip's shortening, and links whose values are out of range setting no link.
#include "ui/ctl/uictlweblink.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "text/mission/constmission.h"
#include "ui/pregame/uiart.h"

namespace {

// Keeps the last address a link asked to open. Nothing resets it between clicks, so a test that
// expects no opening must clear it first.
std::string g_webOpened;

// Copies the address, so the test can still read it after the notification has returned. A null
// argument leaves the former address in place.
uint32_t WebOpenCatcher(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == UiNotifyOpenUrl && arg) g_webOpened = static_cast<const char*>(arg);
    return 0;
}

// Fills only the kind and the two numbers. The guild name keeps its default, which is why a guild
// record made here serves as an invalid link below.
UiWebLinkRecord WebRecord(uint32_t kind, uint32_t a, uint32_t b = 0) {
    UiWebLinkRecord r;
    r.kind = kind;
    r.values[0] = a;
    r.values[1] = b;
    return r;
}

// Finds the first map that is, or is not, of kind 2, so the test need not rely on a fixed map
// number. ConstMissionNone means there is no such map.
uint32_t WebFindMapOfKind(bool explorable) {
    for (uint32_t m = 0; m < ConstMissionCount; ++m) {
        if ((ConstGetMission(m)->kind == 2) == explorable) return m;
    }
    return ConstMissionNone;
}

TEST(UiWebLinkRules, PageNamesByKind) {
    const uint32_t explorable = WebFindMapOfKind(true), other = WebFindMapOfKind(false);
    ASSERT_NE(explorable, ConstMissionNone);
    ASSERT_NE(other, ConstMissionNone);
    struct Case {
        UiWebLinkRecord link;
        std::string page;
    };
    // For a map link the second value decides first: 0 names an outpost, while 1 leaves it to the
    // map's own kind whether the page is Explorable or Mission. An entry link has no page name but
    // still has an address.
    const Case cases[] = {
        {WebRecord(UiWebLinkQuest, 17), "Game_link:Quest_17"},
        {WebRecord(UiWebLinkMap, 12, 0), "Game_link:Outpost_12"},
        {WebRecord(UiWebLinkMap, explorable, 1), "Game_link:Explorable_" + std::to_string(explorable)},
        {WebRecord(UiWebLinkMap, other, 1), "Game_link:Mission_" + std::to_string(other)},
        {WebRecord(UiWebLinkSkill, 3409), "Game_link:Skill_3409"},
        {WebRecord(UiWebLinkProfession, 10), "Game_link:Skills_for_profession_10"},
        {WebRecord(UiWebLinkEntry, 4), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UiWebLinkPageName(c.link), c.page);
        const std::string address = UiWebLinkAddress(c.link);
        EXPECT_FALSE(address.empty());
        // Searching for an empty string succeeds in any address, so the entry link is left out of
        // this check.
        if (!c.page.empty()) {
            EXPECT_NE(address.find(c.page), std::string::npos) << address;
        }
    }
    UiWebLinkRecord guild;
    guild.kind = UiWebLinkGuild;
    guild.guild = u"My Guild";
    EXPECT_EQ(UiWebLinkPageName(guild), "Guild:My_Guild");
    // The space becomes an underscore, the ampersand (0x26) becomes %26, and the accented letter
    // becomes two escapes because U+00E9 is the bytes C3 A9 in UTF-8.
    guild.guild = u"Caf\u00e9 & Co";
    EXPECT_EQ(UiWebLinkPageName(guild), "Guild:Caf%C3%A9_%26_Co");  // UTF-8 first, then encoded
}

TEST(UiWebLinkRules, OutOfRangeValuesAreRefused) {
    // Most of these lie just past a limit whose last good value is accepted below or named above:
    // quest 1440 against 1439, map 877 against 876, skill 3410 against 3409. Zero is refused for
    // an entry but accepted for a skill or a profession.
    const UiWebLinkRecord bad[] = {WebRecord(UiWebLinkQuest, 1440), WebRecord(UiWebLinkMap, 877, 0),
                                   WebRecord(UiWebLinkMap, 3, 2),    WebRecord(UiWebLinkSkill, 3410),
                                   WebRecord(UiWebLinkProfession, 11), WebRecord(UiWebLinkEntry, 0),
                                   WebRecord(UiWebLinkEntry, 52),    WebRecord(UiWebLinkGuild, 0)};
    for (const UiWebLinkRecord& r : bad) EXPECT_FALSE(UiWebLinkValid(r)) << r.kind << " " << r.values[0];
    const UiWebLinkRecord good[] = {WebRecord(UiWebLinkQuest, 1439), WebRecord(UiWebLinkMap, 876, 1),
                                    WebRecord(UiWebLinkSkill, 0), WebRecord(UiWebLinkProfession, 0),
                                    WebRecord(UiWebLinkEntry, 51)};
    for (const UiWebLinkRecord& r : good) EXPECT_TRUE(UiWebLinkValid(r)) << r.kind << " " << r.values[0];
}

TEST(UiWebLinkRules, TooltipDropsHttpAndCutsAfterTheWikiHost) {
    // The http prefix goes in any letter case, while https stays. The cut falls at the first slash
    // after "wiki.", wherever that stands: in the help address it is found in the path, so
    // "/wiki.page" remains and only "/x" is dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"http://www.example.test/news", "www.example.test/news"},
        {"HTTP://Www.Example.Test/a", "Www.Example.Test/a"},
        {"HtTp://wiki.example.test/Game_link:Quest_1", "wiki.example.test"},
        {"https://wiki.example.test/x/y", "https://wiki.example.test"},
        {"http://help.example.test/wiki.page/x", "help.example.test/wiki.page"},
        {"http://wiki.example.test", "wiki.example.test"},
        {"", ""},
    };
    for (auto [address, tip] : cases) EXPECT_EQ(UiWebLinkTipText(address), tip) << address;
    EXPECT_EQ(UiIsWikiAddress("https://wiki.example.test"), 1u);
    EXPECT_EQ(UiIsWikiAddress("https://www.example.test"), 0u);
}

class UiCtlWebLinkTest : public FrameRootTest {};

TEST_F(UiCtlWebLinkTest, SettingLinksRemakesTheTipAndAClickOpensThePage) {
    // The catcher is a frame apart from the link and hears of the address only through its
    // registration, which must therefore come before the first click.
    const FrameId catcher = FrameCreate(0, 0, 1, &WebOpenCatcher, nullptr, nullptr);
    FrameRegisterNotify(catcher, UiNotifyOpenUrl);
    const FrameId link = FrameCreate(0, 0, 2, &UiCtlWebLinkProc, nullptr, nullptr);
    ASSERT_NE(UiCtlWebLinkGet(link), nullptr);
    EXPECT_EQ(UiCtlWebLinkGet(link)->kind, UiWebLinkEntry);  // entry 4 at first
    EXPECT_FALSE(UiCtlWebLinkTip(link).empty());

    FrameSendMsg(link, UiWebLinkMsgSetQuest, reinterpret_cast<void*>(uintptr_t{25}), nullptr);
    EXPECT_EQ(UiCtlWebLinkGet(link)->kind, UiWebLinkQuest);
    // The wiki's page is cut off: the tip ends with the wiki's host.
    const std::string tip = UiCtlWebLinkTip(link);
    EXPECT_NE(tip.find("wiki."), std::string::npos) << tip;
    EXPECT_EQ(tip.find('/', tip.find("wiki.")), std::string::npos) << tip;
    EXPECT_EQ(tip.find("Quest"), std::string::npos) << tip;
    // Code 6 from the link's child 0 plays the click, without any mouse input.
    FrameNotifyParent(FrameGetChild(link, 0), 6, nullptr, nullptr);
    EXPECT_NE(g_webOpened.find("Game_link:Quest_25"), std::string::npos) << g_webOpened;

    // A value the server's window got wrong sets no link: nothing opens.
    FrameSendMsg(link, UiWebLinkMsgSetSkill, reinterpret_cast<void*>(uintptr_t{5000}), nullptr);
    // The refused skill does not leave the former quest link standing; the kind falls back to
    // none.
    EXPECT_EQ(UiCtlWebLinkGet(link)->kind, UiWebLinkNone);
    EXPECT_TRUE(UiCtlWebLinkTip(link).empty());
    // The address of quest 25 is still stored from the click above and would hide the result.
    g_webOpened.clear();
    FrameNotifyParent(FrameGetChild(link, 0), 6, nullptr, nullptr);
    EXPECT_TRUE(g_webOpened.empty());

    // A refused value does not disable the link: a good one set afterwards opens its page again.
    FrameSendMsg(link, UiWebLinkMsgSetGuild, const_cast<char16_t*>(u"My Guild"), nullptr);
    FrameNotifyParent(FrameGetChild(link, 0), 6, nullptr, nullptr);
    EXPECT_NE(g_webOpened.find("Guild:My_Guild"), std::string::npos) << g_webOpened;
    // Starts at 0 so that the 1 expected below can only have been written by the message.
    uint32_t word = 0;
    FrameSendMsg(link, UiWebLinkMsgGetWord, nullptr, &word);
    EXPECT_EQ(word, 1u);
    FrameDestroy(link);
    // Once the frame is gone, asking for its record by the old id gives null.
    EXPECT_EQ(UiCtlWebLinkGet(link), nullptr);
}

}  // namespace
