/*
 * Checks how the Direct3D 9 code packs vertex and index ranges into large shared buffers, caches
 * geoset data in them and sorts triangles by depth. The allocation tests work on ranges directly,
 * while the geoset tests go through Dx9FillGeoset, which pulls its lists from the g_geo global by
 * way of callbacks. Dx9BufferUpkeep marks the end of a frame: it frees dynamic ranges and released
 * lists, drops idle buffers and resets fragmented ones. A static range can outlive its buffer, in
 * which case its owner is null and the data must be filled again.
 */
#include "graphics/d3d9/dx9buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "graphics/d3d9/dx9compat.h"
#include "graphics/d3d9/dx9fill.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/fvf/grfvf.h"
#include "support/fatal.h"

namespace {

using Lines = std::vector<std::string>;

bool Has(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}
// Keeps the order of the log, so tests can index the result by the order in which the calls were
// made.
Lines Matching(const Lines& lines, const std::string& text) {
    Lines out;
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
}

// The engine's geoset lists: one vertex list and one index list, and the resident marks.
struct FakeGeoset {
    std::vector<uint8_t> vertices;
    uint32_t fvf = GrFvfPosition;
    uint32_t vertexCount = 0;
    std::vector<uint16_t> indices;
    // Kept apart from vertexCount so that a test can have vertices which no index refers to.
    uint32_t usedVertices = 0;
    std::vector<std::pair<uint32_t, uint32_t>> resident;
    GrMatrix palette[8];
    float planes[8][4] = {};
};
// The callbacks get no pointer to the test, so their data has to be global. SetUp replaces it,
// which keeps one test's lists out of the next.
FakeGeoset g_geo;

// The pointer refers to the vector itself, so it is good only until the test next changes the
// indices.
void GetIndices(uint32_t, uint32_t* count, const uint16_t** indices, uint32_t* vertexCount) {
    *count = static_cast<uint32_t>(g_geo.indices.size());
    *indices = g_geo.indices.data();
    *vertexCount = g_geo.usedVertices;
}
void GetVertices(uint32_t, uint32_t* count, const uint8_t** bytes, uint32_t* format) {
    *count = g_geo.vertexCount;
    *bytes = g_geo.vertices.data();
    *format = g_geo.fvf;
}
void MarkResident(uint32_t, uint32_t type, uint32_t id) { g_geo.resident.emplace_back(type, id); }
void PartMatrices(uint32_t, uint32_t, const GrMatrix** matrices) { *matrices = g_geo.palette; }
void DepthPlanes(uint32_t, uint32_t, uint32_t, const float (**rows)[4]) { *rows = g_geo.planes; }

class Dx9Buffer : public Dx9Test {
protected:
    Dx9Device* dev = nullptr;
    // The callbacks are set before Create, and the log is cleared after it so that the calls made
    // by device creation do not show up in the tests. The palette starts as identity matrices, so
    // skinning with it moves nothing.
    void SetUp() override {
        Dx9Test::SetUp();
        g_geo = FakeGeoset{};
        for (GrMatrix& m : g_geo.palette) GrMatrixIdentity(&m);
        callbacks.DdiGetGeosetIndices = &GetIndices;
        callbacks.DdiGetGeosetVertices = &GetVertices;
        callbacks.DdiConvertFvf = &DdiConvertFvf;
        callbacks.DdiMarkResident = &MarkResident;
        callbacks.DdiGetPartMatrices = &PartMatrices;
        callbacks.DdiGetDepthPlanes = &DepthPlanes;
        callbacks.GrFvfPlaneDistances = &GrFvfPlaneDistances;
        dev = Create();
        ClearCalls();
    }
    Dx9BufferManager* Manager() { return Dx9Buffers(dev); }
};

TEST_F(Dx9Buffer, LargeRangesGetTheirOwnBufferWhichGoesWithThem) {
    // Two thirds of the 262144-byte shared buffer, rounded down, is 174762. One byte less still
    // goes into a shared buffer, and a range of exactly that size gets a buffer of its own.
    Dx9BufferAlloc* shared = Dx9BufferAllocVertices(dev, D3dFvfXyz, 1, 174761, false);
    ASSERT_TRUE(shared);
    EXPECT_TRUE(Has(Calls(), "CreateVertexBuffer(262144, 0x208, 0x0, 0)"));
    EXPECT_EQ(shared->owner->capacity, Dx9BufferShared);
    ClearCalls();
    Dx9BufferAlloc* own = Dx9BufferAllocVertices(dev, D3dFvfXyz, 1, 174762, false);
    ASSERT_TRUE(own);
    EXPECT_EQ(Calls(), Lines{"CreateVertexBuffer(174762, 0x208, 0x0, 0)"});
    EXPECT_EQ(own->offset, 0u);
    EXPECT_EQ(own->reserved, 174762u);
    EXPECT_EQ(Manager()->all.size(), 2u);
    Dx9BufferFree(dev, own);
    EXPECT_EQ(Manager()->all.size(), 1u);
    // The record of a freed range can still be read here, and its magic tells a stale handle from
    // a live one.
    EXPECT_EQ(own->magic, Dx9AllocFreed);
    // The shared buffer only loses live bytes.
    Dx9BigBuffer* b = shared->owner;
    Dx9BufferFree(dev, shared);
    EXPECT_EQ(Manager()->all.size(), 1u);
    EXPECT_EQ(b->live, 0u);
    // Freeing lowers live but not used, so the space is not handed out again until the whole
    // buffer is reset. The gap between the two is what upkeep judges fragmentation by.
    EXPECT_EQ(b->used, 174761u);
}

TEST_F(Dx9Buffer, RangesStartOnAWholeVertex) {
    Dx9BufferAlloc* first = Dx9BufferAllocVertices(dev, D3dFvfXyz, 4, 25, false);
    Dx9BufferAlloc* second = Dx9BufferAllocVertices(dev, D3dFvfXyz | D3dFvfNormal, 28, 10, false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->owner, first->owner);
    // The first range ends at byte 100. The next multiple of the 28-byte stride is 112, so 12
    // bytes are skipped and counted as reserved, which brings used to 100 + 292 = 392.
    EXPECT_EQ(second->offset, 112u);
    EXPECT_EQ(second->reserved, 280u + 12);
    EXPECT_EQ(first->owner->used, 392u);
    uint32_t start = 0, count = 0;
    Dx9BufferRange(second, &start, &count);
    // Draws address a range by its first vertex, which only works because the offset is a multiple
    // of the stride: 112 / 28 = 4.
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(count, 10u);
    // Static and dynamic ranges never share a buffer; a new shared buffer is tried first.
    Dx9BufferAlloc* dynamic = Dx9BufferAllocVertices(dev, D3dFvfXyz, 4, 1, true);
    EXPECT_NE(dynamic->owner, first->owner);
    EXPECT_EQ(Manager()->classes[2].front(), dynamic->owner);
}

TEST_F(Dx9Buffer, DynamicLocksDiscardOncePerFrame) {
    Dx9BufferAlloc* a = Dx9BufferAllocIndices(dev, 6, true);
    Dx9BufferAlloc* b = Dx9BufferAllocIndices(dev, 6, true);
    Dx9BufferAlloc* s = Dx9BufferAllocIndices(dev, 6, false);
    ClearCalls();
    for (Dx9BufferAlloc* x : {a, b, s}) {
        ASSERT_TRUE(Dx9BufferLock(dev, x));
        Dx9BufferUnlock(x);
    }
    Lines locks = Matching(Calls(), ".Lock(");
    ASSERT_EQ(locks.size(), 3u);
    // Flag 0x2000 is discard, 0x1000 is no-overwrite and 0x800 is no system lock. Only the first
    // dynamic lock of a frame may discard, since a second discard would throw away the indices
    // just written for the first range. Six 16-bit indices take 12 bytes.
    EXPECT_NE(locks[0].find("Lock(0, 12, 0x2800)"), std::string::npos) << locks[0];
    EXPECT_NE(locks[1].find("Lock(12, 12, 0x1800)"), std::string::npos) << locks[1];
    EXPECT_NE(locks[2].find("Lock(0, 12, 0x1800)"), std::string::npos) << locks[2];
    Dx9BufferUpkeep(dev);
    EXPECT_EQ(a->magic, Dx9AllocFreed);  // dynamic ranges live for one frame
    ClearCalls();
    Dx9BufferAlloc* next = Dx9BufferAllocIndices(dev, 6, true);
    ASSERT_TRUE(Dx9BufferLock(dev, next));
    Dx9BufferUnlock(next);
    locks = Matching(Calls(), ".Lock(");
    ASSERT_EQ(locks.size(), 1u);
    // The new frame starts at offset 0 again and its first lock discards, so the old contents may
    // be overwritten.
    EXPECT_NE(locks[0].find("Lock(0, 12, 0x2800)"), std::string::npos) << locks[0];
    // Drivers that want plain locks get flags 0.
    dev->adapter.compat |= DxCompatPlainLocks;
    ClearCalls();
    ASSERT_TRUE(Dx9BufferLock(dev, s));
    Dx9BufferUnlock(s);
    EXPECT_NE(Matching(Calls(), ".Lock(")[0].find(", 0x0)"), std::string::npos);
}

TEST_F(Dx9Buffer, IdleBuffersGoAfterSixHundredFrames) {
    Dx9BufferAlloc* a = Dx9BufferAllocVertices(dev, D3dFvfXyz, 12, 3, false);
    Dx9BufferSetStream(dev, a);
    for (int i = 0; i <= 600; ++i) Dx9BufferUpkeep(dev);  // the bound frame and 600 more
    ASSERT_EQ(Manager()->all.size(), 1u);
    EXPECT_TRUE(a->owner);
    // This is upkeep number 602. Exactly 600 idle frames still keep the buffer, and one more drops
    // it.
    Dx9BufferUpkeep(dev);
    EXPECT_TRUE(Manager()->all.empty());
    EXPECT_FALSE(a->owner);
    EXPECT_EQ(a->magic, Dx9AllocLive);  // orphaned, kept for its user to rebuild
}

TEST_F(Dx9Buffer, FragmentedStaticBuffersAreReset) {
    struct Case {
        uint32_t live;
        bool reset;
    };
    for (const Case& c : {Case{60000, true}, Case{70000, false}}) {
        SCOPED_TRACE(c.live);
        // Both ranges must land in one fresh buffer, so nothing may be left over from the previous
        // case.
        Dx9BufferDestroyAll(dev);
        // The two sizes add up to 200000 bytes. With 60000 live, 140000 are dead and the buffer is
        // reset; with 70000 live, 130000 are dead and it stays.
        Dx9BufferAlloc* gone = Dx9BufferAllocVertices(dev, D3dFvfXyz, 4, (200000 - c.live) / 4, false);
        Dx9BufferAlloc* kept = Dx9BufferAllocVertices(dev, D3dFvfXyz, 4, c.live / 4, false);
        Dx9BigBuffer* b = kept->owner;
        Dx9BufferFree(dev, gone);
        EXPECT_EQ(b->used, 200000u);
        EXPECT_EQ(b->live, c.live);
        ClearCalls();
        Dx9BufferUpkeep(dev);
        EXPECT_EQ(kept->owner == nullptr, c.reset);
        EXPECT_EQ(b->used, c.reset ? 0u : 200000u);
        // A reset locks the whole buffer with discard, so the driver can supply new memory while
        // earlier draws still read the old. The surviving range loses its owner, as its data is
        // gone.
        EXPECT_EQ(Has(Calls(), "Lock(0, 0, 0x2000)"), c.reset);
    }
}

TEST_F(Dx9Buffer, FrameCounterSkipsZero) {
    // Adding one to the largest 32-bit value would give 0, and the expected 1 shows that this
    // value is stepped over.
    Manager()->frame = 0xFFFFFFFFu;
    Dx9BufferUpkeep(dev);
    EXPECT_EQ(Manager()->frame, 1u);
}

TEST_F(Dx9Buffer, StreamAndIndicesAreSentOnlyOnChange) {
    Dx9BufferAlloc* v1 = Dx9BufferAllocVertices(dev, D3dFvfXyz, 12, 3, false);
    Dx9BufferAlloc* v2 = Dx9BufferAllocVertices(dev, D3dFvfXyz, 12, 3, false);
    Dx9BufferAlloc* v3 = Dx9BufferAllocVertices(dev, D3dFvfXyz | D3dFvfDiffuse, 16, 3, false);
    Dx9BufferAlloc* i1 = Dx9BufferAllocIndices(dev, 3, false);
    Dx9BufferAlloc* i2 = Dx9BufferAllocIndices(dev, 3, false);
    ClearCalls();
    Dx9BufferSetStream(dev, v1);
    Dx9BufferSetStream(dev, v2);
    Dx9BufferSetStream(dev, v3);
    Dx9BufferSetIndices(dev, i1);
    Dx9BufferSetIndices(dev, i2);
    const Lines calls = Calls();
    // Five settings make three calls. v2 has the same buffer and stride as v1, so nothing is sent;
    // v3 has the same buffer but a stride of 16; i2 shares its buffer with i1. The stream offset
    // stays 0, because a range's position goes into the draw as its start vertex.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_NE(calls[0].find("SetStreamSource(0, vb"), std::string::npos);
    EXPECT_NE(calls[0].find(", 0, 12)"), std::string::npos);
    EXPECT_NE(calls[1].find(", 0, 16)"), std::string::npos);
    EXPECT_NE(calls[2].find("SetIndices(ib"), std::string::npos);
    EXPECT_EQ(Manager()->all.back(), i1->owner);  // most recently used last
}

TEST_F(Dx9Buffer, EqualKeysSortByIndices) {
    struct Case {
        std::vector<uint16_t> in;
        std::vector<float> keys;
        std::vector<uint16_t> out;
    };
    // Equal keys fall back to comparing the indices in order, which makes the result independent
    // of the input order. In the last case all keys are 4, so 0 0 9 comes before 0 1 1, and that
    // before 0 1 2.
    const Case cases[] = {
        {{3, 0, 1, 2, 5, 7}, {1, 1}, {2, 5, 7, 3, 0, 1}},
        {{2, 5, 7, 3, 0, 1}, {1, 2}, {3, 0, 1, 2, 5, 7}},              // farthest first
        {{0, 1, 2, 0, 1, 1, 0, 0, 9}, {4, 4, 4}, {0, 0, 9, 0, 1, 1, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> indices = c.in;
        Dx9SortTriangles(indices.data(), c.keys.data(), static_cast<uint32_t>(c.keys.size()));
        EXPECT_EQ(indices, c.out);
    }
    // Keys by draw flag: nearest, sum, farthest; an index past the list reads 0.
    const uint16_t tri[3] = {0, 1, 5};
    const float distances[2] = {2, 3};
    float key = 0;
    // The three distances are 2, 3 and 0, the last because index 5 is past the list. The nearest
    // is therefore 0, the sum 5 and the farthest 3.
    Dx9TriangleKeys(tri, 1, distances, 2, 0x20000, &key);
    EXPECT_EQ(key, 0);
    Dx9TriangleKeys(tri, 1, distances, 2, 0x40000, &key);
    EXPECT_EQ(key, 5);
    Dx9TriangleKeys(tri, 1, distances, 2, 0x80000, &key);
    EXPECT_EQ(key, 3);
}

// Index list 3 and vertex list 4 are the ids that come back in the resident marks, as type 4 with
// id 3 and type 5 with id 4.
DdiDrawPartCmd GeosetDraw(uint32_t drawFlags) {
    DdiDrawPartCmd d{};
    d.header = {sizeof d, DdiCmdDrawGeoset};
    d.geometryId = 3;
    d.verticesId = 4;
    d.viewId = 1;
    d.materialFlags = drawFlags;
    return d;
}

// Vertex v lies at z = v, so with a plane along z its distance equals its own index and sort keys
// can be worked out by hand.
void PositionVertices(uint32_t count) {
    g_geo.fvf = GrFvfPosition;
    g_geo.vertexCount = count;
    g_geo.vertices.assign(size_t{count} * 12, 0);
    for (uint32_t v = 0; v < count; ++v) {
        const float p[3] = {0, 0, static_cast<float>(v)};
        memcpy(&g_geo.vertices[12 * v], p, 12);
    }
    g_geo.usedVertices = count;
}

TEST_F(Dx9Buffer, SortedGeosetsResortEveryFrameButKeepTheirVertices) {
    PositionVertices(4);
    g_geo.indices = {0, 1, 2, 1, 2, 3};
    g_geo.planes[0][2] = 1;  // distance = z
    // This flag sorts by the sum of distances: 0 + 1 + 2 = 3 for the first triangle and 1 + 2 + 3
    // = 6 for the second, so the second is drawn first.
    const DdiDrawPartCmd draw = GeosetDraw(0x40000);
    Dx9FillOut first, second;
    Dx9FillGeoset(dev, 0, &draw, &first);
    ASSERT_TRUE(first.vertices && first.indices);
    // The sorted order holds for one view and one frame, so the indices go into a dynamic range,
    // while the vertices do not change and stay in a static one.
    EXPECT_TRUE(first.indices->dynamic);
    EXPECT_FALSE(first.vertices->dynamic);
    const auto* data = static_cast<const uint16_t*>(Dx9BufferLock(dev, first.indices));
    EXPECT_EQ(std::vector<uint16_t>(data, data + 6), (std::vector<uint16_t>{1, 2, 3, 0, 1, 2}));
    Dx9BufferUnlock(first.indices);
    Dx9BufferUpkeep(dev);
    ClearCalls();
    Dx9FillGeoset(dev, 0, &draw, &second);
    EXPECT_EQ(second.vertices, first.vertices);
    EXPECT_EQ(Matching(Calls(), "ib").size(), 2u);  // indices locked and unlocked again
    // The vertex list is marked once, when it is first filled. Sorted indices are not cached, so
    // they get no mark.
    EXPECT_EQ(g_geo.resident, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 4}}));
    // An unsorted draw of the same list caches its indices and marks them resident.
    const DdiDrawPartCmd plain = GeosetDraw(0);
    Dx9FillOut third, fourth;
    Dx9FillGeoset(dev, 0, &plain, &third);
    Dx9FillGeoset(dev, 0, &plain, &fourth);
    EXPECT_EQ(fourth.indices, third.indices);
    EXPECT_EQ(g_geo.resident.back(), (std::pair<uint32_t, uint32_t>{4, 3}));
    // Released lists are freed at the next upkeep and rebuilt on the next draw.
    Dx9BufferReleaseGeoset(dev, 4, 3);
    Dx9BufferReleaseGeoset(dev, 5, 4);
    // The cache entry is cleared at once, so the next draw cannot pick up the old range, while the
    // range itself stays until upkeep.
    EXPECT_FALSE(Manager()->indexCache[3].alloc);
    Dx9BufferUpkeep(dev);
    EXPECT_EQ(third.indices->magic, Dx9AllocFreed);
}

