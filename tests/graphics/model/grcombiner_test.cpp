// The combine program and the render queue: slot storage, the four sections,
// averaged group matrices, a broken program, layers, culling and sort lists, and
// the back end's reads of model matrices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/device/grdevcmd.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/fakematerial.h"
#include "graphics/model/grmodel.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/model/testgeometry.h"
#include "graphics/perf/grperf.h"
#include "graphics/support/handlekeeper.h"
#include "graphics/support/stacktest.h"
#include "graphics/view/grview.h"
#include "graphics/xform/grtrans.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

constexpr uint32_t E = 0xFFFFFFFF;


class GrCombinerTest : public GrStackTest {
protected:
    void TearDown() override {
        kept.CloseAll();
        GrStackTest::TearDown();
    }
    HGrModel Model(HGrGeoset g, HGrMaterial material) {
        HGrModel m = GrModelCreate(1, &g, &material, nullptr, nullptr);
        HandleClose(g);
        return kept.Keep(m);
    }
    void SetSlot(HGrModel h, uint32_t slot, float x, float y, float z) {
        GrTransLoadIdentity(GrTransWorld);
        const Vec3 t{x, y, z};
        GrTransTranslate(GrTransWorld, &t);
        GrModelSetTransform(h, slot);
    }
    static std::vector<uint32_t> Program(const GrModel* m) {
        return {m->combineProgram.begin(), m->combineProgram.end()};
    }
    FakeMaterials materials;
    HandleKeeper kept;
};

TEST_F(GrCombinerTest, OneSlotOneGroupNeedsNoInstruction) {
    HGrModel h = Model(TestSkinned(1, {1}, {0}, 10), materials.Make());
    GrModel* m = GrModelFromHandle(h);
    EXPECT_EQ(Program(m), (std::vector<uint32_t>{E, E, E, E}));
    EXPECT_EQ(GrModelGetSlotMatrix(m, 0), &m->matrices[0]);
    EXPECT_EQ(m->matrices.Count(), 1u);
}

