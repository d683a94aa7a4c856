// Mesh reduction on grids the model writer makes and on small hand-made meshes:
// adjacency, edge flags, what must never collapse, what must, and a pinned result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "base/geom/crc.h"
#include "model/fvf/mdlfvf.h"
#include "model/reduce/meshadj.h"
#include "model/reduce/meshreduce.h"
#include "model/write/mdlwrite.h"
#include "platform/os/osbigmem.h"

namespace {

constexpr uint32_t kFvf = 0x105;  // position, normal, one texture set: 32 bytes
constexpr uint32_t kStride = 32;

struct Mesh {
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t count() const { return uint32_t(vertices.size() / kStride); }
    MeshAdjacency adjacency;
    int32_t Build() {
        return MeshBuildAdjacency(kStride, count(), reinterpret_cast<const float*>(vertices.data()),
                                  uint32_t(indices.size()), indices.data(), 0.1f, &adjacency);
    }
    std::vector<uint16_t> ByError(float maxError, const std::vector<uint16_t>& locked = {}) {
        Build();
        TArray<uint16_t> out;
        MeshReduceByError(kFvf, count(), vertices.data(), uint32_t(indices.size()), indices.data(),
                          uint32_t(locked.size()), locked.data(), &adjacency, maxError, 100.0f, 100.0f, &out);
        return std::vector<uint16_t>(out.begin(), out.end());
    }
    std::vector<uint16_t> ByCount(uint32_t target) {
        Build();
        TArray<uint16_t> out;
        MeshReduceByCount(kFvf, count(), vertices.data(), uint32_t(indices.size()), indices.data(), 0, nullptr,
                          &adjacency, target, 100.0f, 100.0f, &out);
        return std::vector<uint16_t>(out.begin(), out.end());
    }
    void Add(float x, float y, float z, float u, float v) {
        const float f[8] = {x, y, z, 0, 0, -1, u, v};
        // Grown, then copied into: GCC 12 at -O3 reports a false overflow inside
        // vector::insert when it inlines the growth.
        const size_t at = vertices.size();
        vertices.resize(at + sizeof f);
        std::memcpy(vertices.data() + at, f, sizeof f);
    }
};

Mesh Grid(uint32_t n, float bump = 0.0f) {
    const MdlDescGeoset g = MdlSampleGrid(n, bump, 7);
    return Mesh{g.vertices, g.indices, {}};
}

// Output triangles keep their input corner order: an oriented grid stays oriented,
// so no edge of the output runs twice in the same direction.
void ExpectOriented(const Mesh& m, const std::vector<uint16_t>& out) {
    ASSERT_FALSE(out.empty());
    MeshAdjacency check;
    EXPECT_EQ(MeshBuildAdjacency(kStride, m.count(), reinterpret_cast<const float*>(m.vertices.data()),
                                 uint32_t(out.size()), out.data(), 0.0001f, &check),
              0);
}

TEST(MeshAdjacencyTest, NeighboursGroupsAndSameWayEdges) {
    Mesh m;
    m.Add(0, 0, 0, 0, 0), m.Add(1, 0, 0, 1, 0), m.Add(0, 1, 0, 0, 1), m.Add(1, 1, 0, 1, 1);
    m.indices = {0, 1, 2, 2, 1, 3};
    EXPECT_EQ(m.Build(), 0);
    const int32_t byIndex[6] = {-1, 1, -1, 0, -1, -1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.adjacency.neighbourByIndex[i], byIndex[i]) << i;
    EXPECT_EQ(m.adjacency.coincidentGroups.Count(), 0u);

    // Two triangles wound the same way across an edge: the first keeps the edge.
    m.indices = {0, 1, 2, 1, 2, 3};
    EXPECT_EQ(m.Build(), 1);
    EXPECT_EQ(m.adjacency.neighbourByIndex[1], -1);

    // A vertex split at one position (a texture seam) welds into one group, newest first.
    m.Add(1, 0, 0.05f, 0.5f, 0);
    m.indices = {0, 4, 2, 2, 1, 3};
    EXPECT_EQ(m.Build(), 0);
    ASSERT_EQ(m.adjacency.coincidentGroups.Count(), 3u);
    EXPECT_EQ(m.adjacency.coincidentGroups[0], 2);
    EXPECT_EQ(m.adjacency.coincidentGroups[1], 4);
    EXPECT_EQ(m.adjacency.coincidentGroups[2], 1);
    EXPECT_EQ(m.adjacency.neighbourByPosition[1], 1);
    EXPECT_EQ(m.adjacency.neighbourByIndex[1], -1);

    // Split vertices give the seam flag, the open outline the border flag.
    EXPECT_EQ(MeshReduceEdgeFlags(kFvf, m.count(), m.vertices.data(), 6, m.indices.data(), &m.adjacency, 4, 2), 4u);
    EXPECT_EQ(MeshReduceEdgeFlags(kFvf, m.count(), m.vertices.data(), 6, m.indices.data(), &m.adjacency, 0, 4), 2u);
    EXPECT_EQ(MeshReduceEdgeFlags(kFvf, m.count(), m.vertices.data(), 6, m.indices.data(), &m.adjacency, 0, 3), 0u);
}

TEST(MeshReduceTest, NothingCollapsesWhenNothingMay) {
    Mesh grid = Grid(6, 0.3f);
    std::vector<uint16_t> all(grid.count());
    for (uint16_t i = 0; i < all.size(); ++i) all[i] = i;
    struct Case {
        const char* what;
        std::vector<uint16_t> out;
    } cases[] = {
        {"all locked", grid.ByError(1e9f, all)},
        {"maximum error 0", grid.ByError(0.0f)},
        {"target the triangle count", grid.ByCount(72)},
        {"target one below", grid.ByCount(71)},  // (72 - 71) / 2 = 0 steps
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, grid.indices) << c.what;
    Mesh one;
    one.Add(0, 0, 0, 0, 0), one.Add(1, 0, 0, 1, 0), one.Add(0, 1, 0, 0, 1);
    one.indices = {0, 1, 2};
    EXPECT_EQ(one.ByCount(0), one.indices);
}

TEST(MeshReduceTest, FlatGridLosesItsInteriorAndKeepsItsOutline) {
    Mesh grid = Grid(64);
    const std::vector<uint16_t> out = grid.ByError(0.5f);
    ASSERT_FALSE(out.empty());
    EXPECT_LT(out.size(), grid.indices.size() / 10);
    ExpectOriented(grid, out);
    // The corners stay, and every remaining vertex on the outline lies on it.
    std::set<uint16_t> used(out.begin(), out.end());
    for (uint16_t corner : {uint16_t(0), uint16_t(64), uint16_t(65 * 64), uint16_t(65 * 65 - 1)})
        EXPECT_TRUE(used.count(corner)) << corner;
    auto onSide = [](uint16_t a, uint16_t b) {
        const uint32_t ax = a % 65, ay = a / 65, bx = b % 65, by = b / 65;
        return (ax == bx && (ax == 0 || ax == 64)) || (ay == by && (ay == 0 || ay == 64));
    };
    uint32_t interior = 0;
    for (uint16_t v : used) interior += !onSide(v, v);
    EXPECT_LT(interior, 63u * 63u / 20);
    // Border vertices slide only along the outline (the boundary planes hold them on
    // it): every open edge of the result runs along one side of the grid.
    MeshAdjacency result;
    MeshBuildAdjacency(kStride, grid.count(), reinterpret_cast<const float*>(grid.vertices.data()),
                       uint32_t(out.size()), out.data(), 0.0001f, &result);
    for (uint32_t i = 0; i < out.size(); ++i) {
        const uint16_t next = out[i - i % 3 + (i + 1) % 3];
        if (result.neighbourByIndex[i] == -1) {
            EXPECT_TRUE(onSide(out[i], next)) << out[i] << " " << next;
        }
    }
    float area = 0.0f;
    for (size_t t = 0; t < out.size(); t += 3) {
        float p[3][3];
        for (int k = 0; k < 3; ++k) std::memcpy(p[k], &grid.vertices[out[t + k] * kStride], 12);
        area += 0.5f * ((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]));
    }
    EXPECT_NEAR(area, 64.0f * 64.0f, 1.0f);  // the outline encloses the whole grid still
}

