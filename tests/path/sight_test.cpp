// The sight component: hand-written chunks pin the query's rules and the import's
// refusals; built data is checked against testing every instance with a flat tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "path/sight/sight.h"
#include "path/sightwriter.h"
#include "support/loglines.h"

namespace {

struct SgtOwned {
    StComponent* p;
    explicit SgtOwned(StComponent* s) : p(s) {}
    ~SgtOwned() { StDestroy(p); }
    SgtOwned(const SgtOwned&) = delete;
    SgtOwned& operator=(const SgtOwned&) = delete;
};

// One box (|x|, |y|, |z| <= 50 at the origin) listed at the root.
std::vector<uint8_t> SgtBoxChunk(uint32_t flags, uint32_t key = kStNoKey) {
    SgtBytes nodes, inst;
    SgtNode(nodes, 0, 0, 0, {0});
    SgtInstance(inst, 0, 0, 0, 0, key);
    return SgtChunk(nodes.b, inst.b, SgtOneHull(flags, SgtBoxPlanes(50)));
}

TEST(Sight, BoxBlocksWhereTheSegmentEntersIt) {
    SgtOwned st(SgtImport(SgtBoxChunk(0x8)));
    ASSERT_TRUE(st.p);
    float f = 7;
    EXPECT_TRUE(StQuerySegment(st.p, {-200, 0, -10}, {200, 0, -10}, 0x8, &f, 0));
    EXPECT_NEAR(f, 0.375f, 1e-6f);
    // Missing it above, or stopping short of it.
    EXPECT_FALSE(StQuerySegment(st.p, {-200, 0, -60}, {200, 0, -60}, 0x8, &f, 0));
    EXPECT_FALSE(StQuerySegment(st.p, {-200, 0, -10}, {-60, 0, -10}, 0x8, &f, 0));
    EXPECT_EQ(f, 1.0f);
}

TEST(Sight, StartInsideBlocksOnlyWithARadius) {
    SgtOwned st(SgtImport(SgtBoxChunk(0x8)));
    float f = 7;
    EXPECT_FALSE(StQuerySegment(st.p, {0, 0, -10}, {200, 0, -10}, 0x8, &f, 0));
    EXPECT_TRUE(StQuerySegment(st.p, {0, 0, -10}, {200, 0, -10}, 0x8, &f, 1));
    EXPECT_EQ(f, 0.0f);
    // The radius widens the hull: a pass 5 units above its top is blocked with 10, not 2.
    EXPECT_FALSE(StQuerySegment(st.p, {-200, 0, -55}, {200, 0, -55}, 0x8, &f, 2));
    EXPECT_TRUE(StQuerySegment(st.p, {-200, 0, -55}, {200, 0, -55}, 0x8, &f, 10));
}

TEST(Sight, StateHullsFollowThePropState) {
    SgtOwned st(SgtImport(SgtBoxChunk(0x8 | kStHullState1, 77)));
    float f = 1;
    const Vec3 a{-200, 0, -10}, b{200, 0, -10};
    EXPECT_FALSE(StQuerySegment(st.p, a, b, 0x8, &f, 0));  // never set
    StSetPropState(st.p, 78, 1);                          // another key changes nothing
    EXPECT_FALSE(StQuerySegment(st.p, a, b, 0x8, &f, 0));
    StSetPropState(st.p, 77, 1);
    EXPECT_TRUE(StQuerySegment(st.p, a, b, 0x8, &f, 0));
    StSetPropState(st.p, 77, 2);
    EXPECT_FALSE(StQuerySegment(st.p, a, b, 0x8, &f, 0));
}

TEST(Sight, QueryFlagsZeroActAsClassEight) {
    SgtOwned four(SgtImport(SgtBoxChunk(0x4)));
    SgtOwned eight(SgtImport(SgtBoxChunk(0x8)));
    float f = 1;
    const Vec3 a{-200, 0, -10}, b{200, 0, -10};
    EXPECT_FALSE(StQuerySegment(four.p, a, b, 0, &f, 0));
    EXPECT_TRUE(StQuerySegment(four.p, a, b, 0x4, &f, 0));
    EXPECT_TRUE(StQuerySegment(eight.p, a, b, 0, &f, 0));
    EXPECT_FALSE(StQuerySegment(eight.p, a, b, 0x4 | 0x10, &f, 0));
}

TEST(Sight, AnInstanceAtTwoLeavesIsTestedOncePerQuery) {
    // Root split x = 0; both leaves list the box.
    SgtBytes nodes, inst;
    SgtNode(nodes, 16, 36, 0, {});
    SgtNode(nodes, 0, 0, 0, {0});
    SgtNode(nodes, 0, 0, 0, {0});
    SgtInstance(inst, 0, 0, 0, 0);
    SgtOwned st(SgtImport(SgtChunk(nodes.b, inst.b, SgtOneHull(0x8, SgtBoxPlanes(50)))));
    ASSERT_TRUE(st.p);
    float f = 1;
    EXPECT_TRUE(StQuerySegment(st.p, {-200, 0, -10}, {200, 0, -10}, 0x8, &f, 0));
    EXPECT_NEAR(f, 0.375f, 1e-6f);
    EXPECT_EQ(StInstanceStamp(st.p, 0), StQueryCounter(st.p));
    EXPECT_EQ(StQueryCounter(st.p), 1u);
}

TEST(Sight, ASegmentOnTheSplitLineGoesToTheLowChildOnly) {
    // Root split x = 0: the box is listed at the low leaf in one chunk, the high in the other.
    for (const bool inLow : {true, false}) {
        SgtBytes nodes, inst;
        SgtNode(nodes, 16, inLow ? 36 : 32, 0, {});
        SgtNode(nodes, 0, 0, 0, inLow ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
        SgtNode(nodes, 0, 0, 0, inLow ? std::vector<uint32_t>{} : std::vector<uint32_t>{0});
        SgtInstance(inst, 0, 0, 0, 0);
        SgtOwned st(SgtImport(SgtChunk(nodes.b, inst.b, SgtOneHull(0x8, SgtBoxPlanes(50)))));
        ASSERT_TRUE(st.p);
        float f = 1;
        EXPECT_EQ(StQuerySegment(st.p, {0, -200, -10}, {0, 200, -10}, 0x8, &f, 0), inLow) << inLow;
    }
}

TEST(Sight, ARadiusWalkParallelToTheSplitInsideTheBandSearchesBothChildren) {
    // Root split x = 0; the box (centred 30 units off the line) is listed at one leaf.
    for (const bool inLow : {true, false}) {
        SgtBytes nodes, inst;
        SgtNode(nodes, 16, inLow ? 36 : 32, 0, {});
        SgtNode(nodes, 0, 0, 0, inLow ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
        SgtNode(nodes, 0, 0, 0, inLow ? std::vector<uint32_t>{} : std::vector<uint32_t>{0});
        SgtInstance(inst, 0, inLow ? -30.0f : 30.0f, 0, 0);
        SgtOwned st(SgtImport(SgtChunk(nodes.b, inst.b, SgtOneHull(0x8, SgtBoxPlanes(50)))));
        ASSERT_TRUE(st.p);
        float f = 1;
        // x = 0.5 all along: u = v = 0.5, inside the band of radius 1.
        EXPECT_TRUE(StQuerySegment(st.p, {0.5f, -200, -10}, {0.5f, 200, -10}, 0x8, &f, 1)) << inLow;
        EXPECT_NEAR(f, (200 - 51) / 400.0f, 1e-5f);
    }
}

TEST(Sight, ACreatedComponentNeverHits) {
    const MapRect r{0, 0, 3072, 3072};
    SgtOwned st(StCreate(r, r));
    float f = 0.25f;
    EXPECT_FALSE(StQuerySegment(st.p, {-200, 0, -10}, {200, 0, -10}, 0x8, &f, 0));
    EXPECT_FALSE(StQuerySegment(st.p, {-200, 0, -10}, {200, 0, -10}, 0x8, &f, 5));
    EXPECT_EQ(f, 0.25f);
    StSetPropState(st.p, 1, 1);
    StDestroy(nullptr);
}

TEST(Sight, InstanceSubChunkSizes) {
    LogLines quiet;
    SgtBytes nodes;
    SgtNode(nodes, 0, 0, 0, {});
    EXPECT_EQ(SgtImport(SgtChunk(nodes.b, std::vector<uint8_t>(57), {})), nullptr);
    SgtOwned empty(SgtImport(SgtChunk(nodes.b, {}, {})));
    ASSERT_TRUE(empty.p);
    EXPECT_EQ(StInstanceCount(empty.p), 0u);
    float f = 1;
    EXPECT_FALSE(StQuerySegment(empty.p, {-200, 0, -10}, {200, 0, -10}, 0x8, &f, 0));
}

// Each case breaks one reference inside the chunk; the import refuses all of them.
TEST(Sight, ImportRefusesBrokenReferences) {
    struct Case {
        const char* what;
        std::vector<uint8_t> chunk;
    };
    const std::vector<uint8_t> box = SgtOneHull(0x8, SgtBoxPlanes(50));
    SgtBytes one;
    SgtInstance(one, 0, 0, 0, 0);
    const auto nodes = [](uint32_t low, uint32_t high, uint32_t count, std::vector<uint32_t> list) {
        SgtBytes n;
        n.U32(low).U32(high).F32(0).U32(count);
        for (uint32_t i : list) n.U32(i);
        SgtNode(n, 0, 0, 0, {});
        SgtNode(n, 0, 0, 0, {});
        return n.b;
    };
    SgtBytes listBeyond, hullBeyond, emptyList, noPlanes, planesOver, sharedBytes;
    SgtInstance(listBeyond, 4000, 0, 0, 0);
    hullBeyond.U32(1).U32(9000);
    emptyList.U32(0).U32(8);
    noPlanes.U32(1).U32(8).U32(0x8).U32(0);
    planesOver.U32(1).U32(8).U32(0x8).U32(7);
    for (int i = 0; i < 6 * 4; ++i) planesOver.F32(0);
    sharedBytes.U32(1).U32(0).U32(0x8).U32(1);  // the list's own bytes named as its hull
    for (int i = 0; i < 4; ++i) sharedBytes.F32(0);
    const Case cases[] = {
        {"child inside its parent", SgtChunk(nodes(8, 0, 0, {}), one.b, box)},
        {"child beyond the node bytes", SgtChunk(nodes(4000, 0, 0, {}), one.b, box)},
        {"a node shared by both children", SgtChunk(nodes(16, 16, 0, {}), one.b, box)},
        {"count overruns the nodes", SgtChunk(nodes(0, 0, 50, {}), one.b, box)},
        {"instance index beyond the instances", SgtChunk(nodes(0, 0, 1, {1}), one.b, box)},
        {"hull list beyond the hull bytes", SgtChunk(nodes(0, 0, 1, {0}), listBeyond.b, box)},
        {"hull beyond the hull bytes", SgtChunk(nodes(0, 0, 1, {0}), one.b, hullBeyond.b)},
        {"empty hull list", SgtChunk(nodes(0, 0, 1, {0}), one.b, emptyList.b)},
        {"hull without planes", SgtChunk(nodes(0, 0, 1, {0}), one.b, noPlanes.b)},
        {"planes overrun the hull bytes", SgtChunk(nodes(0, 0, 1, {0}), one.b, planesOver.b)},
        {"hull overlaps its list", SgtChunk(nodes(0, 0, 1, {0}), one.b, sharedBytes.b)},
    };
    LogLines logs(2);
    for (const Case& c : cases) {
        EXPECT_EQ(SgtImport(c.chunk), nullptr) << c.what;
        EXPECT_FALSE(logs.Take().empty()) << c.what;
    }
    // The same shapes with the references put right import.
    SgtOwned fine(SgtImport(SgtChunk(nodes(20, 36, 1, {0}), one.b, box)));
    EXPECT_TRUE(fine.p);
}

TEST(Sight, ANodeWhoseChildPointsBackAtTheRootIsRefused) {
    LogLines quiet;
    SgtBytes n, inst;
    SgtNode(n, 16, 32, 0, {});
    SgtNode(n, 0, 0, 0, {});
    SgtNode(n, 0, 0, 0, {});
    SgtInstance(inst, 0, 0, 0, 0);
    const std::vector<uint8_t> good = SgtChunk(n.b, inst.b, SgtOneHull(0x8, SgtBoxPlanes(50)));
    SgtOwned ok(SgtImport(good));
    EXPECT_TRUE(ok.p);
    // The second node's high child names offset 4 (inside the root) or the root's own
    // record through a child of the root pointing at 16 whose child is 16 again.
    for (uint32_t back : {4u, 16u}) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + 13 + 16 + 4, &back, 4);
        EXPECT_EQ(SgtImport(bad), nullptr) << back;
    }
}

// ---- built data against a flat tree listing every instance at the root ----

// Random rotated boxes and wedges across a 2 x 2 block map, built and bloated.
std::vector<uint8_t> SgtRandomMap(SgtModels& models, uint32_t count, uint32_t seed) {
    models.models[u"box"] = {{0x8, SgtBoxPlanes(40)}};
    models.models[u"BOX.small"] = {{0xC, SgtBoxPlanes(8)}, {0x4, SgtBoxPlanes(12)}};
    std::vector<ModelCollisionPlane> wedge = {{0, 0, 1, -30}, {0, 0, -1, -30}, {1, 0, 0, -60},
                                              {-0.6f, 0.8f, 0, -20}, {-0.6f, -0.8f, 0, -20}};
    models.models[u"wedge"] = {{0x8, wedge}};
    const char16_t* names[] = {u"box", u"box.SMALL", u"wedge", u"missing"};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-3000, 3000), angle(0, 6.2831853f), scale(0.3f, 4.0f);
    std::vector<StPlacement> props, zones;
    for (uint32_t i = 0; i < count; ++i) {
        const float a = angle(rng);
        StPlacement p{names[rng() % 4], {pos(rng), pos(rng), -20}, {std::cos(a), std::sin(a), 0}, {0, 0, -1},
                      scale(rng), i, 0};
        if (i % 3) props.push_back(p);
        else zones.push_back(p);
    }
    // Crowd one spot so the tree splits deep there.
    for (int i = 0; i < 40; ++i) zones.push_back({u"box", {100, 100, -20}, {0, 1, 0}, {0, 0, -1}, 0.1f, 0, 0});
    const MapRect rect{-3072, -3072, 3072, 3072};
    const std::vector<uint8_t> source = SgtSource();
    TArray<uint8_t> out;
    EXPECT_TRUE(StBloat(rect, uint32_t(props.size()), props.data(), uint32_t(zones.size()), zones.data(),
                        uint32_t(source.size()), source.data(), &out));
    return {out.begin(), out.end()};
}

