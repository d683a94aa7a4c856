// Footprints: when a print is made, how it is cut along the terrain grid and laid on
// the ground, the ring of a full block, the block limit, the atlas cell by foot and
// surface, and the coarse grid the map window reads.
#include "agentview/footprint/avfootprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "agentview/avtest.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/device/grdevlater.h"
#include "graphics/support/recbackend.h"
#include "support/loglines.h"

namespace {

using namespace avtest;

uint32_t g_footSurface = 4;

// Sloped ground, so that every corner's height shows it was looked up where it lies.
float FootGround(float x, float y) { return 0.125f * x - 0.25f * y; }
bool FootAltitude(const PathPosition& at, float, float* altitude, Vec3* normal) {
    *altitude = FootGround(at.x, at.y);
    if (normal) *normal = {0, 0, -1};
    return true;
}
uint32_t FootSurface(const PathPosition&) { return g_footSurface; }

struct FootVertex {
    float x, y, z, u, v;
};

class FootprintTest : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        g_footSurface = 4;
        ops_.altitude = &FootAltitude;
        ops_.surfaceType = &FootSurface;
        AvSetMapOps(&ops_);
        AvFootprintShutdown();
        AvFootprintStartup();
        AvFootprintSetColumnBit(0);
    }
    void TearDown() override {
        AvFootprintSetColumnBit(-1);
        AvTest::TearDown();
    }
    static void Print(float x, float y, float size = 1.0f, uint32_t foot = 0, uint32_t plane = 0, Vec2 dir = {1, 0}) {
        AvFootprintAdd(PathPosition{x, y, plane, 0}, Vec3{x, y, FootGround(x, y)}, dir, size, foot);
    }
    static AvFootprintBlockInfo Block(int32_t column = 0, int32_t row = 0) {
        AvFootprintBlockInfo info{};
        EXPECT_TRUE(AvFootprintGetBlock(column, row, &info));
        return info;
    }
    // Vertices of block (0, 0), 0 before it exists.
    static uint32_t Count() {
        AvFootprintBlockInfo info{};
        return AvFootprintGetBlock(0, 0, &info) ? info.vertexCount : 0;
    }
    static std::vector<FootVertex> Vertices(int32_t column = 0, int32_t row = 0) {
        const AvFootprintBlockInfo info = Block(column, row);
        std::vector<FootVertex> out(info.vertexCount);
        std::memcpy(out.data(), AvFootprintBlockVertices(column, row), out.size() * sizeof(FootVertex));
        return out;
    }
    static std::vector<uint16_t> Indices(int32_t column = 0, int32_t row = 0) {
        const AvFootprintBlockInfo info = Block(column, row);
        const uint16_t* p = AvFootprintBlockIndices(column, row);
        return std::vector<uint16_t>(p, p + info.indexCount);
    }

    AvMapOps ops_{};
};

TEST_F(FootprintTest, PrintsCloserThanThreeUnitsOrOnHardGroundOrBridgesAreNotMade) {
    ASSERT_EQ(AvFootprintVertexSize(), sizeof(FootVertex));
    Print(130, 170);
    EXPECT_EQ(Block().batches, 1u);
    Print(132, 170);  // 2 units on, whoever walks there
    EXPECT_EQ(Block().batches, 1u);
    Print(134, 170);
    EXPECT_EQ(Block().batches, 2u);
    Print(140, 170, 1.0f, 0, 1);  // a prop plane
    EXPECT_EQ(Block().batches, 2u);
    Print(141, 170);  // the bridge's print still counted as the last one
    EXPECT_EQ(Block().batches, 2u);
    for (uint32_t surface : {8u, 12u, 28u, 40u}) {
        g_footSurface = surface;
        Print(150.0f + float(surface), 170);
        EXPECT_EQ(Block().batches, 2u) << surface;
    }
    g_footSurface = 44;
    Print(200, 170);
    EXPECT_EQ(Block().batches, 3u);
    // Within a print's half-length of the map's edge (the neutral square ends at 49152).
    Print(49152.0f - 6.0f, 170);
    EXPECT_EQ(AvFootprintBlockCount(), 1u);
}

