#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "base/geom/partition.h"
#include "support/fatal.h"

namespace {

using CellSet = std::set<std::pair<int, int>>;  // (column, row)

struct Obj {
    int id = 0;
    PartitionEntry entry;
};

CellSet Range(int c0, int r0, int c1, int r1) {
    CellSet s;
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) s.insert({c, r});
    return s;
}

class PartitionTest : public ::testing::Test {
protected:
    PartitionTest() { PartitionSetEntry(&p, &Obj::entry); }
    ~PartitionTest() override {
        for (Obj& o : objs) PartitionRemove(&p, &o);
    }

    // The object's tags, checked against the invariant: one per covered cell, each
    // linked into that cell's list, and the stored range matching them.
    CellSet CellsOf(Obj& o) {
        CellSet s;
        for (IPartition::Tag* t = o.entry.tags.First(); t; t = o.entry.tags.Next(t)) {
            EXPECT_EQ(t->object, &o);
            EXPECT_TRUE(s.insert({t->column, t->row}).second) << "two tags in one cell";
            PartitionCell* cell = PartitionGetCell(&p, t->column, t->row);
            bool inCell = false;
            for (IPartition::Tag* u = cell->tags.First(); u; u = cell->tags.Next(u)) inCell |= (u == t);
            EXPECT_TRUE(inCell);
        }
        const PartitionCellRect& r = o.entry.cells;
        EXPECT_EQ(s, Range(r.c0, r.r0, r.c1, r.r1));
        return s;
    }

    std::map<std::pair<int, int>, IPartition::Tag*> TagsOf(Obj& o) {
        std::map<std::pair<int, int>, IPartition::Tag*> m;
        for (IPartition::Tag* t = o.entry.tags.First(); t; t = o.entry.tags.Next(t)) m[{t->column, t->row}] = t;
        return m;
    }

    Partition p;
    Obj objs[4];
};

// ---- Grid shape ------------------------------------------------------------

struct InitCase {
    WorldRect rect;
    uint32_t n;
    uint32_t nx, ny;
};

class PartitionInitTest : public ::testing::TestWithParam<InitCase> {};

TEST_P(PartitionInitTest, CellCountsRoundToNearest) {
    const InitCase& c = GetParam();
    Partition p;
    PartitionInit(&p, c.rect, c.n);
    EXPECT_EQ(p.nx, c.nx);
    EXPECT_EQ(p.ny, c.ny);
    EXPECT_EQ(p.cells.Count(), c.nx * c.ny);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PartitionInitTest,
                         ::testing::Values(InitCase{{0, 0, 3072, 3072}, 32, 1, 1},
                                           InitCase{{0, 0, 3072, 3072}, 2, 16, 16},
                                           InitCase{{-1536, -3072, 1536, 3072}, 16, 2, 4},
                                           InitCase{{0, 0, 1000, 1100}, 2, 5, 6},  // 5.2 down, 5.73 up
                                           InitCase{{0, 0, 255 * 192.0f, 192}, 2, 255, 1}));

TEST(PartitionInit, BadSubdivisionOrOversizeGridIsFatal) {
    for (uint32_t n : {0u, 1u, 3u, 6u, 12u, 64u, 128u}) {
        Partition p;
        EXPECT_FATAL(PartitionInit(&p, {0, 0, 3072, 3072}, n), "");
    }
    Partition p;
    EXPECT_FATAL(PartitionInit(&p, {0, 0, 256 * 192.0f, 192}, 2), "");
}

TEST_F(PartitionTest, CellRectanglesCountRowsFromTheTop) {
    PartitionInit(&p, {-1536, 0, 1536, 3072}, 8);  // 768-unit cells, 4 x 4
    const WorldRect topLeft = PartitionGetCell(&p, 0, 0)->rect;
    const WorldRect bottomRight = PartitionGetCell(&p, 3, 3)->rect;
    EXPECT_EQ(topLeft.x0, -1536.0f);
    EXPECT_EQ(topLeft.x1, -768.0f);
    EXPECT_EQ(topLeft.y0, 2304.0f);
    EXPECT_EQ(topLeft.y1, 3072.0f);
    EXPECT_EQ(bottomRight.x0, 768.0f);
    EXPECT_EQ(bottomRight.x1, 1536.0f);
    EXPECT_EQ(bottomRight.y0, 0.0f);
    EXPECT_EQ(bottomRight.y1, 768.0f);
}

