// Geosets: creation and part tables, vertex sizes, index replacement, shared
// vertex blocks, the back end's reads, and the ray, cone and cylinder hit tests.
#include "graphics/geom/grgeoset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/core/mem.h"
#include "graphics/geom/grbound.h"
#include "graphics/support/handlekeeper.h"
#include "graphics/support/stacktest.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

// Serves as the starting distance, so that a hit at any finite distance is nearer and a miss
// leaves it in place.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Must match the 16-byte layout of format 0x3: a 12-byte position, then the number of the part
// that the vertex belongs to.
struct SkinVertex {
    Vec3 p;
    uint32_t part;
};

class GrGeosetTest : public GrStackTest {
protected:
    // The geosets are closed first, while what the base fixture set up is still there.
    void TearDown() override {
        kept.CloseAll();
        GrStackTest::TearDown();
    }
    // Returns the handle it registers, so a creation call can be wrapped in place and needs no
    // close in the test.
    HGrGeoset Keep(HGrGeoset g) {
        return kept.Keep(g);
    }
    // Positions only, one triangle per three points.
    HGrGeoset Triangles(std::vector<Vec3> points, std::vector<uint16_t> indices = {}) {
        if (indices.empty())
            for (uint16_t i = 0; i < points.size(); ++i) indices.push_back(i);
        // Neither adopt flag is passed and both vectors die on return, so later hit tests depend
        // on the geoset holding its own data.
        return Keep(GrGeosetCreate(static_cast<uint32_t>(points.size()), 0x1, points.data(),
                                   static_cast<uint32_t>(indices.size()), indices.data(), 0));
    }
    HandleKeeper kept;
};

// In ray space (origin 0, direction +z) this winding faces the ray.
std::vector<Vec3> Front(float z, float dx = 0) { return {{dx - 1, -1, z}, {dx, 1, z}, {dx + 1, -1, z}}; }
// The same corners as Front with the last two swapped, which reverses the winding. The z axis
// passes through the inside of both, so only the facing decides a hit.
std::vector<Vec3> Back(float z) { return {{-1, -1, z}, {1, -1, z}, {0, 1, z}}; }

// Keeps the runs in order, so with default indices each run of three points becomes one triangle,
// numbered as it was passed.
std::vector<Vec3> Join(std::initializer_list<std::vector<Vec3>> runs) {
    std::vector<Vec3> out;
    for (const auto& r : runs) out.insert(out.end(), r.begin(), r.end());
    return out;
}

TEST_F(GrGeosetTest, CreationGivesPartsAndVertexSizes) {
    const GrGeoset* empty = GrGeosetFromHandle(Keep(GrGeosetCreate(0, 0x1, nullptr, 0, nullptr, 0)));
    EXPECT_EQ(GrGeosetPartCount(empty), 1u);
    EXPECT_EQ(GrGeosetPartVertexCounts(empty)[0], 0u);
    EXPECT_EQ(GrGeosetMatrixCount(empty), 1u);

    struct Case {
        uint32_t format, size;
    } sizes[] = {{0x501, 36}, {0x101, 20}, {0x8001, 76}, {0x105, 32}, {0x7F, 68}, {0x3, 16}};
    for (const Case& c : sizes) {
        // The bytes are zero, which matters for a format with a part number such as 0x3: each
        // vertex then names part 0, the only part there is.
        std::vector<uint8_t> bytes(c.size * 2);
        const GrGeoset* g = GrGeosetFromHandle(Keep(GrGeosetCreate(2, c.format, bytes.data(), 0, nullptr, 0)));
        EXPECT_EQ(GrGeosetVertexSize(g), c.size) << std::hex << c.format;
    }
    EXPECT_FATAL(GrGeosetCreateEx(0, 0x1, nullptr, 0, nullptr, 2, nullptr, 0, nullptr, 0), nullptr);
    EXPECT_FATAL(GrGeosetCreate(0, 0x4, nullptr, 0, nullptr, 0), nullptr);
    // One part with blend indices: every vertex must name part 0.
    SkinVertex bad[2] = {{{0, 0, 0}, 0}, {{0, 0, 0}, 1}};
    EXPECT_FATAL(GrGeosetCreate(2, 0x3, bad, 0, nullptr, 0), nullptr);
}

