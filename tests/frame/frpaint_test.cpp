// The solid paint procedure as a base: paints get their layer's colour over the painted
// rectangle, other messages pass to the procedure below; and tooltip descriptions as a
// frame keeps them.
#include "frame/paint/frpaint.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/api/frame_internal.h"
#include "frame/tip/frtip.h"
#include "support/fatal.h"

namespace {

struct Filled {
    FrameId frame;
    uint32_t layer;
    std::vector<float> rect;
    uint32_t argb, flags;
};
std::vector<Filled> g_filled;
std::vector<uint32_t> g_user;

void Record(FrameId frame, uint32_t layer, const float rect[4], uint32_t argb, uint32_t flags) {
    g_filled.push_back({frame, layer, {rect[0], rect[1], rect[2], rect[3]}, argb, flags});
}
const FrPaintLayerOps kOps = {&Record};

// A procedure naming the solid paint procedure as its base and passing every message on.
uint32_t OnSolid(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &FrSolidPaintProc;
        return 0;
    }
    if (msg->msg >= FrameMsgFirstUser) g_user.push_back(msg->msg);
    return FrameCallBase(msg, arg, out);
}

uint32_t Tip(const FrameMsg*, void*, void*) { return 0; }

class FramePaint : public ::testing::Test {
protected:
    void SetUp() override {
        FrRootCreate();
        FrPaintSetLayerOps(&kOps);
        g_filled.clear();
        g_user.clear();
    }
    void TearDown() override {
        FrPaintSetLayerOps(nullptr);
        FrRootDestroy();
        FrRecycleIds();
    }
};

TEST_F(FramePaint, EachLayerIsFilledWithItsColour) {
    const uint32_t want[FrLayerCount] = {0xFF000000, 0xFF202020, 0xFF808080, 0xFFFFFFFF, 0xFF808080,
                                         0xFF808080, 0xFFFFFFFF, 0xFFFFFFFF, 0x20000000, 0x20000000};
    FrameId f = FrameCreate(0, 0, 0, &OnSolid, nullptr, nullptr);
    for (uint32_t layer = 0; layer < FrLayerCount; ++layer) {
        FramePaintMsg paint{0, 0, {1, 2, 30, 40}, layer, 0};
        FrameHandlerSend(f, FrameMsgPaint, &paint, nullptr);
        ASSERT_EQ(g_filled.size(), layer + 1);
        EXPECT_EQ(g_filled.back().frame, f);
        EXPECT_EQ(g_filled.back().layer, layer);
        EXPECT_EQ(g_filled.back().rect, (std::vector<float>{1, 2, 30, 40}));
        EXPECT_EQ(g_filled.back().argb, want[layer]) << layer;
        EXPECT_EQ(g_filled.back().flags, 992u);
    }
    FramePaintMsg bad{0, 0, {0, 0, 1, 1}, 10, 0};
    EXPECT_FATAL(FrameHandlerSend(f, FrameMsgPaint, &bad, nullptr), nullptr);
    // Other messages reach the procedure above and go on below without a paint.
    FrameSendMsg(f, 100, nullptr, nullptr);
    EXPECT_EQ(g_user, (std::vector<uint32_t>{100}));
    EXPECT_EQ(g_filled.size(), FrLayerCount);
}

TEST_F(FramePaint, TipDescriptionsKeepTheirPlacementAndCopyTheirParameter) {
    FrameId f = FrameCreate(0, 0, 0, &OnSolid, nullptr, nullptr);
    EXPECT_EQ(FrameHasTip(f), 0u);
    const float offset[2] = {4, 5};
    FrameSetTipPlacement(f, 2, 8, offset);
    EXPECT_EQ(FrameHasTip(f), 0u);   // placement alone names no procedure
    char text[] = "hello";
    FrameSetTip(f, 7, &Tip, text, sizeof text);
    text[0] = 'j';
    EXPECT_EQ(FrameHasTip(f), 1u);
    const FrTipDesc* d = FrTipGet(f);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(static_cast<const char*>(d->param), "hello");
    FrameClearTip(f);
    EXPECT_EQ(FrameHasTip(f), 0u);
    EXPECT_EQ(d->frameAnchor, 2u);   // placement survives clearing
    EXPECT_EQ(d->tipAnchor, 8u);
    EXPECT_EQ(d->offset[1], 5.0f);
    FrameSetTip(f, 0, &Tip, text, 0);   // size 0: the caller's pointer as it is
    EXPECT_EQ(FrameHasTip(f), 1u);
    EXPECT_EQ(d->param, text);
    EXPECT_FATAL(FrameSetTip(f, 0, nullptr, nullptr, 0), nullptr);
    EXPECT_FATAL(FrameSetTip(f, 0, &Tip, nullptr, 4), nullptr);
}

}  // namespace
