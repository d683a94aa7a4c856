// Performance counters over the one-second window of frame snapshots, the back
// ends' counter entry, and graphs as the back end reads them.
#include "graphics/perf/grperf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/id/grid.h"
#include "graphics/perf/grperf_internal.h"
#include "graphics/perf/grperfgraph.h"
#include "graphics/support/gfxtest.h"
#include "graphics/support/simclock.h"
#include "support/fatal.h"

namespace {

// Runs the counters on a clock that the tests advance by hand, so windows and averages come out as
// exact numbers.
class GrPerfTest : public GfxTest {
protected:
    void SetUp() override {
        // The clock has to be in place before the base class restarts the counters, or their first
        // time stamp would not be simulated time.
        clock_ = std::make_unique<SimClock>();
        GfxTest::SetUp();  // restarts the counters at the simulated time
    }
    void TearDown() override {
        // Reverse order: the base class tears down while the simulated clock still exists.
        GfxTest::TearDown();
        clock_.reset();
    }
    std::unique_ptr<SimClock> clock_;
};

TEST_F(GrPerfTest, BeforeTheFirstTickEveryModeIsZero) {
    // Until a tick closes a frame there is nothing to average, so the 7 shows only in the count
    // since the last tick.
    GrPerfAdd(12, 7);
    for (uint32_t mode : {GrPerfModeFrameAverage, GrPerfModeLastFrame, GrPerfModeWindow, GrPerfModeTotal})
        EXPECT_EQ(GrPerfGetCounter(12, mode), 0u) << mode;
    EXPECT_EQ(GrPerfGetCounter(12, GrPerfModeSinceTick), 7u);
}

TEST_F(GrPerfTest, TheWindowCoversTheLastSecond) {
    // 150 frames of 10 ms make 1.5 s, so the window holds the last 100 of them: 100 * 1000 =
    // 100000, against a total of 150000. Counter 4 rises by one a tick without an add here.
    for (int frame = 0; frame < 150; ++frame) {
        clock_->Advance(10);
        GrPerfAdd(12, 1000);
        GrPerfFrameTick();
    }
    // Added after the last tick, so it belongs to no finished frame and must leave the window and
    // the total alone.
    GrPerfAdd(12, 3);
    struct Case {
        uint32_t index, mode, value;
    };
    const Case cases[] = {
        {12, GrPerfModeLastFrame, 1000},    {12, GrPerfModeFrameAverage, 1000}, {12, GrPerfModeWindow, 100000},
        {4, GrPerfModeWindow, 100},         {12, GrPerfModeTotal, 150000},      {12, GrPerfModeSinceTick, 3},
        {4, GrPerfModeTotal, 150},          {4, GrPerfModeLastFrame, 1},        {0, GrPerfModeWindow, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GrPerfGetCounter(c.index, c.mode), c.value) << c.index << " " << c.mode;
}

TEST_F(GrPerfTest, TheAverageRoundsAndFollowsUnevenFrames) {
    // Two frames 600 ms apart carry 3 and 4; the window still reaches back to the start.
    clock_->Advance(600);
    GrPerfAdd(12, 3);
    GrPerfFrameTick();
    // The second tick falls at 1200 ms, and one second back is 200 ms, where no snapshot lies. The
    // window then begins at the older one, at 0; begun at 600 ms it would give 4 and not 7.
    clock_->Advance(600);
    GrPerfAdd(12, 4);
    GrPerfFrameTick();
    EXPECT_EQ(GrPerfGetCounter(12, GrPerfModeWindow), 7u);
    EXPECT_EQ(GrPerfGetCounter(12, GrPerfModeFrameAverage), 4u);  // 7 / 2 rounded
    clock_->Advance(1000);
    GrPerfFrameTick();
    // Now the window starts at the second frame: one frame added nothing.
    EXPECT_EQ(GrPerfGetCounter(12, GrPerfModeWindow), 0u);
    EXPECT_EQ(GrPerfGetCounter(4, GrPerfModeWindow), 1u);
}

TEST_F(GrPerfTest, TheBackEndsAddOnlyTheirCounters) {
    // Goes one past the last counter, so the first index out of range has to be refused as well.
    for (uint32_t index = 0; index < GrPerfCounterCount + 1; ++index) {
        SCOPED_TRACE(index);
        const bool theirs = index == 2 || index == 6 || index == 7 || (index >= 14 && index <= 17);
        if (theirs) {
            EXPECT_EQ(GrPerfAddCounter(index, 5), 5u);
            // The call returns the running sum, 5 + 6.
            EXPECT_EQ(GrPerfAddCounter(index, 6), 11u);
        } else {
            EXPECT_FATAL(GrPerfAddCounter(index, 1), "");
        }
    }
    EXPECT_FATAL(GrPerfGetCounter(18, 0), "");
    EXPECT_FATAL(GrPerfGetCounter(0, 5), "");
}

// Holds what the callback writes. The odd starting values, 99 and -1, make a count or a range that
// it left alone stand out.
struct Description {
    const char16_t* name = nullptr;
    uint32_t seriesCount = 99;
    char16_t* const* seriesNames = nullptr;
    const uint32_t* colours = nullptr;
    float range[2] = {-1, -1};
    uint32_t labelCount = 99;
    char16_t* const* labels = nullptr;
    // Reads as all ones until the back end stores a value with DdiSetPerfGraphValue.
    uint32_t word = 0;
};

Description Describe(const DdiCallbacks& cb, uint32_t id) {
    Description d;
    cb.DdiGetPerfGraphInfo(id, &d.name, &d.seriesCount, &d.seriesNames, &d.colours, d.range, &d.labelCount,
                           &d.labels, &d.word);
    return d;
}

TEST_F(GrPerfTest, TheDevicesGraphAsTheBackEndReadsIt) {
    HGrDevice h = Device();
    const uint32_t id = Dev(h)->frameTimeGraph->Id();
    const Description d = Describe(rec.callbacks, id);
    EXPECT_EQ(std::u16string(d.name), u"Frame Time (ms)");
    ASSERT_EQ(d.seriesCount, 2u);
    EXPECT_EQ(std::u16string(d.seriesNames[0]), u"Time");
    EXPECT_EQ(std::u16string(d.seriesNames[1]), u"Smooth time");
    EXPECT_EQ(d.colours[0], 0xFF4040FFu);
    EXPECT_EQ(d.colours[1], 0xFFFFFF00u);
    EXPECT_EQ(d.range[0], 0.0f);
    EXPECT_EQ(d.range[1], 100.0f);
    EXPECT_EQ(d.labelCount, 0u);
    EXPECT_EQ(d.word, 0xFFFFFFFFu);
    rec.callbacks.DdiSetPerfGraphValue(id, 0x1234);
    EXPECT_EQ(Describe(rec.callbacks, id).word, 0x1234u);
}

TEST_F(GrPerfTest, GraphsCarryTheirLabelsAndSamples) {
    HGrDevice device = Device();
    const char16_t* series[] = {u"a", u"b", u"c"};
    const uint32_t colours[] = {1, 2, 3};
    const float range[2] = {-5, 5};
    const char16_t* labels[] = {u"one", u"two"};
    HGrPerfGraph h = GrPerfGraphCreate(u"Graph", 3, series, colours, range, 2, labels);
    auto* graph = static_cast<GrPerfGraph*>(GrIdObjectFromHandle(GrIdTypePerfGraph, h));
    const uint32_t id = graph->Id();
    const Description d = Describe(rec.callbacks, id);
    ASSERT_EQ(d.labelCount, 2u);
    EXPECT_EQ(std::u16string(d.labels[1]), u"two");
    EXPECT_EQ(d.range[0], -5.0f);

    // Drops what was recorded so far, which leaves the sample's command as the one block to check.
    Take();
    const float sample[3] = {1.5f, 2.5f, -3};
    GrPerfGraphAddSampleByHandle(h, sample);
    GrDevSubmit(device);
    std::vector<RecBlock> blocks = Take();
    ASSERT_EQ(blocks.size(), 1u);
    // 0x14 is the command's length, 20 bytes: 4 for itself, 4 for the code 0x1e, 4 for the id and
    // 8 for a pointer. The command carries the address of the graph's array, not the floats.
    EXPECT_EQ(blocks[0].bytes, RecHex("14000000 1e000000") + RecLe(id) + RecPtr(graph->values.Data()));
    EXPECT_EQ(graph->values[2], -3.0f);

    HandleClose(h);
    // A destroyed graph's id describes as nothing, without failing.
    const Description gone = Describe(rec.callbacks, id);
    EXPECT_EQ(gone.seriesCount, 0u);
    EXPECT_EQ(gone.labelCount, 0u);
    EXPECT_EQ(gone.name, nullptr);
    EXPECT_EQ(Describe(rec.callbacks, 100000).seriesCount, 0u);
}

TEST_F(GrPerfTest, GraphMisuseIsFatal) {
    const char16_t* series[] = {u"a"};
    const uint32_t colours[] = {1};
    const char16_t* labels[33] = {};
    // The entries are all filled, so that the count of 33 is what fails below; 32 labels are
    // accepted.
    for (auto& l : labels) l = u"l";
    EXPECT_FATAL(GrPerfGraphCreate(u"g", 0, series, colours, nullptr, 0, nullptr), "");
    EXPECT_FATAL(GrPerfGraphCreate(nullptr, 1, series, colours, nullptr, 0, nullptr), "");
    EXPECT_FATAL(GrPerfGraphCreate(u"g", 1, series, colours, nullptr, 33, labels), "");
    // A sample needs the default device.
    GrPerfGraph* graph = GrPerfGraphCreateInternal(u"g", 1, series, colours, nullptr, 32, labels);
    const float v = 1;
    EXPECT_FATAL(GrPerfGraphAddSample(graph, &v), "");
    // The internal call returns the object and not a handle, so its reference is dropped directly.
    graph->Release();
}

}  // namespace