// ---- Rectangle to cells ----------------------------------------------------

struct RectCase {
    const char* name;
    WorldRect world;  // n = 2: 192-unit cells
    WorldRect rect;
    PartitionCellRect cells;
};

class PartitionRectTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(PartitionRectTest, RectToCells) {
    const RectCase& c = GetParam();
    Partition p;
    PartitionInit(&p, c.world, 2);
    const PartitionCellRect got = PartitionRectToCells(&p, c.rect);
    EXPECT_EQ(got.c0, c.cells.c0);
    EXPECT_EQ(got.r0, c.cells.r0);
    EXPECT_EQ(got.c1, c.cells.c1);
    EXPECT_EQ(got.r1, c.cells.r1);
}

constexpr WorldRect kWorld{0, 0, 3072, 3072};
const float kNaN = std::nanf("");

INSTANTIATE_TEST_SUITE_P(
    Cases, PartitionRectTest,
    ::testing::Values(
        RectCase{"WholeWorld", kWorld, kWorld, {0, 0, 16, 16}},
        RectCase{"EdgesOnBordersStayInside", kWorld, {192, 384, 576, 768}, {1, 12, 3, 14}},
        RectCase{"JustPastBorderTakesNextCell", kWorld, {191, 384, 577, 768}, {0, 12, 4, 14}},
        RectCase{"RowsFromTheTop", kWorld, {0, 3000, 10, 3072}, {0, 0, 1, 1}},
        RectCase{"HalfOutsideIsClamped", kWorld, {-500, 2900, 100, 5000}, {0, 0, 1, 1}},
        RectCase{"Outside", kWorld, {3072, 0, 4000, 100}, {0, 0, 0, 0}},
        RectCase{"Inverted", kWorld, {100, 100, 50, 200}, {0, 0, 0, 0}},
        RectCase{"ZeroWidth", kWorld, {100, 100, 100, 200}, {0, 0, 0, 0}},
        RectCase{"NaN", kWorld, {kNaN, 0, 100, 100}, {0, 0, 0, 0}},
        RectCase{"NaNFarSide", kWorld, {0, 0, 100, kNaN}, {0, 0, 0, 0}},
        RectCase{"Infinite", kWorld, {-INFINITY, -INFINITY, INFINITY, INFINITY}, {0, 0, 16, 16}},
        // 1000 units make 5 columns (960 units): the strip past the last column
        // belongs to no cell, and a range reaching it stops at the grid.
        RectCase{"StripPastLastColumn", {0, 0, 1000, 1000}, {970, 500, 1000, 600}, {0, 0, 0, 0}},
        RectCase{"ReachingPastLastColumn", {0, 0, 1000, 1000}, {900, 0, 1000, 100}, {4, 4, 5, 5}},
        RectCase{"FarCornerClamped", {0, 0, 1000, 1000}, {0, 0, 2000, 2000}, {0, 0, 5, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every border of a 255-cell grid with n = 2 lands exactly on its cell: an edge on
// a border never covers the cell beyond it, whatever the rounding of 1 / 192.
TEST(PartitionRect, EveryBorderIsExact) {
    Partition p;
    PartitionInit(&p, {-24480, -24480, 24480, 24480}, 2);
    ASSERT_EQ(p.nx, 255u);
    for (int k = 1; k < 255; ++k) {
        const float b = -24480.0f + 192.0f * k;
        const PartitionCellRect left = PartitionRectToCells(&p, {-24480, -24480, b, -24000});
        const PartitionCellRect right = PartitionRectToCells(&p, {b, -24480, 24480, -24000});
        ASSERT_EQ(left.c1, k);
        ASSERT_EQ(right.c0, k);
    }
}

// ---- Update ----------------------------------------------------------------

TEST_F(PartitionTest, MovingWithinCellsKeepsTags) {
    PartitionInit(&p, kWorld, 2);
    Obj& o = objs[0];
    PartitionUpdate(&p, &o, {200, 200, 500, 500});  // columns 1..2, rows 13..14
    EXPECT_EQ(CellsOf(o), Range(1, 13, 3, 15));
    const auto before = TagsOf(o);
    o.entry.stamp[0] = 7;
    PartitionUpdate(&p, &o, {210, 230, 520, 510});  // same cells
    EXPECT_EQ(TagsOf(o), before);
    EXPECT_EQ(o.entry.stamp[0], 7u);

    // Move right by less than a cell: column 1 leaves, column 3 enters, column 2 keeps its tags.
    PartitionUpdate(&p, &o, {390, 200, 690, 500});
    EXPECT_EQ(CellsOf(o), Range(2, 13, 4, 15));
    const auto after = TagsOf(o);
    for (int r = 13; r < 15; ++r) EXPECT_EQ(after.at({2, r}), before.at({2, r}));
    EXPECT_EQ(o.entry.stamp[0], 7u);
}

TEST_F(PartitionTest, ShrinkingOnBothSidesLeavesExactlyTheNewCells) {
    PartitionInit(&p, kWorld, 2);
    Obj& o = objs[0];
    PartitionUpdate(&p, &o, {0, 0, 1000, 1000});  // columns 0..5, rows 10..15
    const auto before = TagsOf(o);
    PartitionUpdate(&p, &o, {400, 400, 600, 600});  // columns 2..3, rows 12..13
    EXPECT_EQ(CellsOf(o), Range(2, 12, 4, 14));
    for (const auto& [cell, tag] : TagsOf(o)) EXPECT_EQ(tag, before.at(cell));
    for (int c = 0; c < 16; ++c)
        for (int r = 0; r < 16; ++r)
            if (!Range(2, 12, 4, 14).count({c, r})) {
                EXPECT_TRUE(PartitionGetCell(&p, c, r)->tags.Empty());
            }
}

TEST_F(PartitionTest, OutsideRemovesAndHalfOutsideIsClamped) {
    PartitionInit(&p, kWorld, 2);
    Obj& o = objs[0];
    PartitionUpdate(&p, &o, {3000, 3000, 4000, 4000});
    EXPECT_EQ(CellsOf(o), Range(15, 0, 16, 1));
    o.entry.stamp[0] = o.entry.stamp[1] = 3;
    PartitionUpdate(&p, &o, {4000, 4000, 5000, 5000});
    EXPECT_TRUE(CellsOf(o).empty());
    EXPECT_EQ(o.entry.cells, (PartitionCellRect{0, 0, 0, 0}));
    EXPECT_EQ(o.entry.stamp[0], 0xFFFFFFFFu);
    EXPECT_EQ(o.entry.stamp[1], 0xFFFFFFFFu);
    EXPECT_TRUE(PartitionGetCell(&p, 15, 0)->tags.Empty());
    PartitionUpdateSquare(&p, &o, 0, 0, 100);  // three quarters outside
    EXPECT_EQ(CellsOf(o), Range(0, 15, 1, 16));
}

// The fault this guards: without cutting the range to the grid, a rectangle over
// the strip past the last whole cell indexed beyond the cell array.
TEST_F(PartitionTest, GridNotAWholeNumberOfCellsNeverIndexesPastIt) {
    PartitionInit(&p, {0, 0, 1000, 1000}, 2);  // 5 x 5 cells covering 960 x 960
    Obj& o = objs[0];
    PartitionUpdate(&p, &o, {900, 0, 1000, 1000});
    EXPECT_EQ(CellsOf(o), Range(4, 0, 5, 5));
    PartitionUpdate(&p, &o, {965, 0, 1000, 30});
    EXPECT_TRUE(CellsOf(o).empty());
}

// Random moves on a lattice of 16-unit steps (exact in float) against a model
// that decides coverage per cell; checks the invariant after every move and that
// every kept cell keeps its tag whenever the old and new ranges share cells and
// the new one does not contain the old.
TEST_F(PartitionTest, RandomMovesMatchModel) {
    PartitionInit(&p, {-1536, -1536, 1536, 1536}, 2);  // 16 x 16
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> coord(-120, 120), size(0, 40);
    for (int step = 0; step < 3000; ++step) {
        Obj& o = objs[rng() % 4];
        const float x0 = 16.0f * coord(rng), y0 = 16.0f * coord(rng);
        const WorldRect r{x0, y0, x0 + 16.0f * size(rng), y0 + 16.0f * size(rng)};
        CellSet model;
        for (int c = 0; c < 16; ++c)
            for (int row = 0; row < 16; ++row) {
                const float cx0 = -1536.0f + 192.0f * c, cy1 = 1536.0f - 192.0f * row;
                if (r.x0 < r.x1 && r.y0 < r.y1 && r.x0 < cx0 + 192 && r.x1 > cx0 && r.y0 < cy1 &&
                    r.y1 > cy1 - 192)
                    model.insert({c, row});
            }
        const auto before = TagsOf(o);
        const PartitionCellRect oldCells = o.entry.cells;
        PartitionUpdate(&p, &o, r);
        ASSERT_EQ(CellsOf(o), model) << "step " << step;
        const PartitionCellRect n = o.entry.cells;
        const bool containsOld = !oldCells.Empty() && n.c0 <= oldCells.c0 && n.r0 <= oldCells.r0 &&
                                 n.c1 >= oldCells.c1 && n.r1 >= oldCells.r1;
        if (!containsOld)
            for (const auto& [cell, tag] : TagsOf(o))
                if (before.count(cell)) {
                    ASSERT_EQ(tag, before.at(cell)) << "step " << step;
                }
    }
    size_t tags = 0;
    for (uint32_t k = 0; k < p.cells.Count(); ++k)
        for (IPartition::Tag* t = p.cells.At(k)->tags.First(); t; t = p.cells.At(k)->tags.Next(t)) ++tags;
    size_t expected = 0;
    for (Obj& o : objs) expected += CellsOf(o).size();
    EXPECT_EQ(tags, expected);
}

// Positions come from the server: no float, however broken, reaches a fatal check
// or links an object outside its clamped range.
TEST_F(PartitionTest, HostileCoordinatesNeverFail) {
    PartitionInit(&p, {-1536, -1536, 1536, 1536}, 2);
    const float specials[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f, -0.0f, 1e-40f, 1536.0f, -1536.0f};
    std::mt19937 rng(77);
    const auto pick = [&]() -> float {
        if (rng() % 3 == 0) return specials[rng() % std::size(specials)];
        return std::uniform_real_distribution<float>(-4000.f, 4000.f)(rng);
    };
    for (int i = 0; i < 5000; ++i) {
        Obj& o = objs[rng() % 4];
        PartitionUpdate(&p, &o, {pick(), pick(), pick(), pick()});
        const PartitionCellRect r = o.entry.cells;
        ASSERT_TRUE(r.Empty() || (r.c1 <= 16 && r.r1 <= 16));
        PartitionUpdateSquare(&p, &o, pick(), pick(), pick());
    }
    for (Obj& o : objs) CellsOf(o);
}

// ---- Queries, clear, lifetime ----------------------------------------------

TEST_F(PartitionTest, CollectFindsAnObjectInEachOfItsFourCells) {
    PartitionInit(&p, kWorld, 2);
    PartitionUpdateSquare(&p, &objs[0], 384, 384, 100);  // cells (1..2, 13..14)
    PartitionUpdateSquare(&p, &objs[1], 3000, 3000, 10);  // cell (15, 0), outside the query
    PartitionCollectCells(&p, PartitionRectToCells(&p, {0, 0, 1000, 1000}));
    ASSERT_EQ(p.result.Count(), 4u);
    const PartitionCell* expected[4] = {PartitionGetCell(&p, 1, 13), PartitionGetCell(&p, 2, 13),
                                        PartitionGetCell(&p, 1, 14), PartitionGetCell(&p, 2, 14)};
    for (uint32_t k = 0; k < 4; ++k) {
        PartitionCell* cell = *p.result.At(k);
        EXPECT_EQ(cell, expected[k]);
        ASSERT_NE(cell->tags.First(), nullptr);
        EXPECT_EQ(cell->tags.First()->object, &objs[0]);
        EXPECT_EQ(cell->tags.Next(cell->tags.First()), nullptr);
    }
    // A range past the grid is cut to it; an empty range empties the result
    // instead of leaving the previous query's cells in it.
    PartitionCollectCells(&p, {14, 0, 255, 255});
    ASSERT_EQ(p.result.Count(), 1u);
    EXPECT_EQ(*p.result.At(0), PartitionGetCell(&p, 15, 0));
    PartitionCollectCells(&p, PartitionRectToCells(&p, {5000, 5000, 6000, 6000}));
    EXPECT_EQ(p.result.Count(), 0u);
}

TEST_F(PartitionTest, ClearAndReinitResetEveryObject) {
    PartitionInit(&p, kWorld, 2);
    PartitionUpdate(&p, &objs[0], {0, 0, 500, 500});
    PartitionUpdate(&p, &objs[1], {100, 100, 3072, 3072});
    objs[0].entry.stamp[1] = 9;
    PartitionClear(&p);
    for (Obj& o : {std::ref(objs[0]), std::ref(objs[1])}) {
        EXPECT_TRUE(CellsOf(o).empty());
        EXPECT_EQ(o.entry.cells, (PartitionCellRect{0, 0, 0, 0}));
        EXPECT_EQ(o.entry.stamp[1], 0xFFFFFFFFu);
    }
    PartitionUpdate(&p, &objs[0], {0, 0, 500, 500});
    PartitionInit(&p, kWorld, 32);  // again: clears, then one cell
    EXPECT_TRUE(CellsOf(objs[0]).empty());
    PartitionUpdate(&p, &objs[0], {0, 0, 500, 500});
    EXPECT_EQ(CellsOf(objs[0]), Range(0, 0, 1, 1));
}

TEST(PartitionMisuse, UseBeforeInitIsFatal) {
    Partition p;
    PartitionSetEntry(&p, &Obj::entry);
    Obj o;
    EXPECT_FATAL(PartitionUpdate(&p, &o, {0, 0, 1, 1}), "");
    {
        ScopedFatalCatcher catcher;  // the module reports its own label
        try {
            PartitionCollectCells(&p, {0, 0, 1, 1});
            ADD_FAILURE() << "expected a fatal check";
        } catch (const EdAssertFailure& failure) {
            EXPECT_EQ(failure.file, "Partition");
        }
    }
    EXPECT_EQ(PartitionRectToCells(&p, {0, 0, 1, 1}), (PartitionCellRect{0, 0, 0, 0}));
}

TEST(PartitionDeathTest, ObjectDestroyedWhileInACellIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Partition p;
            PartitionSetEntry(&p, &Obj::entry);
            PartitionInit(&p, kWorld, 2);
            auto* o = new Obj;
            PartitionUpdate(&p, o, {0, 0, 10, 10});
            delete o;
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(PartitionLifetime, DestroyingThePartitionFirstReleasesItsObjects) {
    Obj o;
    {
        Partition p;
        PartitionSetEntry(&p, &Obj::entry);
        PartitionInit(&p, kWorld, 2);
        PartitionUpdate(&p, &o, {0, 0, 1000, 1000});
    }
    EXPECT_TRUE(o.entry.tags.Empty());
    EXPECT_EQ(o.entry.stamp[0], 0xFFFFFFFFu);
}

// ---- Local window of the prop collision grid -------------------------------

TEST(PartitionRectToLocal, BlockTwelveBackBecomesTheOrigin) {
    struct Case {
        PartitionIntRect in;
        int32_t bx, by;
        uint32_t level;
        PartitionIntRect out;
    } cases[] = {
        {{40, 40, 45, 42}, 2, 2, 4, {50, 50, 55, 52}},      // s = 0: shift by 12 - 2 cells
        {{35, 19, 37, 20}, 3, 1, 0, {35 - 3 * 16 + 12 * 16, 19 - 16 + 12 * 16, 0, 0}},
        {{0, 0, 4, 4}, 20, 20, 2, {0, 0, 4, 4}},            // far behind the window: cut to 0
        {{5, 6, 7, 10}, 12, 12, 2, {5, 6, 7, 10}},          // block 12 is the origin already
    };
    cases[1].out.x1 = cases[1].out.x0 + 2;
    cases[1].out.y1 = cases[1].out.y0 + 1;
    for (const Case& c : cases) {
        PartitionIntRect got{};
        PartitionRectToLocal(c.in, c.bx, c.by, c.level, &got);
        EXPECT_EQ(got.x0, c.out.x0);
        EXPECT_EQ(got.y0, c.out.y0);
        EXPECT_EQ(got.x1, c.out.x1);
        EXPECT_EQ(got.y1, c.out.y1);
    }
}

}  // namespace

namespace {

// 16 x 16 cells of 768 units with the eye in cell (0, 0) of block (0, 0): at level 2
// partition cell (c, r) reads grid bit (c + 48, r + 48).
constexpr WorldRect kVisWorld{0, 0, 12288, 12288};

class PartitionVisTest : public PartitionTest {
protected:
    void SetUp() override {
        PartitionInit(&p, kVisWorld, 8);
        p.viewRange = 7;
        p.visLevel = 2;
        grid0.assign(size_t{PartitionVisGridSide(2)} * PartitionVisGridWords(2), 0);
        grid1 = grid0;
    }
    void Set(std::vector<uint32_t>* grid, uint32_t column, uint32_t row) {
        (*grid)[row * PartitionVisGridWords(2) + column / 32] |= 1u << (column % 32);
    }
    // The centre of partition cell (c, r), rows counted from the top.
    static std::pair<float, float> Centre(int c, int r) { return {768.0f * c + 384, 12288 - 768.0f * r - 384}; }
    void Put(Obj& o, int c, int r, float half = 10) {
        const auto [x, y] = Centre(c, r);
        PartitionUpdateSquare(&p, &o, x, y, half);
    }
    std::vector<uint32_t> grid0, grid1;
};

}  // namespace

TEST_F(PartitionVisTest, VisibleCellsAreMarkedPerGridWithinTheViewRange) {
    Put(objs[0], 0, 0);
    PartitionUpdate(&p, &objs[1], {760, 12288 - 400, 780, 12288 - 380});  // cells (0, 0) and (1, 0)
    Put(objs[2], 5, 5);
    Put(objs[3], 10, 0);  // beyond the view range of 7 cells
    Set(&grid0, 48, 48);
    Set(&grid1, 49, 48);
    Set(&grid1, 53, 53);
    Set(&grid0, 58, 48);
    Set(&grid0, 50, 50);  // visible but empty: not collected
    PartitionCollectVisible(&p, 100, 12288 - 100, grid0.data(), grid1.data());
    ASSERT_EQ(p.result.Count(), 3u);
    EXPECT_EQ(*p.result.At(0), PartitionGetCell(&p, 0, 0));
    EXPECT_EQ((*p.result.At(0))->user, 1u);
    EXPECT_EQ(*p.result.At(1), PartitionGetCell(&p, 1, 0));
    EXPECT_EQ((*p.result.At(1))->user, 2u);
    EXPECT_EQ(*p.result.At(2), PartitionGetCell(&p, 5, 5));
    EXPECT_EQ((*p.result.At(2))->user, 2u);

    PartitionStampVisible(&p);
    const uint32_t frame = p.frame;
    EXPECT_EQ(objs[0].entry.stamp[0], frame);
    EXPECT_NE(objs[0].entry.stamp[1], frame);
    EXPECT_EQ(objs[1].entry.stamp[0], frame);  // both kinds of cell
    EXPECT_EQ(objs[1].entry.stamp[1], frame);
    EXPECT_EQ(objs[2].entry.stamp[1], frame);
    EXPECT_NE(objs[3].entry.stamp[0], frame);

    // Each object once per query, in cell order; a second query reports them again.
    for (int pass = 0; pass < 2; ++pass) {
        TArray<Obj*> found;
        PartitionCollectObjects(&p, &found);
        ASSERT_EQ(found.Count(), 3u);
        EXPECT_EQ(found[0], &objs[0]);
        EXPECT_EQ(found[1], &objs[1]);
        EXPECT_EQ(found[2], &objs[2]);
    }
}

TEST_F(PartitionVisTest, NoGridsOrAHostileEyeCollectNothing) {
    Put(objs[0], 0, 0);
    Set(&grid0, 48, 48);
    PartitionCollectVisible(&p, 100, 12288 - 100, nullptr, nullptr);
    EXPECT_EQ(p.result.Count(), 0u);
    PartitionCollectVisible(&p, std::nanf(""), 0, grid0.data(), nullptr);
    EXPECT_EQ(p.result.Count(), 0u);
    // An eye far outside the map is pulled onto its nearest corner.
    PartitionCollectVisible(&p, -1e30f, 1e30f, grid0.data(), nullptr);
    EXPECT_EQ(p.result.Count(), 1u);
    // A view range of 0 sees no cell at all.
    p.viewRange = 0;
    PartitionCollectVisible(&p, 100, 12288 - 100, grid0.data(), nullptr);
    EXPECT_EQ(p.result.Count(), 0u);
}
