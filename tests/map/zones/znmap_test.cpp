/*
 * Checks how the per-level cell windows follow the eye over a large flat map with one square zone.
 * The fixture imports the zone and attaches a terrain but leaves the first ZnUpdateView to each
 * test, so a new map starts without usable draw lists. The tests then move eye or target and
 * compare windows, placement counts and recorded model instances before and after. Expected
 * windows are computed separately from the eye's cell, and the content of shifted windows is
 * compared with a full repopulation.
 */
#include <gtest/gtest.h>

#include "map/zones/znfixture.h"
#include "support/fatal.h"

namespace {
using namespace zntest;

// Windows are stored as x0, y0, x1, y1 with the ends exclusive; plain int32_t values leave no
// padding to upset the byte comparison.
struct ZnWindows {
    int32_t w[ZnLevels][4];
    bool operator==(const ZnWindows& o) const { return std::memcmp(w, o.w, sizeof w) == 0; }
};
ZnWindows WindowsOf(const Zones* z) {
    ZnWindows out{};
    for (uint32_t l = 0; l < ZnLevels; ++l) std::memcpy(out.w[l], z->map.levels[l].window, sizeof out.w[l]);
    return out;
}

// The window a level takes for an eye cell when nothing clamps it.
void ExpectCentred(const Zones* z, Vec2 eye) {
    // Cells are 96 wide and each level doubles that. Eye 30000 is in cell 312, so level 1 centres
    // on 156 and, with a half size of 24, spans 132 to 180. Level 0 rounds down to a multiple of 4
    // instead.
    const int32_t cx = static_cast<int32_t>(std::floor(eye.x / 96.0f)), cy = static_cast<int32_t>(std::floor(eye.y / 96.0f));
    for (uint32_t l = 0; l < ZnLevels; ++l) {
        const int32_t n = static_cast<int32_t>(ZnHalfSize(l, 1));
        const int32_t x = l ? cx >> l : cx & ~3, y = l ? cy >> l : cy & ~3;
        const int32_t* w = z->map.levels[l].window;
        EXPECT_EQ(w[0], x - n) << l;
        EXPECT_EQ(w[1], y - n) << l;
        EXPECT_EQ(w[2], x + n) << l;
        EXPECT_EQ(w[3], y + n) << l;
    }
}

class ZnMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZoneSpec zone;
        // The zone lies well inside the map, so windows around eye 30000 are not clamped and do
        // contain placements.
        zone.v = Square(20000, 20000, 40000, 40000);
        DefSpec def;
        def.entries[0].density = 0.3f;
        zones.reset(BloatAndImport(kRect, {def}, {}, {zone}));
        ASSERT_TRUE(zones);
        terrain.reset(TrnCreate(kRect, 0));
        ZnSetTerrain(zones.get(), terrain.get());
    }
    uint32_t Placements() const {
        uint32_t n = 0;
        for (uint32_t l = 0; l < ZnLevels; ++l)
            for (uint32_t word : zones->map.levels[l].cells) n += ZnWordCount(word);
        return n;
    }
    const MapRect kRect{0.0f, 0.0f, 61440.0f, 61440.0f};
    // Declared before the zones and so destroyed after them, which keeps the recorder installed
    // while the zones are torn down.
    ScopedModels models;
    ZonesPtr zones;
    TerrainPtr terrain;
};

TEST(ZnLevels, WidthsAndRadiiFollowTheDetailLevel) {
    // Widths depend on the detail level, not on the map: this one is only 20 level-4 cells across,
    // yet the width there is 22.
    const uint32_t widths[2][ZnLevels] = {{48, 48, 40, 34, 22}, {168, 94, 78, 66, 42}};
    for (uint32_t q = 1; q <= 2; ++q) {
        ZnSetDetailLevel(q);
        ZonesPtr z(ZnCreate({0, 0, 30720, 30720}, 0));
        // The last round passes 0, which leaves the global detail level at 1, the value
        // ExpectCentred assumes for the other tests.
        ZnSetDetailLevel(q == 1 ? 2 : 0);  // a later change leaves the made map alone
        for (uint32_t l = 0; l < ZnLevels; ++l) {
            EXPECT_EQ(z->map.levels[l].width, widths[q - 1][l]) << q << " " << l;
            EXPECT_EQ(z->map.levels[l].height, widths[q - 1][l]);
        }
        EXPECT_EQ(z->map.q, q);
    }
    EXPECT_EQ(ZnDetailLevel(), 1u);  // 0 counts as 1
    // Each radius is one cell less than half the width, times the cell size: level 2 has (20 - 1)
    // * 384 = 7296.
    const uint32_t radii[ZnLevels] = {2208, 4416, 7296, 12288, 15360};
    for (uint32_t l = 0; l < ZnLevels; ++l) EXPECT_EQ(ZnLevelRadius(l, 1), radii[l]) << l;
    EXPECT_EQ(ZnLevelRadius(0, 2), 83u * 96u);
}

TEST_F(ZnMapTest, FirstUpdateAndJumpsMoveEveryWindowWhole) {
    ZnUpdateView(zones.get(), {30000, 30000, -500}, {30100, 30000, 0});
    ExpectCentred(zones.get(), {30000, 30000});
    const uint32_t first = Placements();
    EXPECT_GT(first, 0u);
    EXPECT_EQ(models->Live(), first);  // no level-0 entries: one instance per placement
    // 33 level-0 cells in x: every window is centred on the new cell.
    ZnUpdateView(zones.get(), {30000 + 33 * 96, 30000, -500}, {30100, 30000, 0});
    ExpectCentred(zones.get(), {30000 + 33 * 96, 30000});
    // Coming back restores exactly what was there.
    ZnUpdateView(zones.get(), {30000, 30000, -500}, {30100, 30000, 0});
    // Placement is repeatable: a cell that is left and entered again gets the same number of
    // placements.
    EXPECT_EQ(Placements(), first);
}

