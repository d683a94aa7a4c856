// The district selector as a control: waiting for counts, the travel confirmation, the
// busy bits that keep its list disabled, and the picker's language list.
#include "ui/ctl/uictldistrict.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/ctldroplist/ctldroplist.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "ui/pregame/uidistrictcounts.h"

namespace {

UiDistrictLocation g_selInstance{100, 2, 0, 1};
std::vector<UiDistrictChoice> g_selTravel;
std::vector<UiDistrictChoice> g_selChosen;

UiDistrictLocation SelInstance() { return g_selInstance; }
UiDistrictEnv SelEnv(uint32_t) {
    UiDistrictEnv env;
    env.territory = 2;
    return env;
}
const UiDistrictSource kSelSource = {&SelInstance, &SelEnv};

uint32_t SelParentProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == UiNotifyDistrictTravel && arg) g_selTravel.push_back(*static_cast<const UiDistrictChoice*>(arg));
    if (msg->msg == FrameMsgNotifyParent) {
        const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
        if (n.code == 6 && n.arg) g_selChosen.push_back(*static_cast<const UiDistrictChoice*>(n.arg));
    }
    return 0;
}

void SelCounts(uint32_t map, int32_t region, uint32_t english) {
    uint32_t words[16] = {0, uint32_t(region), map, 0, english, english};
    UiDistrictCountsOnAnswer(words, sizeof words);
}

// An answer without counts, as the connection layer posts a failed request.
void SelFailed(uint32_t map, int32_t region, uint32_t result) {
    uint32_t words[16] = {result, uint32_t(region), map};
    UiDistrictCountsOnAnswer(words, sizeof words);
}

// The requests the cache sends; `g_selCanAsk` false plays a client that is signed out.
bool g_selCanAsk = true;
uint32_t g_selAsked = 0;
bool SelSend(uint32_t, int32_t) {
    if (g_selCanAsk) ++g_selAsked;
    return g_selCanAsk;
}

class UiCtlDistrictTest : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        UiDistrictCountsReset();
        UiDistrictCountsSetSender(&SelSend);
        g_selCanAsk = true;
        g_selAsked = 0;
        UiDistrictSetSource(&kSelSource);
        g_selInstance = {100, 2, 0, 1};
        g_selTravel.clear();
        g_selChosen.clear();
        parent_ = FrameCreate(0, 0, 1, &SelParentProc, nullptr, nullptr);
        FrameRegisterNotify(parent_, UiNotifyDistrictTravel);
    }
    void TearDown() override {
        FrameRootTest::TearDown();
        UiDistrictSetSource(nullptr);
        UiDistrictCountsSetSender(nullptr);
        UiDistrictCountsReset();
    }
    // The list asks to open, as a click on it does.
    static void Open(FrameId d) {
        CtlDropListOpen(List(d));
        FrameNotifyParent(List(d), CtlNotifyDropOpened, nullptr, nullptr);
    }
    FrameId Make(uint32_t style) {
        const FrameId d = FrameCreate(parent_, style, 2, &UiCtlDistrictProc, nullptr, nullptr);
        FrameSendMsg(d, UiDistrictMsgSetLocation, &g_selInstance, nullptr);
        return d;
    }
    static FrameId List(FrameId d) { return FrameGetChild(d, UiDistrictChildList); }
    static void Choose(FrameId d, uint32_t value) {
        const FrameId list = List(d);
        for (uint32_t i = 0; i < CtlQueryArgMsg68(list); ++i) {
            if (CtlQueryPairMsg72(list, int32_t(i)) != value) continue;
            FrameSendMsg(list, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t(i)), nullptr);
            FrameNotifyParent(list, CtlNotifyDropSelection, nullptr, nullptr);
            return;
        }
        ADD_FAILURE() << "no item " << std::hex << value;
    }
    FrameId parent_ = 0;
};

TEST_F(UiCtlDistrictTest, OpeningWithoutCountsWaitsForThemAndReopens) {
    const FrameId d = Make(0);
    const FrameId list = List(d);
    CtlDropListOpen(list);
    FrameNotifyParent(list, CtlNotifyDropOpened, nullptr, nullptr);
    EXPECT_FALSE(CtlDropListIsOpen(list));
    EXPECT_EQ(UiCtlDistrictBusy(d), UiDistrictBusyCounts);
    EXPECT_FALSE(FrameIsEnabled(list));
    EXPECT_EQ(g_selAsked, 1u);
    SelCounts(100, 3, 4);  // another region: still waiting
    EXPECT_EQ(UiCtlDistrictBusy(d), UiDistrictBusyCounts);
    SelCounts(100, 2, 4);
    EXPECT_EQ(UiCtlDistrictBusy(d), 0u);
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_TRUE(CtlDropListIsOpen(list));
    // Districts 1..4 are now listed.
    EXPECT_GE(CtlQueryArgMsg68(list), 5u);
    // Usable counts: opening again keeps it open.
    CtlDropListClose(list);
    CtlDropListOpen(list);
    FrameNotifyParent(list, CtlNotifyDropOpened, nullptr, nullptr);
    EXPECT_TRUE(CtlDropListIsOpen(list));
}