TEST(MeshReduceTest, LockedVerticesSurviveAndWindingStays) {
    Mesh grid = Grid(16, 0.2f);
    std::vector<uint16_t> locked;
    for (uint16_t v = 0; v < grid.count(); v += 7) locked.push_back(v);
    const std::vector<uint16_t> out = grid.ByError(0.3f, locked);
    EXPECT_LT(out.size(), grid.indices.size());
    ExpectOriented(grid, out);
    std::set<uint16_t> used(out.begin(), out.end());
    std::set<uint16_t> before(grid.indices.begin(), grid.indices.end());
    for (uint16_t v : locked) EXPECT_EQ(used.count(v), before.count(v)) << v;
}

TEST(MeshReduceTest, DuplicateTrianglesGoTogether) {
    Mesh grid = Grid(8, 0.1f);
    grid.indices.insert(grid.indices.end(), grid.indices.begin() + 60, grid.indices.begin() + 63);
    const std::vector<uint16_t> out = grid.ByCount(20);
    const uint16_t* dup = &grid.indices[grid.indices.size() - 3];
    int copies = 0;
    for (size_t t = 0; t < out.size(); t += 3) copies += std::equal(dup, dup + 3, &out[t]);
    EXPECT_TRUE(copies == 0 || copies == 2) << copies;
}