TEST_F(ZnMapTest, SmallMovesShiftOnlyTheLevelsWhoseCellChanged) {
    ZnUpdateView(zones.get(), {30000, 30000, 0}, {0, 0, 0});
    const ZnWindows before = WindowsOf(zones.get());
    // Cell 312 to 313: level 0 stays at 312 (multiples of 4), level 1 at 156.
    ZnUpdateView(zones.get(), {30000 + 96, 30000, 0}, {0, 0, 0});
    const ZnWindows after = WindowsOf(zones.get());
    // Level 0 is left out of this loop because the ExpectCentred call below covers it; 16 is the
    // size of one window in bytes.
    for (uint32_t l = 1; l < ZnLevels; ++l) EXPECT_EQ(std::memcmp(before.w[l], after.w[l], 16), 0) << l;
    ExpectCentred(zones.get(), {30000 + 96, 30000});
    // A toroidal shift must land every cell where a fresh population puts it.
    for (int step = 1; step <= 40; ++step)
        ZnUpdateView(zones.get(), {30000 + 96.0f + 200.0f * step, 30000 + 90.0f * step, 0}, {0, 0, 0});
    // Forty steps of about two cells in x, small against a width of 48, make the windows slide
    // instead of being replaced. The eye ends at (38096, 33600), still in the zone, so there is
    // content to compare.
    const std::vector<double> moved = DumpCells(zones.get());
    EXPECT_GT(Placements(), 0u);
    ZnRepopulateAll(zones.get());
    // The dump also holds whether each placement's instance is open, so a cell that kept a closed
    // instance after a shift would differ.
    EXPECT_EQ(DumpCells(zones.get()), moved);
}

TEST_F(ZnMapTest, TargetAloneRebuildsTheListsAndLeavesTheWindows) {
    ZnUpdateView(zones.get(), {30000, 30000, 0}, {30000, 31000, 0});
    const ZnWindows windows = WindowsOf(zones.get());
    const size_t made = models->made.size();
    EXPECT_NEAR(zones->map.direction.y, 1.0f, 0.01f);
    ZnUpdateView(zones.get(), {30000, 30000, 0}, {31000, 30000, 0});
    EXPECT_EQ(zones->map.listsDirty, 0u);
    EXPECT_NEAR(zones->map.direction.x, 1.0f, 0.01f);
    EXPECT_EQ(zones->map.distance, 1000.0f);
    EXPECT_TRUE(WindowsOf(zones.get()) == windows);
    // No new instance was made, so the cells were kept and not generated again.
    EXPECT_EQ(models->made.size(), made);
    TArray<void*> list;
    // The recorder's update adds nothing to the list, so the count stays 0; the call also shows
    // that the lists are fresh enough to render.
    ZnRender(zones.get(), 0, 0.016f, 1.0f, 1, &list);
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(ZnMapTest, EyeZAloneChangesNothing) {
    ZnUpdateView(zones.get(), {30000, 30000, -100}, {30000, 31000, 0});
    const Vec3 direction = zones->map.direction;
    ZnUpdateView(zones.get(), {30000, 30000, -900}, {30000, 31000, 0});
    // An update that differs only in the eye's z is dropped whole, so even the stored eye keeps
    // its old height.
    EXPECT_EQ(zones->map.eye.z, -100.0f);
    EXPECT_EQ(zones->map.direction.z, direction.z);
    EXPECT_EQ(zones->map.listsDirty, 0u);
    // Within the same cell only the stored eye moves.
    const ZnWindows windows = WindowsOf(zones.get());
    // Both coordinates stay in cell 312 (30010 / 96 is about 312.6), so no window has a reason to
    // move.
    ZnUpdateView(zones.get(), {30010, 30020, -900}, {30000, 31000, 0});
    EXPECT_EQ(zones->map.eye.x, 30010.0f);
    EXPECT_TRUE(WindowsOf(zones.get()) == windows);
}

TEST_F(ZnMapTest, EyeFarOutsideTheMapGivesEmptyWindows) {
    ZnUpdateView(zones.get(), {30000, 30000, 0}, {0, 0, 0});
    EXPECT_GT(models->Live(), 0u);
    // No window overlaps the map here, and each becomes all zeros instead of an empty range at the
    // edge; the instances of the cells left behind must be closed.
    ZnUpdateView(zones.get(), {-500000, 900000, 0}, {0, 0, 0});
    for (uint32_t l = 0; l < ZnLevels; ++l)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(zones->map.levels[l].window[i], 0) << l;
    EXPECT_EQ(Placements(), 0u);
    EXPECT_EQ(models->Live(), 0u);
    // Near a corner the windows are clamped to the map.
    ZnUpdateView(zones.get(), {100, 100, 0}, {0, 0, 0});
    EXPECT_EQ(zones->map.levels[4].window[0], 0);
    // Cell 0 less the half size 11 is clamped to 0, while the far end stays at 0 + 11.
    EXPECT_EQ(zones->map.levels[4].window[2], 11);
}

TEST_F(ZnMapTest, RenderWithStaleListsIsAProgrammingError) {
    // SetUp never calls ZnUpdateView, so the lists of the new map have not been built yet.
    TArray<void*> list;
    EXPECT_FATAL(ZnRender(zones.get(), 0, 0.0f, 0.0f, 0, &list), nullptr);
}

}  // namespace
