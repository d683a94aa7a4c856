#include "graphics/support/gfxtest.h"

#include "graphics/device/grdevlater.h"
#include "graphics/perf/grperf_internal.h"
#include "graphics/xform/grtrans.h"

void GfxTest::SetUp() {
    ASSERT_EQ(GrDevCount(), 0u) << "a test before this one left a device";
    GrDevForgetApi();
    GrDevFrameRestart();
    GrPerfRestart();
    GrDevSetLaterOps(nullptr);
    // Transforms multiply into the stacks' tops: a matrix one test leaves would move or
    // cull what the next one draws.
    for (uint32_t stack : {GrTransProjection, GrTransView, GrTransWorld}) GrTransLoadIdentity(stack);
}

void GfxTest::TearDown() {
    for (HGrDevice d : devices) HandleClose(d);
    devices.clear();
    GrDevSetLaterOps(nullptr);
    GrDevForgetApi();
    EXPECT_EQ(GrDevCount(), 0u);
}

HGrDevice GfxTest::Device() {
    HGrDevice d = GrDeviceCreate(3, 0, nullptr);
    EXPECT_NE(d, nullptr);
    devices.push_back(d);
    return d;
}

std::vector<RecBlock> GfxTest::Take() {
    std::vector<RecBlock> out;
    out.swap(rec.blocks);
    return out;
}