TEST_F(GrCombinerTest, SharedSlotsAreAveragedPerGroup) {
    HGrModel h = Model(TestSkinned(3, {1, 2, 2}, {0, 0, 1, 1, 2}, 10), materials.Make());
    GrModel* m = GrModelFromHandle(h);
    EXPECT_EQ(Program(m), (std::vector<uint32_t>{E, E, 1, 0, 2, 2, 2, 3, E, E}));
    EXPECT_EQ(std::vector<uint32_t>(m->slotMap.begin(), m->slotMap.end()), (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(m->matrices.Count(), 4u);
    SetSlot(h, 0, 2, 0, 0);
    SetSlot(h, 1, 0, 4, 0);
    SetSlot(h, 2, 0, 0, 8);
    uint32_t count;
    const GrMatrix* g = GrModelGetPartMatrices(m, 0, &count);
    ASSERT_EQ(count, 3u);
    struct Want {
        float x, y, z;
    } want[3] = {{2, 0, 0}, {1, 2, 0}, {0, 2, 4}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(g[i].m[0][3], want[i].x) << i;
        EXPECT_FLOAT_EQ(g[i].m[1][3], want[i].y) << i;
        EXPECT_FLOAT_EQ(g[i].m[2][3], want[i].z) << i;
        EXPECT_FLOAT_EQ(g[i].m[0][0], 1) << i;
    }
    // Setting the slots again combines again (a slot kept in a shared group's matrix
    // holds that group's mean after a combine, so its clients set it every time).
    SetSlot(h, 0, 4, 0, 0);
    SetSlot(h, 1, 0, 4, 0);
    g = GrModelGetPartMatrices(m, 0, &count);
    EXPECT_FLOAT_EQ(g[1].m[0][3], 2);
    EXPECT_FLOAT_EQ(g[1].m[1][3], 2);
    EXPECT_FLOAT_EQ(GrModelGetSlotMatrix(m, 2)->m[2][3], 8);
}

TEST_F(GrCombinerTest, ThreeAndFourSlotGroupsComeFirst) {
    HGrModel h = Model(TestSkinned(2, {4, 3}, {0, 1, 2, 3, 1, 2, 3}, 10), materials.Make());
    GrModel* m = GrModelFromHandle(h);
    // Slot 0 lives in group 0's matrix, slot 1 in group 1's, slots 3 and 2 in extras 2 and 3.
    EXPECT_EQ(Program(m), (std::vector<uint32_t>{0, 0, 1, 3, 2, E, 1, 1, 3, 2, E, E, E}));
    for (uint32_t s = 0; s < 4; ++s) SetSlot(h, s, float(s), 0, 0);
    uint32_t count;
    const GrMatrix* g = GrModelGetPartMatrices(m, 0, &count);
    EXPECT_FLOAT_EQ(g[0].m[0][3], 1.5f);
    EXPECT_FLOAT_EQ(g[1].m[0][3], 2.0f);
}

TEST_F(GrCombinerTest, AnUnusedSlotChangesNoPartMatrix) {
    HGrModel h = Model(TestSkinned(1, {1}, {0, 3}, 10), materials.Make());
    GrModel* m = GrModelFromHandle(h);
    EXPECT_EQ(m->slotMap.Count(), 4u);
    EXPECT_GE(m->slotMap[3], 1u);
    SetSlot(h, 0, 1, 0, 0);
    SetSlot(h, 3, 9, 9, 9);
    uint32_t count;
    const GrMatrix* g = GrModelGetPartMatrices(m, 0, &count);
    EXPECT_FLOAT_EQ(g[0].m[0][3], 1);
    EXPECT_FLOAT_EQ(GrModelGetSlotMatrix(m, 3)->m[0][3], 9);
}

TEST_F(GrCombinerTest, ABrokenProgramIsLoggedAndRebuilt) {
    HGrModel h = Model(TestSkinned(3, {1, 2, 2}, {0, 0, 1, 1, 2}, 10), materials.Make());
    GrModelSetDebugId(h, 0x51);
    GrModel* m = GrModelFromHandle(h);
    SetSlot(h, 0, 2, 0, 0);
    m->combineProgram[3] = 50;
    LogLines log(2);
    GrModelCombine(m);
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "GrCombiner: Invalid combine instruction at 2 of 10 for model 0x51");
    EXPECT_EQ(lines[1], "GrCombiner: Instructions: 00000001 00000032 00000002 00000002 00000002 00000003 ffffffff "
                        "ffffffff ");
    EXPECT_EQ(Program(m), (std::vector<uint32_t>{E, E, 1, 0, 2, 2, 2, 3, E, E}));
    EXPECT_EQ(m->dirty, 1u);
    for (const GrMatrix& x : m->matrices) EXPECT_EQ(x.m[0][3], 0);

    // A short program lists every word.
    HGrModel one = Model(TestSkinned(2, {1, 1}, {0, 0}, 10), materials.Make());
    GrModel* s = GrModelFromHandle(one);
    ASSERT_LT(s->combineProgram.Count(), 8u);
    s->combineProgram[3] = 7;
    s->dirty = 1;
    GrModelCombine(s);
    const std::vector<std::string> short_ = log.Take();
    ASSERT_EQ(short_.size(), 2u);
    EXPECT_EQ(short_[1].rfind("GrCombiner: All instructions: ffffffff ffffffff ffffffff 00000007 ", 0), 0u)
        << short_[1];
}

// Later instances of a geometry take its program as built before; geometry made after
// other geometry was freed (often at the same address, with the same id) and geometry
// given new indices get programs, groups and bounds of their own.
TEST_F(GrCombinerTest, EveryInstanceGetsItsOwnGeometrysProgramAndBounds) {
    struct Case {
        uint32_t parts;
        std::vector<uint32_t> slotCounts, slots, program;
        uint32_t matrices;
    } cases[] = {
        {3, {1, 2, 2}, {0, 0, 1, 1, 2}, {E, E, 1, 0, 2, 2, 2, 3, E, E}, 4},
        {2, {4, 3}, {0, 1, 2, 3, 1, 2, 3}, {0, 0, 1, 3, 2, E, 1, 1, 3, 2, E, E, E}, 4},
        {1, {1}, {0}, {E, E, E, E}, 1},
        {2, {1, 1}, {0, 0}, {E, E, E, 0, 1, E}, 2},
    };
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            const float z = float(10 * round + i + 1);
            HGrGeoset g = TestSkinned(c.parts, c.slotCounts, c.slots, z);
            HGrMaterial material = materials.Make();
            // The first two build a program (the second keeps it), the third takes it.
            const HGrModel models[3] = {GrModelCreate(1, &g, &material, nullptr, nullptr),
                                        GrModelCreate(1, &g, &material, nullptr, nullptr),
                                        GrModelCreate(1, &g, &material, nullptr, nullptr)};
            HandleClose(g);
            for (HGrModel h : models) {
                const GrModel* m = GrModelFromHandle(h);
                EXPECT_EQ(Program(m), c.program) << round << " " << i;
                EXPECT_EQ(m->groupStart[1], c.parts) << round << " " << i;
                EXPECT_EQ(m->matrices.Count(), c.matrices) << round << " " << i;
                EXPECT_FLOAT_EQ(m->groupBounds[c.parts - 1].centre.z, z) << round << " " << i;
            }
            for (HGrModel h : models) HandleClose(h);
        }
    }

    // New indices may cut parts: models made after that follow the cut geometry,
    // as models of geometry made that way at once do.
    HGrGeoset cut = kept.Keep(TestSkinned(3, {1, 2, 2}, {0, 0, 1, 1, 2}, 5));
    HGrGeoset fresh = kept.Keep(TestSkinned(3, {1, 2, 2}, {0, 0, 1, 1, 2}, 5));
    HGrMaterial material = materials.Make();
    for (int i = 0; i < 2; ++i) kept.Keep(GrModelCreate(1, &cut, &material, nullptr, nullptr));
    GrGeosetSetIndices(cut, 0, nullptr, 3, 0);
    GrGeosetSetIndices(fresh, 0, nullptr, 3, 0);
    const GrModel* a = GrModelFromHandle(kept.Keep(GrModelCreate(1, &cut, &material, nullptr, nullptr)));
    const GrModel* b = GrModelFromHandle(kept.Keep(GrModelCreate(1, &fresh, &material, nullptr, nullptr)));
    EXPECT_EQ(a->groupStart[1], 2u);
    EXPECT_EQ(Program(a), Program(b));
    EXPECT_EQ(a->matrices.Count(), b->matrices.Count());
}

