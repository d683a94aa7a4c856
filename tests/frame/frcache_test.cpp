// The draw cache: which frames the order list holds and at what depth (hidden
// interface, excluded parents, sibling keys), the commands of one frame's layers, frames
// off screen, a viewport empty after clamping, and replaying an unchanged list.
#include "frame/cache/frcache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/loop/frloop.h"
#include "frame/relation/frrelation.h"
#include "support/loglines.h"
#include "support/rootfixture.h"

namespace {

// Fills the layers named by the frame's user word, one outline each.
uint32_t LayerProc(const FrameMsg* m, void*, void*) {
    if (m->msg != FrameMsgBuildLayers) return 0;
    const uint32_t layers = FrameGetUserData(m->frame);
    for (uint32_t l = 0; l < FrameLayerCount; ++l) {
        if (!(layers & (1u << l))) continue;
        const float r[4] = {0, 0, 4, 4};
        const uint32_t colour = 0xFFFFFFFF;
        FrameSetLayerOutline(m->frame, r, &colour, 0xFFFFFFFF, l, nullptr);
    }
    return 0;
}

uint32_t g_selfDraws = 0;
uint32_t CountSelfDraw(const FrameMsg* m, void*, void*) {
    if (m->msg == FrameMsgSelfDraw) ++g_selfDraws;
    return 0;
}

class FrCacheTest : public FrameRootTest {
protected:
    FrameId Make(FrameId parent, float x, float y, float w, float h, uint32_t layers = 0, uint32_t style = 0) {
        FrameId f = FrameCreate(parent, style, ++next, LayerProc, nullptr, nullptr);
        FrameSetUserData(f, layers);
        FrameSetRect(f, x, y, w, h);
        return f;
    }
    static void Settle() {
        FrProcessPositionQueue();
        FrContentUpdate(0.01f);
    }
    static std::vector<FrameId> Order() {
        uint32_t n;
        const FrameId* o = FrCacheGetOrder(&n);
        return {o, o + n};
    }
    static bool InOrder(FrameId f) {
        auto o = Order();
        return std::find(o.begin(), o.end(), f) != o.end();
    }
    uint32_t next = 0;
};

TEST_F(FrCacheTest, HiddenInterfaceKeepsFramesThatClearedTheBit) {
    FrameId parent = Make(0, 10, 10, 200, 200);
    FrameId kept = Make(parent, 0, 0, 50, 50);
    FrameId other = Make(parent, 0, 0, 50, 50);
    FrameSetHideWithUi(kept, 0);
    Settle();
    FrShowUi(0);
    FrShowUi(0);
    EXPECT_FALSE(InOrder(parent));
    EXPECT_FALSE(InOrder(other));
    EXPECT_TRUE(InOrder(kept)) << "drawn though its parent is not";
    FrShowUi(1);
    EXPECT_FALSE(InOrder(parent)) << "two hides need two shows";
    FrShowUi(1);
    EXPECT_TRUE(InOrder(parent));
    // A hidden parent hides every descendant, whatever their bits.
    FrameShow(parent, 0);
    EXPECT_FALSE(InOrder(kept));
}

TEST_F(FrCacheTest, ALaterSiblingKeyDrawsAboveTheEarlierGroup) {
    FrameId parent = Make(0, 10, 10, 300, 300);
    FrameId a = Make(parent, 0, 0, 50, 50);
    FrameId a1 = Make(a, 0, 0, 20, 20);
    FrameId a2 = Make(a1, 0, 0, 10, 10);
    FrameId b = Make(parent, 0, 0, 50, 50);
    FrameId b1 = Make(b, 0, 0, 20, 20);
    Settle();
    EXPECT_EQ(FrCacheGetDepth(b), FrCacheGetDepth(a)) << "equal keys share a depth";
    FrameSetChildOrder(b, 1);
    EXPECT_GT(FrCacheGetDepth(b), FrCacheGetDepth(a2));
    EXPECT_GT(FrCacheGetDepth(b1), FrCacheGetDepth(b));
    auto o = Order();
    auto at = [&o](FrameId f) { return std::find(o.begin(), o.end(), f) - o.begin(); };
    EXPECT_LT(at(a2), at(b));
    EXPECT_LT(at(a1), at(b1));
    // A top-level frame draws above the whole root tree.
    FrameId top = Make(0, 0, 0, 50, 50, 0, FrameStyleTopLevel);
    EXPECT_GT(FrCacheGetDepth(top), FrCacheGetDepth(b1));
}

TEST_F(FrCacheTest, CommandsOfOneFrameAndFramesOffScreen) {
    float sw, sh;
    FrGetScreenSize(&sw, &sh);
    FrameId f = Make(0, 10, 10, 100, 100, (1u << 0) | (1u << 4) | (1u << 9));
    FrameId off = Make(0, sw + 50, 10, 100, 100, 0x3FF);
    Settle();
    const auto& cmds = FrCacheCommands();
    const auto& frames = FrCacheCommandFrames();
    EXPECT_EQ(std::count(frames.begin(), frames.end(), off), 0) << "no viewport for a frame off screen";
    EXPECT_NE(std::count(frames.begin(), frames.end(), f), 0) << "the frame on screen has its commands";
    std::vector<uint32_t> kinds, counts;
    for (const FrCacheCommand& c : cmds) {
        kinds.push_back(c.kind);
        counts.push_back(c.count);
    }
    // The frame's client rectangle is its whole rectangle: one viewport for phases 1 and 2,
    // none for phase 3, and the three layers in their order with one model each.
    EXPECT_EQ(kinds, (std::vector<uint32_t>{3, 0, 0, 0}));
    EXPECT_EQ(counts, (std::vector<uint32_t>{0, 1, 1, 1}));
    uint32_t total = 0;
    for (const FrCacheCommand& c : cmds)
        if (c.kind == FrCacheRender) total += c.count;
    EXPECT_EQ(total, 3u) << "the frame off screen adds no models";
}

TEST_F(FrCacheTest, AnUnchangedFrameSetIsReplayed) {
    Make(0, 10, 10, 100, 100, 0x11);
    Settle();
    FrCacheDraw(0.01f);
    const uint32_t walks = FrCacheWalks(), builds = FrCacheBuilds();
    for (int i = 0; i < 3; ++i) {
        FrContentUpdate(0.01f);
        FrCacheDraw(0.01f);
    }
    EXPECT_EQ(FrCacheWalks(), walks);
    EXPECT_EQ(FrCacheBuilds(), builds);
    FrameId g = Make(0, 10, 10, 100, 100, 0x1);
    Settle();
    FrCacheDraw(0.01f);
    EXPECT_EQ(FrCacheWalks(), walks + 1) << "a new frame walks the tree again";
    FrameInvalidateLayers(g, 1);
    FrContentUpdate(0.01f);
    FrCacheDraw(0.01f);
    EXPECT_EQ(FrCacheWalks(), walks + 1) << "a layer change rebuilds only the commands";
    EXPECT_EQ(FrCacheBuilds(), builds + 2);
}

TEST_F(FrCacheTest, AViewportEmptyAfterClampingIsSkippedAndTheRestRuns) {
    float sw, sh;
    FrGetScreenSize(&sw, &sh);
    FrameId right = Make(0, sw - 60, 10, 50, 50, 0x1);
    FrameId left = Make(0, 10, 10, 50, 50, 0x1, FrameStyleTopLevel | FrameStyleSelfDraw);
    Settle();
    FrCacheCommands();
    // The screen narrows under the built list: the frame at the right edge is now beyond it.
    FrSetScreenSize(500, 1000);
    float nw, nh;
    FrGetScreenSize(&nw, &nh);
    ASSERT_LT(nw, sw - 60);
    g_selfDraws = 0;
    FrameAddHandler(left, &CountSelfDraw, 0);
    LogLines log(1);
    FrCacheDraw(0.01f);
    EXPECT_EQ(log.Count("FrCache: ignored invalid frame viewport rect ("), 1);
    EXPECT_EQ(g_selfDraws, 1u) << "the commands after it still run";
    (void)right;
}

}  // namespace