TEST_F(FootprintTest, AQuadAcrossTheGridIsCutAlongEveryLineAndLaidOnTheGround) {
    Print(96, 96, 1.0f, 0, 0, {0, 1});  // across x = 96, y = 96 and the cell diagonal y = x
    const std::vector<FootVertex> v = Vertices();
    const std::vector<uint16_t> idx = Indices();
    ASSERT_GT(v.size(), 4u);
    ASSERT_EQ(idx.size() % 3, 0u);
    // Facing +y: length 7 along y, width 3.5 along x; u across, v along.
    float area = 0;
    for (size_t t = 0; t < idx.size(); t += 3) {
        const FootVertex &a = v[idx[t]], &b = v[idx[t + 1]], &c = v[idx[t + 2]];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
        // No triangle straddles a line.
        auto oneSide = [&](float (*d)(const FootVertex&)) {
            const float da = d(a), db = d(b), dc = d(c);
            return (da >= -1e-3f && db >= -1e-3f && dc >= -1e-3f) || (da <= 1e-3f && db <= 1e-3f && dc <= 1e-3f);
        };
        EXPECT_TRUE(oneSide([](const FootVertex& p) { return p.x - 96.0f; }));
        EXPECT_TRUE(oneSide([](const FootVertex& p) { return p.y - 96.0f; }));
        EXPECT_TRUE(oneSide([](const FootVertex& p) { return p.y - p.x; }));
    }
    EXPECT_NEAR(area, 14.0f * 7.0f, 1e-2f);
    bool onX = false, onY = false;
    for (const FootVertex& p : v) {
        EXPECT_NEAR(p.z, FootGround(p.x, p.y) - 1.0f, 1e-3f);
        // Texture coordinates follow the quad: side -> u (0.5 .. 0.75), forward -> v (0.5 .. 1.0).
        const float side = (p.x - 96.0f) / 3.5f, forward = (p.y - 96.0f) / 7.0f;  // -1 .. 1
        EXPECT_NEAR(p.u, 0.5f + 0.25f * (side + 1.0f) * 0.5f, 1e-4f);
        EXPECT_NEAR(p.v, 0.5f + 0.5f * (1.0f - forward) * 0.5f, 1e-4f);
        onX |= std::fabs(p.x - 96.0f) < 1e-4f && std::fabs(p.y - 96.0f) > 1e-3f;
        onY |= std::fabs(p.y - 96.0f) < 1e-4f && std::fabs(p.x - 96.0f) > 1e-3f;
    }
    EXPECT_TRUE(onX);
    EXPECT_TRUE(onY);
}

// One 4-vertex print per cell: centred at (30, 70) in its cell, clear of every line.
void FootPrintInCell(uint32_t i) {
    const float x = 96.0f * float(i % 32) + 30.0f, y = 96.0f * float(i / 32) + 70.0f;
    AvFootprintAdd(PathPosition{x, y, 0, 0}, Vec3{x, y, FootGround(x, y)}, {1, 0}, 1.0f, 0);
}

TEST_F(FootprintTest, The513thVertexDropsTheOldestPrintsAndRewritesIndicesIntoTheRing) {
    for (uint32_t i = 0; i < 128; ++i) FootPrintInCell(i);
    AvFootprintBlockInfo b = Block();
    EXPECT_EQ(b.vertexCount, 512u);
    EXPECT_EQ(b.batches, 128u);
    EXPECT_EQ(b.indexCount, 768u);
    EXPECT_EQ(b.cursor, 0u);
    FootPrintInCell(128);  // vertices 513 to 516
    b = Block();
    EXPECT_EQ(b.vertexCount, 512u);
    EXPECT_EQ(b.batches, 128u);
    EXPECT_EQ(b.indexCount, 768u);
    EXPECT_EQ(b.cursor, 4u);
    EXPECT_EQ(b.spareVertices, 0u);
    std::vector<uint16_t> idx = Indices();
    // The oldest print is gone from the front; the newest uses the ring slots it freed.
    EXPECT_EQ(idx.front(), 4u);
    EXPECT_EQ(std::vector<uint16_t>(idx.end() - 6, idx.end()), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    std::vector<FootVertex> v = Vertices();
    const float nx = 96.0f * 0 + 30.0f, ny = 96.0f * 4 + 70.0f;  // print 128: cell (0, 4)
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(v[k].x, nx, 7.01f);
        EXPECT_NEAR(v[k].y, ny, 3.51f);
    }
    // A larger print (cut into several pieces) drops as many old prints as it needs.
    AvFootprintAdd(PathPosition{960, 960, 0, 0}, Vec3{960, 960, FootGround(960, 960)}, {1, 0}, 1.0f, 0);
    b = Block();
    const uint32_t pieces = b.vertexCount - 0;  // still a full ring
    EXPECT_EQ(pieces, 512u);
    idx = Indices();
    for (uint16_t i : idx) EXPECT_LT(i, 512u);
    EXPECT_EQ(idx.size(), size_t{b.indexCount});
    EXPECT_LT(b.batches, 129u);
    EXPECT_LT(b.spareVertices, 4u);
}