TEST(SightBuild, QueriesMatchTestingEveryInstance) {
    SgtModels models;
    const std::vector<uint8_t> built = SgtRandomMap(models, 600, 5);
    SgtOwned tree(SgtImport(built));
    SgtOwned flat(SgtImport(SgtFlatten(built)));
    ASSERT_TRUE(tree.p && flat.p);
    EXPECT_GT(StInstanceCount(tree.p), 300u);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> pos(-3100, 3100), z(-80, 40), len(0, 1);
    uint32_t blocked = 0;
    for (int i = 0; i < 10000; ++i) {
        const Vec3 a{pos(rng), pos(rng), z(rng)};
        // Short, long and axis-parallel segments.
        const float k = i % 3 == 0 ? 0.05f : 1.0f;
        Vec3 b{a.x + k * (pos(rng) - a.x), a.y + k * (pos(rng) - a.y), z(rng)};
        if (i % 7 == 0) b.x = a.x;
        if (i % 11 == 0) b.y = a.y;
        const uint32_t flags = i % 5 == 0 ? 0x4 : 0x8;
        float ft = 2, ff = 2;
        const bool ht = StQuerySegment(tree.p, a, b, flags, &ft, 0);
        const bool hf = StQuerySegment(flat.p, a, b, flags, &ff, 0);
        ASSERT_EQ(ht, hf) << i;
        ASSERT_NEAR(ft, ff, 1e-5f) << i;
        blocked += ht;
    }
    EXPECT_GT(blocked, 500u);
    EXPECT_LT(blocked, 9500u);
}

