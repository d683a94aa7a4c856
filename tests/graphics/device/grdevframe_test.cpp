// The frame cycle: scenes and their submissions, the frame-time samples and their
// smoothing, the reset flag of Present, the order of the per-frame upkeep, and a
// steady frame that allocates nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/core/mem.h"
#include "graphics/device/grdevlater.h"
#include "graphics/perf/grperf.h"
#include "graphics/perf/grperfgraph.h"
#include "graphics/support/alloccount.h"
#include "graphics/support/gfxtest.h"
#include "graphics/support/simclock.h"
#include "support/fatal.h"

namespace {

using Codes = std::vector<std::vector<uint32_t>>;

// Each test runs a device against a simulated clock, so frame lengths after the first Present are
// exactly what the test advances, and reads the commands sent back from the recorder.
class GrDevFrameTest : public GfxTest {
protected:
    void SetUp() override {
        // The clock is made before the base set-up and destroyed after the base tear-down, so
        // device code running in either one still finds it.
        clock_ = std::make_unique<SimClock>();
        GfxTest::SetUp();
    }
    void TearDown() override {
        GfxTest::TearDown();
        clock_.reset();
    }
    // Validating applies the settings a new device has pending, and Take drops the commands
    // recorded so far, so the next Take holds just what the test caused.
    HGrDevice Quiet() {
        HGrDevice h = Device();
        GrDevValidate(h);
        Take();
        return h;
    }
    // The frame-time graph's latest sample {milliseconds, smoothed}.
    static std::pair<float, float> Sample(HGrDevice h) {
        const GrPerfGraph* g = GrDevFind(h)->frameTimeGraph;
        return {g->values[0], g->values[1]};
    }
    std::unique_ptr<SimClock> clock_;
};

TEST_F(GrDevFrameTest, AFlushOnAnIdleDeviceSendsTheQueueAndLeavesTheFrameOpen) {
    HGrDevice h = Quiet();
    GrDevSetModeValue(h, 2, 3, 25);  // not the current bank: nothing to apply
    GrDevice* dev = Dev(h);
    GrDevWrite<DdiSetHazeCmd>(dev, DdiCmdSetHaze);
    EXPECT_EQ(GrDevFlush(h), 1u);
    EXPECT_EQ(RecCodeLists(Take()), Codes{{DdiCmdSetHaze}});
    // A flush closes its scene but not the frame; closing the frame is left to Present.
    EXPECT_EQ(dev->frameOpen, 1u);
    EXPECT_EQ(dev->sceneOpen, 0u);
    // An empty flush still opens and closes a scene, sending nothing.
    EXPECT_EQ(GrDevFlush(h), 1u);
    EXPECT_TRUE(Take().empty());
    // The clear is needed to see the failure: with empty buffers no block is sent, no answer comes
    // back, and the flush would return 1 as it did above.
    rec.result = DdiFailed;
    GrDevClear(h, 2, nullptr);
    EXPECT_EQ(GrDevFlush(h), 0u);
}

// The device is deliberately not validated here, so its settings are still pending when the clear
// opens a scene. They go out at once in a block of their own, while the clear waits for Present
// and shares a block with the frame-time sample and the present command.
TEST_F(GrDevFrameTest, AScenesStartAppliesPendingSettingsFirst) {
    HGrDevice h = Device();
    Take();
    GrDevClear(h, 1, nullptr);
    EXPECT_EQ(Dev(h)->sceneOpen, 1u);
    // Settings may not be applied while a scene is open, so validating between the clear and the
    // Present is fatal.
    EXPECT_FATAL(GrDevValidate(h), "");
    GrDevPresent(h);
    EXPECT_EQ(RecCodeLists(Take()),
              (Codes{{DdiCmdApplySettings}, {DdiCmdClear, DdiCmdPerfGraph, DdiCmdPresent}}));
    EXPECT_EQ(Dev(h)->frameOpen, 0u);
    EXPECT_EQ(Dev(h)->sceneOpen, 0u);
}

// The first sample is at least 250 ms, long enough for the smoother to hand it through whole, and
// nothing is held back yet that could be added to it.
TEST_F(GrDevFrameTest, TheFirstPresentPassesUnsmoothed) {
    HGrDevice h = Quiet();
    GrDevPresent(h);
    const auto [ms, smoothed] = Sample(h);
    EXPECT_GE(ms, 250.0f);
    EXPECT_EQ(smoothed, ms);
}

// The long first frame leaves no residual, so 200 equal frames are enough for the smoothed value
// to settle within 0.01 ms of 20.
TEST_F(GrDevFrameTest, SteadyFramesConvergeOnTheirLength) {
    HGrDevice h = Quiet();
    GrDevPresent(h);
    for (int frame = 0; frame < 200; ++frame) {
        clock_->Advance(20);
        GrDevPresent(h);
    }
    const auto [ms, smoothed] = Sample(h);
    EXPECT_FLOAT_EQ(ms, 20.0f);
    EXPECT_NEAR(smoothed, 20.0f, 0.01f);
}

TEST_F(GrDevFrameTest, ALongFrameCarriesTheResidualAndRestartsIt) {
    // The smoother keeps time: what it holds back is the residual, and a long frame
    // hands all of it out.
    const float shortFrames[] = {0.016f, 0.040f, 0.012f, 0.100f, 0.020f, 0.033f, 0.008f};
    // The sums are doubles so that adding up seven floats does not blur the small difference taken
    // from them. The inputs total 0.229 s; if the smoother had returned 0.220 s so far, the
    // residual would be 0.009 s and the next long frame would come back as 0.309 s.
    double in = 0, out = 0;
    for (float x : shortFrames) {
        in += x;
        out += GrDevSmoothFrameTime(x);
    }
    const double residual = in - out;
    // A residual of nearly zero would let the next check pass even if the smoother dropped it, so
    // it must be clearly non-zero first.
    EXPECT_GT(std::abs(residual), 0.001);
    EXPECT_NEAR(GrDevSmoothFrameTime(0.3f), 0.3 + residual, 1e-5);
    // The same length again comes back unchanged, which shows the residual was cleared. So does
    // 0.25 s.
    EXPECT_FLOAT_EQ(GrDevSmoothFrameTime(0.3f), 0.3f);
    EXPECT_FLOAT_EQ(GrDevSmoothFrameTime(0.25f), 0.25f);
}

TEST_F(GrDevFrameTest, ALongFrameThroughPresent) {
    HGrDevice h = Quiet();
    GrDevPresent(h);
    for (uint32_t ms : {20, 20, 35, 20, 300}) {
        clock_->Advance(ms);
        GrDevPresent(h);
    }
    const auto [ms, smoothed] = Sample(h);
    EXPECT_FLOAT_EQ(ms, 300.0f);
    EXPECT_NE(smoothed, 300.0f);  // the residual of the short frames came along
    // A second long frame finds nothing held back, so measured and smoothed values agree.
    clock_->Advance(300);
    GrDevPresent(h);
    EXPECT_FLOAT_EQ(Sample(h).second, 300.0f);
}

TEST_F(GrDevFrameTest, AResetMarksOnlyTheNextPresent) {
    HGrDevice h = Quiet();
    const uint32_t id = Dev(h)->Id();
    GrDevPresent(h);
    // The back end reports the restored device through its callback. The mark is used up by the
    // next Present, so three presents carry 0, 1, 0.
    rec.callbacks.DdiDeviceRestored(id);
    GrDevPresent(h);
    GrDevPresent(h);
    std::vector<RecBlock> blocks = Take();
    // A command is its size at byte 0, its code at byte 4 and its payload from byte 8. Reading one
    // byte of the code and of the flags is enough because both values are small and little-endian.
    std::vector<uint32_t> flags;
    for (const RecBlock& b : blocks)
        for (const std::vector<uint8_t>& cmd : RecCommands(b.bytes))
            if (cmd[4] == DdiCmdPresent) flags.push_back(cmd[8]);
    EXPECT_EQ(flags, (std::vector<uint32_t>{0, 1, 0}));
}

TEST_F(GrDevFrameTest, APresentWithoutADefaultDeviceSendsNoSample) {
    // This device is created first and then closed. The second one stays open but does not take
    // over as default, so its Present carries no frame-time sample.
    HGrDevice first = GrDeviceCreate(3, 0, nullptr);
    HGrDevice second = Quiet();
    HandleClose(first);
    Take();
    GrDevPresent(second);
    EXPECT_EQ(RecCodeLists(Take()), Codes{{DdiCmdPresent}});
}

// The list is a static behind a function because the lambdas in the operations table are plain
// function pointers and cannot capture a local one.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Each step is stored with the frame counter's total, so an entry also tells whether it ran before
// or after the counter's tick.
void Note(const char* step) {
    Calls().push_back(std::string(step) + " " + std::to_string(GrPerfGetCounter(GrPerfCounterFrames, GrPerfModeTotal)));
}

TEST_F(GrDevFrameTest, TheUpkeepRunsInItsOrder) {
    // The hooks for view shutdown and for debug clears are filled in as well, so a call to either
    // during Present would appear as an extra entry and fail the comparison.
    static const GrDevLaterOps ops = {
        .modelUnqueueAll = [](uint32_t) { Note("unqueue"); },
        .fontFrameUpkeep = [] { Note("fonts"); },
        .lightEndScene = [] { Note("lights scene"); },
        .lightFrameRoll = [] { Note("lights frame"); },
        .textureResetBudget = [] { Note("budget"); },
        .materialPollFiles = [] { Note("materials"); },
        .textureUpkeep = [] { Note("textures"); },
        .texCubeUpkeep = [] { Note("cubes"); },
        .fntColorExpire = [](uint32_t force) { Note(force ? "ramps forced" : "ramps"); },
        .viewShutdown = [] { Note("views"); },
        .textureFlushDirty = [] { Note("submit"); },
        .debugClearHook = [](RefObject*, uint32_t*, uint32_t*) { Note("debug"); },
    };
    HGrDevice h = Quiet();
    // The table is installed after the device is ready and the static list is emptied, so set-up
    // work leaves no entries.
    GrDevSetLaterOps(&ops);
    Calls().clear();
    GrDevPresent(h);
    // The frame counter shows where the tick falls: after the light roll, before the budget.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"submit 0", "unqueue 0", "lights scene 0", "fonts 0",
                                                 "lights frame 0", "budget 1", "materials 1", "textures 1",
                                                 "cubes 1", "ramps 1"}));
}