TEST_F(FootprintTest, A257thBlockDeletesTheBlockDrawnLongestAgo) {
    auto inBlock = [](int32_t column, int32_t row) {
        const float x = 3072.0f * float(column) + 500.0f, y = 3072.0f * float(row) + 500.0f;
        AvFootprintAdd(PathPosition{x, y, 0, 0}, Vec3{x, y, 0}, {1, 0}, 1.0f, 0);
    };
    for (int32_t i = 0; i < 256; ++i) inBlock(i % 16 - 8, i / 16 - 8);
    EXPECT_EQ(AvFootprintBlockCount(), 256u);
    // Drawing around block (-8, -8) refreshes it and its existing neighbours.
    AvSetCamera({3072.0f * -8 + 100, 3072.0f * -8 + 100, 0}, {0, 1});
    TArray<HGrModel> drawn;
    AvFootprintDraw(&drawn);
    EXPECT_EQ(drawn.Count(), 4u);  // (-8, -8), (-7, -8), (-8, -7), (-7, -7)
    inBlock(10, 10);
    EXPECT_EQ(AvFootprintBlockCount(), 256u);
    AvFootprintBlockInfo info{};
    EXPECT_TRUE(AvFootprintGetBlock(-8, -8, &info));
    EXPECT_FALSE(AvFootprintGetBlock(-6, -8, &info));  // the oldest not drawn since
    EXPECT_TRUE(AvFootprintGetBlock(10, 10, &info));
    // The block of the last print can be the one that goes: the next print there
    // starts it afresh.
    inBlock(-5, -8);  // oldest undrawn now, and the last print's block
    EXPECT_EQ(Block(-5, -8).batches, 2u);
    inBlock(11, 11);
    EXPECT_FALSE(AvFootprintGetBlock(-5, -8, &info));
    inBlock(-5, -8);
    EXPECT_EQ(Block(-5, -8).batches, 1u);
    EXPECT_EQ(AvFootprintBlockCount(), 256u);
}

TEST_F(FootprintTest, FeetMirrorTheAtlasAndTheSurfaceChoosesItsRow) {
    struct Case {
        uint32_t foot, bit;
        float u0, u1;
    };
    const Case feet[] = {{0, 0, 0.5f, 0.75f}, {1, 0, 0.75f, 0.5f}, {2, 0, 0.0f, 0.25f},
                         {3, 0, 0.25f, 0.0f}, {0, 1, 0.75f, 1.0f}, {3, 1, 0.5f, 0.25f}};
    float x = 30;
    for (const Case& c : feet) {
        SCOPED_TRACE(c.foot);
        AvFootprintSetColumnBit(int32_t(c.bit));
        const uint32_t before = Count();
        Print(x, 70, 1.5f, c.foot);
        const std::vector<FootVertex> v = Vertices();
        ASSERT_EQ(v.size(), before + 4);
        const FootVertex* q = &v[before];
        // Toe corners first: L = 7 x size ahead, W = 3.5 x size to each side.
        EXPECT_NEAR(q[0].x - x, 10.5f, 1e-4f);
        EXPECT_NEAR(q[2].x - x, -10.5f, 1e-4f);
        EXPECT_NEAR(std::fabs(q[0].y - 70.0f), 5.25f, 1e-4f);
        EXPECT_EQ(q[0].u, c.u0);
        EXPECT_EQ(q[1].u, c.u1);
        x += 96;
    }
    // Rows of the atlas on the plain path, and the lit path's table.
    struct Row {
        uint32_t surface;
        float strength;
        uint32_t lit, plain;
    };
    const Row rows[] = {{0, 0, 0, 1},     {4, 1, 0, 1},  {8, 1, 0, 1},  {12, 4, 0, 1}, {16, 4, 0, 1},
                        {20, 1, 0, 1},    {24, 0.1f, 0, 0}, {28, 4, 0, 1}, {32, 1, 0, 1}, {36, 1, 0, 1},
                        {40, 2, 0, 1},    {44, 0.15f, 0, 0}, {48, 4, 1, 0}, {52, 1, 0, 1}, {96, 1, 0, 1}};
    AvFootprintSetColumnBit(0);
    float y = 70;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.surface);
        const AvFootprintSurface s = AvFootprintSurfaceOf(r.surface);
        EXPECT_EQ(s.strength, r.strength);
        EXPECT_EQ(s.litRow, r.lit);
        EXPECT_EQ(s.plainRow, r.plain);
        g_footSurface = r.surface;
        const uint32_t before = Count();
        Print(1000, y += 96);
        const std::vector<FootVertex> v = Vertices();
        if (!AvFootprintSurfaceTakesPrints(r.surface)) {
            EXPECT_EQ(v.size(), before);
            continue;
        }
        ASSERT_EQ(v.size(), before + 4);
        EXPECT_EQ(v[before].v, r.plain == 0 ? 0.0f : 0.5f);
        EXPECT_EQ(v[before + 2].v, r.plain == 0 ? 0.5f : 1.0f);
    }
    EXPECT_EQ(AvFootprintGetPath(), AvFootprintPath::Plain);
}

