// Selection: the automatic candidate's ranges and stickiness, the candidate mark with
// friendly and enemy selections, re-selection, the change notification, suspension,
// ground rings, picking and target cycling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "agentview/avtest.h"
#include "agentview/select/avselect.h"
#include "support/fatal.h"

namespace {

using namespace avtest;

// A view whose match takes the masks of `accept` and answers a pick penalty.
class SelTestView : public TestView {
public:
    SelTestView(AgentId id, uint32_t kind) : TestView(id, kind) {}
    uint32_t Match(uint32_t mask, uint32_t* out) override {
        if (out) *out = penalty;
        return mask & accept;
    }
    bool HitTest(const Vec3& o, const Vec3& d, float* distance) override {
        return cylinder && AgentView::HitTest(o, d, distance);
    }
    uint32_t accept = 0xFFFFFFFFu;
    uint32_t penalty = 0;
    bool cylinder = true;
};

struct SelOverlay {
    uint32_t count;
    std::vector<HGrTexture> textures;
    std::vector<uint32_t> layers;
    std::vector<std::pair<uint32_t, std::vector<float>>> vertices;
};
std::vector<SelOverlay> g_selOverlays;

HMapOverlay SelOverlayCreate(uint32_t count, const HGrTexture* textures, float, const uint32_t* layers) {
    g_selOverlays.push_back({count, {textures, textures + count}, {layers, layers + count}, {}});
    return reinterpret_cast<HMapOverlay>(uintptr_t(g_selOverlays.size()));
}
void SelOverlayVertex(HMapOverlay o, uint32_t index, const float v[3]) {
    g_selOverlays[reinterpret_cast<uintptr_t>(o) - 1].vertices.push_back({index, {v[0], v[1], v[2]}});
}

std::vector<AgentId> g_selEnemies;
uint32_t SelAllegiance(AgentId id) {
    for (AgentId e : g_selEnemies)
        if (e == id) return 3;
    return 4;
}

class AvSelectTest : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        g_selOverlays.clear();
        g_selEnemies.clear();
        AvSetAllegianceQuery(&SelAllegiance);
        AvSetFocusPosition({0, 0, -1});
        AvSetCamera({0, 0, -1000}, {0, 1});
    }
    void TearDown() override {
        AvSetAllegianceQuery(nullptr);
        AvTest::TearDown();
    }
    static SelTestView* Sel(AgentId id, float x, float y, uint32_t kind = AvKindCharacter, bool model = true) {
        if (!AgIsIdValid(id)) AddAgent(id, x, y);
        auto* v = new SelTestView(id, kind);
        if (model) {
            HModel m = DefaultModel();
            AvViewSetModel(v, m);
            HandleClose(m);
        }
        AvManagerAddView(v);
        return v;
    }
    // The visibility pass, so that picking sees the views in view.
    static void Render() {
        TArray<HGrModel> list{16};
        uint32_t first = 0, added = 0;
        AvRender(&list, &first, 0.01f, &added);
    }
    static std::vector<uintptr_t> LastSelection() {
        for (auto it = PostedList().rbegin(); it != PostedList().rend(); ++it)
            if (it->code == AvNotifySelection) return it->words;
        return {};
    }
};

TEST_F(AvSelectTest, InViewScoringReaches1250AndNearestReaches200) {
    struct Case {
        bool inView;
        Vec3 at;
        bool taken;
    } cases[] = {
        {true, {0, 1250, 0}, true},  {true, {0, 1251, 0}, false}, {true, {1250, 0, 0}, false},  // beside: no score
        {false, {120, 160, 0}, true}, {false, {0, 201, 0}, false},
    };
    AgentId id = 10;
    for (const Case& c : cases) {
        SelTestView* v = Sel(id, c.at.x, c.at.y);
        AvSetAutoTargetInView(c.inView);
        AvSetAutoTargetNearest(!c.inView);
        AvSelectEvaluate();
        EXPECT_EQ(AvGetCandidate(), c.taken ? id : 0u) << c.at.x << " " << c.at.y;
        AvManagerRemoveView(v);
        ++id;
    }
}

