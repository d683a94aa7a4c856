// Draw batches: the sort rules of the three modes, state records on change and at
// every batch start, draw groups, the halved colour, batches split where the light
// assignment refuses, the nearest tables across calls, and the call with nothing to draw.
#include "graphics/render/grrender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "graphics/build/grbuild.h"
#include "graphics/light/grlight.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/model/testgeometry.h"
#include "graphics/xform/grtrans.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/perf/grperf.h"
#include "graphics/support/gfxtest.h"
#include "graphics/support/handlekeeper.h"
#include "support/fatal.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct PartSpec {
    uint32_t order;
    float distance;
    uint32_t stages;
    uint32_t list;
    uint32_t view = 0;
    uint32_t flags = 0;
    uint32_t colour = 0xFFFFFFFF;
};

class GrRenderTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        device = Device();
        GrDevValidate(device);
        GrLightEndScene();
        Take();
    }
    void TearDown() override {
        for (auto& l : lists) l.Truncate(0);
        kept.CloseAll();
        GrLightEndScene();
        GfxTest::TearDown();
    }
    GrModelPart* Add(const PartSpec& s) {
        GrModelPart& p = parts.emplace_back();
        p.modelId = 100 + static_cast<uint32_t>(parts.size());
        p.index = static_cast<uint32_t>(parts.size()) - 1;
        p.geosetId = 7;
        p.verticesId = 9;
        p.sortOrder = s.order;
        p.distance = s.distance;
        p.stagesId = s.stages;
        p.textureListId = s.list;
        p.viewId = s.view;
        p.materialFlags = s.flags;
        p.color = s.colour;
        lists[s.order].Add(&p);
        return &p;
    }
    // The commands of the batches written, as bytes.
    std::vector<Bytes> Run(uint32_t flags = 0) {
        GrRenderWriteQueued(Dev(device), lists, flags);
        GrDevSubmit(device);
        std::vector<Bytes> out;
        for (const RecBlock& b : Take())
            for (const Bytes& c : RecCommands(b.bytes)) out.push_back(c);
        return out;
    }
    // A one-triangle model with a solid white material, placed and bound to the view:
    // something a real draw queues. Its material and geoset stay open when asked for.
    HGrModel DrawableModel(HGrMaterial* materialOut, HGrGeoset* geosetOut, uint32_t sortOrder = 4) {
        GrTransPerspective(GrTransProjection, 1.1f, 100);
        const ArgbColor white = 0xFFFFFFFF;
        HGrTexture texture = GrBuildSolidTexture(&white);
        const uint32_t op = 0;
        HGrMaterial material = kept.Keep(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, sortOrder));
        HandleClose(texture);
        HGrGeoset geoset = TestSkinned(1, {1}, {0}, 10);
        HGrModel model = kept.Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        if (geosetOut) *geosetOut = kept.Keep(geoset);
        else HandleClose(geoset);
        if (materialOut) *materialOut = material;
        GrTransLoadIdentity(GrTransWorld);
        GrModelSetTransform(model, 0);
        GrModelCaptureView(model);
        return model;
    }
    // A batch split into its sub-commands (the batch header first).
    static std::vector<Bytes> Split(const Bytes& batch) {
        std::vector<Bytes> out;
        for (size_t at = 0; at < batch.size();) {
            uint32_t size;
            std::memcpy(&size, &batch[at], 4);
            out.emplace_back(batch.begin() + at, batch.begin() + at + size);
            at += size;
        }
        return out;
    }
    // Submits the scene's commands: the model ids of its geoset draws, in order.
    std::vector<uint32_t> SubmittedModelIds() {
        GrDevSubmit(device);
        std::vector<uint32_t> ids;
        for (const RecBlock& b : Take())
            for (const Bytes& cmd : RecCommands(b.bytes))
                if (Word(cmd, 4) == DdiCmdDrawBatch)
                    for (const Bytes& sub : Split(cmd))
                        if (Word(sub, 4) == DdiCmdDrawGeoset) ids.push_back(Word(sub, 8));
        return ids;
    }
    static uint32_t Word(const Bytes& c, size_t offset) {
        uint32_t w;
        std::memcpy(&w, &c[offset], 4);
        return w;
    }
    static std::vector<uint32_t> Codes(const std::vector<Bytes>& cmds) {
        std::vector<uint32_t> out;
        for (const Bytes& c : cmds) out.push_back(Word(c, 4));
        return out;
    }
    // Part indexes and draw groups of the draw records, in order.
    static std::vector<std::pair<uint32_t, uint32_t>> Draws(const std::vector<Bytes>& cmds) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Bytes& c : cmds)
            if (Word(c, 4) == DdiCmdDrawGeoset || Word(c, 4) == DdiCmdDrawDynaset)
                out.emplace_back(Word(c, 12), Word(c, 36));
        return out;
    }

    HGrDevice device = nullptr;
    std::deque<GrModelPart> parts;
    TArray<GrModelPart*> lists[GrRenderSortLists];
    HandleKeeper kept;
};

