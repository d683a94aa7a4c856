// The options window and its general page: opening and closing on the options action,
// the pregame form without the in-game tabs, opening at the customize page without
// forgetting the remembered page, the window record, the renumbered page notice, the
// language lists and the chat filter.
#include "ui/options/optwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/containers/array.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "client/pref/pref.h"
#include "client/pref/prefhost.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctlpage/ctlpage.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/ctlview/ctlview.h"
#include "frame/dlgmsg/dlgmsg.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "frame/text/frtext.h"
#include "game/lang/lang.h"
#include "text/text/text.h"
#include "ui/ctl/uictldlg.h"
#include "ui/options/optgeneral.h"
#include "ui/options/optgrdevice.h"
#include "ui/options/optnotify.h"
#include "ui/options/optroot.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/start/frstart.h"
#include "text/keys/constkey.h"
#include "ui/pregame/uilanguage.h"

namespace {

struct OptWinNotice {
    uint32_t code, value;
};
std::vector<OptWinNotice> g_optWinNotices;

uint32_t OptWinListener(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg >= 0x10000000 && arg) g_optWinNotices.push_back({msg->msg, *static_cast<const uint32_t*>(arg)});
    return 0;
}

PrefHost OptWinPrefHost() {
    PrefHost host{};
    host.isPlayback = [] { return true; };
    return host;
}
const PrefHost kOptWinPrefHost = OptWinPrefHost();

// A device that is not there: the graphics page shows the windowed entries only.
const OptGrOps kOptWinNoDevice = {
    [](uint32_t, uint32_t) { return 0u; }, [](uint32_t, uint32_t, uint32_t) {}, [] { return 2u; }, [](uint32_t) {},
    [](uint32_t) { return 0u; }, [] { return 1u; },
    [](uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*) { return 0u; }, [] { return 3u; },
    [](uint32_t o) { return o == 2 ? 3u : 0u; }, [](uint32_t, uint32_t) {}, [] {}, [] { return 2u; },
    [](uint32_t) {}, [] { return false; }, [](bool) {}, [] {},
};

class OptWindowTest : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        PrefSetHost(&kOptWinPrefHost);
        PrefLoad();
        PrefResetWindow(OptWindowRecord);
        PrefResetWindow(OptWindowRecordPregame);
        OptGrSetOps(&kOptWinNoDevice);
        OptWindowResetRememberedPage();
        g_optWinNotices.clear();
        root_ = FrameCreate(0, 0, 7, &OptWinListener, nullptr, nullptr);
        FrameSetRect(root_, 0, 0, 1000, 1000);
        listener_ = FrameCreate(0, FrameStyleStartHidden, 8, &OptWinListener, nullptr, nullptr);
        for (uint32_t code : {OptNotifyCustomizePage, 0x10000073u, OptNotifyChatFilter})
            FrameRegisterNotify(listener_, code);
    }
    void TearDown() override {
        UiLanguageSetCheck(nullptr);
        OptGrSetOps(nullptr);
        PrefSetHost(nullptr);
        FrameRootTest::TearDown();
    }
    FrameId Pages(FrameId window) { return FrameGetChild(window, OptWindowChildPages); }
    int32_t Current(FrameId window) {
        int32_t page = -1;
        FrameSendMsg(Pages(window), CtlMsgPageCurrent, nullptr, &page);
        return page;
    }
    FrameId root_ = 0, listener_ = 0;
};

TEST_F(OptWindowTest, TheActionOpensChildZeroAndClosesItAgain) {
    const FrameId window = OptWindowOnAction(root_, OptActionOptions, false);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(FrameGetChild(root_, 0), window);
    EXPECT_TRUE(FrameHasHandler(window, &UiCtlDlg));
    EXPECT_TRUE(FrameHasHandler(window, &OptionsWindowProc));
    for (uint32_t page = 0; page < OptPageCount - 1; ++page)
        EXPECT_TRUE(CtlQueryMsg70(Pages(window), int32_t(page))) << page;
    EXPECT_EQ(OptWindowOnAction(root_, OptActionOptions, false), 0u);
    EXPECT_EQ(FrameGetChild(root_, 0), 0u);
    // Other actions leave the root alone.
    EXPECT_EQ(OptWindowOnAction(root_, 150, false), 0u);
    EXPECT_EQ(FrameGetChild(root_, 0), 0u);
}