#include "graphics/device/grdev.h"
#include "graphics/support/recbackend.h"

namespace {

// On the recording back end: each viewport command sets the frame's rectangle over the
// screen, the layers go as draw batches, and the whole screen is set again at the end.
TEST_F(FrCacheTest, ReplayedOnTheRecordingBackEnd) {
    RecBackEnd rec;
    HGrDevice device = GrDeviceCreate(3, 0, nullptr);
    ASSERT_NE(device, nullptr);
    FrLoopSetDevice(device);
    float sw, sh;
    FrGetScreenSize(&sw, &sh);
    Make(0, sw / 4, sh / 2, sw / 2, sh / 4, 0x11);
    Settle();
    const uint32_t black = 0;
    GrDevClear(device, 1, &black);
    GrDevSubmit(device);
    rec.blocks.clear();
    FrCacheDraw(0.01f);
    GrDevSubmit(device);
    std::vector<std::vector<float>> viewports;
    uint32_t batches = 0;
    for (const RecBlock& b : rec.blocks)
        for (const auto& c : RecCommands(b.bytes)) {
            uint32_t code;
            std::memcpy(&code, c.data() + 4, 4);
            batches += code == 21;
            if (code != 20) continue;
            float r[4];
            std::memcpy(r, c.data() + 8, 16);
            viewports.push_back({r[0], r[1], r[2], r[3]});
        }
    ASSERT_EQ(viewports.size(), 2u);
    EXPECT_NEAR(viewports[0][0], 0.25f, 1e-5f);
    EXPECT_NEAR(viewports[0][2], 0.75f, 1e-5f);
    EXPECT_NEAR(viewports[0][3] - viewports[0][1], 0.25f, 1e-5f);
    EXPECT_EQ(viewports[1], (std::vector<float>{0, 0, 1, 1}));
    EXPECT_GE(batches, 1u) << "the layers reach the back end";
    GrDevPresent(device);
    // The models and their views go before the device does.
    FrRootDestroy();
    FrCacheReset();
    FrLoopSetDevice(nullptr);
    HandleClose(device);
    FrRootCreate();
}

}  // namespace
