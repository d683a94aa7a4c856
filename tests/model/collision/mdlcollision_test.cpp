// Model collision: the stream's chunks pinned by bytes written by hand, the open with
// its one rebuild, and the height, segment and geoset queries on a placed instance.
#include "model/collision/mdlcollision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/geom/grgeoset.h"
#include "model/bloat/mdlbloat.h"
#include "model/fmt/mdlfmt.h"
#include "model/instance/mdlinstance.h"
#include "model/modeltest.h"
#include "model/write/mdlsource.h"
#include "platform/file/file.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;
using CollBytes = std::vector<uint8_t>;

// Writes the word least significant byte first: 0x00020001 becomes 01 00 02 00.
void CollPut(CollBytes* b, uint32_t w) {
    for (int k = 0; k < 4; ++k) b->push_back(uint8_t(w >> (8 * k)));
}
// Stores the float's bit pattern, not its value converted to an integer: 1.0f goes out as the word
// 0x3F800000.
void CollPutF(CollBytes* b, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    CollPut(b, w);
}
CollBytes CollWords(std::initializer_list<uint32_t> words) {
    CollBytes b;
    for (uint32_t w : words) CollPut(&b, w);
    return b;
}
// A 16-byte record {word, a, b, c}.
void CollRecord(CollBytes* b, uint32_t word, float a, float bb, float c) {
    CollPut(b, word), CollPutF(b, a), CollPutF(b, bb), CollPutF(b, c);
}

// The odd starting flags tell two outcomes apart: a file that is refused leaves them as they are,
// while a file that is read without a usable header chunk sets them to 0.
struct CollInfo {
    uint32_t fileFlags = 0xDEAD, classFlags = 0xBEEF;
    TArray<ModelCollisionRecord> lines, shapes;
};
CollInfo CollReadInfo(const CollBytes& file) {
    CollInfo out;
    ModelParseCollisionInfo(file.data(), uint32_t(file.size()), u"t", &out.fileFlags, &out.classFlags, &out.lines,
                            &out.shapes);
    return out;
}

TEST(ModelCollisionStream, ChunksReadAsWritten) {
    // Each chunk opens with its version and its entry count, so the lines are version 2 with two
    // records, the shapes version 1 with one, and the surfaces version 1 with five groups.
    CollBytes lines = CollWords({2, 2}), shapes = CollWords({1, 1}), surfaces = CollWords({1, 5});
    CollRecord(&lines, 0x00020001, 1, 2, 3);
    CollRecord(&lines, 0x00000002, 4, 5, 6);
    CollRecord(&shapes, 1, 40.0f, 90.0f, 0.5f);
    // A surface group is its kind, its plane count and then that many 16-byte planes. The counts
    // run 1, 2, 1, 2, 1 for kinds 0 to 4, which makes the seven planes expected below.
    for (uint32_t kind = 0; kind < 5; ++kind) {
        CollPut(&surfaces, kind), CollPut(&surfaces, kind % 2 + 1);
        for (uint32_t p = 0; p < kind % 2 + 1; ++p) CollRecord(&surfaces, 0x3F800000, 0, float(kind), -float(p));
    }
    // The header chunk 4012 holds its version, then the class flags 0x40, then the file flags 0x7.
    const CollBytes file = MdlWriteChunkFile(2, {{4012, CollWords({1, 0x40, 0x7})},
                                                 {4004, lines},
                                                 {4007, shapes},
                                                 {4011, surfaces}});
    CollInfo info = CollReadInfo(file);
    EXPECT_EQ(info.fileFlags, 0x7u);
    EXPECT_EQ(info.classFlags, 0x40u);
    ASSERT_EQ(info.lines.Count(), 2u);
    EXPECT_EQ(info.lines[0].word, 0x00020001u);
    EXPECT_EQ(info.lines[1].c, 6.0f);
    ASSERT_EQ(info.shapes.Count(), 1u);
    EXPECT_EQ(info.shapes[0].word, 1u);
    EXPECT_EQ(info.shapes[0].a, 40.0f);
    EXPECT_EQ(info.shapes[0].b, 90.0f);

    TArray<uint32_t> kinds, counts;
    TArray<ModelCollisionPlane> planes;
    ModelParseCollisionSurfaces(file.data(), uint32_t(file.size()), u"t", &kinds, &counts, &planes);
    // Stored kinds 0 to 4 are not handed out as they are: the parser turns them into these values,
    // in this order.
    const uint32_t types[5] = {12, 13, 14, 4, 8};
    ASSERT_EQ(kinds.Count(), 5u);
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(kinds[k], types[k]);
        EXPECT_EQ(counts[k], k % 2 + 1);
    }
    ASSERT_EQ(planes.Count(), 7u);
    // A plane is four floats, so the record's leading word 0x3F800000 reads back as a = 1.0.
    EXPECT_EQ(planes[0].a, 1.0f);
    // The last plane is the single one of kind 4, and CollRecord put the kind in the third place,
    // so c is 4.
    EXPECT_EQ(planes[6].c, 4.0f);
}