TEST_F(OptWindowTest, PregameHidesTheInGameTabsAndKeepsRecord69) {
    EXPECT_EQ(OptWindowOnAction(root_, OptActionOptionsCustomize, true), 0u);
    EXPECT_EQ(FrameGetChild(root_, 0), 0u);
    const FrameId window = OptWindowOnAction(root_, OptActionOptions, true);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(FrameTestStyle(window, OptStylePregame));
    EXPECT_FALSE(CtlQueryMsg70(Pages(window), OptPageKeys));
    EXPECT_FALSE(CtlQueryMsg70(Pages(window), OptPageCustomize));
    EXPECT_TRUE(CtlQueryMsg70(Pages(window), OptPageSound));
    FrameSetRect(window, 100, 200, 400, 300);
    FrProcessPositionQueue();
    FrameHandlerSend(window, FrameMsgMoveEnded, nullptr, nullptr);
    PrefWindowRecord r{};
    PrefGetWindow(OptWindowRecordPregame, &r);
    EXPECT_EQ(r.flags & ~1u, 12u);
    EXPECT_FLOAT_EQ(r.left, 100);
    EXPECT_FLOAT_EQ(r.bottom, 500);   // parent's upper edge down to the window's upper edge
    EXPECT_FLOAT_EQ(r.right, 500);
    EXPECT_FLOAT_EQ(r.top, 800);      // and down to its lower edge
    EXPECT_TRUE(PrefIsWindowDefault(OptWindowRecord));
    FrameDestroy(window);
    // The next opening comes back at the saved place.
    const FrameId again = OptWindowOnAction(root_, OptActionOptions, true);
    FrProcessPositionQueue();
    float rect[4];
    FrameGetOuterRect(rect, again);
    EXPECT_FLOAT_EQ(rect[0], 100);
    EXPECT_FLOAT_EQ(rect[3], 500);
    EXPECT_FLOAT_EQ(rect[2], 500);
    EXPECT_FLOAT_EQ(rect[1], 200);
}

// A place saved in a larger game window (another interface size) comes back inside the
// smaller one: moved in, and shrunk only where it is larger than the window.
TEST_F(OptWindowTest, ASavedPlaceComesBackOnScreen) {
    struct Case {
        float saved[4];   // left, upper, right, lower: from the left and upper edges
        float parent[2];  // the game window it is opened in
        float want[4];    // the outer rectangle there
    };
    const Case cases[] = {
        {{600, 100, 950, 350}, {500, 400}, {150, 50, 500, 300}},   // off to the right
        {{100, 0, 400, 600}, {500, 400}, {100, 0, 400, 400}},      // taller than the window
        {{-80, 10, 200, 100}, {1000, 1000}, {0, 900, 280, 990}},   // off the left edge
        {{100, 100, 400, 200}, {500, 400}, {100, 200, 400, 300}},  // inside: as saved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved[0]);
        const FrameId parent = FrameCreate(0, 0, 12, &OptWinListener, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, c.parent[0], c.parent[1]);
        FrProcessPositionQueue();
        PrefSetWindow(OptWindowRecord, PrefWindowRecord{12, c.saved[0], c.saved[1], c.saved[2], c.saved[3]});
        const FrameId window = OptWindowOnAction(parent, OptActionOptions, false);
        FrProcessPositionQueue();
        float rect[4];
        FrameGetOuterRect(rect, window);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(rect[k], c.want[k]) << "edge " << k;
        FrameDestroy(parent);
    }
}

// Before a place is saved the window opens at its own size centred in the game window,
// shrunk to keep a margin inside a small one.
TEST_F(OptWindowTest, WithoutASavedPlaceTheWindowOpensCentred) {
    struct Case {
        float parent[2];
        float want[4];
    };
    const Case cases[] = {
        {{1000, 1000}, {220, 140, 780, 860}},
        {{400, 300}, {20, 20, 380, 280}},
    };
    for (const Case& c : cases) {
        const FrameId parent = FrameCreate(0, 0, 11, &OptWinListener, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, c.parent[0], c.parent[1]);
        FrProcessPositionQueue();
        const FrameId window = OptWindowOnAction(parent, OptActionOptions, false);
        FrProcessPositionQueue();
        float rect[4];
        FrameGetOuterRect(rect, window);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(rect[k], c.want[k]) << c.parent[0] << " edge " << k;
        FrameDestroy(parent);
    }
}

