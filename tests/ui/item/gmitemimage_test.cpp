// The item icon on frames: its messages, the digits, label and marks it draws, the
// empty control for a PvP row without an icon file, the placeholder that fades once
// the icon file arrives, and the tooltip each kind installs.
#include "ui/item/gmitemimage.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/content/frcontent.h"
#include "frame/model/frmodel.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "frame/timer/frtimer.h"
#include "frame/tip/frtip.h"
#include "support/fatal.h"
#include "text/item/constitempvp.h"
#include "ui/ctl/iconsart.h"
#include "ui/ctl/uiicon.h"

namespace {

constexpr uint32_t kIiRow = 5;   // a PvP item row with an icon file
std::vector<uint32_t> g_iiTipWords;
FrameProc g_iiTipShown = nullptr;

template <int N>
uint32_t IiTipProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgAttach && arg) {
        const auto* w = *static_cast<const uint32_t* const*>(arg);
        g_iiTipWords.assign(w, w + N);
        g_iiTipShown = &IiTipProc<N>;
    }
    return 0;
}

class GmItemImage : public FrameRootTest {
protected:
    void SetUp() override {
        iconsart::Install();
        FrameRootTest::SetUp();
        g_iiTipWords.clear();
        g_iiTipShown = nullptr;
        // The row's icon file is in the archive (its own picture stands in for it).
        iconsart::Aliases()[ConstGetPvpItem(kIiRow)->file] = 197730;
    }
    void TearDown() override {
        GmItemImageSetTipOps(nullptr);
        FrameRootTest::TearDown();
        UiIconClearAll();
        FrFlushTextureCache();
        iconsart::Remove();
    }
    // An icon of the PvP row drawn with the fixed picture (no model file to read).
    static FrameId Icon(uint32_t flags, uint32_t row = kIiRow) {
        GmItemImageInit init{flags | GmItemImageFixedIcon, 0, row, GmItemImagePvpItem};
        const FrameId f = FrameCreate(0, 0, 1, &GmCtlItemImageProc, &init, nullptr);
        FrameSetRect(f, 100, 100, 52, 64);
        Update();
        return f;
    }
    static void Update() {
        FrProcessPositionQueue();
        FrContentUpdate(0);
    }
    static uint32_t Models(FrameId f, uint32_t layer) {
        uint32_t n = 0;
        FrContentLayer(f, layer, &n);
        return n;
    }
    static uint32_t Ask(FrameId f, uint32_t msg) {
        uint32_t v = 0xDEAD;
        FrameSendMsg(f, msg, nullptr, &v);
        return v;
    }
    static void Send(FrameId f, uint32_t msg, intptr_t v) { FrameSendMsg(f, msg, reinterpret_cast<void*>(v), nullptr); }
};

}  // namespace

TEST_F(GmItemImage, QuantityDigitsByTheOverride) {
    const FrameId f = Icon(GmItemImageQuantity);
    EXPECT_EQ(Ask(f, GmItemImageMsgGetItem), kIiRow);
    EXPECT_EQ(Models(f, 1), 1u);   // background
    EXPECT_EQ(Models(f, 2), 1u);   // icon
    EXPECT_EQ(Models(f, 4), 1u);   // frame
    struct Case {
        intptr_t quantity;
        uint32_t digits;
    };
    for (const Case& c : {Case{1, 0}, Case{9, 1}, Case{10, 2}, Case{37, 2}, Case{100, 3}, Case{250, 3}, Case{0, 0}}) {
        Send(f, GmItemImageMsgSetQuantity, c.quantity);
        EXPECT_EQ(Ask(f, GmItemImageMsgGetQuantity), uint32_t(c.quantity));
        FrameInvalidate(f);
        Update();
        EXPECT_EQ(Models(f, 6), c.digits) << c.quantity;
    }
    EXPECT_FATAL(Send(f, GmItemImageMsgSetQuantity, 251), nullptr);
    Send(f, GmItemImageMsgSetQuantity, -1);
    EXPECT_EQ(Ask(f, GmItemImageMsgGetQuantity), 1u);   // a PvP item counts one
    // Without the quantity flag no digits.
    Send(f, GmItemImageMsgSetQuantity, 37);
    Send(f, GmItemImageMsgSetFlags, GmItemImageFixedIcon);
    Update();
    EXPECT_EQ(Models(f, 6), 0u);
}

TEST_F(GmItemImage, HotKeyLabelsMarksAndBackground) {
    const FrameId f = Icon(0);
    struct Case {
        uint32_t flags, key, layer5;
    };
    // Layer 5 holds the label and one mark.
    for (const Case& c : {Case{0, 48, 1}, Case{0, 44, 0}, Case{0, 0, 0}, Case{GmItemImageMarkA, 0, 1},
                          Case{GmItemImageMarkA | GmItemImageMarkB, 0, 1}, Case{GmItemImageMarkB, 33, 2}}) {
        Send(f, GmItemImageMsgSetFlags, c.flags | GmItemImageFixedIcon);
        Send(f, GmItemImageMsgSetHotKey, c.key);
        Update();
        EXPECT_EQ(Models(f, 5), c.layer5) << c.flags << " " << c.key;
    }
    Send(f, GmItemImageMsgSetFlags, GmItemImageFixedIcon | 0x1);
    Update();
    EXPECT_EQ(Models(f, 1), 0u);
    EXPECT_EQ(Models(f, 4), 1u);
}

