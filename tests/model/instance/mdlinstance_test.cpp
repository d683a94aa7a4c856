// Model instances: a new instance's state, the transform rows, placement checks,
// scale limits, queries, the column placeholder, cache purging and shared sets.
#include "model/instance/mdlinstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "graphics/build/grbuild.h"
#include "graphics/texture/grtex.h"
#include "model/fmt/mdlfmt.h"
#include "model/load/mdlload.h"
#include "base/time/time.h"
#include "model/modeltest.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;

std::u16string WriteDesc(const MdlDescModel& m) {
    const uint32_t id = FreshId();
    WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(m));
    return FileIdName(id);
}

struct Instance {
    HModel h;
    explicit Instance(const std::u16string& name, uint32_t flags = 0) {
        const Vec3 p{1, 2, 3};
        h = ModelCreate(name.c_str(), &p, flags);
    }
    ~Instance() { HandleClose(h); }
    CModelInstance* operator->() const { return ModelFromHandle(h); }
};

TEST(ModelInstance, NewInstanceState) {
    MdlDescModel desc = MdlSampleMinimal();
    desc.animation.links = 2;
    Instance m(WriteDesc(desc), 0x4);
    EXPECT_EQ(ModelGetScale(m.h), 1.0f);
    EXPECT_EQ(m->opacity, 255u);
    EXPECT_EQ(m->targetOpacity, 255u);
    EXPECT_EQ(m->forward.y, 1.0f);
    EXPECT_EQ(m->up.z, -1.0f);
    EXPECT_EQ(m->flags & ~ModelFlagValid, 0x4u | 0x4020000u);
    ASSERT_EQ(m->links.size(), 2u);
    for (const ModelLinkSlot& l : m->links) EXPECT_TRUE(std::isinf(l.position.x) && l.position.z > 0);
    const float colour[4] = {0.4f, 0.4f, 0.5f, 1.0f};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m->effectParams[3][k], colour[k]);
    EXPECT_TRUE(ModelIsValid(m.h));
    EXPECT_FALSE(ModelIsPosed(m.h));
}