TEST_F(OptWindowTest, CustomizeOpeningLeavesTheRememberedPage) {
    FrameId window = OptWindowOnAction(root_, OptActionOptions, false);
    FrameNotifyParent(Pages(window), CtlNotifyPageSelected, reinterpret_cast<void*>(intptr_t{2}), nullptr);
    EXPECT_EQ(OptWindowRememberedPage(), 2u);
    OptWindowOnAction(root_, OptActionOptions, false);
    window = OptWindowOnAction(root_, OptActionOptionsCustomize, false);
    EXPECT_TRUE(FrameTestStyle(window, OptStyleCustomize | OptStyleInGame));
    EXPECT_EQ(Current(window), int32_t(OptPageCustomize));
    FrameNotifyParent(Pages(window), CtlNotifyPageSelected, reinterpret_cast<void*>(intptr_t{1}), nullptr);
    EXPECT_EQ(OptWindowRememberedPage(), 2u);
    OptWindowOnAction(root_, OptActionOptions, false);
    window = OptWindowOnAction(root_, OptActionOptions, false);
    EXPECT_EQ(Current(window), 2);
}

TEST_F(OptWindowTest, PageFourBroadcastsTheRenumberedNotice) {
    const FrameId window = OptWindowOnAction(root_, OptActionOptions, false);
    g_optWinNotices.clear();
    FrameNotifyParent(Pages(window), CtlNotifyPageSelected, reinterpret_cast<void*>(intptr_t{4}), nullptr);
    FrameNotifyParent(Pages(window), CtlNotifyPageSelected, reinterpret_cast<void*>(intptr_t{3}), nullptr);
    ASSERT_EQ(g_optWinNotices.size(), 2u);
    EXPECT_EQ(g_optWinNotices[0].code, OptNotifyCustomizePage);
    EXPECT_EQ(g_optWinNotices[0].value, 1u);
    EXPECT_EQ(g_optWinNotices[1].value, 0u);
    EXPECT_NE(OptNotifyCustomizePage, 0x10000073u);
}

TEST_F(OptWindowTest, TheKeyTheMapGivesTheOptionsActionOpensAndClosesTheWindow) {
    FrKeySetMap(ConstKeyCount, ConstGetDefaultKeyMap());
    OptRootStart();
    uint32_t key = ConstKeyCount;
    for (uint32_t k = 0; k < ConstKeyCount; ++k)
        if (ConstGetDefaultKeyMap()[k] == OptActionOptions) key = k;
    ASSERT_LT(key, ConstKeyCount);
    FrKeyOnDown(key, 0, 0);
    FrKeyOnUp(key, 0, 0);
    const FrameId window = FrameGetChild(OptRootGet(), 0);
    ASSERT_NE(window, 0u);
    // Before the game the pregame form opens.
    EXPECT_TRUE(FrameTestStyle(window, OptStylePregame));
    FrKeyOnDown(key, 0, 0);
    FrKeyOnUp(key, 0, 0);
    EXPECT_EQ(FrameGetChild(OptRootGet(), 0), 0u);
    // A key that the map gives another action opens nothing.
    const uint32_t other = key == 0 ? 1 : 0;
    FrKeyOnDown(other, 0, 0);
    FrKeyOnUp(other, 0, 0);
    EXPECT_EQ(FrameGetChild(OptRootGet(), 0), 0u);
    OptRootStop();
}

// The root covers the game window for its windows and keys, never for the mouse: a
// click on the world beneath it (a frame that hovers, as the world's input frame does)
// reaches the world.
uint32_t g_optRootWorldClicks = 0;
uint32_t OptRootWorldProc(const FrameMsg* msg, void*, void*) {
    if (msg->msg == FrameMsgButtonDown) ++g_optRootWorldClicks;
    return msg->msg == FrameMsgButtonDown ? 1u : 0u;
}

