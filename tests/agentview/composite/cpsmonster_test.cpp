// Monster and plain composites: size words, hue shifts, link positions of item types
// and the scale of items linked to models of different heights.
#include <gtest/gtest.h>

#include "agentview/composite/cpsmonster.h"
#include "agentview/composite/cpstest.h"
#include "model/instance/mdlinstance.h"
#include "model/modeltest.h"

namespace {

using namespace cpstest;
using CompositeMonsterTest = CpsTest;

// Checks the packed size word, the link table of item types and the scale of linked items as plain
// functions, then the same scale on a live composite. That last test shows the order of calls:
// create the composite with its model, fill a slot, run UpdateAll, read the linked model, then
// empty the slot and update again. The handles it takes are closed, and the composite count must
// end at zero.
TEST_F(CompositeMonsterTest, SizeWordsScaleAndShiftTheSkin) {
    // The top byte is the size in percent and the low byte a signed count of hue steps: 0x5A0000F6
    // gives 90 / 100 = 0.9 and 0xF6 = -10 steps.
    struct {
        uint32_t word;
        float scale;
        bool set, hue;
        float hueAngle;
    } cases[] = {
        {0x64000000, 1.0f, false, false, 0},
        {0x5A0000F6, 0.9f, true, true, -10 * 0.0628f},
        {0xC8000000, 2.0f, true, false, 0},
        {0x00000005, 1.0f, false, true, 5 * 0.0628f},  // a size of 0 keeps 1.0
    };
    for (const auto& c : cases) {
        // Starting from the opposite of the expected value proves that the call writes the flag in
        // both outcomes.
        bool set = !c.set;
        EXPECT_NEAR(CpsMonsterScale(c.word, &set), c.scale, 1e-6f) << std::hex << c.word;
        EXPECT_EQ(set, c.set) << std::hex << c.word;
        TintRecord t;
        EXPECT_EQ(CpsMonsterHue(c.word, &t), c.hue) << std::hex << c.word;
        EXPECT_NEAR(t.hue, c.hueAngle, 1e-6f);
        EXPECT_EQ(t.scale, 1.0f);
    }
    TintRecord t;
    CpsMonsterHue(0x00F60A00, &t);  // saturation +10 %, lightness -10 %
    EXPECT_NEAR(t.saturation, 1.1f, 1e-6f);
    EXPECT_NEAR(t.lightness, 0.9f, 1e-6f);
}

TEST_F(CompositeMonsterTest, ItemTypesTakeTheirLinkPositions) {
    struct {
        // A bit mask: the 3 of type 32 means positions 0 and 1, the two link slots the last test
        // sees taken.
        uint32_t type, positions;
    } cases[] = {{5, 1}, {12, 1}, {15, 1}, {35, 1}, {1, 2}, {2, 2}, {6, 2}, {22, 2}, {26, 2}, {27, 2},
                 {28, 2}, {36, 2}, {42, 2}, {16, 4}, {24, 8}, {32, 3}, {0, 0}, {3, 0}, {33, 0}};
    for (const auto& c : cases) EXPECT_EQ(CpsLinkPositionsOf(c.type), c.positions) << c.type;
    EXPECT_EQ(CpsLinkId(0), 0x0932B878u);
    EXPECT_EQ(CpsLinkId(3), 0x002AE38Fu);
}

TEST_F(CompositeMonsterTest, LinkedItemsScaleWithTheirBearersHeight) {
    EXPECT_FLOAT_EQ(CpsLinkedItemScale(120), 1.2f);
    EXPECT_FLOAT_EQ(CpsLinkedItemScale(40), 0.8f);
    EXPECT_FLOAT_EQ(CpsLinkedItemScale(60), 1.0f);
    EXPECT_FLOAT_EQ(CpsLinkedItemScale(90), 1.0f);
    EXPECT_FLOAT_EQ(CpsLinkedItemScale(100), 1.2f);
    EXPECT_FLOAT_EQ(CpsLinkedItemScale(40), 0.8f);
    EXPECT_FLOAT_EQ(CpsLinkedItemScale(47.9f), 0.8f);
    EXPECT_FLOAT_EQ(CpsLinkedItemScale(96.1f), 1.2f);
    // 48 still gives 1.0 while 47.9 gives 0.8, so the lower limit belongs to the middle band.
    EXPECT_FLOAT_EQ(CpsLinkedItemScale(48), 1.0f);

    // A plain composite of the sample skeleton carrying an item of type 32 at two positions.
    const Vec3 at{0, 0, 0};
    HModel model = nullptr;
    float scale = 0;
    HComposite c = CpsCreateComposite(SkeletonFile(), 0, &at, &model, &scale);
    EXPECT_EQ(scale, 1.0f);
    float radius = 0, top = 0, bottom = 0;
    ModelGetBounds(model, 0, &radius, &top, &bottom);
    ASSERT_GT(top - bottom, 0.0f);
    for (float height : {120.0f, 40.0f, 60.0f}) {
        SCOPED_TRACE(height);
        // The bounds give the unscaled height, so a model 50 high needs 120 / 50 = 2.4 to stand
        // 120 high.
        ModelSetScale(model, height / (top - bottom));
        CIComposite* object = CpsFromHandle(c);
        object->SetSlotInfo(0, 930, {PartFile(1), 32, 0, 0, 0, 0}, 0);
        EXPECT_EQ(object->linkSlot[0], 0);
        EXPECT_EQ(object->linkSlot[1], 0);
        UpdateAll();
        HModel linked = CpsGetSlotModel(c, 0);
        ASSERT_NE(linked, nullptr);
        EXPECT_NEAR(ModelGetScale(linked), CpsLinkedItemScale(height), 1e-4f);
        HandleClose(linked);
        object->SetSlotInfo(0, 0, {}, 0);
        EXPECT_EQ(object->linkSlot[0], CpsLinkNone);
        EXPECT_EQ(object->linkSlot[1], CpsLinkNone);
        UpdateAll();
        EXPECT_EQ(CpsGetSlotModel(c, 0), nullptr);
    }
    HandleClose(model);
    HandleClose(c);
    EXPECT_EQ(CpsCompositeCount(), 0u);
}

}  // namespace
