// Grid culling: the silhouette lines of the frustum's footprint, the row spans they
// clip, the bounding cells, and for real cameras a brute-force check that every cell
// the frustum touches lies inside its row's span.
#include "graphics/cull/grcull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "graphics/cull/grcull_internal.h"
#include "graphics/support/stacktest.h"
#include "graphics/xform/grtrans.h"
#include "support/fatal.h"

namespace {

// A plane whose normal points straight up. Two neighbouring planes that face the same way
// vertically leave no silhouette edge between them.
Plane Up() { return {0, 0, 1, 0}; }

// Five planes and five points of a pyramid: point 0 is the eye, points 1 to 4 are the far corners
// in order around the rectangle.
struct Frustum {
    Plane planes[5];
    Vec3 points[5];
};

// Points of a small footprint around (-0.5, 10); every plane facing up unless changed.
Frustum Flat() {
    Frustum f{};
    // With every normal up, no edge adds a line until a test changes a plane.
    for (Plane& p : f.planes) p = Up();
    f.points[0] = {-0.5f, 10, 5};
    f.points[1] = {300, 20, 0};
    f.points[2] = {500, 400, 0};
    f.points[3] = {100, 700, 0};
    f.points[4] = {50, 250, 0};
    return f;
}

// Runs one row of the edge table against an empty list and returns how many lines it added, 0 or 1
// in these tests. The caller's line is left untouched when none was added.
uint32_t Lines(const Frustum& f, uint32_t row, GrCullLine* line = nullptr) {
    GrCullLine lines[GrCullMaxLines];
    uint32_t count = 0;
    GrCullAddEdgeLine(row, f.planes, f.points, lines, &count);
    if (line && count) *line = lines[0];
    return count;
}

// Row 0 joins points 0 and 1 and lies between planes 0 and 1. It belongs to the silhouette when
// one plane faces up and the other down. A normal with z = 0 needs a further decision: beside a
// downward plane, the third point at y = 5 within the edge's 0 to 10 gives a line, while y = -3
// gives none. An edge seen end on projects to a point, and one along x cannot limit columns, so
// neither adds anything.
TEST(GrCullEdges, WhichEdgesAddALine) {
    struct Case {
        const char* name;
        float nzA, nzB;  // of row 0's planes 0 and 1
        Vec3 eye, corner1, corner4;  // points 0, 1 (the edge) and 4 (plane 0's third)
        uint32_t lines;
    } cases[] = {
        {"both normals up", 0.5f, 0.2f, {0, 0, 0}, {0, 10, 0}, {1, 5, 0}, 0},
        {"both normals down", -0.5f, -0.2f, {0, 0, 0}, {0, 10, 0}, {1, 5, 0}, 0},
        {"normals apart", 0.5f, -0.2f, {0, 0, 0}, {0, 10, 0}, {1, 5, 0}, 1},
        {"one normal flat, the other up", 0.0f, 0.2f, {0, 0, 0}, {0, 10, 0}, {1, 5, 0}, 1},
        {"flat plane, third point between", 0.0f, -1.0f, {0, 0, 0}, {0, 10, 0}, {1, 5, 0}, 1},
        {"flat plane, third point beyond", 0.0f, -1.0f, {0, 0, 0}, {0, 10, 0}, {0, -3, 0}, 0},
        {"edge seen end on", 0.5f, -0.2f, {0, 0, 0}, {0, 0, 10}, {1, 5, 0}, 0},
        {"edge along x", 0.5f, -0.2f, {0, 0, 0}, {10, 0, 0}, {1, 5, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frustum f = Flat();
        // Both normals lean towards -x, so in the cases with a line, the edge on the y axis has
        // its outside at negative x.
        f.planes[0] = {-1, 0, c.nzA, 0};
        f.planes[1] = {-1, 0, c.nzB, 0};
        f.points[0] = c.eye;
        f.points[1] = c.corner1;
        f.points[4] = c.corner4;
        GrCullLine line{};
        EXPECT_EQ(Lines(f, 0, &line), c.lines);
        if (c.lines) {
            EXPECT_NEAR(line.a * line.a + line.b * line.b, 1.0f, 1e-2f);  // a table reciprocal root
            // Faces the way the planes do: the planes' side (-x) is outside.
            EXPECT_GT(line.a * -5 + line.c, 0.0f);
            EXPECT_LT(line.a * 5 + line.c, 0.0f);
        }
    }
}

// The count is passed in and carried on, so the second call has to recognise the line already in
// the array. Repeats would otherwise use up the fixed room of GrCullMaxLines entries.
TEST(GrCullEdges, ALineIsCollectedOnce) {
    Frustum f = Flat();
    f.planes[0] = {-1, 0, 0.5f, 0};
    f.planes[1] = {-1, 0, -0.5f, 0};
    GrCullLine lines[GrCullMaxLines];
    uint32_t count = 0;
    GrCullAddEdgeLine(0, f.planes, f.points, lines, &count);
    GrCullAddEdgeLine(0, f.planes, f.points, lines, &count);
    EXPECT_EQ(count, 1u);
}

TEST(GrCullRows, WithoutLinesEveryRowSpansTheBoundingColumns) {
    const Frustum f = Flat();
    const float cell[2] = {192, 192};
    struct Case {
        // Half-open row windows: around the whole footprint, exactly on it, a single row inside,
        // and entirely before or after it.
        int32_t first, end;
    } windows[] = {{-3, 8}, {0, 4}, {2, 3}, {-10, -2}, {5, 9}};
    for (const Case& w : windows) {
        SCOPED_TRACE(w.first);
        const int32_t rows[2] = {w.first, w.end};
        // The filler 7, 7 is neither a valid span here nor the empty one, so a row that was never
        // written shows up.
        std::vector<GrCullRowSpan> spans(w.end - w.first, {7, 7});
        GrCullRect rect{};
        ASSERT_EQ(GrCullGridRowsOf(f.planes, f.points, cell, rows, spans.data(), &rect), &rect);
        // minX -0.5 is column -1; maxY 700 ends at row 4.
        EXPECT_EQ(rect.firstColumn, -1);
        // The rectangle is the same for every window: it describes the footprint and is not cut to
        // the requested rows. The lowest y, 10, falls in row 0.
        EXPECT_EQ(rect.firstRow, 0);
        // The highest x, 500, gives 500 / 192, about 2.6, so column 2 is the last and the end is
        // one past it.
        EXPECT_EQ(rect.endColumn, 3);
        EXPECT_EQ(rect.endRow, 4);
        for (int32_t r = w.first; r < w.end; ++r) {
            // Spans are stored relative to the window's first row: with a window from -3, row 0 is
            // entry 3.
            const GrCullRowSpan s = spans[r - w.first];
            const bool inside = r >= rect.firstRow && r < rect.endRow;
            EXPECT_EQ(s.first, inside ? rect.firstColumn : 0) << r;
            EXPECT_EQ(s.end, inside ? rect.endColumn : 0) << r;
        }
    }
}

// Either output may be left out, but not both. Spans may be null only when the window holds no
// rows, and the return value is the rectangle pointer passed in, null included.
TEST(GrCullRows, ArgumentsAreChecked) {
    const Frustum f = Flat();
    const float cell[2] = {192, 192}, flat[2] = {192, 0};
    const int32_t empty[2] = {3, 3}, some[2] = {3, 5};
    GrCullRect rect{};
    GrCullRowSpan spans[2];
    EXPECT_EQ(GrCullGridRowsOf(f.planes, f.points, cell, empty, nullptr, &rect), &rect);
    EXPECT_EQ(GrCullGridRowsOf(f.planes, f.points, cell, some, spans, nullptr), nullptr);
    EXPECT_FATAL(GrCullGridRowsOf(f.planes, f.points, cell, some, nullptr, &rect), nullptr);
    EXPECT_FATAL(GrCullGridRowsOf(f.planes, f.points, cell, empty, nullptr, nullptr), nullptr);
    // A cell height of 0 is fatal even when no rows are asked for, since the bounding rows still
    // divide by it.
    EXPECT_FATAL(GrCullGridRowsOf(f.planes, f.points, flat, empty, nullptr, &rect), nullptr);
}

using GrCullCamera = GrStackTest;

// Cameras over a 192-unit grid: every cell a sample of the frustum's volume falls in
// lies inside its row's span, and every frustum point is on the visible side of every
// silhouette line.
TEST_F(GrCullCamera, SpansHoldEveryCellTheFrustumTouches) {
    Device();
    struct Camera {
        Vec3 eye, target, up;
        float fov, far;
    };
    std::vector<Camera> cameras = {
        {{100, 200, 300}, {400, 900, 0}, {0, 0, 1}, 1.2f, 3000},      // looking down ahead
        {{-500, -700, 50}, {-500, 500, 50}, {0, 0, 1}, 1.0f, 5000},   // level
        {{0, 0, 2000}, {0, 0, 0}, {0, 1, 0}, 0.9f, 2500},             // straight down
        {{1000, 50, 10}, {-2000, 400, 900}, {0, 0, 1}, 1.4f, 4000},   // looking up
        {{-3000, 2000, 600}, {-2500, 1500, 0}, {0, 0, 1}, 0.7f, 8000},
    };
    // The fixed seed makes the same random cameras come back on each run, so a failure can be
    // repeated.
    std::mt19937 random(82);
    std::uniform_real_distribution<float> coord(-5000, 5000), height(5, 1500), unit(-1, 1);
    for (int i = 0; i < 20; ++i) {
        // Braced initialisers are evaluated left to right, so the order of the random draws is
        // fixed. Plain function arguments would not promise that.
        const Vec3 eye{coord(random), coord(random), height(random)};
        const Vec3 target{eye.x + 1000 * unit(random), eye.y + 1000 * unit(random), eye.z + 800 * unit(random)};
        // A unit value from -1 to 1 becomes a field of view from 0.6 to 1.6 and a far distance
        // from 2000 to 6000.
        cameras.push_back({eye, target, {0, 0, 1}, 0.6f + 0.5f * (unit(random) + 1), 2000 + 2000 * (unit(random) + 1)});
    }
    const float cell[2] = {192, 192};
    for (size_t k = 0; k < cameras.size(); ++k) {
        SCOPED_TRACE(k);
        const Camera& c = cameras[k];
        GrTransRestart();
        // GrCullGridRows takes no camera, so these transforms must be in place before it runs. The
        // frustum fetched further down comes from the same current view.
        GrTransPerspective(GrTransProjection, c.fov, c.far);
        GrTransLookAt(GrTransView, &c.eye, &c.target, &c.up);
        GrCullRect bounds{};
        // An empty window asks for the bounding cells alone, which then decide where the real
        // window starts.
        const int32_t none[2] = {0, 0};
        GrCullGridRows(cell, none, nullptr, &bounds);
        // Starts three rows early to include some empty ones. 400 rows of 192 units reach 76800
        // units, well beyond the longest far distance of 8000.
        const int32_t rows[2] = {bounds.firstRow - 3, bounds.firstRow - 3 + 400};
        std::vector<GrCullRowSpan> spans(400);
        GrCullRect rect{};
        GrCullGridRows(cell, rows, spans.data(), &rect);
        EXPECT_EQ(rect.firstRow, bounds.firstRow);

        const Plane* planes = nullptr;
        const Vec3* points = nullptr;
        GrViewGetFrustum(GrViewGetCurrent(), &planes, &points);
        GrCullLine lines[GrCullMaxLines];
        uint32_t count = 0;
        // A pyramid with five faces has eight edges, one per row of the edge table.
        for (uint32_t row = 0; row < 8; ++row) GrCullAddEdgeLine(row, planes, points, lines, &count);
        // Positive means outside. A silhouette line runs through some of the points, where the
        // value is about 0, so half a unit of slack absorbs rounding and the approximate
        // normalisation.
        for (uint32_t l = 0; l < count; ++l)
            for (int p = 0; p < 5; ++p)
                EXPECT_LE(lines[l].a * points[p].x + lines[l].b * points[p].y + lines[l].c, 0.5f) << l << " " << p;

        // Misses are counted and checked once per camera, because each camera has 49 * 49 * 49 =
        // 117649 samples.
        uint32_t outside = 0, samples = 0;
        constexpr int kSteps = 48;
        for (int iu = 0; iu <= kSteps; ++iu)
            for (int iv = 0; iv <= kSteps; ++iv) {
                const float u = static_cast<float>(iu) / kSteps, v = static_cast<float>(iv) / kSteps;
                // A point of the far rectangle, then the ray from the eye to it.
                const Vec3& a = points[1];
                const Vec3& b = points[2];
                const Vec3& cc = points[3];
                const Vec3& d = points[4];
                // Blends the four far corners, with u running from 1 to 2 and from 4 to 3. Height
                // plays no part in the grid, so z stays 0.
                const Vec3 far{(1 - v) * ((1 - u) * a.x + u * b.x) + v * ((1 - u) * d.x + u * cc.x),
                               (1 - v) * ((1 - u) * a.y + u * b.y) + v * ((1 - u) * d.y + u * cc.y), 0};
                for (int it = 0; it <= kSteps; ++it) {
                    const float t = static_cast<float>(it) / kSteps;
                    // A straight ray stays straight when seen from above, so x and y can be
                    // interpolated without z. At t = 0 every ray starts in the eye's own cell.
                    const float x = points[0].x + t * (far.x - points[0].x);
                    const float y = points[0].y + t * (far.y - points[0].y);
                    // Rounds down before the cast, which alone would cut towards zero and put x =
                    // -0.5 in column 0 instead of -1.
                    const int32_t col = static_cast<int32_t>(std::floor(x / cell[0]));
                    const int32_t row = static_cast<int32_t>(std::floor(y / cell[1]));
                    ++samples;
                    if (row < rows[0] || row >= rows[1]) continue;
                    const GrCullRowSpan s = spans[row - rows[0]];
                    // Adds 1 when the column is outside the half-open span.
                    outside += col < s.first || col >= s.end;
                }
            }
        EXPECT_EQ(outside, 0u) << "of " << samples;
        // Rows outside the bounding rows are empty.
        for (int32_t r = rows[0]; r < rows[1]; ++r) {
            if (r >= rect.firstRow && r < rect.endRow) continue;
            EXPECT_EQ(spans[r - rows[0]].first, 0);
            EXPECT_EQ(spans[r - rows[0]].end, 0);
        }
    }
}

}  // namespace