TEST(MeshReduceTest, ByCountHalvesABumpyGridToAPinnedResult) {
    Mesh grid = Grid(32, 0.5f);
    const std::vector<uint16_t> out = grid.ByCount(1024);
    // (2048 - 1024) / 2 steps: two triangles for an inner edge, one on the outline.
    EXPECT_GE(out.size() / 3, 1024u);
    EXPECT_LE(out.size() / 3, 1300u);
    ExpectOriented(grid, out);
    EXPECT_EQ(CrcCalc(0, out.data(), uint32_t(out.size() * 2)), 4014496585u) << out.size();
}


// A grid split along a texture seam (the right half's column of vertices doubled with
// other texture coordinates), with a duplicated and a degenerate triangle: every record
// kind the reduction keeps (groups, seam and border flags, shared faces) takes part.
Mesh SeamGrid(uint32_t n, float bump, uint32_t seed) {
    const MdlDescGeoset g = MdlSampleGrid(n, bump, seed);
    Mesh m{g.vertices, g.indices, {}};
    const uint32_t side = n + 1, column = n / 2;
    std::vector<uint16_t> twin(side);
    for (uint32_t y = 0; y < side; ++y) {
        float f[8];
        std::memcpy(f, &g.vertices[size_t(y * side + column) * kStride], 32);
        twin[y] = uint16_t(m.count());
        m.Add(f[0], f[1], f[2], f[6] + 0.25f, f[7]);
    }
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        bool right = false;
        for (int k = 0; k < 3; ++k) right |= m.indices[t + k] % side > column;
        for (int k = 0; right && k < 3; ++k)
            if (m.indices[t + k] % side == column) m.indices[t + k] = twin[m.indices[t + k] / side];
    }
    m.indices.insert(m.indices.end(), m.indices.begin() + 300, m.indices.begin() + 303);
    const uint16_t a = m.indices[900], b = m.indices[901];
    m.indices.insert(m.indices.end(), {a, a, b});
    return m;
}

// The same triangles over vertices without texture coordinates (position and normal).
std::vector<uint16_t> ByErrorWithoutTexture(Mesh& m, float maxError) {
    m.Build();
    std::vector<uint8_t> plain;
    for (uint32_t v = 0; v < m.count(); ++v)
        plain.insert(plain.end(), m.vertices.begin() + v * kStride, m.vertices.begin() + v * kStride + 24);
    TArray<uint16_t> out;
    MeshReduceByError(0x5, m.count(), plain.data(), uint32_t(m.indices.size()), m.indices.data(), 0, nullptr,
                      &m.adjacency, maxError, 100.0f, 100.0f, &out);
    return std::vector<uint16_t>(out.begin(), out.end());
}