TEST(ModelCollisionStream, MalformedChunksAreIgnored) {
    // Each chunk is judged by itself: a bad one yields nothing, while a good one beside it in the
    // same file is still read. The cases that pair shapes with lines check this in both
    // directions.
    CollBytes shortLines = CollWords({2, 3});
    CollRecord(&shortLines, 1, 0, 0, 0);  // three declared, one present
    CollBytes oneLine = CollWords({2, 1});
    CollRecord(&oneLine, 9, 0, 0, 0);
    CollBytes oneShape = CollWords({1, 1});
    CollRecord(&oneShape, 0, 1, 2, 3);
    struct Case {
        const char* what;
        CollBytes file;
        uint32_t fileFlags, classFlags, lines, shapes;
    } cases[] = {
        {"header of version 2", MdlWriteChunkFile(2, {{4012, CollWords({2, 0x40, 0x7})}}), 0, 0, 0, 0},
        {"header too short", MdlWriteChunkFile(2, {{4012, CollWords({1, 0x40})}}), 0, 0, 0, 0},
        {"shapes with n = 0", MdlWriteChunkFile(2, {{4007, CollWords({1, 0})}, {4004, oneLine}}), 0, 0, 1, 0},
        {"lines cut short", MdlWriteChunkFile(2, {{4004, shortLines}, {4007, oneShape}}), 0, 0, 0, 1},
        {"lines of version 1", MdlWriteChunkFile(2, {{4004, CollWords({1, 0})}}), 0, 0, 0, 0},
        {"not of type 2", MdlWriteChunkFile(3, {{4012, CollWords({1, 0x40, 0x7})}}), 0xDEAD, 0xBEEF, 0, 0},
        {"no chunk file", {1, 2, 3}, 0xDEAD, 0xBEEF, 0, 0},
    };
    // A wrong file type or bytes that are no chunk file stop the parser before it touches the
    // flags, hence the expected 0xDEAD and 0xBEEF. A rejected header inside a good file gives 0
    // for both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CollInfo info = CollReadInfo(c.file);
        EXPECT_EQ(info.fileFlags, c.fileFlags);
        EXPECT_EQ(info.classFlags, c.classFlags);
        EXPECT_EQ(info.lines.Count(), c.lines);
        EXPECT_EQ(info.shapes.Count(), c.shapes);
    }
}