TEST_F(UiCtlDistrictTest, ChoiceGoesToTheParentWithoutTravelStyle) {
    SelCounts(100, 2, 3);
    const FrameId d = Make(0);
    Choose(d, UiDistrictItemValue(UiDistrictItemNumber, 2, 0, 3));
    ASSERT_EQ(g_selChosen.size(), 1u);
    EXPECT_EQ(g_selChosen[0].location, (UiDistrictLocation{100, 2, 0, 3}));
    EXPECT_EQ(g_selChosen[0].availability, 3u);
    EXPECT_TRUE(g_selTravel.empty());
}

TEST_F(UiCtlDistrictTest, TravelStyleConfirmsAndStaysBusyUntilTheAnswer) {
    SelCounts(100, 2, 3);
    const FrameId d = Make(UiDistrictStyleTravel);
    // The district the player is in: nothing happens.
    Choose(d, UiDistrictItemValue(UiDistrictItemNumber, 2, 0, 1));
    EXPECT_EQ(FrameGetChild(d, UiDistrictChildConfirm), 0u);
    EXPECT_EQ(UiCtlDistrictBusy(d), 0u);
    // Another one asks first; the list is disabled meanwhile.
    Choose(d, UiDistrictItemValue(UiDistrictItemNumber, 2, 0, 2));
    const FrameId confirm = FrameGetChild(d, UiDistrictChildConfirm);
    ASSERT_NE(confirm, 0u);
    EXPECT_EQ(UiCtlDistrictBusy(d), UiDistrictBusyConfirm);
    EXPECT_FALSE(FrameIsEnabled(List(d)));
    FrameNotifyParent(confirm, 11, nullptr, nullptr);  // accepted
    ASSERT_EQ(g_selTravel.size(), 1u);
    EXPECT_EQ(g_selTravel[0].location, (UiDistrictLocation{100, 2, 0, 2}));
    EXPECT_EQ(UiCtlDistrictBusy(d), UiDistrictBusyTravel);
    EXPECT_FALSE(FrameIsEnabled(List(d)));
    FrNotify(UiNotifyDistrictTravelFailed, nullptr, nullptr);
    EXPECT_EQ(UiCtlDistrictBusy(d), 0u);
    EXPECT_TRUE(FrameIsEnabled(List(d)));
    // Declining re-selects where the player is.
    Choose(d, UiDistrictItemValue(UiDistrictItemNumber, 2, 0, 3));
    FrameNotifyParent(FrameGetChild(d, UiDistrictChildConfirm), 9, nullptr, nullptr);
    EXPECT_EQ(UiCtlDistrictBusy(d), 0u);
    EXPECT_EQ(CtlQueryPairMsg72(List(d), CtlQueryArgMsg70(List(d))), UiDistrictItemValue(3, 2, 0, 1));
    EXPECT_EQ(g_selTravel.size(), 1u);
}

TEST_F(UiCtlDistrictTest, PickerDisablesLanguagesForInternational) {
    SelCounts(100, 2, 3);
    const FrameId d = Make(0);
    Choose(d, UiDistrictItemValue(UiDistrictItemOther, 7, 18, 0));
    const FrameId picker = FrameGetChild(d, UiDistrictChildPicker);
    ASSERT_NE(picker, 0u);
    EXPECT_EQ(UiCtlDistrictBusy(d), UiDistrictBusyPicker);
    const FrameId regions = FrameGetChild(picker, 4), languages = FrameGetChild(picker, 3);
    EXPECT_TRUE(FrameIsEnabled(languages));  // region 2 offers seven languages
    for (uint32_t i = 0; i < CtlQueryArgMsg68(regions); ++i) {
        if (CtlQueryPairMsg72(regions, int32_t(i)) != UiDistrictKindInternational) continue;
        FrameSendMsg(regions, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t(i)), nullptr);
        FrameNotifyParent(regions, CtlNotifyDropSelection, nullptr, nullptr);
    }
    EXPECT_FALSE(FrameIsEnabled(languages));
    // Cancelling closes it and frees the list.
    FrameNotifyParent(FrameGetChild(picker, 1), 6, nullptr, nullptr);
    EXPECT_EQ(FrameGetChild(d, UiDistrictChildPicker), 0u);
    EXPECT_EQ(UiCtlDistrictBusy(d), 0u);
}