TEST_F(GrRenderTest, ACallThatQueuesNothingWritesNothingButOpensTheSceneAndCounts) {
    const uint32_t calls = GrPerfGetCounter(0, GrPerfModeSinceTick);
    const uint32_t models = GrPerfGetCounter(8, GrPerfModeSinceTick);
    GrDevRenderModels(device, 0, nullptr, 0);
    EXPECT_EQ(Dev(device)->sceneOpen, 1u);
    EXPECT_EQ(Dev(device)->frameOpen, 1u);
    EXPECT_EQ(GrPerfGetCounter(0, GrPerfModeSinceTick), calls + 1);
    EXPECT_EQ(GrPerfGetCounter(8, GrPerfModeSinceTick), models);
    GrDevSubmit(device);
    EXPECT_TRUE(Take().empty());
    GrDevPresent(device);
    Take();
}

// Draw time is kept only while timing is on; off, a draw reads no clock at all.
TEST_F(GrRenderTest, DrawSecondsAreKeptOnlyWhileTimingIsOn) {
    const double before = GrRenderSeconds();
    for (int i = 0; i < 100; ++i) GrDevRenderModels(device, 0, nullptr, 0);
    EXPECT_EQ(GrRenderSeconds(), before);
    GrRenderSetTiming(true);
    // A clock may repeat a reading across one short call; some call of many moves it.
    for (int i = 0; i < 100000 && GrRenderSeconds() == before; ++i) GrDevRenderModels(device, 0, nullptr, 0);
    GrRenderSetTiming(false);
    EXPECT_GT(GrRenderSeconds(), before);
    const double on = GrRenderSeconds();
    GrDevRenderModels(device, 0, nullptr, 0);
    EXPECT_EQ(GrRenderSeconds(), on);
    GrDevSubmit(device);
    GrDevPresent(device);
    Take();
}

TEST_F(GrRenderTest, ThreePartsOfOneStateGroupMakeOneBatchPinnedByBytes) {
    for (int i = 0; i < 3; ++i) Add({1, 5.0f + i, 3, 2});
    const std::vector<Bytes> cmds = Run();
    ASSERT_EQ(cmds.size(), 1u);
    auto draw = [&](uint32_t i) {
        return RecHex("38000000 18000000") + RecLe(101 + i) + RecLe(i) +
               RecHex("07000000 09000000 00000000 00000000 FFFFFFFF 01000000 00000000") +
               RecPtr(parts[i].constants.Data()) + RecHex("00000000");
    };
    const Bytes expected = RecHex("10000000 15000000 00000000 D8000000") +  // 16 + 16 + 16 + 3 * 56
                           RecHex("10000000 19000000 03000000 00000000") +
                           RecHex("10000000 16000000 02000000 0000A040") +  // nearest 5.0
                           draw(0) + draw(1) + draw(2);
    EXPECT_EQ(cmds[0], expected);
}

struct OrderCase {
    const char* name;
    std::vector<PartSpec> parts;
    std::vector<uint32_t> drawOrder;  // part indexes
    std::vector<uint32_t> groups;
};

