/*
 * Checks zone outlines turned into a splitting tree and a coarse coverage mask. ZnZoneAdd appends
 * the nodes and mask bytes of a zone to shared shape arrays, so a zone can be queried only
 * together with the shapes it was added to. Point, disc and segment questions go to the outline,
 * while the mask answers per cell with two bits. Much of the attention goes to input lying exactly
 * on an edge, where a point, a disc and a segment each have their own outcome.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "map/zones/znbsp.h"
#include "map/zones/znfixture.h"

namespace {
using namespace zntest;

constexpr float kBspMap[4] = {0.0f, 0.0f, 3072.0f, 3072.0f};

// Builds one zone in its own shapes, so node and mask counts in a test belong to that zone alone.
struct ZnBspCase {
    ZnShapes shapes;
    IZones::Zone zone;
    explicit ZnBspCase(const std::vector<Vec2>& v) {
        ZnZoneAdd(&shapes, &zone, static_cast<uint32_t>(v.size()), v.data(), 0, 0.0f, -1, nullptr, kBspMap);
    }
    // Reads the mask through ZnMaskAt, row by row over the zone's own cell rectangle; an empty
    // rectangle gives no cells.
    std::vector<std::vector<uint32_t>> Grid() const {
        std::vector<std::vector<uint32_t>> rows;
        for (int32_t y = zone.maskRect[1]; y < zone.maskRect[3]; ++y) {
            rows.emplace_back();
            for (int32_t x = zone.maskRect[0]; x < zone.maskRect[2]; ++x) rows.back().push_back(ZnMaskAt(&shapes, &zone, x, y));
        }
        return rows;
    }
};

// Cells are 192 wide. The outline from 100 to 500 touches columns 0 to 2, but only the middle
// cell, 192 to 384, lies wholly inside and gets 3. Partly covered cells get 1.
TEST(ZnBsp, SquareCoverageMatchesTheHandComputedGrid) {
    ZnBspCase c(Square(100.0f, 100.0f, 500.0f, 500.0f));
    EXPECT_EQ(c.zone.maskRect[0], 0);
    EXPECT_EQ(c.zone.maskRect[1], 0);
    EXPECT_EQ(c.zone.maskRect[2], 4);  // three columns rounded up to four
    EXPECT_EQ(c.zone.maskRect[3], 3);
    const std::vector<std::vector<uint32_t>> expected = {{1, 1, 1, 0}, {1, 3, 1, 0}, {1, 1, 1, 0}};
    EXPECT_EQ(c.Grid(), expected);
    // Packed four cells a byte, the first in the top bits.
    ASSERT_EQ(c.shapes.masks.Count(), 3u);
    // The row 1, 1, 1, 0 is 01 01 01 00 in bits, or 0x54, and a 3 in the second cell makes 0x74.
    // Rounding the width up to four lets each row start on a new byte.
    EXPECT_EQ(c.shapes.masks[0], 0x54);
    EXPECT_EQ(c.shapes.masks[1], 0x74);
    EXPECT_EQ(c.shapes.masks[2], 0x54);
}

TEST(ZnBsp, TheSameVertexListGivesTheSameTree) {
    const std::vector<Vec2> v = {{0, 0}, {100, 900}, {700, 1200}, {1500, 800}, {1300, 300}, {900, 500}, {600, -200}};
    ZnBspCase a(v), b(v);
    ASSERT_EQ(a.shapes.nodes.Count(), b.shapes.nodes.Count());
    EXPECT_GE(a.shapes.nodes.Count(), v.size());
    // Compares raw bytes, so node order and every stored value must repeat exactly.
    EXPECT_EQ(std::memcmp(a.shapes.nodes.Data(), b.shapes.nodes.Data(), a.shapes.nodes.Count() * sizeof(ZoneBspNode)), 0);
    EXPECT_EQ(a.Grid(), b.Grid());
    // A concave outline: the notch at (900, 500) is outside, the body inside.
    EXPECT_TRUE(ZnPointInZone(&a.shapes, &a.zone, {700, 800}));
    EXPECT_FALSE(ZnPointInZone(&a.shapes, &a.zone, {1000, 400}));
    EXPECT_FALSE(ZnPointInZone(&a.shapes, &a.zone, {2000, 400}));
}

TEST(ZnBsp, PointOnASplittingLineGoesBack) {
    ZnBspCase c(Square(128.0f, 128.0f, 384.0f, 384.0f));
    // The left edge itself is outside, and half a unit further in is inside.
    EXPECT_FALSE(ZnPointInZone(&c.shapes, &c.zone, {128.0f, 256.0f}));
    EXPECT_TRUE(ZnPointInZone(&c.shapes, &c.zone, {128.5f, 256.0f}));
    EXPECT_FALSE(ZnPointInZone(&c.shapes, &c.zone, {127.5f, 256.0f}));
}

TEST(ZnBsp, DiscTangentToAnEdgeFromInsideIsInside) {
    // Edges of length 200: the table reciprocal of 40000 is not below the exact one,
    // so the squared distance of a tangent disc comes out equal to r^2 (not less).
    ZnBspCase c(Square(100.0f, 100.0f, 300.0f, 300.0f));
    EXPECT_TRUE(ZnCircleInZone(&c.shapes, &c.zone, {120.0f, 200.0f}, 20.0f));
    EXPECT_FALSE(ZnCircleInZone(&c.shapes, &c.zone, {120.0f, 200.0f}, 20.01f));
    // A centre on the outline fails whatever the radius, as it does for a point.
    EXPECT_FALSE(ZnCircleInZone(&c.shapes, &c.zone, {100.0f, 256.0f}, 1.0f));
    EXPECT_TRUE(ZnCircleInZone(&c.shapes, &c.zone, {200.0f, 200.0f}, 99.0f));
}

TEST(ZnBsp, SegmentStartingOnALineAndRunningFrontGoesBack) {
    ZnBspCase c(Square(128.0f, 128.0f, 384.0f, 384.0f));
    bool some = true, all = true;
    // The second vector is an offset, not an end point: this segment runs from x = 128 to 192.
    // Touching the line at its start is enough to lose "all".
    ZnSegmentInZone(&c.shapes, &c.zone, {128.0f, 256.0f}, {64.0f, 0.0f}, &some, &all);
    EXPECT_FALSE(all);
    ZnSegmentInZone(&c.shapes, &c.zone, {129.0f, 256.0f}, {64.0f, 0.0f}, &some, &all);
    EXPECT_TRUE(some);
    EXPECT_TRUE(all);
    // Crossing the outline: some inside, not all.
    ZnSegmentInZone(&c.shapes, &c.zone, {0.0f, 256.0f}, {200.0f, 0.0f}, &some, &all);
    EXPECT_TRUE(some);
    EXPECT_FALSE(all);
    ZnSegmentInZone(&c.shapes, &c.zone, {0.0f, 0.0f}, {50.0f, 0.0f}, &some, &all);
    EXPECT_FALSE(some);
    EXPECT_FALSE(all);
}

TEST(ZnBsp, CellEdgeExactlyOnTheOutlineCountsAsOutsideForThatEdge) {
    ZnBspCase c(Square(192.0f, 192.0f, 576.0f, 576.0f));
    bool some = true, all = true;
    // This segment runs along the outline itself, so neither result holds, although the same
    // cell's centre is inside.
    ZnSegmentInZone(&c.shapes, &c.zone, {192.0f, 192.0f}, {192.0f, 0.0f}, &some, &all);
    EXPECT_FALSE(some);
    EXPECT_FALSE(all);
    // So the cell along the outline is not marked inside although it is.
    EXPECT_NE(ZnMaskCellValue(&c.shapes, &c.zone, 192.0f, 192.0f), 3u);
    EXPECT_TRUE(ZnPointInZone(&c.shapes, &c.zone, {288.0f, 288.0f}));
}

// The map ends at 3072, cell 16. Cell (21, 21) starts at 4032 and lies within the outline, yet
// reads 0 because the rectangle was cut to nothing and no mask bytes were stored.
TEST(ZnBsp, ZoneOutsideTheMapKeepsAnEmptyMask) {
    ZnBspCase c(Square(4000.0f, 4000.0f, 4500.0f, 4500.0f));
    EXPECT_EQ(c.zone.maskRect[0], c.zone.maskRect[2]);
    EXPECT_EQ(c.shapes.masks.Count(), 0u);
    EXPECT_EQ(ZnMaskAt(&c.shapes, &c.zone, 21, 21), 0u);
}

}  // namespace
