// The performance overlay over the sample scene on the GL layer: the frame-time
// graph's plot, grid and panels drawn into the captured frame, the scene's own
// drawing unharmed by the overlay's states, and with frame times from a simulated
// clock the whole overlay against its golden.
#include <gtest/gtest.h>

#include "base/time/handle.h"
#include "graphics/d3d9/dx9golden.h"
#include "graphics/debug/grdebug.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/render/grsample.h"
#include "graphics/support/simclock.h"
#include "oslayer/sdl/sdldraw.h"
#include "support/loglines.h"

namespace {

using Dx9PerfHudGolden = Dx9GoldenTest;

TEST_F(Dx9PerfHudGolden, FrameTimeGraphOverTheSampleScene) {
    LogLines warnings(2);
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    GrSampleScene scene;
    ASSERT_TRUE(GrSampleSceneCreate(&scene));
    const auto draw = [&] { GrSampleSceneDraw(device, &scene, 0.5f); };
    const auto plain = Frames(device, draw);
    GrDevSetDebugMode(device, 1);
    // Some frames first, each with its frame-time sample.
    for (int i = 0; i < 5; ++i) {
        draw();
        GrDevPresent(device);
    }
    const auto frame = Frames(device, draw);
    GrSampleSceneDestroy(&scene);
    HandleClose(device);
    // The frame times vary from run to run, so no golden: the fixed parts are checked.
    uint32_t white = 0;
    for (uint32_t p : frame) white += p == 0xFFFFFF;
    EXPECT_GT(white, 100u) << "outlines";
    EXPECT_EQ(frame[128 * 256 + 2], GrSampleClearColour & 0xFFFFFF) << "left of the plot";
    // The plot's left edge; the graph's lines start on it, so the measured frame times
    // may cover a stretch of it.
    uint32_t edge = 0;
    for (uint32_t y = 60; y < 196; ++y) edge += frame[y * 256 + 4] == 0xFFFFFF;
    EXPECT_GT(edge, 60u) << "the plot's left edge";
    // The box between the plot and the legend is drawn as without the overlay: the
    // overlay's states and vertex formats do not leak into the next frame's draws.
    uint32_t changed = 0;
    for (uint32_t y = 90; y < 170; ++y)
        for (uint32_t x = 72; x < 130; ++x) changed += plain[y * 256 + x] != frame[y * 256 + x];
    EXPECT_EQ(changed, 0u);
    for (const std::string& line : warnings.Take())
        if (line.find("Sort order") == std::string::npos) ADD_FAILURE() << line;
}

TEST_F(Dx9PerfHudGolden, FixedFrameTimesDrawTheGoldenGraph) {
    // The frame times come from the clock between presents: a simulated one makes
    // them, and so the graph, the same on every run.
    SimClock clock;
    // The overlay's text comes from the drawn windows' font.
    ASSERT_TRUE(SdlDrawStartup("offscreen"));
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    GrDevSetDefault(device);
    GrSampleScene scene;
    ASSERT_TRUE(GrSampleSceneCreate(&scene));
    GrDevSetDebugMode(device, 1);
    GrDevFrameRestart();
    const auto draw = [&] { GrSampleSceneDraw(device, &scene, 0.5f); };
    // A ramp of frame times up past the range, a dip and a steady stretch.
    static const uint32_t kMs[] = {5, 10, 20, 30, 45, 60, 80, 95, 120, 70, 40, 16, 16, 16, 33, 33, 16, 16, 8, 25};
    for (uint32_t ms : kMs) {
        draw();
        clock.Advance(ms);
        GrDevPresent(device);
    }
    const auto frame = Frames(device, draw);
    GrSampleSceneDestroy(&scene);
    HandleClose(device);
    SdlDrawShutdown();
    ExpectGolden("perfhud", frame);
    uint32_t white = 0;
    for (uint32_t p : frame) white += p == 0xFFFFFF;
    EXPECT_GT(white, 100u) << "outlines";
}

}  // namespace
