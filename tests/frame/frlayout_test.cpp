/*
 * Checks frame layouts by building small frame trees and comparing rectangles and measured sizes
 * with worked numbers. The fixture makes a fresh root for a test and replaces the global
 * line-height hook with one returning gLine, so a test sets its own spacing. Children get their
 * wanted size through MeasuredSizes, and layouts are attached to the container by child id. Placed
 * runs the position queue before it reads rectangles, while Measure asks for a size without
 * placing. Rectangles read left, bottom, right, top, with y growing upwards.
 */
#include "frame/layout/frlayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/rect/frrect.h"
#include "support/fatal.h"
#include "support/measured.h"

namespace {

// FrLayoutLineHeight is a plain function pointer, so its replacement cannot capture; the value has
// to live where the lambda can read it.
float gLine = 0;

class FrameLayouts : public ::testing::Test {
protected:
    void SetUp() override {
        FrRootCreate();
        FrSetScreenSize(1024, 768);
        FrProcessPositionQueue();
        // Sizes are stored by frame id, and ids come back into use after FrRecycleIds, so an entry
        // left by an earlier test would size an unrelated frame.
        MeasuredSizes().clear();
        gLine = 0;
        saved_ = FrLayoutLineHeight;
        FrLayoutLineHeight = [] { return gLine; };
    }
    void TearDown() override {
        FrLayoutLineHeight = saved_;
        FrRootDestroy();
        FrRecycleIds();
    }
    // A container of 200 x 100 at (100, 100).
    static FrameId Container() {
        FrameId c = FrameCreate(FrRootId(), 0, 0, MeasuredProc, nullptr, nullptr);
        FrameSetRect(c, 100, 100, 200, 100);
        return c;
    }
    static FrameId Child(FrameId parent, uint32_t childId, float w, float h) {
        FrameId f = FrameCreate(parent, 0, childId, MeasuredProc, nullptr, nullptr);
        MeasuredSizes()[f] = {w, h};
        return f;
    }
    // Outer rectangle relative to the container's client origin.
    static std::vector<float> Placed(FrameId f, FrameId container) {
        FrProcessPositionQueue();
        float r[4], c[4];
        FrameGetOuterRect(r, f);
        FrameGetClientRect(c, container);
        return {r[0] - c[0], r[1] - c[1], r[2] - c[0], r[3] - c[1]};
    }
    static std::vector<float> Measure(FrameId f, float w, float h) {
        float out[2];
        FrameMeasure(out, f, w, h);
        return {out[0], out[1]};
    }
    float (*saved_)() = nullptr;
};

// A 16 x 40 bar in 200 x 100 lands at x 200 - 16 = 184 and, having no vertical flag, is centred at
// y (100 - 40) / 2 = 30. After the resize to 300 x 60 the same sums give 284 and 10.
TEST_F(FrameLayouts, FirstItemPlacesTheScrollBarAtTheRightEdge) {
    FrameId list = Container();
    FrameId bar = Child(list, 0, 16, 40);
    FrameAddLayout(list, 0, FrLayoutRight, FrLayoutPrevious);   // no 0x800: the first item gets it
    EXPECT_EQ(Placed(bar, list), (std::vector<float>{184, 30, 200, 70}));
    // A later client size places it again.
    FrameSetRect(list, 100, 100, 300, 60);
    EXPECT_EQ(Placed(bar, list), (std::vector<float>{284, 10, 300, 50}));
    // Measured children follow their later size changes into the container.
    EXPECT_EQ(FrameTestStyle(bar, FrameStyleSizeFollowsChildren | FrameStyleUpdateParent),
              FrameStyleSizeFollowsChildren | FrameStyleUpdateParent);
}

// Child 1 is the reference, named by its child id and not by FrLayoutPrevious. Spaced puts gLine
// between the two: left of it with 5 gives 80 - 5 - 30 = 45. Top and Bottom line up the matching
// edges, RefSize takes the reference's size along the shared edge, and FillWidth stretches the
// item to the container's right edge at 200.
TEST_F(FrameLayouts, ItemsAgainstTheirReference) {
    struct Case { uint32_t flags; float line; std::vector<float> placed; };
    // Reference: 40 x 20 centred in 200 x 100, at (80, 40, 120, 60); the item measures 30 x 10.
    const Case cases[] = {
        {FrLayoutRightOf, 0, {120, 45, 150, 55}},
        {FrLayoutRightOf | FrLayoutSpaced, 5, {125, 45, 155, 55}},
        {FrLayoutLeftOf | FrLayoutSpaced, 5, {45, 45, 75, 55}},
        {FrLayoutAbove, 0, {85, 60, 115, 70}},
        {FrLayoutBelow | FrLayoutSpaced, 4, {85, 26, 115, 36}},
        {FrLayoutRightOf | FrLayoutTop, 0, {120, 50, 150, 60}},
        {FrLayoutRightOf | FrLayoutBottom, 0, {120, 40, 150, 50}},
        {FrLayoutAbove | FrLayoutLeft, 0, {80, 60, 110, 70}},
        {FrLayoutAbove | FrLayoutRight, 0, {90, 60, 120, 70}},
        {FrLayoutCentred, 0, {85, 45, 115, 55}},
        {FrLayoutRightOf | FrLayoutRefSize, 0, {120, 40, 150, 60}},
        {FrLayoutAbove | FrLayoutRefSize, 0, {80, 60, 120, 70}},
        {FrLayoutRightOf | FrLayoutFillWidth, 0, {120, 45, 200, 55}},
    };
    for (const Case& c : cases) {
        gLine = c.line;
        FrameId box = Container();
        Child(box, 1, 40, 20);
        FrameId item = Child(box, 2, 30, 10);
        FrameAddLayout(box, 1, FrLayoutInContainer, FrLayoutPrevious);
        FrameAddLayout(box, 2, c.flags, 1);
        EXPECT_EQ(Placed(item, box), c.placed) << std::hex << c.flags;
        FrameDestroy(box);
    }
}

TEST_F(FrameLayouts, MissingChildTakesPartWithSizeZero) {
    gLine = 5;
    FrameId box = Container();
    FrameId item = Child(box, 1, 30, 20);
    FrameAddLayout(box, 7, FrLayoutInContainer | FrLayoutRight, FrLayoutPrevious);   // no child 7
    // With gLine at 5 the right edge is 200 - 5 = 195 and the left 195 - 30 = 165; vertically 50 -
    // 20 / 2 = 40.
    FrameAddLayout(box, 1, FrLayoutLeftOf | FrLayoutSpaced, FrLayoutPrevious);
    // Recorded at (200, 50) with no size: the item sits left of that point, centred like its zone.
    EXPECT_EQ(Placed(item, box), (std::vector<float>{165, 40, 195, 60}));
}

TEST_F(FrameLayouts, InsetsAndPositionsKeptInside) {
    FrameId box = Container();
    FrameId item = Child(box, 3, 30, 10);
    FrameAddLayout(box, 3, FrLayoutInContainer | FrLayoutLeft | FrLayoutBottom | FrLayoutInset, FrLayoutPrevious);
    const float inset[2] = {6, 8}, none[2] = {0, 0};
    FrameSetLayoutPairs(box, 3, inset, none);
    EXPECT_EQ(Placed(item, box), (std::vector<float>{6, 8, 36, 18}));
    // Insets are clamped, not rejected: x 500 stops at 200 - 30 = 170 and y -50 at 0, and the item
    // keeps its full size.
    const float far[2] = {500, -50};
    FrameSetLayoutPairs(box, 3, far, none);
    EXPECT_EQ(Placed(item, box), (std::vector<float>{170, 0, 200, 10}));
}

// Items at opposite sides of a row or column add up with one line between them: 30 + 6 + 40 = 76
// wide, 12 + 3 + 20 = 35 high. A centred item has to stay centred, so a side item counts twice: 20
// + 2 x 40 + 6 = 106. In the last row the gap is doubled together with the side, 20 + 2 x (30 + 4)
// = 88.
TEST_F(FrameLayouts, MeasuringCombinesZones) {
    struct Item { uint32_t key, flags; float w, h; float inset[2]; };
    struct Case { const char* what; float line; std::vector<Item> items; std::vector<float> need; };
    const Case cases[] = {
        // Centred 10..30 in a container 100 wide: 2 x max(50 - 10, 30 - 50).
        {"centred reach", 0, {{1, FrLayoutInContainer | FrLayoutInset, 20, 10, {-30, 0}}}, {80, 10}},
        {"left and right of one row", 6,
         {{1, FrLayoutInContainer | FrLayoutLeft, 30, 10, {}}, {2, FrLayoutInContainer | FrLayoutRight, 40, 10, {}}},
         {76, 10}},
        {"centre with sides", 6,
         {{1, FrLayoutInContainer, 20, 10, {}}, {2, FrLayoutInContainer | FrLayoutRight, 40, 10, {}}},
         {20 + 80 + 6, 10}},
        {"top and bottom of one column", 3,
         {{1, FrLayoutInContainer | FrLayoutLeft | FrLayoutTop, 30, 12, {}},
          {2, FrLayoutInContainer | FrLayoutLeft | FrLayoutBottom, 30, 20, {}}},
         {30, 35}},
        {"width left out of measuring", 0,
         {{1, FrLayoutInContainer | FrLayoutLeft | FrLayoutNoMeasureWidth, 30, 12, {}}}, {0, 0}},
        {"beside in the container", 4,
         {{1, FrLayoutInContainer | FrLayoutLeft, 30, 10, {}},
          {2, FrLayoutInContainer | FrLayoutRightOf, 20, 10, {}}},
         {20 + (30 + 4) * 2, 10}},
    };
    for (const Case& c : cases) {
        gLine = c.line;
        FrameId box = FrameCreate(FrRootId(), 0, 0, MeasuredProc, nullptr, nullptr);
        for (const Item& it : c.items) {
            Child(box, it.key, it.w, it.h);
            FrameAddLayout(box, it.key, it.flags, FrLayoutPrevious);
            const float none[2] = {0, 0};
            if (it.flags & FrLayoutInset) FrameSetLayoutPairs(box, it.key, it.inset, none);
        }
        EXPECT_EQ(Measure(box, 100, 100), c.need) << c.what;
        FrameDestroy(box);
    }
}

TEST_F(FrameLayouts, MeasureSkipsTopLevelChildrenAndKeepsTheHandlersAnswer) {
    FrameId box = FrameCreate(FrRootId(), 0, 0, MeasuredProc, nullptr, nullptr);
    // Child passes style 0, so the top-level frame is created by hand; its 300 x 300 must not
    // reach the box's size.
    FrameId top = FrameCreate(box, FrameStyleTopLevel, 1, MeasuredProc, nullptr, nullptr);
    MeasuredSizes()[top] = {300, 300};
    FrameAddLayout(box, 1, FrLayoutInContainer, FrLayoutPrevious);
    EXPECT_EQ(Measure(box, 100, 100), (std::vector<float>{0, 0}));
    // The handler now answers 11 for the width and 0 for the height. The 11 stays although child 2
    // is 50 wide; the zero height is filled from the layouts with 25.
    MeasuredSizes()[box] = {11, 0};
    Child(box, 2, 50, 25);
    FrameAddLayout(box, 2, FrLayoutInContainer, FrLayoutPrevious);
    EXPECT_EQ(Measure(box, 100, 100), (std::vector<float>{11, 25}));
}

TEST_F(FrameLayouts, ExcludedChildrenSkippedOnlyWhenAsked) {
    FrameId box = Container();
    FrameId a = Child(box, 1, 30, 10);
    FrameId b = Child(box, 2, 20, 10);
    FrameShow(a, 0);
    // While a is hidden, b is placed as if nothing came before it and starts at x 0; once a is
    // shown, b starts after its 30 units.
    FrameAddLayout(box, 1, FrLayoutInContainer | FrLayoutLeft | FrLayoutSkipExcluded, FrLayoutPrevious);
    FrameAddLayout(box, 2, FrLayoutRightOf, FrLayoutPrevious);
    EXPECT_EQ(Placed(b, box), (std::vector<float>{0, 45, 20, 55}));
    FrameShow(a, 1);
    FrameInvalidatePosition(box);
    EXPECT_EQ(Placed(b, box), (std::vector<float>{30, 45, 50, 55}));
}

}  // namespace