TEST_F(GrRenderTest, SortModesAndDrawGroups) {
    const std::vector<OrderCase> cases = {
        {"order 5 farther first", {{5, 10, 1, 1}, {5, 20, 1, 1}}, {1, 0}, {1, 2}},
        {"order 1 nearer material first", {{1, 10, 2, 1, 1}, {1, 30, 1, 1}, {1, 5, 2, 1, 0}}, {2, 0, 1}, {1, 1, 1}},
        {"order 1 equal nearest by stages id", {{1, 10, 4, 1}, {1, 10, 3, 1}}, {1, 0}, {1, 1}},
        {"order 1 same stages: nearer texture list", {{1, 10, 1, 5}, {1, 3, 1, 6}}, {1, 0}, {1, 1}},
        {"order 1 same state: by view", {{1, 1, 1, 1, 9}, {1, 2, 1, 1, 4}}, {1, 0}, {1, 1}},
        {"order 6 three groups", {{6, 3, 1, 1}, {6, 2, 1, 1}, {6, 1, 1, 1}}, {0, 1, 2}, {1, 2, 3}},
        {"order 5 equal distance by state", {{5, 1, 2, 1}, {5, 1, 1, 2}, {5, 1, 1, 1}}, {2, 1, 0}, {1, 2, 3}},
        {"order 13 by state only", {{13, 1, 2, 1}, {13, 9, 1, 1}}, {1, 0}, {1, 1}},
        {"orders ascend, group rises on change", {{3, 1, 1, 1}, {1, 1, 1, 1}, {12, 1, 1, 1, 0}, {12, 2, 1, 1, 1}},
         {1, 0, 2, 3}, {1, 2, 3, 3}},
        {"order 16 is mode 2", {{16, 1, 1, 1}, {16, 2, 1, 1}}, {1, 0}, {1, 2}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        parts.clear();
        for (auto& l : lists) l.Truncate(0);
        for (const PartSpec& s : c.parts) Add(s);
        const std::vector<Bytes> cmds = Run();
        ASSERT_EQ(cmds.size(), 1u);
        std::vector<std::pair<uint32_t, uint32_t>> want;
        for (size_t i = 0; i < c.drawOrder.size(); ++i) want.emplace_back(c.drawOrder[i], c.groups[i]);
        EXPECT_EQ(Draws(Split(cmds[0])), want);
    }
}

TEST_F(GrRenderTest, StateRecordsOnlyOnChangeAndTheSizeWordCountsThem) {
    Add({1, 1, 1, 1});
    Add({1, 1, 1, 2});
    Add({1, 1, 2, 2});
    Add({4, 1, 2, 2});
    const std::vector<Bytes> cmds = Run();
    ASSERT_EQ(cmds.size(), 1u);
    const std::vector<Bytes> sub = Split(cmds[0]);
    EXPECT_EQ(Codes(sub), (std::vector<uint32_t>{21, 25, 22, 24, 22, 24, 25, 24, 24}));
    EXPECT_EQ(Word(sub[0], 12), cmds[0].size());
    EXPECT_EQ(Word(sub[0], 12), 16u * 5 + 56u * 4);
}

TEST_F(GrRenderTest, HalvedColour) {
    Add({4, 1, 1, 1, 0, 0x2000, 0xFFFFFFFF});
    Add({4, 2, 1, 1, 0, 0x2000, 0x00408000});
    Add({4, 3, 1, 1, 0, 0, 0x00408000});
    const std::vector<Bytes> sub = Split(Run()[0]);
    std::vector<uint32_t> colours, flags;
    for (const Bytes& c : sub)
        if (Word(c, 4) == DdiCmdDrawGeoset) colours.push_back(Word(c, 32)), flags.push_back(Word(c, 28));
    EXPECT_EQ(colours, (std::vector<uint32_t>{0x00408000, 0x00204000, 0x7F7F7F7F}));
    EXPECT_EQ(flags, (std::vector<uint32_t>{0, 0x2000, 0x2000}));
}

TEST_F(GrRenderTest, ARefusedLightAssignmentStartsANewBatchWithItsStateAgain) {
    HGrLightZone full = kept.Keep(GrLightZoneCreate(1));
    HGrLightZone other = kept.Keep(GrLightZoneCreate(1));
    const ArgbColor white = 0xFFFFFFFF;
    for (int i = 0; i < 32; ++i) kept.Keep(GrLightCreateInZone(full, GrLightDirectional, &white, 1));
    kept.Keep(GrLightCreateInZone(other, GrLightDirectional, &white, 1));
    for (uint32_t v = 0; v < 4; ++v) {
        GrModelPart* p = Add({1, 1, 1, 1, v});
        p->stagesFlags = 0x80000;
        p->lightZone = GrLightZoneFromHandle(v < 3 ? full : other);
        p->bound = {{0, 0, 0}, 1, {0.5f, 0.5f, 0.5f}};
    }
    std::vector<Bytes> batches;
    for (const Bytes& c : Run())
        if (Word(c, 4) == DdiCmdDrawBatch) batches.push_back(c);
    ASSERT_EQ(batches.size(), 2u);
    const std::vector<Bytes> first = Split(batches[0]), second = Split(batches[1]);
    EXPECT_EQ(Codes(first), (std::vector<uint32_t>{21, 25, 22, 24, 24, 24}));
    EXPECT_EQ(Codes(second), (std::vector<uint32_t>{21, 25, 22, 24}));
    EXPECT_EQ(Word(second[3], 24), 3u);  // view id of the fourth part
    EXPECT_EQ(Word(first[3], 40), 0xFFFFFFFFu);
    EXPECT_NE(Word(second[3], 40), 0u);
    EXPECT_EQ(Word(batches[0], 12), batches[0].size());
    EXPECT_EQ(Word(batches[1], 12), batches[1].size());
}

TEST_F(GrRenderTest, UnlitPartsCarryLightWordZero) {
    GrModelPart* p = Add({1, 1, 1, 1});
    p->lightWord = 0x1234;
    const std::vector<Bytes> sub = Split(Run()[0]);
    EXPECT_EQ(Word(sub[3], 40), 0u);
}

TEST_F(GrRenderTest, NearestTablesAreKeptWithFlagBitZero) {
    // The tables live for the process: a list id no earlier run has met.
    static uint32_t fresh = 1000;
    const uint32_t newList = fresh++;
    Add({1, 2, 1, 1});
    Run();
    parts.clear();
    for (auto& l : lists) l.Truncate(0);
    Add({1, 50, 1, 1});
    Add({1, 60, 1, newList});
    // Kept: list 1 still holds 2 from the first call, the new list starts at 0.
    std::vector<Bytes> sub = Split(Run(1)[0]);
    float nearest[2];
    std::memcpy(&nearest[0], &sub[2][12], 4);
    std::memcpy(&nearest[1], &sub[4][12], 4);
    EXPECT_EQ(Word(sub[2], 8), newList);  // the new list is nearer (0) and comes first
    EXPECT_EQ(nearest[0], 0.0f);
    EXPECT_EQ(nearest[1], 2.0f);
    // Without the flag the tables start again from this call's parts.
    sub = Split(Run(0)[0]);
    std::memcpy(&nearest[0], &sub[2][12], 4);
    EXPECT_EQ(Word(sub[2], 8), 1u);
    EXPECT_EQ(nearest[0], 50.0f);
}

TEST_F(GrRenderTest, ARealModelAndMaterialComeOutAsOneBatch) {
    HGrMaterial material;
    HGrModel model = DrawableModel(&material, nullptr);
    GrDevRenderModels(device, 1, &model, 0);
    GrDevSubmit(device);
    std::vector<Bytes> batches;
    for (const RecBlock& b : Take())
        for (const Bytes& c : RecCommands(b.bytes))
            if (Word(c, 4) == DdiCmdDrawBatch) batches.push_back(c);
    ASSERT_EQ(batches.size(), 1u);
    const std::vector<Bytes> sub = Split(batches[0]);
    ASSERT_EQ(Codes(sub), (std::vector<uint32_t>{21, 25, 22, 24}));
    const GrMaterialDrawInfo info = GrMaterialGetDrawInfo(GrMaterialFromHandle(material));
    EXPECT_EQ(Word(sub[1], 8), info.stagesId);
    EXPECT_EQ(Word(sub[2], 8), info.texturesId);
    EXPECT_EQ(Word(sub[3], 8), GrModelFromHandle(model)->Id());
    GrDevPresent(device);
    Take();
}

// New indices on a geoset a model already drew: the next draw counts and skips by the
// new triangle count, not by one remembered from an earlier draw.
TEST_F(GrRenderTest, NewIndicesOnADrawnGeosetAreSeenByTheNextDraw) {
    HGrGeoset geoset;
    HGrModel model = DrawableModel(nullptr, &geoset);
    struct Case {
        uint32_t indices, vertices, triangles, draws;
    } cases[] = {{3, 3, 1, 1}, {0, 3, 0, 0}, {3, 3, 1, 1}, {6, 3, 2, 1}, {0, 3, 0, 0}, {6, 3, 2, 1}};
    for (const Case& c : cases) {
        uint16_t indices[6] = {0, 1, 2, 2, 1, 0};
        GrGeosetSetIndices(geoset, c.indices, indices, c.vertices, 0);
        const uint32_t triangles = GrPerfGetCounter(12, GrPerfModeSinceTick);
        const uint32_t vertices = GrPerfGetCounter(13, GrPerfModeSinceTick);
        GrDevRenderModels(device, 1, &model, 0);
        GrDevSubmit(device);
        uint32_t draws = 0;
        for (const RecBlock& b : Take())
            for (const Bytes& c2 : RecCommands(b.bytes))
                if (Word(c2, 4) == DdiCmdDrawBatch) ++draws;
        EXPECT_EQ(draws, c.draws) << c.indices;
        EXPECT_EQ(GrPerfGetCounter(12, GrPerfModeSinceTick) - triangles, c.triangles) << c.indices;
        EXPECT_EQ(GrPerfGetCounter(13, GrPerfModeSinceTick) - vertices, c.triangles ? c.vertices : 0) << c.indices;
        GrDevPresent(device);
        Take();
    }
}

// Each call draws the models handed to it and no part an earlier call queued, whichever
// sort lists the calls fill, and whether they fill any.
TEST_F(GrRenderTest, EachCallDrawsOnlyItsOwnModelsWhateverListsEarlierCallsFilled) {
    const uint32_t orders[] = {4, 9, 4, 1, 16};
    std::vector<HGrModel> models;
    for (uint32_t order : orders) {
        GrTransLoadIdentity(GrTransProjection);  // each model under the same view
        models.push_back(DrawableModel(nullptr, nullptr, order));
    }
    const std::vector<std::vector<uint32_t>> calls = {{0, 1}, {2}, {1}, {}, {3, 4, 0}, {0}, {4}, {3}, {1, 2}};
    for (size_t c = 0; c < calls.size(); ++c) {
        std::vector<HGrModel> handed;
        std::vector<uint32_t> wanted;
        for (uint32_t i : calls[c]) {
            handed.push_back(models[i]);
            wanted.push_back(GrModelFromHandle(models[i])->Id());
        }
        // Order 16 is drawn only by a call with flag bit 1.
        for (uint32_t flags : {0u, 2u}) GrDevRenderModels(device, uint32_t(handed.size()), handed.data(), flags);
        std::vector<uint32_t> drawn = SubmittedModelIds();
        std::sort(drawn.begin(), drawn.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(drawn, wanted) << "call " << c;
        GrDevPresent(device);
        Take();
    }
}

// A draw loads ahead what the last scene's draws read; models of that scene closed since
// are never read through it (under the address sanitizer a read of one would stop the
// test), and the new scene draws exactly its own models, fewer or more than before.
TEST_F(GrRenderTest, ModelsClosedSinceTheLastSceneAreNotReadByTheNextScenesDraws) {
    for (uint32_t count : {24u, 6u, 40u}) {
        std::vector<HGrModel> models;
        std::vector<uint32_t> wanted;
        for (uint32_t i = 0; i < count; ++i) {
            GrTransLoadIdentity(GrTransProjection);
            models.push_back(DrawableModel(nullptr, nullptr));
            wanted.push_back(GrModelFromHandle(models.back())->Id());
        }
        for (HGrModel m : models) GrDevRenderModels(device, 1, &m, 0);
        std::vector<uint32_t> drawn = SubmittedModelIds();
        EXPECT_EQ(drawn, wanted) << count;
        GrDevPresent(device);
        Take();
        kept.CloseAll();
    }
}

// Each scene's draws are remembered from its first draw on, whether the scene opened
// with that draw or before it (a clear opens it): one scene's worth, never more.
TEST_F(GrRenderTest, EachSceneRemembersOnlyItsOwnDraws) {
    HGrModel model = DrawableModel(nullptr, nullptr);
    struct Scene {
        bool clearFirst;
        uint32_t draws;
    } scenes[] = {{false, 3}, {true, 2}, {true, 5}, {false, 1}, {true, 4}, {false, 2}};
    for (const Scene& scene : scenes) {
        if (scene.clearFirst) GrDevClear(device, 1, nullptr);
        for (uint32_t i = 0; i < scene.draws; ++i) GrDevRenderModels(device, 1, &model, 0);
        EXPECT_EQ(GrRenderTracedDraws(), scene.draws) << scene.clearFirst;
        GrDevPresent(device);
        Take();
    }
}

TEST_F(GrRenderTest, APartOfSortOrderZeroIsFatal) {
    Add({1, 1, 1, 1});
    parts.back().sortOrder = 0;
    lists[1].Truncate(0);
    lists[0].Add(&parts.back());
    EXPECT_FATAL(Run(), "A model part was queued with sort order 0");
    lists[0].Truncate(0);
}

}  // namespace