// A reduced index list, its pinned size and checksum.
struct PinnedCase {
    const char* what;
    std::vector<uint16_t> out;
    size_t size;
    uint32_t crc;
};
template <size_t N>
void ExpectPinned(const PinnedCase (&cases)[N]) {
    for (const PinnedCase& c : cases) {
        EXPECT_EQ(c.out.size(), c.size) << c.what;
        EXPECT_EQ(CrcCalc(0, c.out.data(), uint32_t(c.out.size() * 2)), c.crc) << c.what;
    }
}

// Exact results of larger meshes, pinned so that work on the reduction's speed can show
// it changed nothing: the same triangles in the same order, byte for byte.
TEST(MeshReduceTest, LargerMeshesGiveTheirPinnedResults) {
    Mesh seam = SeamGrid(64, 0.6f, 31);
    Mesh bumpy = Grid(72, 0.8f);
    std::vector<uint16_t> locked;
    for (uint16_t v = 0; v < seam.count(); v += 37) locked.push_back(v);
    const PinnedCase cases[] = {
        {"seam grid, error 0.05", seam.ByError(0.05f), 24516, 1705574591u},
        {"seam grid, error 0.4", seam.ByError(0.4f), 3708, 1468107889u},
        {"seam grid, error 3, locked", seam.ByError(3.0f, locked), 816, 3668757338u},
        {"seam grid, by count", seam.ByCount(2000), 6411, 3231331737u},
        {"bumpy grid, error 0.5", bumpy.ByError(0.5f), 3504, 2527233312u},
        {"bumpy grid without texture, error 0.5", ByErrorWithoutTexture(bumpy, 0.5f), 3210, 2731420493u},
        {"bumpy grid, by count", bumpy.ByCount(2500), 7893, 2760730040u},
    };
    ExpectPinned(cases);
}

// A mesh whose working arrays are megabytes (edges, triangles, error records) takes
// them from the huge-page blocks: the results stay the same to the bit, and every
// block is given back, whichever way the reduction ends.
TEST(MeshReduceTest, AMeshOfLargeArraysGivesItsPinnedResultsAndItsBlocksBack) {
    Mesh big = SeamGrid(180, 0.7f, 5);
    const size_t live = OsBigLiveBlocks();
    const PinnedCase cases[] = {
        {"error 0.1", big.ByError(0.1f), 131847, 465145746u},
        {"by count", big.ByCount(30000), 90774, 2628967403u},
    };
    ExpectPinned(cases);
    EXPECT_EQ(OsBigLiveBlocks(), live);
}

// Random meshes with welded, duplicated and degenerate triangles, all results in one
// checksum: the odd cases the grids do not reach stay exactly as they are too.
TEST(MeshReduceTest, RandomMeshesGiveTheirPinnedResults) {
    std::mt19937 rng(4094);
    uint32_t crc = 0, total = 0;
    for (uint32_t round = 0; round < 400; ++round) {
        Mesh m;
        const uint32_t vertexCount = 3 + rng() % 60, triangles = 1 + rng() % 90;
        for (uint32_t v = 0; v < vertexCount; ++v)
            m.Add(float(rng() % 7), float(rng() % 7), float(rng() % 3) * 0.5f, float(rng() % 256) / 255.0f,
                  float(rng() % 256) / 255.0f);
        for (uint32_t t = 0; t < 3 * triangles; ++t) m.indices.push_back(uint16_t(rng() % vertexCount));
        std::vector<uint16_t> locked;
        for (uint32_t v = 0; v < vertexCount; ++v)
            if (rng() % 8 == 0) locked.push_back(uint16_t(v));
        const std::vector<uint16_t> out =
            round % 2 ? m.ByCount(rng() % (triangles + 1)) : m.ByError(float(rng() % 100) * 0.1f, locked);
        crc = CrcCalc(crc, out.data(), uint32_t(out.size() * 2));
        total += uint32_t(out.size());
    }
    EXPECT_EQ(total, 37548u);
    EXPECT_EQ(crc, 133692522u);
}

}  // namespace
