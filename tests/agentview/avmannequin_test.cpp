// Mannequins: entries made by placing or building, a placement kept for the later
// build, what a build asks of the composite builder, the draw range, freeing and
// clearing, and numbers past the table.
#include "agentview/mannequin/avmannequin.h"

#include <gtest/gtest.h>

#include <vector>

#include "agentview/avtest.h"
#include "client/download/dnapi.h"
#include "model/instance/mdlinstance.h"
#include "model/seq/mdlseq.h"
#include "support/loglines.h"

namespace {

using namespace avtest;

// The arguments of one create call. The position is stored by value, because MqCreate gets only a
// pointer to it.
struct MannequinCreateCall {
    uint32_t flags, quality, appearance;
    Vec3 position;
};
struct MannequinItemCall {
    Handle composite;
    uint32_t id, dye, kind;
};
std::vector<MannequinCreateCall> g_mqCreates;
std::vector<MannequinItemCall> g_mqItems;
std::vector<uint32_t> g_mqManifest;

// A composite stands for itself with a handle on a model of its own.
HCompositePlayer MqCreate(uint32_t flags, uint32_t quality, uint32_t appearance, const Vec3* position, HModel* model,
                          float* scale) {
    g_mqCreates.push_back({flags, quality, appearance, *position});
    // Written on the first call and shared by later ones. A second sequence, 7, is included so
    // that playing AvMannequinSequence is a real choice.
    static const std::u16string name = WriteModel(ModelDesc(20, 70, {{AvMannequinSequence, 2.0f}, {7, 1.0f}}));
    HModel own = ModelCreate(name.c_str(), position, ModelFlagNoFade);
    *model = HandleDuplicate(own);
    if (scale) *scale = 1.0f;
    // Two handles now refer to one model: this one stands for the composite and the duplicate is
    // the mannequin's model. The model goes away only when both are closed.
    return own;
}
void MqSetItem(HCompositePlayer composite, uint32_t id, uint32_t dye, uint32_t kind) {
    g_mqItems.push_back({composite, id, dye, kind});
}
void MqManifest(uint32_t count, const uint32_t* ids, TArray<uint32_t>* out) {
    for (uint32_t i = 0; i < count; ++i) {
        g_mqManifest.push_back(ids[i]);
        // The offset keeps the results apart from the item ids: 501 yields 1501.
        out->Add(ids[i] + 1000);
    }
}
const AvMannequinCompositeOps kMqOps{&MqCreate, &MqSetItem, &MqManifest};

class MannequinTest : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        g_mqCreates.clear();
        g_mqItems.clear();
        g_mqManifest.clear();
        // The recorders are emptied before the double is installed, so a test sees only the calls
        // it caused itself.
        AvMannequinSetCompositeOps(&kMqOps);
        DnEnable(false);  // no file server in these tests
    }
    void TearDown() override {
        // The base teardown runs while the composite double is still installed, so the mannequins
        // are cleared with the same builder that made them. The double is taken out only after the
        // table is seen to be empty.
        AvTest::TearDown();  // clears every mannequin
        EXPECT_EQ(AvMannequinTableCount(), 0u);
        AvMannequinSetCompositeOps(nullptr);
        DnEnable(true);
    }
    static void Build(uint32_t number, uint32_t appearance = 0x1234) {
        const uint32_t ids[2] = {501, 502}, dyes[2] = {0x11, 0x22}, kinds[2] = {0, 1};
        AvMannequinBuild(number, appearance, 2, ids, dyes, kinds);
    }
    // Fails the test if the number has no entry; the caller then gets a zeroed record.
    static AvMannequinInfo Info(uint32_t number) {
        AvMannequinInfo info{};
        EXPECT_TRUE(AvMannequinGet(number, &info));
        return info;
    }
};