// However a wait for counts ends, the list comes back enabled and open: a request the
// queue cancels is asked once more, and only an answer without counts after that, or a
// refusal, ends the wait without them.
TEST_F(UiCtlDistrictTest, EveryEndOfTheWaitFreesTheList) {
    struct Case {
        const char* name;
        std::vector<uint32_t> results;  // the answers in turn; 0 brings counts
        uint32_t asked;                 // requests sent in all
        uint32_t state;                 // the cache's state afterwards
    };
    const Case cases[] = {
        {"counts at once", {0}, 1, UiDistrictCountsUsable},
        {"refused", {3}, 1, UiDistrictCountsUnknown},
        {"cancelled, then counts", {1, 0}, 2, UiDistrictCountsUsable},
        {"connection lost, then counts", {7, 0}, 2, UiDistrictCountsUsable},
        {"cancelled twice", {1, 1}, 2, UiDistrictCountsUnknown},
        {"cancelled, then lost", {1, 7}, 2, UiDistrictCountsUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiDistrictCountsReset();
        g_selAsked = 0;
        const FrameId d = Make(0);
        Open(d);
        for (size_t k = 0; k < c.results.size(); ++k) {
            EXPECT_EQ(UiCtlDistrictBusy(d), UiDistrictBusyCounts) << "before answer " << k;
            if (c.results[k] == 0)
                SelCounts(100, 2, 4);
            else
                SelFailed(100, 2, c.results[k]);
        }
        EXPECT_EQ(g_selAsked, c.asked);
        EXPECT_EQ(UiCtlDistrictBusy(d), 0u);
        EXPECT_TRUE(FrameIsEnabled(List(d)));
        EXPECT_TRUE(CtlDropListIsOpen(List(d)));
        EXPECT_EQ(UiDistrictCountsState(100, 2), c.state);
        FrameDestroy(d);
    }
}

TEST_F(UiCtlDistrictTest, SignedOutTheListOpensWithWhatIsKnown) {
    g_selCanAsk = false;
    const FrameId d = Make(0);
    Open(d);
    EXPECT_EQ(UiCtlDistrictBusy(d), 0u);
    EXPECT_TRUE(FrameIsEnabled(List(d)));
    EXPECT_TRUE(CtlDropListIsOpen(List(d)));
    // Without counts one numbered district is listed: the current one.
    uint32_t numbered = 0;
    for (uint32_t i = 0; i < CtlQueryArgMsg68(List(d)); ++i)
        numbered += UiDistrictItemDecode(CtlQueryPairMsg72(List(d), int32_t(i))).kind == UiDistrictItemNumber;
    EXPECT_EQ(numbered, 1u);
    // A cancelled request that can no longer be asked again ends the wait too.
    g_selCanAsk = true;
    Open(d);
    ASSERT_EQ(UiCtlDistrictBusy(d), UiDistrictBusyCounts);
    g_selCanAsk = false;
    SelFailed(100, 2, 1);
    EXPECT_EQ(UiCtlDistrictBusy(d), 0u);
    EXPECT_TRUE(CtlDropListIsOpen(List(d)));
}

// Counts and regions as the server may send them: the selector opens on a bounded list,
// and the picker opens on it too, without a fatal check. A territory that may enter no
// region leaves the picker's lists empty.
TEST_F(UiCtlDistrictTest, ServerCountsAndRegionsOpenBoundedLists) {
    const uint32_t counts[] = {0, 100, 4095, 100000, 0xFFFFFFFFu};
    const int32_t regions[] = {-2, 0, 1, 2, 3, 4, 5, 6, 7, 100, -1};
    for (uint32_t count : counts) {
        for (int32_t region : regions) {
            SCOPED_TRACE(testing::Message() << "count " << count << ", region " << region);
            UiDistrictCountsReset();
            g_selInstance = {100, region, 0, count};
            SelCounts(100, region, count);
            SelCounts(100, -2, count);  // where an unknown region is shown
            const FrameId d = Make(0);
            Open(d);
            const FrameId list = List(d);
            EXPECT_TRUE(CtlDropListIsOpen(list));
            EXPECT_LE(CtlQueryArgMsg68(list), UiDistrictCountMax + 16);
            EXPECT_GE(CtlQueryArgMsg68(list), 2u);
            Choose(d, UiDistrictItemValue(UiDistrictItemOther, 7, 18, 0));
            const FrameId picker = FrameGetChild(d, UiDistrictChildPicker);
            ASSERT_NE(picker, 0u);
            EXPECT_LE(CtlQueryArgMsg68(FrameGetChild(picker, 2)), UiDistrictCountMax + 2);
            FrameNotifyParent(FrameGetChild(picker, 0), 6, nullptr, nullptr);  // done
            FrameDestroy(d);
        }
    }
}

}  // namespace