class GrQueueTest : public GrCombinerTest {
protected:
    void SetUp() override {
        GrCombinerTest::SetUp();
        Device();
        GrTransPerspective(GrTransProjection, 1.1f, 100);
        deviceId = GrDevDefaultId();
    }
    void TearDown() override {
        GrModelUnqueueAll(deviceId);
        GrCombinerTest::TearDown();
    }
    uint32_t deviceId = 0;
    TArray<GrModelPart*> lists[GrSortOrderCount];
};

TEST_F(GrQueueTest, ModelsOutsideTheLayerMaskStillCountAsQueued) {
    HGrModel h = Model(TestSkinned(1, {1}, {0}, 10), materials.Make());
    GrModelSetLayer(h, 3);
    GrModel* m = GrModelFromHandle(h);
    GrModelQueue(deviceId, m, ~(1u << 3), 0, lists);
    EXPECT_TRUE(GrModelIsQueued(m));
    for (const auto& l : lists) EXPECT_TRUE(l.Empty());
    EXPECT_FATAL(GrModelSetMaterial(h, 0, materials.Make()), nullptr);
    GrModelUnqueueAll(deviceId);
    EXPECT_FALSE(GrModelIsQueued(m));
}

// A model stays queued until the queue that took it is emptied: another device's queue
// emptied, or the model queued in an earlier frame, does not count.
TEST_F(GrQueueTest, AModelIsQueuedUntilTheQueueThatTookItIsEmptied) {
    GrModel* a = GrModelFromHandle(Model(TestSkinned(1, {1}, {0}, 10), materials.Make()));
    GrModel* b = GrModelFromHandle(Model(TestSkinned(1, {1}, {0}, 10), materials.Make()));
    const uint32_t other = deviceId + 1;
    struct Step {
        char op;  // a / b: queue that model on the device; u: empty the device's queue
        uint32_t device;
        bool aQueued, bQueued;
    } steps[] = {
        {'a', deviceId, true, false}, {'a', deviceId, true, false}, {'u', other, true, false},
        {'b', other, true, true},     {'u', deviceId, false, true}, {'u', deviceId, false, true},
        {'u', other, false, false},   {'a', deviceId, true, false}, {'b', deviceId, true, true},
        {'u', deviceId, false, false}, {'b', other, false, true},   {'u', other, false, false},
    };
    int at = 0;
    for (const Step& s : steps) {
        if (s.op == 'u') {
            GrModelUnqueueAll(s.device);
        } else {
            GrModelQueue(s.device, s.op == 'a' ? a : b, 0, 0, lists);
        }
        EXPECT_EQ(GrModelIsQueued(a), s.aQueued) << at;
        EXPECT_EQ(GrModelIsQueued(b), s.bQueued) << at;
        ++at;
    }
}

