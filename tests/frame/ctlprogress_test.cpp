#include "frame/ctlprogress/ctlprogress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/font/frfont.h"
#include "frame/loop/frloop.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "support/fatal.h"
#include "support/rootfixture.h"

namespace {

std::vector<uint32_t> gProgressNotes;
std::vector<std::vector<float>> gProgressFills;   // layer-4 rectangles painted
std::vector<std::u16string> gProgressTexts;       // texts asked to be drawn

uint32_t ProgressParentProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent && static_cast<const FrameNotifyRecord*>(arg)->code >= 6)
        gProgressNotes.push_back(static_cast<const FrameNotifyRecord*>(arg)->code);
    return FrameCallBase(msg, arg, out);
}

// On top of the bar: records its text draws and lets them through.
uint32_t ProgressSkinProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == CtlMsgProgressDrawText) gProgressTexts.emplace_back(static_cast<const FrameDrawTextMsg*>(arg)->text);
    return FrameCallBase(msg, arg, out);
}

const FrPaintLayerOps kProgressCapture{[](FrameId, uint32_t layer, const float* r, uint32_t, uint32_t) {
    if (layer == 4) gProgressFills.push_back({r[0], r[1], r[2], r[3]});
}};

class CtlProgress : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        gProgressNotes.clear();
        gProgressFills.clear();
        gProgressTexts.clear();
        FrPaintSetLayerOps(&kProgressCapture);
        parent = FrameCreate(0, FrameStyleTopLevel, 0, &ProgressParentProc, nullptr, nullptr);
        FrameSetRect(parent, 0, 0, 1000, 1000);
    }
    void TearDown() override {
        FrPaintSetLayerOps(nullptr);
        FrameRootTest::TearDown();
    }
    FrameId Bar(uint32_t style, float w, float h) {
        const FrameId b = FrameCreate(parent, style, 1, &CtlProgressProc, nullptr, nullptr);
        FrameAddHandler(b, &ProgressSkinProc, 0);
        FrameSetRect(b, 10, 10, w, h);
        FrProcessPositionQueue();
        return b;
    }
    static void Draw() {
        gProgressFills.clear();
        gProgressTexts.clear();
        FrContentUpdate(0);
    }
    static void Step(float seconds) {
        FrTimeStepMsg step{seconds, seconds};
        FrNotifyDispatch(FrNotifyTimeStep, &step, nullptr);
    }
    FrameId parent = 0;
};

// Rate -10 from 5: one unit every 0.1 s, at 0 after half a second, 6 notified once and
// the run over.
TEST_F(CtlProgress, RunningDownStopsAtZeroAndNotifiesOnce) {
    const FrameId b = Bar(0, 200, 30);
    CtlProgressSetValue(b, 5);
    CtlProgressSetRate(b, -10);
    for (int i = 0; i < 8; ++i) Step(0.05f);   // 0.4 s
    EXPECT_EQ(CtlProgressGetValue(b), 1u);
    EXPECT_TRUE(gProgressNotes.empty());
    for (int i = 0; i < 3; ++i) Step(0.05f);
    EXPECT_EQ(CtlProgressGetValue(b), 0u);
    EXPECT_EQ(gProgressNotes, std::vector<uint32_t>{CtlNotifyProgressDone});
    for (int i = 0; i < 10; ++i) Step(0.05f);
    EXPECT_EQ(gProgressNotes.size(), 1u);

    // Upward to the maximum; a value found above the maximum stops at once.
    CtlProgressSetMax(b, 3);
    CtlProgressSetRate(b, 100);
    Step(1);
    EXPECT_EQ(CtlProgressGetValue(b), 3u);
    EXPECT_EQ(gProgressNotes.size(), 2u);
    CtlProgressSetValue(b, 9);
    CtlProgressSetRate(b, 1);
    Step(0.01f);
    EXPECT_EQ(CtlProgressGetValue(b), 9u);
    EXPECT_EQ(gProgressNotes.size(), 3u);
}

TEST_F(CtlProgress, FillAndTexts) {
    // 40 % of a bar 200 wide fills 80 from its left edge.
    const FrameId b = Bar(CtlProgressStylePercent, 200, 30);
    FrameSendMsg(b, CtlMsgProgressSetPercent, reinterpret_cast<void*>(uintptr_t{40}), nullptr);
    Draw();
    ASSERT_EQ(gProgressFills.size(), 1u);
    EXPECT_EQ(gProgressFills[0], (std::vector<float>{0, 0, 80, 30}));
    EXPECT_EQ(gProgressTexts, std::vector<std::u16string>{u"40%"});

    // Maximum 0: no fill, and the percentage of nothing.
    CtlProgressSetMax(b, 0);
    Draw();
    EXPECT_TRUE(gProgressFills.empty());
    EXPECT_EQ(gProgressTexts, std::vector<std::u16string>{u"0%"});

    const FrameId ratio = Bar(CtlProgressStyleRatio, 200, 30);
    CtlProgressSetValue(ratio, 7);
    Draw();
    EXPECT_EQ(gProgressTexts, std::vector<std::u16string>{u"7 / 100"});

    // Taller than wide: the fill grows upward and no text is drawn.
    const FrameId tall = Bar(CtlProgressStylePercent, 100, 200);
    CtlProgressSetValue(tall, 25);
    Draw();
    ASSERT_EQ(gProgressFills.size(), 1u);
    EXPECT_EQ(gProgressFills[0], (std::vector<float>{0, 0, 100, 50}));
    EXPECT_TRUE(gProgressTexts.empty());

    // The percentage of a large maximum does not overflow.
    CtlProgressSetMax(ratio, 4000000000u);
    FrameSendMsg(ratio, CtlMsgProgressSetPercent, reinterpret_cast<void*>(uintptr_t{50}), nullptr);
    EXPECT_EQ(CtlProgressGetValue(ratio), 2000000000u);
}

TEST_F(CtlProgress, LabelsAndMeasure) {
    const FrameId auto_ = Bar(CtlProgressStylePercent, 200, 30);
    Draw();
    EXPECT_FATAL(FrameSendMsg(auto_, CtlMsgProgressSetLabel, const_cast<char16_t*>(u"x"), nullptr), "");
    uint32_t* none = nullptr;
    EXPECT_FATAL(FrameSendMsg(auto_, CtlMsgProgressGetValue, nullptr, none), "");

    float size[2];
    FrameMeasure(size, auto_, 300, 0);
    EXPECT_FLOAT_EQ(size[0], 300);
    EXPECT_FLOAT_EQ(size[1], FrameGetFontHeight(auto_) * 1.5f);

    // A plain bar shows no text until its label's decode arrives; null removes it.
    const FrameId plain = Bar(0, 200, 30);
    Draw();
    EXPECT_TRUE(gProgressTexts.empty());
    FrameSendMsg(plain, CtlMsgProgressSetLabel, nullptr, nullptr);
    Draw();
    EXPECT_TRUE(gProgressTexts.empty());
}

}  // namespace
