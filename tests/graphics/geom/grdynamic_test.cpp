// Dynasets: locks that keep earlier bytes, index replacement, bounds from boxes,
// misuse of locks and what the back end's entries read.
#include "graphics/geom/grdynamic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graphics/support/gfxtest.h"
#include "support/fatal.h"

namespace {

using GrDynasetTest = GfxTest;

TEST_F(GrDynasetTest, LocksKeepEarlierBytesAndOutputCopiesThem) {
    HGrDynaset h = GrDynasetCreate(0x1, 0);
    CGrDynamic* d = GrDynamicFromHandle(h);
    // Locking zero vertices gives no memory but still opens a lock, so the unlock below has to
    // come before the next lock.
    EXPECT_EQ(GrDynasetLockVertices(h, 0), nullptr);
    const Vec3 origin{0, 0, 0};
    GrDynasetUnlockVertices(h, &origin, &origin);
    auto* v = static_cast<float*>(GrDynasetLockVertices(h, 2));
    // Format 0x1 is three floats per vertex, so two vertices are six floats.
    for (int i = 0; i < 6; ++i) v[i] = float(i + 1);
    const Vec3 lo{0, 0, 0}, hi{2, 4, 6};
    GrDynasetUnlockVertices(h, &lo, &hi);
    // Growing from two vertices to five must carry the first six floats over. The test never
    // writes vertices 2 to 4, so it checks nothing in them.
    v = static_cast<float*>(GrDynasetLockVertices(h, 5));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], float(i + 1));
    GrDynasetUnlockVertices(h, &lo, &hi);
    EXPECT_EQ(d->VertexCount(), 5u);
    EXPECT_EQ(DdiDynasetVertexCount(d->Id()), 5u);
    EXPECT_EQ(DdiDynasetFvf(d->Id()), 0x1u);
    EXPECT_FLOAT_EQ(d->bound.centre.y, 2);

    const uint16_t tri[3] = {0, 1, 2};
    GrDynasetSetIndices(h, 3, tri);
    EXPECT_EQ(DdiDynasetIndexCount(d->Id()), 3u);
    float out[15];
    // The 9s here and the 7 below differ from the expected results, so a match shows that the call
    // wrote them.
    uint16_t outIdx[3] = {9, 9, 9};
    uint32_t transformed = 7;
    d->OutputVertices(5, out, 0x1, 3, outIdx, nullptr, nullptr, &transformed, 0);
    EXPECT_EQ(transformed, 0u);
    EXPECT_EQ(out[5], 6);
    EXPECT_EQ(outIdx[2], 2);
    // The dynaset holds five vertices; a smaller count is refused rather than taken as a limit on
    // the copy.
    EXPECT_FATAL(d->OutputVertices(4, out, 0x1, 3, outIdx, nullptr, nullptr, &transformed, 0), nullptr);

    GrDynasetSetIndices(h, 0, nullptr);
    EXPECT_EQ(d->IndexCount(), 0u);
    EXPECT_EQ(GrDynasetLockIndices(h, 0), nullptr);  // the array was freed
    GrDynasetUnlockIndices(h);
    HandleClose(h);
}

TEST_F(GrDynasetTest, FarBoxesLeaveAnEmptyBound) {
    HGrDynaset h = GrDynasetCreate(0x1, 0);
    CGrDynamic* d = GrDynamicFromHandle(h);
    EXPECT_EQ(d->bound.radius, 0);  // empty at creation
    // A coordinate may reach 1000000 in either direction but not pass it, and a NaN in either
    // corner also empties the bound.
    struct Case {
        Vec3 lo, hi;
        bool empty;
    } cases[] = {
        {{0, 0, 0}, {2000000, 1, 1}, true},
        {{-1000001, 0, 0}, {1, 1, 1}, true},
        {{NAN, 0, 0}, {1, 1, 1}, true},
        {{0, 0, 0}, {1, NAN, 1}, true},
        {{-1000000, 0, 0}, {1000000, 1, 1}, false},
    };
    for (const Case& c : cases) {
        // No vertices are needed, because the bound comes from the box handed to the unlock.
        GrDynasetLockVertices(h, 0);
        GrDynasetUnlockVertices(h, &c.lo, &c.hi);
        const GrBound& b = d->bound;
        // The accepted box also has centre.x 0, from -1000000 and 1000000, so radius and half.x
        // are what tell it from an empty bound.
        EXPECT_EQ(b.radius == 0 && b.centre.x == 0 && b.half.x == 0, c.empty);
    }
    HandleClose(h);
}

TEST_F(GrDynasetTest, LockMisuseIsFatal) {
    HGrDynaset h = GrDynasetCreate(0x1, 0);
    const Vec3 lo{0, 0, 0};
    GrDynasetLockVertices(h, 1);
    EXPECT_FATAL(GrDynasetLockVertices(h, 1), nullptr);
    // The refused second lock leaves the first one open, so this unlock succeeds and the next one
    // is fatal.
    GrDynasetUnlockVertices(h, &lo, &lo);
    EXPECT_FATAL(GrDynasetUnlockVertices(h, &lo, &lo), nullptr);
    EXPECT_FATAL(GrDynasetUnlockIndices(h), nullptr);
    GrDynasetLockIndices(h, 3);
    EXPECT_FATAL(GrDynasetLockIndices(h, 3), nullptr);
    GrDynasetUnlockIndices(h);
    HandleClose(h);
}

TEST_F(GrDynasetTest, GroupedConstructionTablesAndBounds) {
    struct Cloth : CGrDynamic {
        Cloth(uint32_t g, const uint8_t* c, uint32_t n, const uint32_t* nums) : CGrDynamic(g, c, n, nums) {}
        uint32_t Fvf() const override { return 1; }
        void OutputVertices(uint32_t, void*, uint32_t, uint32_t, uint16_t*, const GrMatrix*, const GrMatrix*,
                            uint32_t*, uint32_t) override {}
        uint32_t VertexCount() const override { return 0; }
    };
    // Group 0 takes one matrix number (4) and group 1 takes two (1 and 2). The limit is one past
    // the highest number, 4 + 1 = 5, not the count of three.
    const uint8_t counts[2] = {1, 2};
    const uint32_t numbers[3] = {4, 1, 2};
    auto* c = new Cloth(2, counts, 3, numbers);
    c->AddRef();
    EXPECT_EQ(c->matrixLimit, 5u);
    TArray<uint32_t> widened;
    const uint32_t* nums;
    GrDynamicGetPartTables(c, &widened, &nums);
    EXPECT_EQ(widened[1], 2u);
    EXPECT_EQ(nums[2], 2u);
    // Without groups or numbers the object still gets one group and one matrix, while an explicit
    // group of size 0, as below, is fatal.
    auto* zero = new Cloth(0, nullptr, 0, nullptr);
    zero->AddRef();
    EXPECT_EQ(zero->groupCount, 1u);
    EXPECT_EQ(zero->matrixLimit, 1u);
    const uint8_t bad[1] = {0};
    EXPECT_FATAL(Cloth(1, bad, 0, nullptr), nullptr);
    c->Release();
    zero->Release();
}

}  // namespace