TEST_F(GrQueueTest, VisiblePartsGoToTheirSortLists) {
    HGrMaterial last = materials.Make(16), plain = materials.Make(4);
    HGrModel front = Model(TestSkinned(1, {1}, {0}, 10), plain);
    HGrModel behind = Model(TestSkinned(1, {1}, {0}, -10), plain);
    HGrModel overlay = Model(TestSkinned(1, {1}, {0}, 10), last);
    for (HGrModel h : {front, behind, overlay}) {
        SetSlot(h, 0, 0, 0, 0);
        GrModelCaptureView(h);
    }
    for (HGrModel h : {front, behind, overlay}) GrModelQueue(deviceId, GrModelFromHandle(h), ~0u, 0, lists);
    ASSERT_EQ(lists[4].Count(), 1u);
    const GrModelPart* p = lists[4][0];
    EXPECT_EQ(p, &GrModelFromHandle(front)->parts[0]);
    EXPECT_GT(p->distance, 0.0f);
    EXPECT_LT(p->distance, 0.2f);
    EXPECT_EQ(p->viewId, GrModelFromHandle(front)->view->Id());
    EXPECT_TRUE(lists[16].Empty());
    EXPECT_EQ(materials.Of(plain)->wanted, 1u);

    GrModelQueue(deviceId, GrModelFromHandle(overlay), ~0u, 2, lists);
    GrModelQueue(deviceId, GrModelFromHandle(front), ~0u, 2, lists);
    EXPECT_EQ(lists[16].Count(), 1u);
    EXPECT_EQ(lists[4].Count(), 1u);

    // A material not ready keeps its part out.
    materials.Of(plain)->ready = 0;
    GrModelQueue(deviceId, GrModelFromHandle(front), ~0u, 0, lists);
    EXPECT_EQ(lists[4].Count(), 1u);
}

TEST_F(GrQueueTest, BackEndReadsOfModelMatrices) {
    HGrMaterial mat = materials.Make(0, 2, 0x4000);
    HGrModel h = Model(TestSkinned(2, {1, 1}, {0, 1}, 10), mat);
    GrModelSetDebugId(h, 0x99);
    SetSlot(h, 0, 1, 2, 3);
    SetSlot(h, 1, 4, 5, 6);
    const uint32_t id = GrModelFromHandle(h)->Id();
    EXPECT_EQ(GrModelDdiGetDebugId(id), 0x99u);
    uint32_t count;
    const float(*rows)[12];
    GrModelDdiGetPartMatrices3x4(id, 0, &count, &rows);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(rows[1][3], 4);
    EXPECT_EQ(rows[1][7], 5);
    const float(*dev)[16];
    GrModelDdiGetPartMatrices4x4(id, 0, &count, &dev);
    EXPECT_EQ(dev[0][12], 1);  // row-vector form: translation in the last row
    const GrMatrix* direct;
    GrModelDdiGetPartMatrices(id, 0, &direct);
    EXPECT_EQ(direct[1].m[2][3], 6);

    GrTransLoadIdentity(GrTransBump);
    const float bumpRows[3][4] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 1, 0}};
    GrTransMultiply(GrTransBump, bumpRows[0], bumpRows[1], bumpRows[2]);
    GrModelSetBumpMatrix(h, 1);
    const uint32_t codes[2] = {E, 0x101};
    float bump[2][4] = {{-1, -1, -1, -1}, {}};
    GrModelDdiGetBumpMatrices(id, 2, codes, bump);
    EXPECT_EQ(bump[0][0], -1);  // left unwritten
    EXPECT_EQ(bump[1][0], 1);
    EXPECT_EQ(bump[1][1], 3);
    EXPECT_EQ(bump[1][2], 2);
    EXPECT_EQ(bump[1][3], 4);
    const uint32_t bad[1] = {5};
    EXPECT_FATAL(GrModelDdiGetBumpMatrices(id, 1, bad, bump), nullptr);

    GrModelCaptureView(h);
    const float(*depth)[4];
    GrModelDdiGetDepthRows(GrModelFromHandle(h)->view->Id(), id, 0, &depth);
    // The projection's w of the group's origin: its view depth over the far distance.
    EXPECT_NEAR(depth[0][3], 3.0f / 100, 1e-6);
    EXPECT_NEAR(depth[1][3], 6.0f / 100, 1e-6);
    EXPECT_NEAR(depth[0][2], 1.0f / 100, 1e-6);
}