// Depth of every node from the root (offset 0), and the most instances a node lists.
void SgtTreeShape(const std::vector<uint8_t>& nodes, uint32_t at, uint32_t depth, uint32_t* maxDepth,
                  uint32_t* deepest) {
    uint32_t w[4];
    std::memcpy(w, nodes.data() + at, 16);
    *maxDepth = std::max(*maxDepth, depth);
    if (depth == kStMaxDepth) *deepest = std::max(*deepest, w[3]);
    if (w[0]) SgtTreeShape(nodes, w[0], depth + 1, maxDepth, deepest);
    if (w[1]) SgtTreeShape(nodes, w[1], depth + 1, maxDepth, deepest);
}

TEST(SightBuild, ACrowdedSpotStopsSplittingAtTheDepthLimit) {
    SgtModels models;
    models.models[u"box"] = {{0x8, SgtBoxPlanes(1)}};
    std::vector<StPlacement> zones(12, StPlacement{u"box", {100, 100, 0}, {0, 1, 0}, {0, 0, -1}, 0.01f, 0, 0});
    const std::vector<uint8_t> source = SgtSource();
    TArray<uint8_t> out;
    ASSERT_TRUE(StBloat({-3072, -3072, 3072, 3072}, 0, nullptr, uint32_t(zones.size()), zones.data(),
                        uint32_t(source.size()), source.data(), &out));
    const std::vector<uint8_t> chunk(out.begin(), out.end());
    uint32_t maxDepth = 0, deepest = 0;
    SgtTreeShape(SgtSub(chunk, 0), 0, 0, &maxDepth, &deepest);
    EXPECT_EQ(maxDepth, kStMaxDepth);
    EXPECT_EQ(deepest, 12u);  // all of them kept at the node at the limit
    SgtOwned st(SgtImport(chunk));
    ASSERT_TRUE(st.p);
    float f = 1;
    EXPECT_TRUE(StQuerySegment(st.p, {90, 100, 0}, {110, 100, 0}, 0x8, &f, 0));
}