TEST_F(GmItemImage, EmptyControlAndAPvpRowWithoutIconFile) {
    GmItemImageInit none{0, 0, 0, GmItemImageNone};
    const FrameId f = FrameCreate(0, 0, 1, &GmCtlItemImageProc, &none, nullptr);
    FrameSetRect(f, 100, 100, 52, 64);
    Update();
    EXPECT_EQ(Ask(f, GmItemImageMsgGetItem), 0u);
    EXPECT_EQ(Ask(f, GmItemImageMsgGetQuantity), 0u);
    EXPECT_EQ(Models(f, 4), 1u);   // only background and frame
    EXPECT_EQ(Models(f, 2), 0u);
    ASSERT_EQ(ConstGetPvpItem(0)->file, 0u);
    GmItemImageItem it{0, 0, GmItemImagePvpItem};
    FrameSendMsg(f, GmItemImageMsgSetItem, &it, nullptr);
    EXPECT_EQ(Ask(f, GmItemImageMsgGetItem), 0u);
    GmItemImageItem bad{0, 4, 3};
    EXPECT_FATAL(FrameSendMsg(f, GmItemImageMsgSetItem, &bad, nullptr), nullptr);
    EXPECT_FATAL(FrameSendMsg(f, GmItemImageMsgSetItem, nullptr, nullptr), nullptr);
    // The measured size is the one set.
    const float size[2] = {40, 50};
    FrameSendMsg(f, GmItemImageMsgSetSize, const_cast<float*>(size), nullptr);
    float m[2];
    FrameMeasure(m, f, 500, 500);
    EXPECT_EQ(m[0], 40);
    EXPECT_EQ(m[1], 50);
}

TEST_F(GmItemImage, PlaceholderFadesOutOnceTheIconFileArrives) {
    const uint32_t file = ConstGetPvpItem(kIiRow)->file;
    iconsart::Aliases().erase(file);
    iconsart::Missing().insert(file);
    const FrameId f = Icon(0);
    const FrameId wait = FrameGetChild(f, GmItemImageChildWait);
    ASSERT_NE(wait, 0u);
    FrAdvanceTimers(0.1f);
    FrContentUpdate(0.1f);
    EXPECT_EQ(FrameGetChild(f, GmItemImageChildWait), wait);
    EXPECT_FLOAT_EQ(FrameGetOpacity(wait), 1);
    // The file arrives: within the next poll the placeholder starts to fade.
    iconsart::Missing().erase(file);
    iconsart::Aliases()[file] = 197730;
    FrAdvanceTimers(0.1f);
    FrContentUpdate(0.375f);
    ASSERT_EQ(FrameGetChild(f, GmItemImageChildWait), wait);
    EXPECT_NEAR(FrameGetOpacity(wait), 0.5f, 0.1f);
    FrContentUpdate(0.5f);
    FrContentUpdate(0);
    EXPECT_EQ(FrameGetChild(f, GmItemImageChildWait), 0u);
    // A rebuild with the icon in place makes no new placeholder.
    FrameInvalidate(f);
    Update();
    EXPECT_EQ(FrameGetChild(f, GmItemImageChildWait), 0u);
    // Another item removes a waiting placeholder at once.
    iconsart::Aliases().erase(file);
    iconsart::Missing().insert(file);
    FrameInvalidate(f);
    Update();
    ASSERT_NE(FrameGetChild(f, GmItemImageChildWait), 0u);
    GmItemImageItem it{0, 3, GmItemImagePvpItem};
    FrameSendMsg(f, GmItemImageMsgSetItem, &it, nullptr);
    EXPECT_EQ(FrameGetChild(f, GmItemImageChildWait), 0u);
}

TEST_F(GmItemImage, TooltipParametersPerKind) {
    const GmItemTipOps ops{&IiTipProc<2>, &IiTipProc<3>, &IiTipProc<2>, &IiTipProc<2>};
    GmItemImageSetTipOps(&ops);
    const FrameId f = Icon(0);
    // No tooltip until message 66 or 69.
    EXPECT_FALSE(FrameHasTip(f));
    Send(f, GmItemImageMsgSetQuantity, -1);
    ASSERT_TRUE(FrameHasTip(f));
    FrTipSetOwner(f);
    EXPECT_EQ(g_iiTipWords, (std::vector<uint32_t>{kIiRow, 255}));
    FrTipSetOwner(0);
    // Upgrades too; a dimmed or no-tip control keeps what it had.
    GmItemImageItem up{0, 7, GmItemImagePvpUpgrade};
    FrameSendMsg(f, GmItemImageMsgSetItem, &up, nullptr);
    FrTipSetOwner(f);
    EXPECT_EQ(g_iiTipWords, (std::vector<uint32_t>{7, 255}));
    FrTipSetOwner(0);
    GmItemImageItem empty{0, 0, GmItemImageNone};
    FrameSendMsg(f, GmItemImageMsgSetItem, &empty, nullptr);
    EXPECT_FALSE(FrameHasTip(f));
    Send(f, GmItemImageMsgSetFlags, GmItemImageNoTip | GmItemImageFixedIcon);
    FrameSendMsg(f, GmItemImageMsgSetItem, &up, nullptr);
    EXPECT_FALSE(FrameHasTip(f));
}