TEST_F(FootprintTest, TheCapabilityWordChoosesThePath) {
    struct Case {
        uint32_t caps;
        AvFootprintPath path;
    };
    const Case cases[] = {{0, AvFootprintPath::Plain},
                          {0x8000, AvFootprintPath::Plain},
                          {0x800000, AvFootprintPath::Plain},
                          {0x808000, AvFootprintPath::Lit},
                          {0x808200, AvFootprintPath::Plain},
                          {0xFFFFFFFF & ~0x200u, AvFootprintPath::Lit}};
    for (const Case& c : cases) EXPECT_EQ(AvFootprintChoosePath(c.caps), c.path) << std::hex << c.caps;
}

TEST_F(FootprintTest, EachPrintMarksItsCellOfTheCoarseGrid) {
    uint32_t size[2] = {};
    const uint16_t* grid = AvGetFootprintGrid(size);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(size[0], 86u);  // 98304 / 1152, rounded up
    EXPECT_EQ(size[1], 86u);
    // x: 1152 x 43 + 576 from the left edge; y: 1152 x 40 + 288 down from the top.
    const float x = -49152.0f + 1152.0f * 43 + 576.0f, y = 49152.0f - 1152.0f * 40 - 288.0f;
    Print(x, y);
    grid = AvGetFootprintGrid(size);
    const uint16_t entry = grid[40 * 86 + 43];
    EXPECT_EQ(entry, AvFootprintGridMarked | 32u | (16u << 6));  // 31.5 and 15.75 63rds, rounded
    uint32_t marked = 0;
    for (uint32_t i = 0; i < size[0] * size[1]; ++i) marked += grid[i] != 0;
    EXPECT_EQ(marked, 1u);
}

// Footprints on a recording device reporting the capability word the test chooses.
class FootprintCapsTest : public AvTest {
protected:
    void TearDown() override {
        AvFootprintShutdown();
        AvTest::TearDown();
        HandleCloseSafe(device_);
        GrDevForgetApi();
    }
    // The module started again on a fresh device; `refuse` fails the device's commands
    // while it starts, so that it refuses to prepare a material.
    // `quality` is the device's shader quality (value 9), -1 leaving it unset.
    void StartOn(uint32_t caps, bool refuse = false, int32_t quality = -1) {
        AvFootprintShutdown();
        HandleCloseSafe(device_);
        GrDevForgetApi();
        GrDevSetLaterOps(nullptr);
        rec_.capsByApi[3] = caps;
        device_ = GrDeviceCreate(3, 0, nullptr);
        ASSERT_NE(device_, nullptr);
        GrDevSetMode(device_, 2);
        GrDevValidate(device_);
        for (uint32_t bank = 0; bank < GrDevBankCount; ++bank)
            GrDevStoreValue(GrDevFind(device_), bank, GrDevValueCaps, caps, false);
        if (quality >= 0) Quality(uint32_t(quality));
        if (refuse) rec_.result = 1;
        AvFootprintStartup();
        rec_.result = DdiOk;
    }
    void Quality(uint32_t quality) {
        for (uint32_t bank = 0; bank < GrDevBankCount; ++bank)
            GrDevStoreValue(GrDevFind(device_), bank, GrDevValueTextureLevel, quality, false);
    }
    RecBackEnd rec_;
    HGrDevice device_ = nullptr;
};