TEST(ModelCollisionStream, UnknownSurfaceKindStopsTheReading) {
    struct Case {
        const char* what;
        uint32_t secondKind, secondCount, declaredCount;
        uint32_t surfaces;
        int logged;
    } cases[] = {
        {"kind 7 (logged)", 7, 1, 1, 1, 1},
        {"planes cut short", 2, 3, 1, 1, 0},
        {"more groups declared than present", 2, 1, 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Version, group count, then the first group: kind 0 with one plane. A declaredCount of 3
        // writes three groups, and other values write two, which is what the chunk really holds.
        CollBytes s = CollWords({1, c.declaredCount == 3 ? 3u : 2u, 0, 1});
        CollRecord(&s, 0, 0, -1, 0);
        CollPut(&s, c.secondKind), CollPut(&s, c.secondCount);
        CollRecord(&s, 0, 0, -1, 5);  // one plane present whatever is declared
        const CollBytes file = MdlWriteChunkFile(2, {{4011, s}});
        LogLines log(2);
        TArray<uint32_t> kinds, counts;
        TArray<ModelCollisionPlane> planes;
        ModelParseCollisionSurfaces(file.data(), uint32_t(file.size()), u"t", &kinds, &counts, &planes);
        // Groups read before the stop are kept. With kind 2 claiming three planes and one present,
        // the first group survives alone; with three groups declared and two present, both
        // survive.
        EXPECT_EQ(kinds.Count(), c.surfaces);
        // Each kept group has exactly one plane, so the plane count equals the group count and
        // shows that a refused group leaves no stray planes behind.
        EXPECT_EQ(planes.Count(), c.surfaces);
        EXPECT_EQ(log.Count("surface kind 7"), c.logged);
    }
}

TEST(ModelCollisionStream, OpenRebuildsAMissingStreamOnce) {
    MdlLoadOps ops;
    MdlBloatFillLoadOps(&ops);
    // The load operations are shared by the whole process, so the previous table is kept here and
    // put back at the end of the test.
    const MdlLoadOps* previous = MdlLoadSetOps(&ops);
    // Stream 11 present.
    MdlDescModel desc = MdlSampleMinimal();
    // A recognisable class flag, read back below to show that the opened stream is the one written
    // here.
    desc.geometry.classFlags = 0x40;
    const uint32_t stored = FreshId();
    WriteStream(stored, MDL_STREAM_COLLISION, MdlWriteCollision(desc));
    uint32_t error = 99;
    Handle file = ModelOpenCollision(FileIdName(stored).c_str(), &error);
    ASSERT_NE(file, nullptr);
    uint32_t classFlags = 0;
    ModelReadCollisionShapes(file, &classFlags, nullptr);
    EXPECT_EQ(classFlags, 0x40u);
    HandleClose(file);
    // Only stream 0: expanded again, then opened.
    const uint32_t shipped = FreshId();
    WriteStream(shipped, MDL_STREAM_SOURCE, MdlWriteSource(MdlSampleArmSource()));
    file = ModelOpenCollision(FileIdName(shipped).c_str(), nullptr);
    EXPECT_NE(file, nullptr);
    // The rebuilt stream has to be stored in the archive under the same id, not merely handed back
    // as an open file.
    EXPECT_TRUE(FileArchiveHasStream(nullptr, shipped, MDL_STREAM_COLLISION));
    HandleCloseSafe(file);
    // Nothing at all: logged with the id's display name.
    const uint32_t missing = FreshId();
    {
        LogLines log(2);
        EXPECT_EQ(ModelOpenCollision(FileIdName(missing).c_str(), &error), nullptr);
        EXPECT_NE(error, 0u);
        char16_t shown[260];
        MdlDisplayName(FileIdName(missing).c_str(), shown);
        std::string expected = "Model: collision data for model file '";
        for (const char16_t* p = shown; *p; ++p) expected += char(*p);
        expected += "' could not be opened (" + std::to_string(error) + ")";
        // The failure is reported exactly once, with the same error code that the caller receives.
        EXPECT_EQ(log.Count(expected), 1);
    }
    // A plain path is opened as it is.
    const std::string path = Folder() + "/coll_plain.col";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const CollBytes bytes = MdlWriteCollision(desc);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    file = ModelOpenCollision(Wide(path).c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    // Starts at 5 so that the expected 0 shows the value was really read from the file.
    uint32_t fileFlags = 5;
    ModelReadCollisionInfo(file, &fileFlags, nullptr, nullptr, nullptr);
    EXPECT_EQ(fileFlags, 0u);
    HandleClose(file);
    ModelReadCollisionInfo(nullptr, &fileFlags, nullptr, nullptr, nullptr);  // a null file does nothing
    MdlLoadSetOps(previous);
}

// A model whose collision mesh 1 is a floor square at z = 0 spanning -100..100 and
// mesh 2 a ledge at z = -50 over x 0..100, both facing up (-z).
class ModelCollisionQuery : public ::testing::Test {
protected:
    // The operations are installed and the cache emptied before the model is created, so that its
    // load goes through this table.
    void SetUp() override {
        MdlCollisionFill();
        previous_ = MdlLoadSetOps(&ops_);
        MdlDescModel desc = MdlSampleMinimal();
        // Both meshes are a square of four corners cut into two triangles along the diagonal from
        // corner 0 to corner 2.
        desc.geometry.collisionMeshes = {{{0, 2, 1, 0, 3, 2}, 4}, {{0, 2, 1, 0, 3, 2}, 4}};
        desc.geometry.collisionPositions = {{{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}},
                                            {{0, -100, -50}, {100, -100, -50}, {100, 100, -50}, {0, 100, -50}}};
        ModelDataCacheClear();
        // The placement moves the floor to world z = 300 and the ledge to z = 250 over x 1000 to
        // 1100; the numbers in the queries below follow from this.
        const Vec3 at{1000, 2000, 300};
        model_ = ModelCreate(WriteModel(desc).c_str(), &at);
    }
    // The table ops_ lives inside the fixture, so the previous one has to be back in place before
    // the fixture is destroyed. The model and the caches go first, while ops_ is still installed.
    void TearDown() override {
        HandleClose(model_);
        ModelFlushCaches();
        MdlLoadSetOps(previous_);
    }
    void MdlCollisionFill() { ModelCollisionFillLoadOps(&ops_); }
    MdlLoadOps ops_;
    const MdlLoadOps* previous_ = nullptr;
    HModel model_ = nullptr;
};

TEST_F(ModelCollisionQuery, HeightFindsTheSurfaceUpTo12000Below) {
    struct Case {
        Vec3 point;
        uint32_t mesh;
        bool hit;
        float z;
    } cases[] = {
        {{1000, 2000, 300}, 1, true, 300},     // on the floor
        {{1010, 2000, 12299}, 1, true, 300},   // 11,999 below it
        {{1010, 2000, 12301}, 1, false, 0},    // too far below
        {{1000, 2000, 200}, 1, true, 300},     // above the floor: the floor below
        {{1050, 2000, 1000}, 2, true, 250},    // the ledge
        {{950, 2000, 1000}, 2, false, 0},      // beside the ledge
        {{1000, 2000, 300}, 3, false, 0},      // beyond the mesh count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.z << " mesh " << c.mesh);
        float z = -1;
        EXPECT_EQ(ModelQueryCollisionHeight(model_, &c.point, c.mesh, 0, &z), c.hit);
        // The height is compared on a hit alone; the z listed for a miss is a filler.
        if (c.hit) {
            EXPECT_NEAR(z, c.z, 0.01f);
        }
    }
    // At scale 2 the ledge lies at 300 - 2 * 50 = 200 and reaches from x 1000 to 1200. The point
    // at x = 1150 is over it only because of the scale, so both the hit and the height depend on
    // it.
    ModelSetScale(model_, 2.0f);  // the instance transform is scaled
    const Vec3 far{1150, 2000, 1000};
    float z = 0;
    EXPECT_TRUE(ModelQueryCollisionHeight(model_, &far, 2, 0, &z));
    EXPECT_NEAR(z, 200.0f, 0.01f);
    const Vec3 p{0, 0, 0};
    // Mesh numbers start at 1. Number 0 is a fatal error, while a number past the last mesh, like
    // 3 in the table above, is an ordinary miss.
    EXPECT_FATAL(ModelQueryCollisionHeight(model_, &p, 0, 0, &z), nullptr);
}

TEST_F(ModelCollisionQuery, GeosetKeptWhileTheTrianglesStay) {
    HGrGeoset geoset = nullptr;
    uint32_t hash = 0;
    bool changed = false;
    const Vec3 point{1000, 2000, 600};
    // The geoset and hash are passed in as well as out: the call compares against what the caller
    // already holds, so starting from null and 0 the first answer counts as a change.
    ModelGetCollisionGeoset(model_, &point, 1, 0, &geoset, &hash, &changed);
    ASSERT_TRUE(changed);
    ASSERT_NE(geoset, nullptr);
    EXPECT_NE(hash, 0u);
    GrGeoset* g = GrGeosetFromHandle(geoset);
    EXPECT_EQ(GrGeosetFormat(g), 0x1u);
    // As many indices as vertices, in multiples of three, means that triangles do not share
    // vertices.
    EXPECT_EQ(GrGeosetIndexCount(g), GrGeosetVertexCount(g));
    EXPECT_EQ(GrGeosetVertexCount(g) % 3, 0u);
    const HGrGeoset first = geoset;
    const uint32_t firstHash = hash;
    // The same point and mesh with the earlier results passed back in: the handle is kept rather
    // than built again.
    ModelGetCollisionGeoset(model_, &point, 1, 0, &geoset, &hash, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(geoset, first);
    EXPECT_EQ(hash, firstHash);
    // Over the ledge's other half the ledge's triangles differ.
    const Vec3 other{1001, 2099, 600};
    ModelGetCollisionGeoset(model_, &point, 2, 0, &geoset, &hash, &changed);
    EXPECT_TRUE(changed);
    // Saved because the next call overwrites hash in place.
    const uint32_t ledgeHash = hash;
    ModelGetCollisionGeoset(model_, &other, 2, 0, &geoset, &hash, &changed);
    EXPECT_TRUE(changed);
    EXPECT_NE(hash, ledgeHash);
    // Nothing under the point: no geoset, hash 0.
    const Vec3 off{5000, 2000, 600};
    ModelGetCollisionGeoset(model_, &off, 1, 0, &geoset, &hash, &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(geoset, nullptr);
    EXPECT_EQ(hash, 0u);
    // Here a mesh number past the last one is fatal, unlike in the height query, which answers it
    // with a miss.
    EXPECT_FATAL(ModelGetCollisionGeoset(model_, &off, 3, 0, &geoset, &hash, &changed), nullptr);
}

TEST(ModelCollisionHash, FollowsTheRule) {
    const Vec3 points[2] = {{1.0f, 2.0f, 3.0f}, {-4.5f, 0.0f, 1e6f}};
    auto bits = [](float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    };
    // The hash starts from the number of points and folds in one point at a time. For the first
    // point, 2 << 4 is 0x20, and with the bits of 1, 2 and 3 this gives 0x3FC00020. Swapping
    // coordinates within a point changes nothing, but the order of the points matters through the
    // shift.
    uint32_t h = 2;
    for (const Vec3& p : points) h = bits(p.z) ^ (h << 4) ^ bits(p.x) ^ bits(p.y);
    EXPECT_EQ(ModelCollisionPointsHash(points, 2), h);
    // No points give 0, the same value the geoset query reports when nothing lies under the point.
    EXPECT_EQ(ModelCollisionPointsHash(points, 0), 0u);
    // The counts are equal here, so the difference has to come from the coordinates.
    EXPECT_NE(ModelCollisionPointsHash(points, 1), ModelCollisionPointsHash(points + 1, 1));
}

TEST_F(ModelCollisionQuery, SegmentReportsTheFirstMeshHit) {
    // Straight down through the ledge and the floor: mesh 1 is tested first.
    const Vec3 from{1050, 2000, 0}, to{1050, 2000, 400};
    // On entry t is the furthest fraction of the segment to accept, and on a hit it becomes the
    // fraction where the surface was met. It therefore has to be set again before each query.
    float t = 1.0f;
    uint32_t mesh = 9;
    EXPECT_TRUE(ModelIntersectCollision(model_, &from, &to, 0, &t, &mesh));
    EXPECT_EQ(mesh, 1u);
    // The floor at z = 300 is 300 / 400 of the way. The ledge at 0.625 is nearer, yet it is not
    // reported, since the answer is the first mesh in order and not the closest one.
    EXPECT_NEAR(t, 0.75f, 1e-4f);
    // Short of the floor only the ledge is met.
    t = 0.7f;
    // The limit 0.7 ends at z = 280, before the floor but past the ledge at 250, so the search
    // moves on to mesh 2.
    EXPECT_TRUE(ModelIntersectCollision(model_, &from, &to, 0, &t, &mesh));
    EXPECT_EQ(mesh, 2u);
    EXPECT_NEAR(t, 250.0f / 400.0f, 1e-4f);
    // Now the segment ends at z = 240, short of both surfaces.
    t = 0.6f;
    EXPECT_FALSE(ModelIntersectCollision(model_, &from, &to, 0, &t, &mesh));
    // A miss resets the mesh to 0, which cannot be mistaken for a real mesh because their numbers
    // start at 1.
    EXPECT_EQ(mesh, 0u);
}

}  // namespace