// A part's cull holds while neither its model's bounds nor its view's culling state
// change, and is made again after a move, a new view or clip planes on the view it holds;
// every queueing counts its cull.
TEST_F(GrQueueTest, ACullHoldsUntilTheBoundsOrTheViewChange) {
    HGrModel h = Model(TestSkinned(1, {1}, {0}, 10), materials.Make(4));
    GrModel* m = GrModelFromHandle(h);
    SetSlot(h, 0, 0, 0, 0);
    GrModelCaptureView(h);
    // A wide square between the eye and the model hides it.
    const Vec3 screen[1][4] = {{{-20, -20, 5}, {20, -20, 5}, {20, 20, 5}, {-20, 20, 5}}};
    const Vec3 away{0, 0, 200};  // beyond the far plane or behind the eye
    struct Step {
        char change;  // ' ' nothing; b / f: the model behind / in front; t / a: a view turned
                      // away / ahead; c / u: the square set / taken off the view's clip planes
        bool drawn;
    } steps[] = {{' ', true}, {' ', true},  {'b', false}, {' ', false}, {'f', true}, {'t', false},
                 {' ', false}, {'a', true}, {'c', false}, {' ', false}, {'u', true}, {' ', true}};
    float distance = -1;
    int at = 0;
    for (const Step& s : steps) {
        switch (s.change) {
            case 'b': SetSlot(h, 0, 0, 0, -30); break;
            case 'f': SetSlot(h, 0, 0, 0, 0); break;
            case 't':
                GrTransTranslate(GrTransView, &away);
                GrModelCaptureView(h);
                break;
            case 'a':
                GrTransLoadIdentity(GrTransView);
                GrModelCaptureView(h);
                break;
            case 'c': GrViewSetClipQuads(1, screen); break;
            case 'u': GrViewSetClipQuads(0, screen); break;
        }
        ASSERT_TRUE(s.change != 'c' || m->view == GrViewGetCurrent());
        const uint32_t culls = g_grPerfCounters[9];
        lists[4].Truncate(0);
        GrModelQueue(deviceId, m, ~0u, 0, lists);
        GrModelUnqueueAll(deviceId);  // the scene ends: the model may change again
        EXPECT_EQ(g_grPerfCounters[9], culls + 1) << at;
        EXPECT_EQ(lists[4].Count(), s.drawn ? 1u : 0u) << at;
        if (s.drawn) {
            if (distance < 0) distance = m->parts[0].distance;
            EXPECT_EQ(m->parts[0].distance, distance) << at;
        }
        ++at;
    }
}

}  // namespace

namespace {

TEST_F(GrQueueTest, DynamicPartsFollowTheirBoundAndCountVertices) {
    HGrDynaset dyn = GrDynasetCreate(0x1, 0);
    auto* v = static_cast<Vec3*>(GrDynasetLockVertices(dyn, 6));
    for (int i = 0; i < 6; ++i) v[i] = {float(i % 3) - 1, float(i % 2), 10};
    const Vec3 lo{-1, 0, 10}, hi{1, 1, 10};
    GrDynasetUnlockVertices(dyn, &lo, &hi);
    kept.Keep(dyn);
    HGrMaterial mat = materials.Make(2);
    HGrModel h = GrModelCreate(1, &dyn, &mat, nullptr, nullptr);
    kept.Keep(h);
    GrModel* m = GrModelFromHandle(h);
    ASSERT_EQ(m->dynamicParts.Count(), 1u);
    EXPECT_EQ(m->parts[0].dynasetId, GrDynamicFromHandle(dyn)->Id());
    SetSlot(h, 0, 0, 0, 0);
    GrModelCaptureView(h);
    GrModelQueue(deviceId, m, ~0u, 0, lists);
    ASSERT_EQ(lists[2].Count(), 1u);
    EXPECT_FLOAT_EQ(m->parts[0].bound.centre.y, 0.5f);
    // The dynaset moves: the next queue picks its new bound up without a slot change.
    GrDynasetLockVertices(dyn, 6);
    const Vec3 lo2{-1, 0, -30}, hi2{1, 1, -20};
    GrDynasetUnlockVertices(dyn, &lo2, &hi2);
    GrModelQueue(deviceId, m, ~0u, 0, lists);
    EXPECT_EQ(lists[2].Count(), 1u);  // now behind the camera
    EXPECT_FLOAT_EQ(m->parts[0].bound.centre.z, -25);
    // Without any vertices the part has no triangles and stays out.
    GrDynasetLockVertices(dyn, 0);
    GrDynasetUnlockVertices(dyn, &lo, &hi);
    GrModelQueue(deviceId, m, ~0u, 0, lists);
    EXPECT_EQ(lists[2].Count(), 1u);
}

}  // namespace