TEST(ModelInstance, TransformRows) {
    struct Case {
        Vec3 f, u;
        float s;
    } cases[] = {{{0, 1, 0}, {0, 0, -1}, 1}, {{1, 0, 0}, {0, 0, -1}, 2}, {{0, 0.6f, 0.8f}, {0, 0.8f, -0.6f}, 0.5f}};
    const Vec3 p{10, 20, 30};
    for (const Case& c : cases) {
        float rows[3][4];
        ModelBuildTransformRows(&p, &c.f, &c.u, c.s, rows);
        const Vec3 s{c.f.y * c.u.z - c.f.z * c.u.y, c.f.z * c.u.x - c.f.x * c.u.z, c.f.x * c.u.y - c.f.y * c.u.x};
        const float want[3][4] = {{-s.x * c.s, s.y * c.s, -s.z * c.s, 10},
                                  {-c.f.x * c.s, c.f.y * c.s, -c.f.z * c.s, 20},
                                  {-c.u.x * c.s, c.u.y * c.s, -c.u.z * c.s, 30}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(rows[i][j] + 0.0f, want[i][j] + 0.0f) << i << j;
    }
    // The default axes give the mirror of the world's y/z: (1,0,0), (0,1,0), (0,0,1) rows.
    float rows[3][4];
    const Vec3 f{0, 1, 0}, u{0, 0, -1};
    ModelBuildTransformRows(&p, &f, &u, 1, rows);
    EXPECT_FLOAT_EQ(rows[0][0], 1);
    EXPECT_FLOAT_EQ(rows[1][1], 1);
    EXPECT_FLOAT_EQ(rows[2][2], 1);
}

TEST(ModelInstance, PlacementChecks) {
    Instance m(WriteDesc(MdlSampleMinimal()));
    const Vec3 p{0, 0, 0}, up{0, 0, -1};
    const float fine = std::sqrt(1.005f), bad = std::sqrt(1.02f);
    const Vec3 okForward{0, fine, 0}, badForward{0, bad, 0};
    LogLines log(2);
    ModelSetPosition(m.h, &p, &okForward);
    EXPECT_TRUE(log.Take().empty());
    ModelSetPosition(m.h, &p, &badForward);
    EXPECT_EQ(log.Count("ModelSetPosition: Invalid forward("), 1);
    EXPECT_EQ(m->forward.y, bad);  // still used
    ModelSetPosition(m.h, &p, &badForward, &up);
    EXPECT_EQ(log.Count(" mag "), 1);
    EXPECT_EQ(m->forward.y, 1.0f);
    EXPECT_TRUE(m->flags & ModelFlagOriented);
    ModelSetPosition(m.h, &p);
    EXPECT_FALSE(m->flags & ModelFlagOriented);
}

TEST(ModelInstance, ScaleAndQueryLimits) {
    MdlDescModel desc = MdlSampleMinimal();
    desc.animation.scale = 0;
    Instance m(WriteDesc(desc));
    EXPECT_FATAL(ModelSetScale(m.h, 0), nullptr);
    EXPECT_FATAL(ModelSetScale(m.h, 10000), nullptr);
    ModelSetScale(m.h, 9999.9f);
    EXPECT_EQ(ModelGetScale(m.h), 9999.9f);
    EXPECT_FATAL(ModelGetTexture(m.h, 6, nullptr, nullptr), nullptr);
    EXPECT_EQ(ModelGetFileScale(m.h), 1.0f);
    const float v[4] = {};
    EXPECT_FATAL(ModelSetEffectParam(m.h, 4, v), nullptr);
    EXPECT_FATAL(ModelAddEffect(m.h, 256), nullptr);
}

TEST(ModelInstance, MarkerNeedsExactlyOneLink) {
    MdlDescModel desc = MdlSampleMinimal();
    desc.animation.links = 3;
    Instance m(WriteDesc(desc));
    for (uint32_t marked = 0; marked <= 2; ++marked) {
        for (uint32_t k = 0; k < 3; ++k) {
            m->links[k].id = k < marked ? ModelMarkerLinkId : 7;
            m->links[k].position = {float(k), 0, 0};
        }
        Vec3 at{};
        float value = 0;
        EXPECT_EQ(ModelGetMarkerPosition(m.h, 2, &at, &value), marked == 1);
        EXPECT_FALSE(ModelGetMarkerPosition(m.h, 1, &at, &value));
    }
}

TEST(ModelInstance, NoSequencesGivesTheColumnAndPurges) {
    for (bool keep : {false, true}) {
        MdlDescModel desc = MdlSampleMinimal();
        desc.animation.sequences.clear();
        const std::u16string name = WriteDesc(desc);
        ModelSetKeepCaches(keep);
        {
            Instance m(name);
            EXPECT_FALSE(ModelIsValid(m.h));
            EXPECT_NE(m->mainModel, nullptr);  // the column (its shape is the graphics tests')
            EXPECT_EQ(ModelLiveCount(), 1u);
        }
        EXPECT_EQ(ModelDataIsCached(ModelDataGeom, name.c_str()), keep);
        if (keep) {
            // Kept records wait for their expiry, a second after the release.
            const uint32_t released = TimeGetMs();
            ModelDataPurgeExpired(released + 500);
            EXPECT_TRUE(ModelDataIsCached(ModelDataGeom, name.c_str()));
            ModelDataPurgeExpired(released + 1100);
            EXPECT_FALSE(ModelDataIsCached(ModelDataGeom, name.c_str()));
        }
        ModelSetKeepCaches(false);
        ModelFlushCaches();
        EXPECT_FALSE(ModelDataIsCached(ModelDataGeom, name.c_str()));
    }
}

// A record purged at its expiry takes its idle sets along (they would otherwise
// outlive it, and a later record at the same address would find them).
TEST(ModelInstance, PurgedGeometryTakesItsIdleSetsAlong) {
    ModelMaterialSetFlushIdle();
    const std::u16string name = WriteDesc(MdlSampleMinimal());
    ModelSetKeepCaches(true);
    const ModelGeomData* geom = nullptr;
    {
        Instance m(name, 0x20);
        geom = m->geom;
    }
    EXPECT_EQ(ModelMaterialSetCount(geom), 2u);  // main and translucent, both idle
    EXPECT_EQ(ModelMaterialSetIdleCount(), 2u);
    ModelDataPurgeUnreferenced();
    EXPECT_EQ(ModelMaterialSetCount(geom), 0u);
    EXPECT_EQ(ModelMaterialSetIdleCount(), 0u);
    ModelSetKeepCaches(false);
}

// The process ending while something still holds a record (the display lost on the
// render thread under the running game, or a model kept in a process-wide table) may
// race with the game thread: the cache's end then touches nothing, idle records and
// sets included, and the cache still serves loads. Once nothing is held it empties.
TEST(ModelInstance, TheCachesEndWithTheProcessTouchesNothingWhileAnythingIsHeld) {
    ModelMaterialSetFlushIdle();
    const std::u16string held = WriteDesc(MdlSampleMinimal()), idle = WriteDesc(MdlSampleMinimal());
    // Kept over the test: closing the last instance would purge the idle records.
    ModelSetKeepCaches(true);
    { Instance unused(idle, 0x20); }
    ASSERT_TRUE(ModelDataIsCached(ModelDataGeom, idle.c_str()));
    const uint32_t idleSets = ModelMaterialSetIdleCount();
    ASSERT_EQ(idleSets, 2u);  // the idle model's main and translucent sets
    // Held by a live instance (with material sets in use), or by a bare reference to
    // the animation record (no sets at all).
    for (const bool byInstance : {true, false}) {
        SCOPED_TRACE(byInstance ? "a live instance" : "a reference to a record");
        std::optional<Instance> m;
        ModelGeomData* geom = nullptr;
        ModelAnimData* anim = nullptr;
        if (byInstance) {
            m.emplace(held, 0x20);
            ASSERT_GT(ModelMaterialSetInUseCount(), 0u);
        } else {
            ModelLoad(held.c_str(), &geom, &anim, nullptr);
            ModelDataAddRef(anim);
            ASSERT_EQ(ModelMaterialSetInUseCount(), 0u);
        }
        const uint32_t count = ModelDataCacheCount(), sets = ModelMaterialSetIdleCount();
        EXPECT_GE(sets, idleSets);
        EXPECT_TRUE(ModelDataHeldOutside());
        ModelDataCacheClearAtExit();
        EXPECT_EQ(ModelDataCacheCount(), count);
        EXPECT_TRUE(ModelDataIsCached(ModelDataAnim, held.c_str()));
        EXPECT_TRUE(ModelDataIsCached(ModelDataGeom, idle.c_str()));
        EXPECT_TRUE(ModelDataIsCached(ModelDataAnim, idle.c_str()));
        EXPECT_EQ(ModelMaterialSetIdleCount(), sets);
        {
            Instance again(held, 0x20);  // the game thread carries on
            if (m) {
                EXPECT_EQ(again->geom, (*m)->geom);
            } else {
                EXPECT_EQ(again->anim, anim);
            }
        }
        if (anim) ModelDataRelease(anim);
    }
    ModelSetKeepCaches(false);
    // Nothing held: the same end frees every record and set.
    EXPECT_FALSE(ModelDataHeldOutside());
    ModelDataCacheClearAtExit();
    EXPECT_EQ(ModelDataCacheCount(), 0u);
    EXPECT_EQ(ModelMaterialSetIdleCount(), 0u);
}

TEST(ModelInstance, Flag20MaterialsAreReadyAtOnce) {
    Instance m(WriteDesc(MdlSampleMinimal()), 0x20);
    ASSERT_NE(m->mainSet, nullptr);
    EXPECT_EQ(m->mainSet->materialFlags & 0x2, 0u);
    EXPECT_TRUE(ModelMaterialsReady(m->geom, m->mainSet));
}

TEST(ModelInstance, SetTextureMovesToAnotherSet) {
    const std::u16string name = WriteDesc(MdlSampleMinimal());
    Instance a(name, 0x20), b(name, 0x20);
    ModelMaterialSet* shared = a->mainSet;
    const ArgbColor c = 0xFF204060;
    HGrTexture t = GrBuildSolidTexture(&c);
    ModelSetTexture(a.h, 0, t);
    EXPECT_NE(a->mainSet, shared);
    EXPECT_EQ(b->mainSet->refs, 1u);
    HGrTexture mine = nullptr;
    ModelGetTexture(a.h, 0, &mine, nullptr);
    EXPECT_EQ(GrTextureFromHandle(mine), GrTextureFromHandle(t));
    HandleClose(mine);
    ModelSetTexture(a.h, 0, nullptr);
    EXPECT_EQ(a->mainSet, shared);  // back to the shared one
    HandleClose(t);
    EXPECT_FATAL(ModelSetTexture(a.h, 6, nullptr), nullptr);
    char16_t out[8];
    ModelGetFileName(a.h, 8, out);
    EXPECT_EQ(std::u16string(out), name);
}

TEST(ModelInstance, EqualInstancesShareOneSet) {
    const std::u16string name = WriteDesc(MdlSampleMinimal());
    Instance a(name, 0x20), b(name, 0x20);
    ASSERT_NE(a->mainSet, nullptr);
    EXPECT_EQ(a->mainSet, b->mainSet);
    EXPECT_EQ(a->mainSet->refs, 2u);
    EXPECT_NE(a->mainSet, a->translucentSet);
    ModelAddEffect(a.h, 3);
    ModelAddEffect(a.h, 9);
    EXPECT_EQ(a->effectKey, 0x0309u);
    EXPECT_NE(a->mainSet, b->mainSet);
    EXPECT_EQ(b->mainSet->refs, 1u);
}

}  // namespace
