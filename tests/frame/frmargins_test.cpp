/*
 * Checks how frames are set into a rectangle by flags and how that rectangle is used up on the
 * way. MarginsPlace measures a frame, positions it in the caller's rectangle and, with the Consume
 * flags, moves an edge so that the next call continues from there. MarginsPlaceFrame does the same
 * sums without moving the frame, and MarginsShrinkRect cuts the edges directly. Rectangles hold
 * left, bottom, right, top with y upwards and are changed in place, so the order of calls decides
 * the result.
 */
#include "frame/margins/frmargins.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/rect/frrect.h"
#include "support/fatal.h"
#include "support/measured.h"

namespace {


class FrameMargins : public ::testing::Test {
protected:
    void SetUp() override {
        FrRootCreate();
        FrSetScreenSize(1024, 768);
        FrProcessPositionQueue();
        MeasuredSizes().clear();
    }
    void TearDown() override {
        FrRootDestroy();
        FrRecycleIds();
    }
    static FrameId Make(float w, float h) {
        FrameId f = FrameCreate(FrRootId(), 0, 0, MeasuredProc, nullptr, nullptr);
        MeasuredSizes()[f] = {w, h};
        return f;
    }
    static std::vector<float> Outer(FrameId f) {
        FrProcessPositionQueue();
        float r[4];
        FrameGetOuterRect(r, f);
        return {r[0], r[1], r[2], r[3]};
    }
};

TEST_F(FrameMargins, ButtonsSideBySideFromTheLeft) {
    FrameId b[3] = {Make(60, 20), Make(90, 25), Make(40, 20)};
    float rect[4] = {10, 100, 310, 200};
    float used[3];
    // The left edge moves from 10 to 70, 160 and 200 as the widths are taken. Without ConsumeY the
    // bottom stays at 100, so the buttons share a baseline and keep their own heights.
    for (int i = 0; i < 3; ++i) used[i] = MarginsPlace(b[i], MarginsLeft | MarginsBottom | MarginsConsumeX, rect, nullptr);
    EXPECT_EQ(std::vector<float>(used, used + 3), (std::vector<float>{60, 90, 40}));
    EXPECT_EQ(Outer(b[0]), (std::vector<float>{10, 100, 70, 120}));
    EXPECT_EQ(Outer(b[1]), (std::vector<float>{70, 100, 160, 125}));
    EXPECT_EQ(Outer(b[2]), (std::vector<float>{160, 100, 200, 120}));
    EXPECT_EQ(std::vector<float>(rect, rect + 4), (std::vector<float>{200, 100, 310, 200}));
}

TEST_F(FrameMargins, PlacementByFlags) {
    // placed is x, y, width, height, while rectAfter holds edges. Centre applies to an axis
    // without a side flag: with Left only y is centred, (200 - 40) / 2 = 80. Consuming a filled
    // axis takes equally from both sides, so 0..300 collapses to 150..150; with a side flag the
    // matching edge moves by the frame's size, such as right 300 - 80 = 220.
    struct Case { uint32_t flags; std::vector<float> placed; std::vector<float> rectAfter; };
    // Rectangle 0..300 x 0..200, frame measuring 80 x 40.
    const Case cases[] = {
        {MarginsCentre, {110, 80, 80, 40}, {0, 0, 300, 200}},
        {MarginsRight | MarginsTop, {220, 160, 80, 40}, {0, 0, 300, 200}},
        {MarginsLeft | MarginsCentre, {0, 80, 80, 40}, {0, 0, 300, 200}},
        {MarginsCentre | MarginsTop, {110, 160, 80, 40}, {0, 0, 300, 200}},
        {MarginsFillX | MarginsFillY, {0, 0, 300, 200}, {0, 0, 300, 200}},
        {MarginsFillX | MarginsBottom | MarginsConsumeX | MarginsConsumeY, {0, 0, 300, 40}, {150, 40, 150, 200}},
        {MarginsRight | MarginsFillY | MarginsConsumeX | MarginsConsumeY, {220, 0, 80, 200}, {0, 100, 220, 100}},
        {MarginsLeft | MarginsTop | MarginsConsumeY, {0, 160, 80, 40}, {0, 0, 300, 160}},
    };
    FrameId f = Make(80, 40);
    for (const Case& c : cases) {
        float rect[4] = {0, 0, 300, 200};
        // The -1 values are outputs that MarginsPlace has to overwrite; one left alone would fail
        // the comparison.
        MarginsSize size{0, 0, 0, -1, -1, -1, -1};
        MarginsPlace(f, c.flags, rect, &size);
        EXPECT_EQ((std::vector<float>{size.x, size.y, size.width, size.height}), c.placed) << c.flags;
        EXPECT_EQ(std::vector<float>(rect, rect + 4), c.rectAfter) << c.flags;
        const auto& p = c.placed;
        EXPECT_EQ(Outer(f), (std::vector<float>{p[0], p[1], p[0] + p[2], p[1] + p[3]})) << c.flags;
    }
}

TEST_F(FrameMargins, SizeFlagsChooseBetweenWantedAndMeasured) {
    // Bits 1, 2 and 4 take the wanted width, or the smaller or larger of wanted and measured: 120
    // against 80 gives 80 with 2 and 120 with 4. Bits 8, 16 and 32 act on the height, where 12
    // against 30 gives 12, 12 and 30. With no bit set the wanted size is ignored.
    struct Case { uint32_t sizeFlags; float wantW, wantH; float w, h; };
    // Measured 80 x 30.
    const Case cases[] = {
        {0, 50, 50, 80, 30},   {1, 50, 0, 50, 30},   {2, 50, 0, 50, 30},   {4, 50, 0, 80, 30},
        {2, 120, 0, 80, 30},   {4, 120, 0, 120, 30}, {8, 0, 12, 80, 12},   {16, 0, 12, 80, 12},
        {32, 0, 12, 80, 30},   {1 | 8, 7, 9, 7, 9},
    };
    FrameId f = Make(80, 30);
    for (const Case& c : cases) {
        float rect[4] = {0, 0, 300, 200};
        MarginsSize size{c.sizeFlags, c.wantW, c.wantH, 0, 0, 0, 0};
        MarginsPlace(f, MarginsLeft | MarginsBottom, rect, &size);
        EXPECT_EQ(size.width, c.w) << c.sizeFlags;
        EXPECT_EQ(size.height, c.h) << c.sizeFlags;
    }
    float rect[4] = {0, 0, 300, 200};
    MarginsSize bad{64, 0, 0, 0, 0, 0, 0};
    EXPECT_FATAL(MarginsPlace(f, MarginsLeft | MarginsBottom, rect, &bad), nullptr);
}

TEST_F(FrameMargins, ConsumingMoreThanTheRectangleLeavesAnEmptyEdge) {
    FrameId wide = Make(500, 400);
    // Edges stop at the opposite side instead of crossing it, so 500 x 400 leaves 300..300 by
    // 200..200. An inverted rectangle would make a following MarginsPlace fatal.
    float left[4] = {0, 0, 300, 200};
    MarginsPlace(wide, MarginsLeft | MarginsBottom | MarginsConsumeX | MarginsConsumeY, left, nullptr);
    EXPECT_EQ(std::vector<float>(left, left + 4), (std::vector<float>{300, 200, 300, 200}));
    float right[4] = {0, 0, 300, 200};
    MarginsPlace(wide, MarginsRight | MarginsTop | MarginsConsumeX | MarginsConsumeY, right, nullptr);
    EXPECT_EQ(std::vector<float>(right, right + 4), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(FrameMargins, PlaceFrameMeasuresASequenceWithoutMoving) {
    FrameId a = Make(60, 20), b = Make(90, 35);
    // A known rectangle shows afterwards that a was only measured: 3 x 4 at (1, 2) still reads 1,
    // 2, 4, 6.
    FrameSetRect(a, 1, 2, 3, 4);
    float rect[4] = {0, 0, 300, 200};
    float extent[2] = {0, 0};
    // The extent adds up along the consumed axis and takes the maximum across it: 60 + 90 = 150 by
    // 35 here, and 90 by 20 + 35 = 55 for the column, whose top falls to 200 - 55 = 145. Rectangle
    // and extent must be carried from call to call.
    MarginsPlaceFrame(a, MarginsLeft | MarginsBottom | MarginsConsumeX, rect, extent, nullptr);
    MarginsPlaceFrame(b, MarginsLeft | MarginsBottom | MarginsConsumeX, rect, extent, nullptr);
    EXPECT_EQ((std::vector<float>{extent[0], extent[1]}), (std::vector<float>{150, 35}));
    EXPECT_EQ(Outer(a), (std::vector<float>{1, 2, 4, 6}));
    float column[4] = {0, 0, 300, 200};
    float ext2[2] = {0, 0};
    MarginsPlaceFrame(a, MarginsLeft | MarginsTop | MarginsConsumeY, column, ext2, nullptr);
    MarginsPlaceFrame(b, MarginsLeft | MarginsTop | MarginsConsumeY, column, ext2, nullptr);
    EXPECT_EQ((std::vector<float>{ext2[0], ext2[1]}), (std::vector<float>{90, 55}));
    EXPECT_EQ(std::vector<float>(column, column + 4), (std::vector<float>{0, 0, 300, 145}));
}

TEST_F(FrameMargins, ShrinkAndApply) {
    // The total grows by what was really cut, not by the amount asked. With 60 on a width of 100
    // the left edge goes first, to 60, so the right can give only 40: 100 in all. Starting from 1
    // and 2 shows that the sums are added to, not overwritten.
    struct Case { uint32_t flags; float amount; std::vector<float> rect; float tw, th; };
    const Case cases[] = {
        {MarginsLeft | MarginsRight, 10, {10, 0, 90, 50}, 20, 0},
        {MarginsBottom | MarginsTop, 5, {0, 5, 100, 45}, 0, 10},
        {MarginsLeft | MarginsBottom | MarginsRight | MarginsTop, 60, {60, 50, 60, 50}, 100, 50},
        {MarginsRight, 150, {0, 0, 0, 50}, 100, 0},
    };
    for (const Case& c : cases) {
        float rect[4] = {0, 0, 100, 50};
        float total[2] = {1, 2};
        MarginsShrinkRect(c.flags, rect, c.amount, total);
        EXPECT_EQ(std::vector<float>(rect, rect + 4), c.rect) << c.flags;
        EXPECT_EQ(total[0], 1 + c.tw) << c.flags;
        EXPECT_EQ(total[1], 2 + c.th) << c.flags;
    }
}

TEST_F(FrameMargins, MisuseIsFatal) {
    FrameId f = Make(10, 10);
    float rect[4] = {0, 0, 100, 50};
    EXPECT_FATAL(MarginsApply(MarginsCentre, rect, 5), nullptr);
    EXPECT_FATAL(MarginsPlace(f, MarginsBottom, rect, nullptr), "No horizontal placement flags were specified.");
    EXPECT_FATAL(MarginsPlace(f, MarginsRight, rect, nullptr), "No vertical placement flags were specified.");
    // ConsumeX does not count as a placement flag, and Left covers only the horizontal axis.
    EXPECT_FATAL(MarginsPlace(f, MarginsLeft | MarginsConsumeX, rect, nullptr),
                 "No vertical placement flags were specified.");
    float inverted[4] = {10, 0, 5, 50};
    EXPECT_FATAL(MarginsPlace(f, MarginsCentre, inverted, nullptr), nullptr);
    float extent[2] = {0, 0};
    EXPECT_FATAL(MarginsPlaceFrame(0, MarginsCentre, rect, extent, nullptr), nullptr);
}

}  // namespace