TEST_F(Dx9Buffer, OrphanedGeosetDataIsRebuilt) {
    PositionVertices(3);
    g_geo.indices = {0, 1, 2};
    const DdiDrawPartCmd draw = GeosetDraw(0);
    Dx9FillOut first, second;
    Dx9FillGeoset(dev, 0, &draw, &first);
    ASSERT_TRUE(first.vertices);
    first.vertices->owner->used = Dx9BufferShared;  // fragmented as far as the upkeep can tell
    first.vertices->owner->live = 0;
    first.indices->owner->used = Dx9BufferShared;
    first.indices->owner->live = 0;
    Dx9BufferUpkeep(dev);
    EXPECT_FALSE(first.vertices->owner);
    Dx9FillGeoset(dev, 0, &draw, &second);
    ASSERT_TRUE(second.vertices && second.indices);
    EXPECT_TRUE(second.vertices->owner && second.indices->owner);
    // Each of the two fills marks both lists, which makes four: a rebuild counts as a new load.
    EXPECT_EQ(g_geo.resident.size(), 4u);
}

TEST_F(Dx9Buffer, SkinningOnTheCpuTakesTheLargestIndexOfAnyVertex) {
    // Four matrices hold indices 0 to 3. A largest index of 3 still fits the hardware, while 4 or
    // 5 moves the skinning to the CPU.
    dev->skinningMatrices = 4;
    const uint32_t fvf = GrFvfPosition | GrFvfMatrixIndex;
    struct Case {
        std::vector<uint32_t> matrixIndex;
        bool cpu;
    };
    // The largest index sits before the last vertex in the second case.
    for (const Case& c : {Case{{0, 1, 3}, false}, Case{{0, 5, 1}, true}, Case{{4, 0, 0}, true}}) {
        Dx9BufferDestroyAll(dev);
        g_geo.fvf = fvf;
        g_geo.vertexCount = 3;
        // The index list uses vertices 0 and 1 only, so the CPU path is expected to keep two of
        // the three.
        g_geo.usedVertices = 2;
        g_geo.vertices.assign(3 * 16, 0);
        // A vertex is 16 bytes, 12 for the position and 4 for the matrix index, so the index sits
        // at offset 12.
        for (uint32_t v = 0; v < 3; ++v) memcpy(&g_geo.vertices[16 * v + 12], &c.matrixIndex[v], 4);
        g_geo.indices = {0, 1, 1};
        const DdiDrawPartCmd draw = GeosetDraw(0);
        Dx9FillOut out;
        Dx9FillGeoset(dev, 0, &draw, &out);
        ASSERT_TRUE(out.vertices);
        EXPECT_EQ(out.pretransformed, c.cpu);
        EXPECT_EQ(out.vertices->dynamic, c.cpu);
        // Vertices skinned on the CPU are plain positions. Those left to the hardware keep their
        // matrix indices, stored as a colour in the last blend weight.
        EXPECT_EQ(out.key, c.cpu ? uint32_t{D3dFvfXyz} : uint32_t{D3dFvfXyzB1 | D3dFvfLastBetaD3dColor});
        // On the CPU only the vertices the index list uses are kept.
        EXPECT_EQ(out.vertices->length / out.vertices->stride, c.cpu ? 2u : 3u);
    }
    // The list still holds the last case, with indices 4, 0 and 0, so the expected highest is 4
    // even though it is not at the end.
    EXPECT_EQ(Dx9HighestMatrixIndex(g_geo.vertices.data(), fvf, 3), 4u);
}

TEST_F(Dx9Buffer, DestroyAllForgetsEverything) {
    PositionVertices(3);
    g_geo.indices = {0, 1, 2};
    const DdiDrawPartCmd draw = GeosetDraw(0);
    Dx9FillOut out;
    Dx9FillGeoset(dev, 0, &draw, &out);
    Dx9BufferDestroyAll(dev);
    EXPECT_FALSE(dev->buffers);
    dev->insideBatch = true;
    // The manager was destroyed above, so this call makes a new one. Destroying buffers inside a
    // batch must then be fatal, as the batch may still refer to them.
    Dx9Buffers(dev);
    EXPECT_FATAL(Dx9BufferDestroyAll(dev), nullptr);
    dev->insideBatch = false;
}

}  // namespace
