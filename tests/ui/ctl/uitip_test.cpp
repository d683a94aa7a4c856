// The tooltip windows: the width limits of their styles, the live tooltip's text
// fetched again only when its source says so, and the notifications it listens to.
#include "ui/ctl/uitip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/model/frmodel.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "frame/text/frtext.h"
#include "text/text/text.h"
#include "text/text/textformat.h"
#include "ui/ctl/iconsart.h"
#include "ui/ctl/uictldlg.h"

namespace {

// TpSource takes ids from 0x10000000 up for notifications, so kTpNotice and kTpOther must stay at
// or above that bound and kTpRebuild below it.
constexpr uint32_t kTpNotice = 0x10000F01, kTpOther = 0x10000F02, kTpRebuild = 0x7F00;
// Kept outside TpSource because the tooltip owns the source and deletes it, and the destroyed
// count is read after that.
int g_tpTexts = 0, g_tpDestroyed = 0;
std::vector<uint32_t> g_tpSeen;

class TpSource : public UiTipSource {
public:
    ~TpSource() override { ++g_tpDestroyed; }
    // The running count is also the number in the text, so each fetch yields a different string.
    const char16_t* GetText() override {
        ++g_tpTexts;
        return TextEncodeStringArgs(4, TextParamNum1, g_tpTexts);
    }
    // A nonzero result makes the tooltip fetch its text again. Ordinary frame messages arrive here
    // too, so only ids in the notification range are recorded.
    uint32_t OnMessage(const FrameMsg* msg, void*, void*) override {
        if (msg->msg >= 0x10000000) g_tpSeen.push_back(msg->msg);
        return msg->msg == kTpRebuild || msg->msg == kTpNotice;
    }
    void GetNotifications(TArray<uint32_t>* ids) override { ids->Add(kTpNotice); }
};

UiTipSource* TpCreate(const UiTipSourceFactory*) { return new TpSource; }

// A child that takes all the width it is offered.
uint32_t TpGreedyProc(const FrameMsg* msg, void* arg, void*) {
    // Asking for the full offered width makes the tooltip's measured size show its limit instead
    // of the length of some text.
    if (msg->msg == FrameMsgMeasure) {
        const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
        m.desired[0] = m.width;
        m.desired[1] = 10;
    }
    return 0;
}

class UiTip : public FrameRootTest {
protected:
    // The art is installed before the root exists. TearDown goes the other way: frames first, then
    // cached textures, and the art last.
    void SetUp() override {
        iconsart::Install();
        FrameRootTest::SetUp();
        g_tpTexts = g_tpDestroyed = 0;
        g_tpSeen.clear();
    }
    void TearDown() override {
        FrameRootTest::TearDown();
        FrFlushTextureCache();
        iconsart::Remove();
    }
    // The size starts at -1, so a measure that writes nothing can't pass for a real width.
    static float Width(FrameId tip, float offered) {
        float size[2] = {-1, -1};
        FrameMeasure(size, tip, offered, 1000);
        return size[0];
    }
};

// A long line of literal text.
std::u16string TpLong() {
    std::u16string s;
    for (int i = 0; i < 60; ++i) s += u"word ";
    return s;
}

}  // namespace

TEST_F(UiTip, WidthLimitsByStyle) {
    EXPECT_EQ(UiTipWidthLimit(0x400), 200);
    EXPECT_EQ(UiTipWidthLimit(0x800), 600);
    // With both bits set, 0x400 wins over 0x800.
    EXPECT_EQ(UiTipWidthLimit(0x400 | 0x800), 200);
    EXPECT_EQ(UiTipWidthLimit(0), 400);
    const std::u16string text = TpLong();
    const char16_t* encoded = TextEncodeStringArgs(1, TextParamStr1, text.c_str());
    struct Case {
        uint32_t style;
        float limit;
    };
    for (const Case& c : {Case{0x400, 200}, Case{0x800, 600}, Case{0, 400}}) {
        const FrameId tip = FrameCreate(0, c.style, 10, &UiTipProc, const_cast<char16_t*>(encoded), nullptr);
        const FrameId child = FrameGetChild(tip, UiTipChildText);
        ASSERT_NE(child, 0u);
        // A text as wide as it is let: the tooltip's width is its limit and margins.
        FrameDestroy(child);
        FrameCreate(tip, 0, UiTipChildText, &TpGreedyProc, nullptr, nullptr);
        float m[4];
        FrameHandlerSend(tip, FrameMsgMargins, nullptr, m);
        EXPECT_FLOAT_EQ(Width(tip, 5000), c.limit + m[0] + m[2]) << c.style;
        // 120 is below every limit, and the margins are taken out of it rather than added.
        EXPECT_FLOAT_EQ(Width(tip, 120), 120) << c.style;   // less offered: all of it taken
        FrameDestroy(tip);
    }
}

TEST_F(UiTip, LiveTooltipFetchesItsTextOnlyWhenTheSourceAsks) {
    const UiTipSourceFactory factory{&TpCreate};
    const FrameId tip = FrameCreate(0, 0x400, 10, &UiTipSourceProc, const_cast<UiTipSourceFactory*>(&factory), nullptr);
    EXPECT_EQ(g_tpTexts, 1);
    // OnMessage returns 0 for this id, so the count stays at 1.
    FrameSendMsg(tip, 0x7E00, nullptr, nullptr);
    EXPECT_EQ(g_tpTexts, 1);
    FrameSendMsg(tip, kTpRebuild, nullptr, nullptr);
    EXPECT_EQ(g_tpTexts, 2);
    // The notification the source listed reaches it; another one does not.
    FrNotify(kTpOther, nullptr, nullptr);
    EXPECT_EQ(g_tpTexts, 2);
    FrNotify(kTpNotice, nullptr, nullptr);
    EXPECT_EQ(g_tpTexts, 3);
    // kTpRebuild reached the source as well but lies below the notification range, so it is not in
    // the list.
    EXPECT_EQ(g_tpSeen, (std::vector<uint32_t>{kTpNotice}));
    FrameDestroy(FrameGetChild(tip, UiTipChildText));
    FrameCreate(tip, 0, UiTipChildText, &TpGreedyProc, nullptr, nullptr);
    float m[4];
    FrameHandlerSend(tip, FrameMsgMargins, nullptr, m);
    EXPECT_FLOAT_EQ(Width(tip, 5000), 200 + m[0] + m[2]);
    FrameDestroy(tip);
    EXPECT_EQ(g_tpDestroyed, 1);
}

TEST_F(UiTip, TooltipsNameTheTooltipBoxAsTheirBase) {
    for (FrameProc proc : {&UiTipProc, &UiTipSourceProc}) {
        FrameClassQuery q{};
        const FrameMsg msg{0, FrameMsgClassQuery, nullptr, 0, 0, 0};
        // The procedure is called directly with frame 0, so the class query has to be answered
        // without a live window.
        proc(&msg, &q, nullptr);
        EXPECT_EQ(q.baseProc, &UiCtlTip);
    }
}