TEST_F(AvSelectTest, ARivalNeedsMoreThanElevenTenthsRightAfterAChange) {
    AvSetAutoTargetInView(true);
    Sel(10, 0, 1200);  // far factor 0.904
    AvSelectEvaluate();
    ASSERT_EQ(AvGetCandidate(), 10u);
    EXPECT_FLOAT_EQ(AvSelectStickiness(), 0.2f);
    Sel(11, 0, 1150);  // 0.908: 1.0044 times the candidate's score
    AvSelectEvaluate();
    EXPECT_EQ(AvGetCandidate(), 10u);
    AvSelectUpdate(0.1f);  // k = 1.05: still within the margin
    AvSelectEvaluate();
    EXPECT_EQ(AvGetCandidate(), 10u);
    AvSelectUpdate(0.1f);  // the margin is gone
    AvSelectEvaluate();
    EXPECT_EQ(AvGetCandidate(), 11u);
    // Right after that change, 1.23 times the new candidate wins at once.
    Sel(12, 0, 100);
    AvSelectEvaluate();
    EXPECT_EQ(AvGetCandidate(), 12u);
}

TEST_F(AvSelectTest, AFriendlySelectionKeepsTheCandidateMarkAnEnemyOneClearsIt) {
    SelTestView* candidate = Sel(10, 0, 100);
    SelTestView* friendly = Sel(11, 50, 100);
    Sel(12, 100, 100);
    g_selEnemies = {10, 12};
    AvSelect(0, 10);
    EXPECT_TRUE(candidate->flags & AvViewSelected);  // the target, not marked as candidate
    EXPECT_FALSE(candidate->flags & AvViewCandidate);
    AvSelect(11, 10);
    EXPECT_TRUE(friendly->flags & AvViewSelected);
    EXPECT_FALSE(candidate->flags & AvViewSelected);
    EXPECT_TRUE(candidate->flags & AvViewCandidate);
    AvSelect(12, 10);
    EXPECT_FALSE(candidate->flags & AvViewCandidate);
    EXPECT_EQ(AvGetTarget(), 12u);
}

TEST_F(AvSelectTest, EveryChangeBroadcastsItsSixWordsAndSuspensionStopsSelection) {
    Sel(10, 0, 100);
    Sel(11, 0, 200);
    PostedList().clear();
    AvSelect(0, 10);
    EXPECT_EQ(LastSelection(), (std::vector<uintptr_t>{10, 1, 10, 1, 0, 0}));
    AvSelect(11, 10);
    EXPECT_EQ(LastSelection(), (std::vector<uintptr_t>{11, 1, 10, 0, 11, 1}));
    const size_t before = PostedList().size();
    AvSelect(11, 10);  // unchanged: nothing
    EXPECT_EQ(PostedList().size(), before);

    AvSuspendSelection();
    EXPECT_EQ(AvGetSelectedAgent(), 0u);
    RingEvents().clear();
    PostedList().clear();
    AvSelect(10, 0);
    AvSetHovered(11);
    EXPECT_EQ(AvGetSelectedAgent(), 0u);
    EXPECT_EQ(AvGetHovered(), 0u);
    EXPECT_TRUE(PostedList().empty() || LastSelection().empty());
    EXPECT_TRUE(RingEvents().empty());
    AvResumeSelection();
    EXPECT_EQ(AvGetSelectedAgent(), 11u);  // the saved selection comes back
}

TEST_F(AvSelectTest, ASelectedCharacterIsSelectedAgainWhenItsViewReturns) {
    SelTestView* v = Sel(10, 0, 100);
    AvSelectAgent(10);
    AvManagerRemoveView(v);
    EXPECT_EQ(AvGetSelectedAgent(), 0u);
    Sel(10, 0, 100);
    AvSelectOnViewCreated(10);
    EXPECT_EQ(AvGetSelectedAgent(), 10u);
    // Another selection in between forgets it.
    AvManagerRemoveView(AvGetView(10));
    Sel(11, 0, 200);
    AvSelectAgent(11);
    Sel(10, 0, 100);
    AvSelectOnViewCreated(10);
    EXPECT_EQ(AvGetSelectedAgent(), 11u);
}