TEST(SightBuild, SameInputSameBytesAndModelsReadOnce) {
    SgtModels models;
    const std::vector<uint8_t> a = SgtRandomMap(models, 200, 3);
    const uint32_t reads = models.reads;
    // One read per model whatever the case of the names: box, box.small, wedge, missing.
    EXPECT_EQ(reads, 4u);
    EXPECT_EQ(a, SgtRandomMap(models, 200, 3));
}

TEST(SightBuild, PropsWithFlag80AndModelsWithoutCornersMakeNoInstance) {
    SgtModels models;
    models.models[u"box"] = {{0x8, SgtBoxPlanes(50)}};
    models.models[u"flat"] = {{0x8, {{0, 0, 1, 0}, {0, 0, -1, 0}}}};  // two planes: no corner
    models.models[u"mixed"] = {{0x8, SgtBoxPlanes(50)}, {0x8, {{1, 0, 0, 0}}}};
    const StPlacement props[] = {{u"box", {0, 0, 0}, {0, 1, 0}, {0, 0, -1}, 1, 5, 0x80},
                                 {u"flat", {0, 0, 0}, {0, 1, 0}, {0, 0, -1}, 1, 6, 0},
                                 {u"mixed", {0, 0, 0}, {0, 1, 0}, {0, 0, -1}, 1, 7, 0},
                                 {u"box", {500, 0, 0}, {0, 1, 0}, {0, 0, -1}, 2, 8, 0}};
    const std::vector<uint8_t> source = SgtSource();
    TArray<uint8_t> out;
    ASSERT_TRUE(StBloat({-3072, -3072, 3072, 3072}, 4, props, 0, nullptr, uint32_t(source.size()), source.data(),
                        &out));
    SgtOwned st(SgtImport({out.begin(), out.end()}));
    ASSERT_TRUE(st.p);
    EXPECT_EQ(StInstanceCount(st.p), 1u);
    float f = 1;
    // Scale 2 at x = 500: the hull spans 400..600.
    EXPECT_TRUE(StQuerySegment(st.p, {0, 0, 0}, {1000, 0, 0}, 0x8, &f, 0));
    EXPECT_NEAR(f, 0.4f, 1e-5f);
    StSetPropState(st.p, 8, 1);  // the key reaches the instance
}

TEST(SightBuild, BloatChecksTheSourceFraming) {
    SgtModels models;
    LogLines quiet;
    TArray<uint8_t> out;
    const MapRect r{0, 0, 3072, 3072};
    std::vector<uint8_t> source = SgtSource();
    source.pop_back();  // no end tag
    EXPECT_FALSE(StBloat(r, 0, nullptr, 0, nullptr, uint32_t(source.size()), source.data(), &out));
    source = SgtSource();
    source[4] = 1;  // version 1
    EXPECT_FALSE(StBloat(r, 0, nullptr, 0, nullptr, uint32_t(source.size()), source.data(), &out));
    EXPECT_EQ(out.Count(), 0u);
    // No placements: a root without instances, which imports and never hits.
    source = SgtSource();
    ASSERT_TRUE(StBloat(r, 0, nullptr, 0, nullptr, uint32_t(source.size()), source.data(), &out));
    const std::vector<uint8_t> want = SgtChunk(SgtBytes().U32(0).U32(0).F32(1536).U32(0).b, {}, {});
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), want);
}

}  // namespace
