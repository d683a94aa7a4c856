// The occluders component: its data, the tree over the centres and the gather.
#include <gtest/gtest.h>

#include <vector>

#include "path/occluders/occluders.h"
#include "path/sightwriter.h"
#include "support/loglines.h"

namespace {

// One polygon to write. Vertex counts other than 4 exist to produce records the import has to
// skip.
struct OccQuad {
    uint32_t id;
    Vec3 centre;
    uint8_t vertices = 4;
};

// A square of side 2 around each centre, in the Stripped sub-chunk layout.
std::vector<uint8_t> OccData(const std::vector<OccQuad>& quads) {
    SgtBytes b;
    b.U32(kOccludersMagic).U32(kOccludersVersion).U8(0);
    // The count is two bytes, low byte first: 20000 is written as 0x20, 0x4E.
    b.b.push_back(uint8_t(quads.size()));
    b.b.push_back(uint8_t(quads.size() >> 8));
    for (const OccQuad& q : quads) {
        b.U8(q.vertices).U32(q.id);
        // The first four offsets go round the square from its low corner, and a three-vertex
        // record uses the first three. The last two lie on the centre and serve only six-vertex
        // records.
        const float dx[] = {-1, 1, 1, -1, 0, 0}, dy[] = {-1, -1, 1, 1, 0, 0};
        for (uint32_t v = 0; v < q.vertices; ++v) b.F32(q.centre.x + dx[v % 6]).F32(q.centre.y + dy[v % 6]).F32(q.centre.z);
    }
    return b.b;
}

// Destroys the component when the test ends, even after a failed assertion. Copying is deleted
// because two owners would destroy it twice.
struct OccOwned {
    OccludersComponent* p;
    explicit OccOwned(OccludersComponent* o) : p(o) {}
    ~OccOwned() { OccludersDestroy(p); }
    OccOwned(const OccOwned&) = delete;
    OccOwned& operator=(const OccOwned&) = delete;
};

OccludersComponent* OccImport(const std::vector<uint8_t>& d) { return OccludersImport(d.data(), uint32_t(d.size())); }

// Finds each gathered quad's id by matching its first vertex exactly. Ids come out in gather
// order, and occluders sharing a first vertex would all be listed, so the tests keep centres
// apart. The count starts at 99 to show that the gather sets it even when nothing is found.
std::vector<uint32_t> OccGatherIds(OccludersComponent* occ, const Vec3& eye) {
    TArray<Vec3> vertices;
    uint32_t count = 99;
    OccludersGather(occ, eye, &vertices, &count);
    EXPECT_EQ(vertices.Count(), count * 4);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i)
        for (const Occluder* o : occ->occluders)
            if (o->vertices[0].x == vertices[4 * i].x && o->vertices[0].y == vertices[4 * i].y &&
                o->vertices[0].z == vertices[4 * i].z)
                ids.push_back(o->id);
    return ids;
}

TEST(Occluders, EmptyDataGathersNothing) {
    OccOwned occ(OccImport(OccData({})));
    ASSERT_TRUE(occ.p);
    EXPECT_TRUE(OccGatherIds(occ.p, {0, 0, 0}).empty());
}

TEST(Occluders, TheGatherRadiusIsInclusive) {
    // Distance is measured to the centre and in all three axes: 20000 is in, 20001 is out, and
    // 19999 below the eye is in.
    OccOwned occ(OccImport(OccData({{1, {20000, 0, 0}}, {2, {0, 20001, 0}}, {3, {0, 0, -19999}}})));
    ASSERT_TRUE(occ.p);
    EXPECT_EQ(OccGatherIds(occ.p, {0, 0, 0}), (std::vector<uint32_t>{1, 3}));
}

