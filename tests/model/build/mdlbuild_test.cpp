// Building instances: level sets shared per file, code mappings, the emitter batches
// and the placeholder for files that name materials they lack.
#include "model/build/mdlbuild.h"

#include <gtest/gtest.h>

#include "graphics/geom/grgeoset.h"
#include "model/anim/mdltrack.h"
#include "model/modeltest.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;

TEST(ModelBuild, CodeMappings) {
    const uint32_t shapes[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 3}, {5, 4}, {99, 4}};
    for (const auto& s : shapes) EXPECT_EQ(ModelEmitterShape(s[0]), s[1]) << s[0];
    const uint32_t kinds[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}};
    for (const auto& k : kinds) EXPECT_EQ(ModelLightningKind(k[0]), k[1]);
    const uint32_t lights[][2] = {{0, 1}, {1, 0}, {2, 1}};
    for (const auto& l : lights) EXPECT_EQ(ModelLightType(l[0]), l[1]);
}

TEST(ModelBuild, EmittersStepEveryFifthMillisecondFrame) {
    int32_t clock = 0;
    std::vector<int> stepped;
    for (int frame = 1; frame <= 20; ++frame) {
        if (ModelEmitterClockAdd(&clock, ModelTicks(0.001f))) {
            EXPECT_EQ(clock, 500);  // 5 ms accumulated
            stepped.push_back(frame);
            clock = 0;
        }
    }
    EXPECT_EQ(stepped, (std::vector<int>{5, 10, 15, 20}));
}

TEST(ModelBuild, LevelSetsShareEqualLists) {
    MdlDescModel desc = MdlSampleArm();
    MdlDescGeoset& g = desc.geometry.geosets[0];
    g.vertexCount = 4;
    g.vertices.resize(4 * 32);
    g.indices = {0, 1, 2, 0, 2, 3};
    g.level1 = {0, 1, 2, 0, 2, 3};  // as long as the full list: shared
    g.level2 = {0, 1, 2};
    TestInstance a(WriteModel(desc));
    const ModelGeomData* geom = a->geom;
    ASSERT_EQ(geom->levelSets[0].size(), 1u);
    EXPECT_EQ(GrGeosetFromHandle(geom->levelSets[1][0]), GrGeosetFromHandle(geom->levelSets[0][0]));
    EXPECT_NE(GrGeosetFromHandle(geom->levelSets[2][0]), GrGeosetFromHandle(geom->levelSets[1][0]));
    EXPECT_EQ(GrGeosetIndexCount(GrGeosetFromHandle(geom->levelSets[2][0])), 3u);
    // A second instance of the file builds nothing new.
    const Handle first = geom->levelSets[0][0];
    TestInstance b(a->geom->name);
    EXPECT_EQ(b->geom, geom);
    EXPECT_EQ(geom->levelSets[0][0], first);
    EXPECT_TRUE(ModelIsValid(b.h));
    EXPECT_EQ(b->stateFlags & ModelStateLevels, 1u);
}

TEST(ModelBuild, BaseColourAndFlags) {
    TestInstance m(WriteModel(MdlSampleArm()), ModelFlagNoFade);
    EXPECT_EQ(ModelBaseColour(m.operator->()), 0xFF66667Fu);  // 0.4, 0.4, 0.5 of 255, truncated
    EXPECT_TRUE(m->stateFlags & ModelStateTexturesReady);
    EXPECT_TRUE(m->flags & ModelFlagAlwaysAnimate);  // the arm's bones turn
}

}  // namespace