TEST_F(GrDevFrameTest, ADebugObjectMayOverrideAClear) {
    struct Debug : RefObject {};
    static const GrDevLaterOps ops = [] {
        // Starting from the current table keeps the other operations as they are and replaces this
        // one hook.
        GrDevLaterOps o = GrDevLater();
        o.debugClearHook = [](RefObject*, uint32_t* flags, uint32_t* colour) {
            *flags |= 1;
            *colour = 0x00000080;
        };
        return o;
    }();
    HGrDevice h = Quiet();
    GrDevSetLaterOps(&ops);
    // The first clear runs without a debug object and keeps its own values: flags 2 and, for the
    // null colour, 0. The second passes through the hook, so its flags become 2 | 1 = 3 and its
    // colour 0x80.
    GrDevClear(h, 2, nullptr);
    Dev(h)->debugObject = new Debug;
    Dev(h)->debugObject->AddRef();
    GrDevClear(h, 2, nullptr);
    GrDevFlush(h);
    std::vector<RecBlock> blocks = Take();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].bytes, RecHex("10000000 00000000 02000000 00000000  10000000 00000000 03000000 80000000"));
}

TEST_F(GrDevFrameTest, ASteadyFrameAllocatesNothing) {
    HGrDevice h = Quiet();
    // Storing blocks would itself allocate, so recording is off; the byte count goes on and later
    // shows that the frames were sent.
    rec.record = false;
    const uint32_t colour = 0xFF000000;
    auto frame = [&] {
        for (int i = 0; i < 10000; ++i) GrDevClear(h, 1, &colour);
        GrDevPresent(h);
        clock_->Advance(20);
    };
    // One frame runs before counting starts, so the buffers have already grown to the size a frame
    // needs.
    frame();
    const uint64_t bytesBefore = rec.byteCount;
    uint64_t allocations;
    {
        // Long enough for the counters' one-second history to fill and turn over.
        AllocCounter counter;
        for (int i = 0; i < 80; ++i) frame();
        // The count is read inside the scope, before the assertions can allocate anything of their
        // own.
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0u);
    // Every frame went out: 10,000 clears, the sample and the present.
    EXPECT_EQ(rec.byteCount - bytesBefore, 80u * (10000 * 16 + 20 + 12));
}

}  // namespace

namespace {

// One allocation comes from MemAlloc and one from the vector, so both routes are counted. Freeing
// the block does not lower the count.
TEST(AllocCounterTest, SeesTheAllocationsOfTheThread) {
    AllocCounter counter;
    void* block = MemAlloc(100, 0, "test", 1);
    std::vector<int> v(5);
    MemFree(block);
    EXPECT_EQ(counter.Count(), 2u);
}

}  // namespace
