// The props' passes: rate factors by view-update stamp, one time step per view update
// across both passes, the occlusion fade and the opacity it sends, frozen props, an eye
// on its target, and the display modes' tints.
#include "path/props/proprender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "map/layer/maplayer.h"
#include "model/instance/mdlinstance.h"
#include "model/update/mdlupdate.h"
#include "path/props/props_internal.h"
#include "path/props/proprow.h"
#include "path/props/proptestmodels.h"
#include "support/loglines.h"

namespace {

using PrrMap = prtm::PropMap;

propw::SourcePlacement PrrAt(float x, float y, float z = 0, uint8_t flags = 0) {
    propw::SourcePlacement p;
    p.x = x, p.y = y, p.z = z, p.flags = flags;
    return p;
}

int32_t PrrClock(const IProps::Prop* prop) { return ModelFromHandle(prop->model)->current.time; }

TEST(PropPasses, RateFactorsFollowTheStampAndWrap) {
    std::vector<propw::SourcePlacement> row;
    for (int i = 0; i < 8; ++i) row.push_back(PrrAt(-700.0f + 200.0f * float(i), 3000));
    PrrMap m(row);
    ASSERT_NE(m.props, nullptr);
    for (uint32_t i = 0; i < 8; ++i) PrPlayPropSequence(m.props, i, 1, 0);
    m.View({0, 0, -500}, {0, 100, -500});
    ASSERT_EQ(m.props->visibleList.Count(), 8u);
    m.Render(9, 0.0f);  // builds the models; no time passes
    m.View({0, 0, -500}, {0, 100, -500});
    m.Render(10, 0.1f);
    // Stamp 10 starts at index 3 (1.05): the list's props take 1.05, 1.02, 1.06, 1.03,
    // then wrap to 1.0, 1.04, 1.01, 1.05.
    const float expected[8] = {1.05f, 1.02f, 1.06f, 1.03f, 1.0f, 1.04f, 1.01f, 1.05f};
    for (uint32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(PrrClock(m.props->visibleList[k]), 10000.0f * expected[k], 2.0f);
    }
}

TEST(PropPasses, StampNineStartsAtTheThirdFactor) {
    PrrMap m({PrrAt(0, 3000), PrrAt(300, 3000)});
    ASSERT_NE(m.props, nullptr);
    for (uint32_t i = 0; i < 2; ++i) PrPlayPropSequence(m.props, i, 1, 0);
    m.View({0, 0, -500}, {0, 100, -500});
    m.Render(8, 0.0f);
    m.View({0, 0, -500}, {0, 100, -500});
    m.Render(9, 0.1f);
    EXPECT_NEAR(PrrClock(m.props->visibleList[0]), 10100.0f, 2.0f);
    EXPECT_NEAR(PrrClock(m.props->visibleList[1]), 10500.0f, 2.0f);
}

TEST(PropPasses, BothListsAdvanceAPropOncePerViewUpdate) {
    PrrMap m({PrrAt(0, 3000)});
    ASSERT_NE(m.props, nullptr);
    PrPlayPropSequence(m.props, 0, 1, 0);
    m.View({0, 0, -500}, {0, 100, -500});
    ASSERT_EQ(m.props->shadowList.Count(), 1u);
    m.Render(1, 0.0f);
    m.View({0, 0, -500}, {0, 100, -500});
    TArray<HGrModel> shadow;
    PrRender(m.props, 1, 0.1f, 7, &shadow, nullptr);  // the shadow pass first: the full step
    EXPECT_NEAR(PrrClock(m[0]), 10000.0f, 2.0f);
    m.Render(7, 0.1f);  // the same view update: step 0
    EXPECT_NEAR(PrrClock(m[0]), 10000.0f, 2.0f);
    EXPECT_GT(m[0]->drawCount, 0u);  // drawn all the same
    EXPECT_EQ(m.list.Count(), m[0]->drawCount);
    m.Render(8, 0.1f);  // the next view update advances it again, by its rate factor
    EXPECT_NEAR(PrrClock(m[0]), 10000.0f + 10000.0f * 1.04f, 2.0f);
}

// A box at the origin between an eye and its target on the x axis, 50 units up.
struct PrrHiding : ::testing::Test {
    PrrMap m{{PrrAt(0, 0)}};
    void SetUp() override { ASSERT_NE(m.props, nullptr); }
    void Frame(float dt, bool hiding = true, uint32_t* stamp = nullptr) {
        static uint32_t next = 100;
        const float y = hiding ? 0.0f : 500.0f;
        m.View({-300, y, -50}, {300, y, -50});
        m.Render(stamp ? (*stamp)++ : next++, dt);
    }
    uint32_t Sent() const { return ModelFromHandle(m[0]->model)->targetOpacity; }
};

TEST_F(PrrHiding, GraceTimeThenFadeToTheFloor) {
    for (int i = 0; i < 6; ++i) {
        Frame(0.25f);
        EXPECT_EQ(m[0]->opacity, 1.0f) << i;
    }
    EXPECT_EQ(m[0]->fadeTimer, 0.0f);
    EXPECT_EQ(Sent(), 255u);
    Frame(0.25f);
    EXPECT_FLOAT_EQ(m[0]->opacity, 0.5f);
    EXPECT_EQ(Sent(), 128u);
    Frame(0.25f);
    EXPECT_FLOAT_EQ(m[0]->opacity, 0.2f);  // clamped
    EXPECT_EQ(Sent(), 51u);
    Frame(0.25f);
    EXPECT_FLOAT_EQ(m[0]->opacity, 0.2f);
    // The view clears: the timer climbs back to 0.5, then the prop fades in at 4 per second.
    Frame(0.25f, false);
    EXPECT_FLOAT_EQ(m[0]->fadeTimer, 0.25f);
    Frame(0.25f, false);
    EXPECT_FLOAT_EQ(m[0]->fadeTimer, 0.5f);
    EXPECT_FLOAT_EQ(m[0]->opacity, 0.2f);
    Frame(0.1f, false);
    EXPECT_FLOAT_EQ(m[0]->opacity, 0.6f);
    Frame(0.1f, false);
    EXPECT_EQ(m[0]->opacity, 1.0f);
    EXPECT_EQ(m[0]->fadeTimer, 1.5f);
    EXPECT_EQ(Sent(), 255u);
}

TEST_F(PrrHiding, ABriefHideNeverFades) {
    for (int i = 0; i < 5; ++i) Frame(0.25f);
    EXPECT_FLOAT_EQ(m[0]->fadeTimer, 0.25f);
    Frame(0.25f, false);
    EXPECT_FLOAT_EQ(m[0]->fadeTimer, 0.5f);
    Frame(0.25f, false);
    EXPECT_EQ(m[0]->opacity, 1.0f);
    EXPECT_EQ(m[0]->fadeTimer, 1.5f);
}

TEST_F(PrrHiding, FrozenPropsFadeBackIn) {
    for (int i = 0; i < 8; ++i) Frame(0.25f);
    ASSERT_FLOAT_EQ(m[0]->opacity, 0.2f);
    PrSetUpdates(m.props, 0);
    for (int i = 0; i < 4; ++i) Frame(0.25f);  // still in the way, but frozen
    EXPECT_EQ(m[0]->opacity, 1.0f);
    EXPECT_EQ(Sent(), 255u);
}

TEST_F(PrrHiding, AnEyeOnItsTargetChangesNoFade) {
    for (int i = 0; i < 7; ++i) Frame(0.25f);
    ASSERT_FLOAT_EQ(m[0]->opacity, 0.5f);
    m.View({10, 10, -50}, {10, 10, -50});
    m.Render(900, 0.25f);
    EXPECT_FLOAT_EQ(m[0]->opacity, 0.5f);
    EXPECT_EQ(m[0]->fadeTimer, 0.0f);
}

TEST_F(PrrHiding, PropsNoTallerThan36NeverHide) {
    Frame(0.25f, false);  // builds the model, which gives the file its bounds
    m[0]->file->top = 36.0f;
    for (int i = 0; i < 10; ++i) Frame(0.25f);
    EXPECT_EQ(m[0]->opacity, 1.0f);
    m[0]->file->top = 100.0f;
    m[0]->file->flags |= PropFileClass40;
    for (int i = 0; i < 10; ++i) Frame(0.25f);
    EXPECT_EQ(m[0]->opacity, 1.0f);
}

TEST_F(PrrHiding, TheCircleMustMeetTheEyeTargetSegment) {
    // The segment passes the box's circle by: no hiding though the ray would not matter.
    for (int i = 0; i < 10; ++i) {
        m.View({-300, 40, -50}, {300, 40, -50});
        m.Render(500 + uint32_t(i), 0.25f);
    }
    EXPECT_EQ(m[0]->opacity, 1.0f);
    // The target stops short of the box: the ray test runs only up to it.
    for (int i = 0; i < 10; ++i) {
        m.View({-300, 0, -50}, {-100, 0, -50});
        m.Render(600 + uint32_t(i), 0.25f);
    }
    EXPECT_EQ(m[0]->opacity, 1.0f);
}

TEST(PropPasses, TheMapsViewUpdateAndRenderPassThroughTheLayerTable) {
    PrrMap m({PrrAt(0, 3000, 0, PropFlagPostProc), PrrAt(300, 3000)});
    ASSERT_NE(m.props, nullptr);
    PrInstallLayerOps();
    const MapLayerOps& layer = MapLayer();
    layer.propUpdateView(m.props, {0, 0, -500}, {0, 100, -500});
    EXPECT_EQ(m.props->visibleList.Count(), 2u);
    TArray<void*> drawn, post;
    layer.propRender(m.props, 0, 0.1f, 3, &drawn, &post);
    ASSERT_NE(m[0]->model, nullptr);
    EXPECT_EQ(drawn.Count(), m[0]->drawCount + m[1]->drawCount);
    EXPECT_EQ(post.Count(), m[0]->drawCount);  // only the prop with post-processing
    EXPECT_EQ(m[0]->viewStamp, 3u);
    layer.propRender(nullptr, 0, 0.1f, 4, &drawn, nullptr);  // no component: nothing
    PrRemoveLayerOps();
    drawn.Truncate(0);
    MapLayer().propRender(m.props, 0, 0.1f, 5, &drawn, nullptr);
    EXPECT_TRUE(drawn.Empty());
}

std::vector<std::pair<int, uint32_t>> g_prrCalls;  // (0 shade / 1 tint, value)
void PrrShade(HModel, uint32_t mode) { g_prrCalls.push_back({0, mode}); }
void PrrTint(HModel, uint32_t code) { g_prrCalls.push_back({1, code}); }

TEST(PropDisplayModes, TintTable) {
    struct Case {
        uint32_t mode, flags, tint;
    } cases[] = {
        {0, 0x01, 0}, {0, 0x80, 2}, {0, 0, 2},    {1, 0x80, 0}, {1, 0x01, 1}, {2, 0x01, 0}, {2, 0x80, 0},
        {2, 0x02, 3}, {3, 0x81, 9}, {4, 0, 10},   {5, 0x81, 0}, {6, 0x81, 0}, {7, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PrDisplayTint(c.mode, c.flags), c.tint) << c.mode << " " << c.flags;
}

TEST(PropDisplayModes, SteppingShadesAndTintsEveryBuiltModel) {
    PrrMap m({PrrAt(0, 3000, 0, 0x01), PrrAt(9000, 9000)});
    ASSERT_NE(m.props, nullptr);
    const PrDisplayOps ops{&PrrShade, &PrrTint};
    PrSetDisplayOps(&ops);
    g_prrCalls.clear();
    m.View({0, 0, -500}, {0, 100, -500}, 4000);
    m.Render(1, 0.0f);
    ASSERT_NE(m[0]->model, nullptr);
    ASSERT_EQ(m[1]->model, nullptr);  // out of sight: never built
    // A new model takes the component's mode (6) with 6 as the previous one: tint 0.
    EXPECT_EQ(g_prrCalls, (std::vector<std::pair<int, uint32_t>>{{1, 0}}));
    const std::vector<std::vector<std::pair<int, uint32_t>>> steps = {
        {{1, 0}},            // 6 -> 0, flag 0x01
        {{1, 1}},            // 0 -> 1
        {{1, 0}},            // 1 -> 2, flag 0x01
        {{1, 9}},            // 2 -> 3
        {{1, 10}},           // 3 -> 4
        {{0, 2}, {1, 0}},    // 4 -> 5
        {{0, 0}, {1, 0}},    // 5 -> 6
    };
    for (size_t k = 0; k < steps.size(); ++k) {
        g_prrCalls.clear();
        PrStepDisplayMode(m.props);
        EXPECT_EQ(g_prrCalls, steps[k]) << "step " << k;
    }
    EXPECT_EQ(m.props->displayMode, 6u);
    PrSetDisplayOps(nullptr);
}

}  // namespace