TEST_F(AvSelectTest, RingKindsCarryTheirLayersAndVertexSets) {
    AvMapOps ops{};
    ops.overlayCreate = &SelOverlayCreate;
    ops.overlaySetVertex = &SelOverlayVertex;
    AvSetMapOps(&ops);
    for (uint32_t kind = 0; kind < 3; ++kind) HandleCloseSafe(nullptr), AvSelectCreateRing(kind, 40.0f);
    ASSERT_EQ(g_selOverlays.size(), 3u);
    const SelOverlay &k0 = g_selOverlays[0], &k1 = g_selOverlays[1], &k2 = g_selOverlays[2];
    EXPECT_EQ(k0.layers, (std::vector<uint32_t>{18}));
    EXPECT_EQ(k1.layers, (std::vector<uint32_t>{6, 6}));
    EXPECT_EQ(k2.layers, (std::vector<uint32_t>{2}));
    ASSERT_EQ(k0.vertices.size(), 1u);
    EXPECT_EQ(k0.vertices[0].first, 1u);
    EXPECT_EQ(k0.vertices[0].second, (std::vector<float>{0.0f, 6.0f, 0.7853982f}));
    ASSERT_EQ(k1.vertices.size(), 1u);
    EXPECT_EQ(k1.vertices[0].first, 5u);
    EXPECT_EQ(k1.vertices[0].second, (std::vector<float>{0.0f, 3.0f, 0.25f}));
    EXPECT_TRUE(k2.vertices.empty());
    // Texture B for kind 0, texture A for the others.
    EXPECT_EQ(k1.textures[0], k1.textures[1]);
    EXPECT_EQ(k1.textures[0], k2.textures[0]);
    EXPECT_NE(k0.textures[0], k2.textures[0]);
    EXPECT_NE(k0.textures[0], nullptr);
    EXPECT_FATAL(AvSelectCreateRing(3, 40.0f), "AvSelectCreateRing: ring kind above 2");
}

// ---- picking ----

TEST_F(AvSelectTest, PickingIgnoresViewsNearerThanTheFocusLimitAndWeighsThePenalty) {
    const Vec3 o{0, -1000, -36}, d{0, 1, 0};
    SelTestView* focus = Sel(9, 300, -1000);
    focus->accept = 0;
    AvSetFocusAgent(9);  // 300 units away: views nearer than 270 are ignored
    Sel(10, 0, -800);    // 200 along the ray
    Sel(11, 0, -500);    // 500 along the ray
    Render();
    EXPECT_EQ(AvPickAgentRay(0xFFFFFFFF, o, d), 11u);
    // Without a focus view the limit is 500: a penalty of 1 adds 200.
    AvManagerRemoveView(focus);
    SelTestView* near = Sel(12, 0, -330);  // 670 - 36
    SelTestView* far = Sel(13, 0, -200);   // 800 - 36
    AvManagerRemoveView(AvGetView(10));
    AvManagerRemoveView(AvGetView(11));
    Render();
    EXPECT_EQ(AvPickAgentRay(0xFFFFFFFF, o, d), 12u);
    near->penalty = 1;  // 634 + 200 > 764
    EXPECT_EQ(AvPickAgentRay(0xFFFFFFFF, o, d), 13u);
    far->accept = 0;  // the mask decides too
    EXPECT_EQ(AvPickAgentRay(0xFFFFFFFF, o, d), 12u);
}

TEST_F(AvSelectTest, ThePickListTestsWithAnEighthAndAddsWithAFortieth) {
    const Vec3 o{0, 0, -36}, d{0, 1, 0};
    SelTestView* v = Sel(10, 50, 1000);  // 14 outside its radius of 36: within 0.025 x 1000
    Render();
    AvPickAgentRay(0xFFFFFFFF, o, d);
    EXPECT_TRUE(v->flags & AvViewPicked);
    v->pos.x = 150;  // 114 outside: kept by 0.125 x 1000
    AvPickAgentRay(0xFFFFFFFF, o, d);
    EXPECT_TRUE(v->flags & AvViewPicked);
    EXPECT_EQ(AvPickList().Count(), 1u);
    v->pos.x = 170;  // 134 outside: lost
    AvPickAgentRay(0xFFFFFFFF, o, d);
    EXPECT_FALSE(v->flags & AvViewPicked);
    v->pos.x = 150;  // not on the list: 0.025 does not reach it
    AvPickAgentRay(0xFFFFFFFF, o, d);
    EXPECT_FALSE(v->flags & AvViewPicked);
    EXPECT_EQ(AvPickList().Count(), 0u);
}

// ---- cycling ----

class AvCycleTest : public AvSelectTest {
protected:
    void SetUp() override {
        AvSelectTest::SetUp();
        Sel(9, 0, 0)->accept = 0;  // the focus, facing +x
        AvSetFocusAgent(9);
        Sel(10, 100, 0);     // 0 + 100
        Sel(11, -300, 0);    // pi x 3.18 + 300 = 310
        Sel(12, 0, 200);     // pi/2 x 3.18 + 200 = 205
        Sel(13, 4600, 0);    // above 4500: never
    }
};

