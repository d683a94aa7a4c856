// Once-per-geometry key resolution (colour tracks, constant tracks by kind, texture
// stage transforms) and the values of animated material constants.
#include "model/build/mdlresolve.h"

#include <gtest/gtest.h>

#include <cstring>


namespace {

struct ResolveBytes {
    std::vector<uint8_t> b;
    ResolveBytes& U8(uint32_t v) { return b.push_back(uint8_t(v)), *this; }
    ResolveBytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(v >> (8 * i));
        return *this;
    }
    ResolveBytes& F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
};

// A track {key, 2, times 0 and 1000, values} of `size` bytes a key.
std::vector<uint8_t> ResolveTrack(uint32_t key, const std::vector<uint8_t>& values) {
    ResolveBytes t;
    t.U32(key).U32(2).U32(0).U32(1000);
    t.b.insert(t.b.end(), values.begin(), values.end());
    return t.b;
}

std::vector<uint8_t> ResolveFloats(std::initializer_list<float> fs) {
    ResolveBytes b;
    for (float f : fs) b.F32(f);
    return b.b;
}

TEST(ModelResolve, ConstantValuesByKind) {
    struct Case {
        uint32_t flags;
        ModelRecordList ModelAnimFields::*list;  // the kind's list
        std::vector<uint8_t> values;            // two keys
        float atHalf[4];                        // sampled at time 500 (sequence time)
    };
    const Case cases[] = {
        {0x1, &ModelAnimFields::vec16Tracks, ResolveFloats({0, 1, 2, 3, 2, 3, 4, 5}), {1, 2, 3, 4}},
        {0x5, &ModelAnimFields::group2Tracks, {0, 0, 0, 0, 255, 255, 255, 255}, {127 / 255.0f, 127 / 255.0f, 127 / 255.0f, 127 / 255.0f}},
        {0x3, &ModelAnimFields::group3Tracks, ResolveFloats({2, 4}), {3, 3, 3, 3}},
        {0x7, &ModelAnimFields::byteTracks, {51, 51}, {0.2f, 0.2f, 0.2f, 0.2f}},
    };
    const std::vector<uint8_t> other = ResolveTrack(4, ResolveFloats({9, 9, 9, 9, 9, 9, 9, 9}));
    for (const Case& c : cases) {
        const std::vector<uint8_t> track = ResolveTrack(9, c.values);
        ModelAnimData a;
        (a.*c.list) = {other.data(), track.data()};
        EXPECT_EQ(&ModelConstTrackList(&a, c.flags), &(a.*c.list)) << c.flags;
        EXPECT_EQ(ModelTrackPosition(ModelConstTrackList(&a, c.flags), 9), 2u) << c.flags;
        float v[4];
        ModelConstValue(&a, c.flags, 2, 500, v);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], c.atHalf[i], 1e-6f) << c.flags << " " << i;
        ModelConstValue(&a, c.flags, 0, 500, v);
        for (float x : v) EXPECT_EQ(x, 0.0f);
    }
}

TEST(ModelResolve, ClockConstantsWrapOverTheTrack) {
    const std::vector<uint8_t> track = ResolveTrack(1, ResolveFloats({0, 10}));
    ModelAnimData a;
    a.group3Tracks = {track.data()};
    float v[4];
    ModelConstValue(&a, 0x2, 1, 1250, v);  // 1250 modulo the length 1000
    EXPECT_NEAR(v[0], 2.5f, 1e-5f);
}

// Stage 0 names animation key 7; stage 1 has none (identity after the two animated
// ones); stage 2 maps the environment without its own animation; stage 3 maps it
// with animation key 8, which marks that animation.
TEST(ModelResolve, StageTransformsAndTrackPositions) {
    ResolveBytes heads;
    for (uint32_t key : {7u, 8u}) heads.F32(0).F32(0).F32(0).U32(0).U32(key);
    const std::vector<uint8_t> colour = ResolveTrack(5, {1, 2, 3, 4, 5, 6, 7, 8});
    ModelAnimData a;
    a.uvAnims = {{heads.b.data(), nullptr}, {heads.b.data() + 20, nullptr}};
    a.colorTracks = {colour.data(), colour.data()};
    ModelGeomData g;
    g.flags = ModelGeomNegativeUv;
    g.stages.value = {7, 0, 0, 8};
    g.stages.uvCode = {0, 0, uint32_t(-1), uint32_t(-2)};
    g.stages.flags = {0, 0, 0, 0x800};
    g.stages.texXform = {0, 0, 0, 0};
    g.plainMaterials = {{0, 0, 4, 0, 5, 0, 0}};
    ASSERT_EQ(ModelResolveKeys(&g, &a), nullptr);
    EXPECT_EQ(g.stages.texXform, (std::vector<uint32_t>{0, 2, 2, 1}));
    EXPECT_EQ(g.stages.flags[2], 0x800u);
    EXPECT_EQ(g.uvEnvironment, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(g.plainMaterials[0].colorPos, 1u);
    EXPECT_TRUE(g.keysResolved);

    // Without the environment transform the geometry is refused and left as it was.
    ModelGeomData h;
    h.stages = {{0}, {0x1}, {0}, {0}, {0}, {0}, {0}};
    EXPECT_NE(ModelResolveKeys(&h, &a), nullptr);
    EXPECT_FALSE(h.keysResolved);
    EXPECT_EQ(h.stages.texXform[0], 0u);
}

}  // namespace