TEST_F(OptWindowTest, AClickThroughTheRootReachesTheWorldBeneath) {
    g_optRootWorldClicks = 0;
    FrameSetMouseFlags(root_, 0, ~0u);  // the fixture's own holder stays out of the way
    const FrameId world = FrameCreate(0, FrameStyleFillParent, 0, &OptRootWorldProc, nullptr, nullptr);
    FrameSetChildOrder(world, -0x10000);
    FrameSetMouseFlags(world, FrMouseLeft | FrMouseHover, ~0u);
    OptRootStart();
    FrProcessPositionQueue();
    FrMouseOnMove(Left(500, 500));
    EXPECT_EQ(FrGetHoverFrame(), world);
    FrMouseOnButtonDown(Left(500, 500, 1));
    FrMouseOnButtonUp(Left(500, 500));
    EXPECT_EQ(g_optRootWorldClicks, 1u);
    OptRootStop();
    FrameDestroy(world);
}

// ---- the general page ----

class OptGeneralTest : public OptWindowTest {
protected:
    // A text context of its own, without string files: the language names reach the
    // page only as the test sends them, whatever files earlier tests registered.
    void SetUp() override {
        previousProps_ = ExeGetThreadProps();
        props_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(props_);
        OptWindowTest::SetUp();
        PrefSetFlag(PrefFlagLanguageAudioMatchText, 1);
        page_ = FrameCreate(root_, 0, 3, &DlgOptGeneralProc, nullptr, nullptr);
    }
    void TearDown() override {
        PrefSetFlag(PrefFlagLanguageAudioMatchText, 1);
        OptWindowTest::TearDown();
        ExeSetThreadProps(previousProps_);
        PropThreadDestroy(props_);
    }
    PropSet* previousProps_ = nullptr;
    PropSet* props_ = nullptr;
    void Decoded(uint32_t cookie, const char16_t* text) {
        FrameTextDecoded d{cookie, text};
        FrameHandlerSend(page_, FrameMsgTextDecoded, &d, nullptr);
    }
    void DecodeAll() {
        for (uint32_t n = 0; n < OptGenLanguageCount; ++n) Decoded(n, u"Name");
    }
    FrameId List(uint32_t id) { return FrameGetChild(page_, id); }
    void Choose(uint32_t id, uint32_t value) {
        const FrameId drop = List(id);
        for (uint32_t i = 0; i < CtlQueryArgMsg68(drop); ++i)
            if (CtlQueryPairMsg72(drop, int32_t(i)) == value) {
                FrameSendMsg(drop, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t(i)), nullptr);
                FrameNotifyParent(drop, CtlNotifyDropSelection, nullptr, nullptr);
                return;
            }
        ADD_FAILURE() << "no item " << value;
    }
    uint32_t Selected(uint32_t id) { return CtlQueryPairMsg72(List(id), CtlQueryArgMsg70(List(id))); }
    FrameId page_ = 0;
};

// The ratings check is made for territory 1 only; elsewhere its row takes no room, so
// the page is one row shorter and the next row stands where it would have.
TEST_F(OptGeneralTest, ARowWithoutItsCheckLeavesNoGap) {
    const auto measure = [&](FrameId page) {
        float size[2] = {0, 0};
        FrameMeasure(size, page, 400, 0);
        return size[1];
    };
    const uint32_t territory = PrefGetValue(PrefValueTerritory);
    ASSERT_NE(territory, 1u);
    const float without = measure(page_);
    PrefSetValue(PrefValueTerritory, 1);
    const FrameId with = FrameCreate(root_, 0, 4, &DlgOptGeneralProc, nullptr, nullptr);
    const float withRatings = measure(with);
    EXPECT_NE(FrameGetChild(with, 10), 0u);
    EXPECT_EQ(FrameGetChild(page_, 10), 0u);
    EXPECT_GE(withRatings - without, 32.0f);  // a whole row and its gap
    FrameDestroy(with);
    PrefSetValue(PrefValueTerritory, territory);
}

TEST_F(OptGeneralTest, LanguageListsWaitForAllElevenNames) {
    for (uint32_t n = 10; n > 0; --n) {
        Decoded(n, u"Name");
        EXPECT_FALSE(FrameIsEnabled(List(OptGenChildTextLanguage))) << n;
        EXPECT_FALSE(FrameIsEnabled(List(OptGenChildAudioLanguage))) << n;
    }
    Decoded(0, u"");  // an empty name is not yet a name
    EXPECT_FALSE(FrameIsEnabled(List(OptGenChildTextLanguage)));
    Decoded(0, u"English");
    EXPECT_TRUE(FrameIsEnabled(List(OptGenChildTextLanguage)));
    EXPECT_TRUE(FrameIsEnabled(List(OptGenChildAudioLanguage)));
    EXPECT_GT(CtlQueryArgMsg68(List(OptGenChildTextLanguage)), 1u);
    EXPECT_EQ(Selected(OptGenChildTextLanguage), UiGetLanguage(UiLanguageText));
}