TEST_F(FootprintCapsTest, DevicesWithoutProgramsOrRefusingTheLitDataTakeThePlainPath) {
    struct Case {
        uint32_t caps;
        bool refuse;
        int32_t quality;  // -1: unset
        AvFootprintPath path;
        uint32_t vertexSize;
    };
    // At shader quality 0 the device would draw the lit material's stage alone: the
    // relief atlas's raw colours.
    const Case cases[] = {{0, false, -1, AvFootprintPath::Plain, 20},
                          {0x8000, false, -1, AvFootprintPath::Plain, 20},
                          {0x800000, false, -1, AvFootprintPath::Plain, 20},
                          {0x808200, false, -1, AvFootprintPath::Plain, 20},
                          {0x808000, false, -1, AvFootprintPath::Lit, 56},
                          {0x808000, true, -1, AvFootprintPath::Plain, 20},
                          {0x808000, false, 0, AvFootprintPath::Plain, 20},
                          {0x808000, false, 1, AvFootprintPath::Lit, 56},
                          {0x808000, false, 3, AvFootprintPath::Lit, 56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.caps << (c.refuse ? " refused" : "") << " quality "
                                        << c.quality);
        LogLines log;
        StartOn(c.caps, c.refuse, c.quality);
        EXPECT_EQ(AvFootprintGetPath(), c.path);
        EXPECT_EQ(AvFootprintVertexSize(), c.vertexSize);
        EXPECT_EQ(log.Count("AvFootprintStartup"), c.refuse ? 1 : 0);
        // Prints are laid in the chosen path's layout.
        AvFootprintSetColumnBit(0);
        AvFootprintAdd(PathPosition{30, 70, 0, 0}, Vec3{30, 70, 0}, {1, 0}, 1.0f, 0);
        AvFootprintSetColumnBit(-1);
        AvFootprintBlockInfo info{};
        ASSERT_TRUE(AvFootprintGetBlock(0, 0, &info));
        EXPECT_EQ(info.vertexCount, 4u);
    }
}

TEST_F(FootprintCapsTest, AShaderQualityCrossingZeroChangesThePathAtTheNextDraw) {
    StartOn(0x808000);
    ASSERT_EQ(AvFootprintGetPath(), AvFootprintPath::Lit);
    AvFootprintSetColumnBit(0);
    AvFootprintAdd(PathPosition{30, 70, 0, 0}, Vec3{30, 70, 0}, {1, 0}, 1.0f, 0);
    uint32_t size[2] = {};
    const uint16_t* grid = AvGetFootprintGrid(size);
    ASSERT_NE(grid, nullptr);
    const auto marked = [&] {
        uint32_t n = 0;
        for (size_t i = 0; i < size_t{size[0]} * size[1]; ++i) n += (grid[i] & AvFootprintGridMarked) != 0;
        return n;
    };
    ASSERT_EQ(marked(), 1u);
    TArray<HGrModel> models;
    // Down to 0: the lit blocks go, the grid keeps its mark, new prints are plain.
    Quality(0);
    AvFootprintDraw(&models);
    EXPECT_EQ(AvFootprintGetPath(), AvFootprintPath::Plain);
    EXPECT_EQ(AvFootprintBlockCount(), 0u);
    EXPECT_EQ(models.Count(), 0u);
    EXPECT_EQ(marked(), 1u);
    AvFootprintAdd(PathPosition{40, 70, 0, 0}, Vec3{40, 70, 0}, {1, 0}, 1.0f, 0);
    EXPECT_EQ(AvFootprintVertexSize(), 20u);
    AvFootprintBlockInfo info{};
    ASSERT_TRUE(AvFootprintGetBlock(0, 0, &info));
    EXPECT_EQ(info.vertexCount, 4u);
    // Another draw at the same quality keeps the prints; above 0 again the lit path
    // returns.
    AvFootprintDraw(&models);
    EXPECT_EQ(AvFootprintBlockCount(), 1u);
    Quality(2);
    AvFootprintDraw(&models);
    EXPECT_EQ(AvFootprintGetPath(), AvFootprintPath::Lit);
    EXPECT_EQ(AvFootprintVertexSize(), 56u);
    AvFootprintSetColumnBit(-1);
}

TEST_F(FootprintCapsTest, ADeviceThatRefusedTheLitDataStaysPlainWhenTheQualityRises) {
    StartOn(0x808000, true, 0);
    ASSERT_EQ(AvFootprintGetPath(), AvFootprintPath::Plain);
    TArray<HGrModel> models;
    LogLines log;
    Quality(3);
    rec_.result = 1;
    AvFootprintDraw(&models);
    rec_.result = DdiOk;
    // The lit material was never asked for at quality 0: now it is, and refused.
    EXPECT_EQ(AvFootprintGetPath(), AvFootprintPath::Plain);
    EXPECT_EQ(log.Count("AvFootprintDraw: the lit footprint material is refused"), 1);
    rec_.result = 1;
    Quality(0);
    AvFootprintDraw(&models);
    Quality(3);
    AvFootprintDraw(&models);
    rec_.result = DdiOk;
    EXPECT_EQ(log.Count("refused"), 0);  // not asked again
}

}  // namespace