TEST_F(MannequinTest, APlacementBeforeTheBuildIsKeptForIt) {
    AvMannequinPlace(5, {100, 200, -30}, {0, 1});
    // The table is indexed by number, so number 5 needs slots 0 to 5.
    EXPECT_EQ(AvMannequinTableCount(), 6u);
    AvMannequinInfo info = Info(5);
    EXPECT_EQ(info.model, nullptr);
    Build(5, 0xABCD);
    ASSERT_EQ(g_mqCreates.size(), 1u);
    EXPECT_EQ(g_mqCreates[0].flags, 2u);
    EXPECT_EQ(g_mqCreates[0].quality, 0u);
    EXPECT_EQ(g_mqCreates[0].appearance, 0xABCDu);
    EXPECT_EQ(g_mqCreates[0].position.y, 200.0f);
    info = Info(5);
    ASSERT_NE(info.model, nullptr);
    CModelInstance* m = ModelFromHandle(info.model);
    EXPECT_EQ(m->position.x, 100.0f);
    EXPECT_EQ(m->position.y, 200.0f);
    EXPECT_EQ(m->position.z, -30.0f);
    // MqCreate leaves the model's own scale alone, so this value was set by the build.
    EXPECT_EQ(ModelGetScale(info.model), AvMannequinScale);
    std::vector<uint32_t> ids;
    ModelGetSequenceIds(info.model, &ids);
    // The model stores an index into its sequence list and not an id, so the index is checked
    // against the list before it is looked up.
    ASSERT_LT(m->current.index, ids.size());
    EXPECT_EQ(ids[m->current.index], AvMannequinSequence);
    // Every item goes to the composite, and their files are asked for.
    ASSERT_EQ(g_mqItems.size(), 2u);
    EXPECT_EQ(g_mqItems[1].composite, info.composite);
    EXPECT_EQ(g_mqItems[1].id, 502u);
    EXPECT_EQ(g_mqItems[1].dye, 0x22u);
    EXPECT_EQ(g_mqItems[1].kind, 1u);
    EXPECT_EQ(g_mqManifest, (std::vector<uint32_t>{501, 502}));
    // A new placement waits for the next build.
    AvMannequinPlace(5, {7, 8, 9}, {1, 0});
    // Placing again only changes the entry; the standing model keeps x 100 until the build below,
    // which asks for a new composite and puts it at x 7.
    EXPECT_EQ(ModelFromHandle(Info(5).model)->position.x, 100.0f);
    Build(5);
    EXPECT_EQ(ModelFromHandle(Info(5).model)->position.x, 7.0f);
    EXPECT_EQ(g_mqCreates.size(), 2u);
}

// The limit is strict and the distance is measured in all three axes: (3000, 4000, 0) is exactly
// 5000 away and is left out, and so is a point 5000 straight up.
TEST_F(MannequinTest, OnlyMannequinsCloserThanFiveThousandUnitsAreDrawn) {
    struct Case {
        Vec3 at;
        bool drawn;
    };
    const Case cases[] = {{{0, 0, 0}, true},     {{4999.0f, 0, 0}, true},  {{3000.0f, 4000.0f, 0}, false},
                          {{5000.0f, 0, 0}, false}, {{0, 0, -5000.0f}, false}, {{7000.0f, 0, 0}, false}};
    for (const Case& c : cases) {
        // The sum of x and z differs for every case, so it is enough to name the one that fails.
        SCOPED_TRACE(c.at.x + c.at.z);
        AvMannequinClearAll();
        AvMannequinPlace(3, c.at, {1, 0});
        AvMannequinPlace(4, {0, 0, 0}, {1, 0});  // placed, never built: nothing to draw
        Build(3);
        TArray<HGrModel> list;
        AvMannequinDraw({0, 0, 0}, &list);
        EXPECT_EQ(list.Count() > 0, c.drawn);
    }
}

TEST_F(MannequinTest, FreeReleasesTheModelAndKeepsTheEntry) {
    AvMannequinPlace(2, {10, 20, 0}, {0, 1});
    Build(2);
    const uint32_t live = ModelLiveCount();
    AvMannequinFree(2);
    // One model fewer means that both the composite's handle and the model's handle were closed.
    EXPECT_EQ(ModelLiveCount(), live - 1);
    const AvMannequinInfo info = Info(2);
    EXPECT_EQ(info.model, nullptr);
    EXPECT_EQ(info.composite, nullptr);
    EXPECT_EQ(info.position.x, 10.0f);
    TArray<HGrModel> list;
    // Drawn from the mannequin's own place, so the empty list cannot be due to distance.
    AvMannequinDraw({10, 20, 0}, &list);
    EXPECT_EQ(list.Count(), 0u);
    AvMannequinFree(9);  // never made: nothing
    AvMannequinClearAll();
    EXPECT_EQ(AvMannequinTableCount(), 0u);
    EXPECT_FALSE(AvMannequinGet(2, &const_cast<AvMannequinInfo&>(info)));
}

TEST_F(MannequinTest, NumbersPastTheTableAreIgnoredWithALogLine) {
    LogLines log(2);
    Build(64);
    AvMannequinPlace(64, {0, 0, 0}, {1, 0});
    AvMannequinFree(200);
    EXPECT_EQ(AvMannequinTableCount(), 0u);
    EXPECT_TRUE(g_mqCreates.empty());
    const std::vector<std::string> lines = log.Take();
    // One line for each of the three refused calls, none of which grew the table.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("AvMannequinBuild(): mannequin number 64 out of range"), std::string::npos) << lines[0];
    // 63 is the last valid number, and a build makes its entry even without an earlier placement.
    Build(63);
    EXPECT_EQ(AvMannequinTableCount(), 64u);
}

TEST_F(MannequinTest, WithoutTheCompositeBuilderEntriesOnlyKeepTheirPlaces) {
    AvMannequinSetCompositeOps(nullptr);
    AvMannequinPlace(1, {3, 4, 5}, {0, 1});
    // Without a builder the build makes no model, but the placement before it is still kept.
    Build(1);
    const AvMannequinInfo info = Info(1);
    EXPECT_EQ(info.model, nullptr);
    EXPECT_EQ(info.position.z, 5.0f);
    EXPECT_EQ(info.direction.y, 1.0f);
}

}  // namespace