TEST_F(OptGeneralTest, RefusedTextLanguageReturnsToTheOldOneWithText1382) {
    DecodeAll();
    const uint32_t before = UiGetLanguage(UiLanguageText);
    const uint32_t other = before == 2 ? 3 : 2;
    UiLanguageSetCheck([](uint32_t, uint32_t) { return UiLanguageFailNotOffered; });
    Choose(OptGenChildTextLanguage, other);
    EXPECT_EQ(Selected(OptGenChildTextLanguage), before);
    EXPECT_EQ(UiGetLanguage(UiLanguageText), before);
    const FrameId box = FrameGetChild(page_, OptGenChildError);
    ASSERT_NE(box, 0u);
    FrameId text = 0;
    FrameSendMsg(FrameGetChild(box, DlgMsgText), CtlMsgViewGetContent, nullptr, &text);
    TArray<char16_t> shown;
    FrameSendMsg(text, CtlMsgTextMlGetSource, nullptr, &shown);
    const std::u16string want(TextEncodeStringArgs(1382, TextParamSeg1, TextEncodeString(LangGetNameTextId(other))));
    EXPECT_EQ(std::u16string(shown.Data() ? shown.Data() : u""), want);
}

TEST_F(OptGeneralTest, AudioSameAsTextIsItemZeroWithFlag19) {
    DecodeAll();
    EXPECT_EQ(CtlQueryPairMsg72(List(OptGenChildAudioLanguage), 0), OptGenSameAsText);
    EXPECT_EQ(CtlQueryArgMsg70(List(OptGenChildAudioLanguage)), 0);
    const uint32_t text = UiGetLanguage(UiLanguageText);
    const uint32_t other = text == 1 ? 2 : 1;
    Choose(OptGenChildAudioLanguage, other);
    EXPECT_EQ(PrefGetFlag(PrefFlagLanguageAudioMatchText), 0);
    EXPECT_EQ(UiGetLanguage(UiLanguageAudio), other);
    Choose(OptGenChildAudioLanguage, OptGenSameAsText);
    EXPECT_EQ(PrefGetFlag(PrefFlagLanguageAudioMatchText), 1);
    EXPECT_EQ(UiGetLanguage(UiLanguageAudio), text);
}

TEST_F(OptGeneralTest, ChatFilterStoresAndBroadcasts) {
    Choose(OptGenChildFilter, 2);
    EXPECT_EQ(PrefGetChatFilterLevel(), 2u);
    Choose(OptGenChildFilter, 0);
    EXPECT_EQ(PrefGetChatFilterLevel(), 0u);
    ASSERT_EQ(g_optWinNotices.size(), 2u);
    EXPECT_EQ(g_optWinNotices[0].code, OptNotifyChatFilter);
    EXPECT_EQ(g_optWinNotices[0].value, 2u);
    EXPECT_EQ(g_optWinNotices[1].value, 0u);
    EXPECT_EQ(CtlQueryArgMsg68(List(OptGenChildFilter)), 3u);
}

TEST_F(OptGeneralTest, ChecksSetTheirFlagsInvertedWhereSaid) {
    for (uint32_t i = 0; i < OptGenCheckCount(); ++i) {
        const OptGenCheck& c = OptGenGetCheck(i);
        const int32_t before = PrefGetFlag(c.flag);
        FrameNotifyParent(FrameGetChild(page_, c.child), 7, nullptr, nullptr);
        EXPECT_EQ(PrefGetFlag(c.flag), c.inverted ? 0 : 1) << c.child;
        FrameNotifyParent(FrameGetChild(page_, c.child), 8, nullptr, nullptr);
        EXPECT_EQ(PrefGetFlag(c.flag), c.inverted ? 1 : 0) << c.child;
        PrefSetFlag(c.flag, before);
    }
}

}  // namespace