TEST(Occluders, ThreeInsertsFillAThenBThenTheNearerSideRightOnATie) {
    struct Case {
        Vec3 third;
        bool right;
    };
    // The first two centres sit at 0 and 100. A third at 10 is 10 from a and 90 from b, so it goes
    // left; at 90 it goes right; at 50 both are 50 away and the tie goes right.
    const Case cases[] = {{{10, 0, 0}, false}, {{-10, 0, 0}, false}, {{90, 0, 0}, true}, {{50, 0, 0}, true}};
    for (const Case& c : cases) {
        OccOwned occ(OccImport(OccData({{1, {0, 0, 0}}, {2, {100, 0, 0}}, {3, c.third}})));
        ASSERT_TRUE(occ.p);
        // Called for its side effect: the gather builds the tree that the checks below inspect.
        OccGatherIds(occ.p, {0, 0, 0});
        const OccluderTreeNode& root = occ.p->root;
        ASSERT_TRUE(root.a && root.b);
        EXPECT_EQ(root.a->id, 1u);
        EXPECT_EQ(root.b->id, 2u);
        const OccluderTreeNode* side = c.right ? root.right.get() : root.left.get();
        ASSERT_TRUE(side) << c.third.x;
        EXPECT_EQ(side->a->id, 3u);
        EXPECT_FALSE(c.right ? root.left : root.right);
    }
}

TEST(Occluders, AddingAfterAGatherRebuildsFromTheWholeArray) {
    OccOwned occ(OccImport(OccData({{1, {0, 0, 0}}, {2, {30000, 0, 0}}})));
    EXPECT_EQ(OccGatherIds(occ.p, {0, 0, 0}), (std::vector<uint32_t>{1}));
    EXPECT_EQ(occ.p->rebuild, 0u);
    const Vec3 quad[4] = {{29999, 0, 0}, {30001, 0, 0}, {30001, 2, 0}, {29999, 2, 0}};
    // Adding only appends and raises the flag; the next gather rebuilds the tree.
    OccludersAdd(occ.p, 3, 4, quad);
    EXPECT_EQ(occ.p->rebuild, 1u);
    EXPECT_EQ(OccGatherIds(occ.p, {30000, 0, 0}), (std::vector<uint32_t>{2, 3}));
    // The first two in array order fill the root again. The new centre at (30000, 1, 0) is 1 from
    // b, so it goes to the right.
    EXPECT_EQ(occ.p->root.a->id, 1u);
    EXPECT_EQ(occ.p->root.b->id, 2u);
    EXPECT_EQ(occ.p->root.right->a->id, 3u);
}

TEST(Occluders, OnlyQuadrilateralsAreKept) {
    LogLines logs(2);
    // The skipped records surround the kept one, so each must be read to its full length for the
    // next to be found. Each logs one line.
    OccOwned occ(OccImport(OccData({{1, {0, 0, 0}, 3}, {2, {5, 0, 0}}, {3, {9, 0, 0}, 6}, {4, {7, 0, 0}, 3}})));
    ASSERT_TRUE(occ.p);
    EXPECT_EQ(OccGatherIds(occ.p, {0, 0, 0}), (std::vector<uint32_t>{2}));
    EXPECT_EQ(logs.Take().size(), 3u);
}

TEST(Occluders, MalformedDataIsRefused) {
    LogLines quiet;
    const std::vector<uint8_t> good = OccData({{1, {0, 0, 0}}, {2, {5, 0, 0}}});
    // Every proper prefix, down to no bytes at all, has to be refused.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(OccImport({good.begin(), good.begin() + n}), nullptr) << n;
    // These offsets fall in the magic, the version and the tag that follows them.
    for (size_t at : {0u, 4u, 8u}) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= 1;
        EXPECT_EQ(OccImport(bad), nullptr) << at;
    }
}

TEST(Occluders, ALongChainOfCentresStaysWithinTheStack) {
    std::vector<OccQuad> line;
    // Each new centre lies nearer to b than to a, so it always descends to the right. With two
    // occluders per node the chain grows about 10000 nodes deep, where a recursion per level could
    // exhaust the stack.
    for (uint32_t i = 0; i < 20000; ++i) line.push_back({i, {float(i), 0, 0}});
    OccOwned occ(OccImport(OccData(line)));
    ASSERT_TRUE(occ.p);
    TArray<Vec3> vertices;
    uint32_t count = 0;
    OccludersGather(occ.p, {0, 0, 0}, &vertices, &count);
    // The radii and distances are table square roots: a few near the edge may be pruned.
    EXPECT_GT(count, 19900u);
    EXPECT_LE(count, 20000u);
}

}  // namespace