TEST_F(AvCycleTest, NextVisitsInIncreasingScoreThenStartsOver) {
    float score = 0;
    ASSERT_TRUE(AvCycleScore(AvGetView(12), 0xFFFF, &score));
    EXPECT_NEAR(score, 205.0f, 0.01f);
    EXPECT_FALSE(AvCycleScore(AvGetView(13), 0xFFFF, &score));
    std::vector<AgentId> seen;
    for (int i = 0; i < 5; ++i) seen.push_back(AvCycleNext(0xFFFF));
    EXPECT_EQ(seen, (std::vector<AgentId>{10, 12, 11, 10, 12}));
    EXPECT_EQ(AvGetSelectedAgent(), 12u);
    // Previous walks back; a new mask starts a new cycle.
    EXPECT_EQ(AvCyclePrevious(0xFFFF), 10u);
    EXPECT_EQ(AvCycleNext(0xFFFE), 10u);
    EXPECT_EQ(AvCycleNearest(0xFFFF), 10u);
}

TEST_F(AvCycleTest, PreviousStartsFromTheLargestScore) {
    std::vector<AgentId> seen;
    for (int i = 0; i < 4; ++i) seen.push_back(AvCyclePrevious(0xFFFF));
    EXPECT_EQ(seen, (std::vector<AgentId>{11, 12, 10, 11}));
}

TEST_F(AvCycleTest, RemovingTheCurrentViewMovesTheCycleOn) {
    EXPECT_EQ(AvCycleNext(0xFFFF), 10u);
    EXPECT_EQ(AvCycleNext(0xFFFF), 12u);
    AvManagerRemoveView(AvGetView(12));
    ASSERT_NE(AvCycleCurrent(), nullptr);
    EXPECT_EQ(AvCycleCurrent()->agent, 10u);  // none after it: the first eligible
    EXPECT_EQ(AvCycleNext(0xFFFF), 11u);
    // Without a focus view there is nothing to cycle from.
    AvManagerRemoveView(AvGetView(9));
    EXPECT_EQ(AvCycleNext(0xFFFF), 0u);
}

}  // namespace

namespace {

// A triangle 50 units above the view's feet, wide enough whichever way the view
// faces, wound to face up (z grows downward): the model hit test skips faces turned
// away from the ray, as the minimal model's triangle is to a ray from above.
HModel SelGroundPlate() {
    MdlDescModel d = ModelDesc(20, 40, {{1, 1.0f}});
    const float v[3][8] = {
        {-200, -200, -50, 0, 0, -1, 0, 0}, {200, -200, -50, 0, 0, -1, 1, 0}, {0, 200, -50, 0, 0, -1, 0, 1}};
    std::memcpy(d.geometry.geosets[0].vertices.data(), v, sizeof v);
    d.geometry.geosets[0].indices = {0, 2, 1};
    return MakeModel(d);
}

TEST_F(AvSelectTest, AModelHitWithin20UnitsIsIgnoredAndACylinderWinsOverANearerModelHit) {
    const float k = std::sqrt(0.5f);
    const Vec3 down{0, k, k};  // falling northwards at 45 degrees
    SelTestView* plate = Sel(10, 0, 0, AvKindCharacter, false);
    plate->cylinder = false;
    HModel m = SelGroundPlate();
    AvViewSetModel(plate, m);
    HandleClose(m);
    Render();
    // From 10 units above the plate the hit is 14 away; from 100 above, 71.
    EXPECT_EQ(AvPickAgentRay(0xFFFFFFFF, {0, -10, -60}, down), 0u);
    EXPECT_EQ(AvPickAgentRay(0xFFFFFFFF, {0, -100, -150}, down), 10u);
    // Facing away from a rising ray, the plate is not hit.
    EXPECT_EQ(AvPickAgentRay(0xFFFFFFFF, {0, -100, 50}, {0, k, -k}), 0u);

    // A view whose cylinder (radius 36) the ray enters 105 units out wins over the
    // plate's hit at 71; the focus 100 units from the ray's origin lowers the limit to 90.
    SelTestView* focus = Sel(9, 0, -100);
    focus->accept = 0;
    AvSetFocusAgent(9);
    Sel(11, 0, 10);
    Render();
    const Vec3 origin{0, -100, -100};
    EXPECT_EQ(AvPickAgentRay(0xFFFFFFFF, origin, down), 11u);
    // Without it the plate is picked.
    AvManagerRemoveView(AvGetView(11));
    Render();
    EXPECT_EQ(AvPickAgentRay(0xFFFFFFFF, origin, down), 10u);
}

}  // namespace