TEST_F(GrGeosetTest, PartsCountAndTablesFollowTheVertices) {
    std::vector<SkinVertex> v;
    for (uint32_t part = 0; part < 3; ++part)
        for (int i = 0; i < 10; ++i) v.push_back({{float(i), 0, 0}, part});
    const uint32_t counts[3] = {1, 2, 1};
    // The counts split the slots 1 + 2 + 1, and the highest slot is 3, so four matrices are
    // expected.
    const uint32_t slots[5] = {0, 3, 1, 2, 0};
    HGrGeoset h = Keep(GrGeosetCreateEx(30, 0x3, v.data(), 0, nullptr, 3, counts, 5, slots, 0));
    const GrGeoset* g = GrGeosetFromHandle(h);
    EXPECT_EQ(GrGeosetPartCount(g), 3u);
    EXPECT_EQ(GrGeosetMatrixCount(g), 4u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(GrGeosetPartVertexCounts(g)[k], 10u);

    // A part is in use when its first vertex is at or before the vertex count. The parts start at
    // 0, 10 and 20, so 15 gives two parts, while 10 and 20 sit on a start and already count the
    // part that begins there. Zero still leaves one part.
    struct Case {
        uint32_t vertices, parts;
    } cases[] = {{15, 2}, {20, 3}, {0, 1}, {30, 3}, {10, 2}};
    for (const Case& c : cases) {
        // With no indices passed, this only changes how many vertices are in use. Going from 0
        // back to 30 shows that shrinking discards neither vertices nor part tables.
        GrGeosetSetIndices(h, 0, nullptr, c.vertices, 0);
        EXPECT_EQ(GrGeosetPartCount(g), c.parts) << c.vertices;
        EXPECT_EQ(GrGeosetVertexCount(g), c.vertices);
    }
    GrBound bounds[3];
    // The last case left 10 vertices in use, so the full count is restored first. Part 1 has x
    // from 0 to 9, hence the centre at 4.5.
    GrGeosetSetIndices(h, 0, nullptr, 30, 0);
    EXPECT_EQ(GrGeosetComputePartBounds(g, bounds), 3u);
    EXPECT_FLOAT_EQ(bounds[1].centre.x, 4.5f);
}

// Part bounds are asked for by every model made over the geometry: each answer holds
// the parts of the moment, and a part out of range is reported every time.
TEST_F(GrGeosetTest, PartBoundsFollowThePartsInUseAndReportBadPartsEachTime) {
    std::vector<SkinVertex> v;
    for (uint32_t part = 0; part < 3; ++part)
        for (int i = 0; i < 4; ++i) v.push_back({{float(i), float(10 * part), 0}, part});
    // Vertex 9 lies in part 2, which holds vertices 8 to 11, so parts 0 and 1 stay valid.
    v[9].p.z = kInf;
    HGrGeoset h = Keep(GrGeosetCreateEx(12, 0x3, v.data(), 0, nullptr, 3, nullptr, 0, nullptr, 0));
    const GrGeoset* g = GrGeosetFromHandle(h);
    struct Case {
        // The full count appears twice, with a smaller one between, to show that the report is
        // repeated and not made once per geoset.
        uint32_t vertices, parts;
    } cases[] = {{4, 2}, {12, 3}, {0, 1}, {12, 3}};
    LogLines log(2);
    for (const Case& c : cases) {
        GrGeosetSetIndices(h, 0, nullptr, c.vertices, 0);
        GrBound bounds[3] = {};
        ASSERT_EQ(GrGeosetComputePartBounds(g, bounds), c.parts) << c.vertices;
        // Part 2 is left to the log check below. With 4 vertices in use, part 1 starts right at
        // the end, yet its bound still covers its own four vertices, centred on (1.5, 10).
        for (uint32_t k = 0; k < std::min(c.parts, 2u); ++k) {
            EXPECT_FLOAT_EQ(bounds[k].centre.x, 1.5f) << c.vertices << " " << k;
            EXPECT_FLOAT_EQ(bounds[k].centre.y, float(10 * k)) << c.vertices << " " << k;
        }
        const std::vector<std::string> lines = log.Take();
        if (c.parts == 3) {
            // A bad part is not fatal and does not lower the returned count; it ends up with an
            // empty bound and one log line.
            EXPECT_EQ(bounds[2].radius, 0.0f);
            ASSERT_EQ(lines.size(), 1u) << c.vertices;
            EXPECT_EQ(lines[0], "GrGeosetComputePartBounds: part 2 has positions out of range\n");
        } else {
            EXPECT_TRUE(lines.empty()) << c.vertices;
        }
    }
}

TEST_F(GrGeosetTest, SharedBlocksAdoptedBlocksAndBackEndReads) {
    // The adopt flags hand both blocks to the geoset, so they come from MEM_ALLOC and the test
    // does not free them.
    auto* verts = static_cast<Vec3*>(MEM_ALLOC(sizeof(Vec3) * 3, 0));
    const std::vector<Vec3> tri = Front(1);
    std::memcpy(verts, tri.data(), sizeof(Vec3) * 3);
    auto* idx = static_cast<uint16_t*>(MEM_ALLOC(sizeof(uint16_t) * 3, 0));
    idx[0] = 0, idx[1] = 1, idx[2] = 2;
    HGrGeoset a = Keep(GrGeosetCreate(3, 0x1, verts, 3, idx, GrGeosetAdoptIndices | GrGeosetAdoptVertices));
    uint16_t twice[6] = {0, 1, 2, 2, 1, 0};
    HGrGeoset b = Keep(GrGeosetCreateShared(a, 6, twice, 0));
    uint32_t ga, va, gb, vb;
    GrGeosetGetIds(GrGeosetFromHandle(a), &ga, &va);
    GrGeosetGetIds(GrGeosetFromHandle(b), &gb, &vb);
    // A shared geoset has its own id and indices but the same vertex block, so the back end sees
    // one vertex id for both.
    EXPECT_EQ(va, vb);
    EXPECT_NE(ga, gb);

    uint32_t count, vertexCount, format;
    const uint16_t* indices;
    const uint8_t* bytes;
    GrGeosetDdiGetIndices(gb, &count, &indices, &vertexCount);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(indices[3], 2);
    EXPECT_EQ(vertexCount, 3u);
    GrGeosetDdiGetVertices(va, &vertexCount, &bytes, &format);
    EXPECT_EQ(format, 0x1u);
    EXPECT_EQ(std::memcmp(bytes, tri.data(), 36), 0);
    // The block outlives the first geoset.
    kept.Close(a);
    // The first geoset is closed by now, so this read works only because the second one keeps the
    // block alive.
    GrGeosetDdiGetVertices(vb, &vertexCount, &bytes, &format);
    EXPECT_EQ(vertexCount, 3u);
}

TEST_F(GrGeosetTest, RayFindsTheNearestFrontFace) {
    struct Case {
        std::vector<Vec3> points;
        std::vector<uint16_t> indices;
        bool hit;
        float distance;
    } cases[] = {
        {Join({Front(10), Front(5), Back(2)}), {}, true, 5},
        {Back(2), {}, false, kInf},
        {Front(-3), {}, false, kInf},                         // behind the origin
        {Join({Front(10), Front(5)}), {0, 1, 2, 3, 4}, true, 10},  // the partial triple is ignored
        {Front(5, 3), {}, false, kInf},                       // beside the ray
        {Front(5), {0, 1, 7}, false, kInf},                   // an index past the vertices
    };
    // Size 0 narrows the cone and the cylinder to the bare ray, so all three queries must agree on
    // whether there is a hit.
    for (const Case& c : cases) {
        HGrGeoset g = Triangles(c.points, c.indices);
        const Vec3 origin{0, 0, 0}, dir{0, 0, 1};
        // The distance is both input and output, so it is reset for each case; a value left from
        // an earlier case would hide farther hits.
        float d = kInf;
        EXPECT_EQ(GrGeosetHitTestCone(g, &origin, &dir, 0, &d), c.hit);
        EXPECT_FLOAT_EQ(d, c.distance);
        float cyl = kInf;
        TArray<Vec3> hits;
        GrGeosetCollectHits(g, &origin, &dir, 0, &hits);
        EXPECT_EQ(GrGeosetHitTestCylinder(g, &origin, &dir, 0, &cyl), c.hit);
        EXPECT_EQ(hits.Empty(), !c.hit);
    }
    // A nearer distance already held is kept.
    HGrGeoset g = Triangles(Front(5));
    const Vec3 origin{0, 0, 0}, dir{0, 0, 1};
    float d = 4;
    EXPECT_FALSE(GrGeosetHitTestCone(g, &origin, &dir, 0, &d));
    EXPECT_EQ(d, 4);
}

TEST_F(GrGeosetTest, CollectHitsReportsEveryFrontTriangle) {
    HGrGeoset g = Triangles(Join({Front(10), Back(7), Front(5)}));
    const Vec3 origin{0, 0, 0}, dir{0, 0, 1};
    TArray<Vec3> hits;
    GrGeosetCollectHits(g, &origin, &dir, 0, &hits);
    // Each triangle hit adds its three points, so two front faces give six. They come in index
    // order, not by distance: the one at z 10 precedes the one at z 5, and the back face at 7 is
    // left out.
    ASSERT_EQ(hits.Count(), 6u);
    EXPECT_EQ(hits[0].z, 10);
    EXPECT_EQ(hits[3].z, 5);
}

TEST_F(GrGeosetTest, DirectionAlongYUsesXAsUp) {
    // Faces a ray along +y from (0, -10, 0).
    HGrGeoset g = Triangles({{-1, 0, -1}, {1, 0, 0}, {-1, 0, 1}});
    // Y cannot serve as the up axis here, since it is parallel to the direction and would leave no
    // sideways axis. The triangle lies in the plane y = 0, ten units from the origin.
    const Vec3 origin{0, -10, 0}, dir{0, 1, 0};
    float d = kInf;
    EXPECT_TRUE(GrGeosetHitTestCone(g, &origin, &dir, 0, &d));
    EXPECT_FLOAT_EQ(d, 10);
}

TEST_F(GrGeosetTest, ConesAndCylindersReachBesideTheRay) {
    HGrGeoset g = Triangles(Front(5, 2.5f));  // x from 1.5 to 3.5
    const Vec3 origin{0, 0, 0}, dir{0, 0, 1};
    struct Case {
        bool cylinder;
        float size;
        bool hit;
    } cases[] = {{true, 2, true}, {true, 1, false}, {false, 0.5f, true}, {false, 0.1f, false}, {true, 0, false}};
    for (const Case& c : cases) {
        float d = kInf;
        const bool hit = c.cylinder ? GrGeosetHitTestCylinder(g, &origin, &dir, c.size, &d)
                                    : GrGeosetHitTestCone(g, &origin, &dir, c.size, &d);
        EXPECT_EQ(hit, c.hit) << c.cylinder << " " << c.size;
        if (c.hit) {
            // Depth is measured along the direction. The slanted distance to the closest point
            // would be about 5.3, outside the tolerance.
            EXPECT_NEAR(d, 5, 1e-4);
        }
    }
    // Wholly inside a wide cylinder: the depth is the nearest vertex.
    HGrGeoset tilted = Triangles({{-1, -1, 4}, {0, 1, 6}, {1, -1, 4}});
    float d = kInf;
    // The axis itself crosses this triangle at z 5, but the expected depth is 4, from the two
    // lower corners.
    EXPECT_TRUE(GrGeosetHitTestCylinder(tilted, &origin, &dir, 5, &d));
    EXPECT_NEAR(d, 4, 1e-4);
}

TEST_F(GrGeosetTest, PartMatricesPlaceEachPart) {
    std::vector<SkinVertex> v;
    // Both parts hold the same triangle at z 0, so only the matrices tell them apart.
    for (uint32_t part = 0; part < 2; ++part)
        for (const Vec3& p : Front(0)) v.push_back({p, part});
    uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
    HGrGeoset h = Keep(GrGeosetCreateEx(6, 0x3, v.data(), 6, idx, 2, nullptr, 0, nullptr, 0));
    GrMatrix m[2];
    GrMatrixIdentity(&m[0]);
    GrMatrixIdentity(&m[1]);
    // The translation sits in the last column, so these move part 0 to z 8 and part 1 to z 3. The
    // identity calls must come first, or they would overwrite it. The nearer part gives the
    // distance, though it comes second in the indices.
    m[0].m[2][3] = 8;
    m[1].m[2][3] = 3;
    const Vec3 origin{0, 0, 0}, dir{0, 0, 1};
    float d = kInf;
    EXPECT_TRUE(GrGeosetHitTestParts(GrGeosetFromHandle(h), m, &origin, &dir, 0, &d));
    EXPECT_FLOAT_EQ(d, 3);
}

}  // namespace
