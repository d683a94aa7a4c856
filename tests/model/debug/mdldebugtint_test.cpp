// The developers' display settings of an instance: tint colours, a tint drawing over
// the shade, and clearing the tint going back to the shade.
#include "model/debug/mdldebugtint.h"

#include <gtest/gtest.h>

#include "graphics/model/grmodel_internal.h"
#include "model/matset/mdlmatset.h"
#include "model/modeltest.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;

// The main model's part colours when it is built (0: none built).
uint32_t MdtPartColour(const TestInstance& m) {
    if (!m->mainModel) return 0;
    const GrModel* g = GrModelFromHandle(m->mainModel);
    return g->parts.Count() ? g->parts[0].color : 0;
}

TEST(ModelDebugTint, ColoursByCode) {
    const uint32_t cases[][2] = {{0, 0},          {1, 0xFFFF4040}, {2, 0xFF40FF40}, {3, 0xFF4040FF},
                                 {4, 0},          {9, 0xFFFFFF40}, {10, 0xFFFF40FF}, {11, 0}};
    for (const auto& c : cases) EXPECT_EQ(ModelDebugTintColour(c[0]), c[1]) << c[0];
}

TEST(ModelDebugTint, ATintDrawsOverTheShadeAndClearingItGoesBack) {
    TestInstance m(WriteModel(MdlSampleArm()));
    LogLines log(2);
    const uint32_t own = m->mainSet->key;
    // Tint 0 on an instance showing nothing changes nothing (its fading stays).
    const uint32_t flags = m->flags;
    ModelSetDebugTint(m.h, 0);
    ModelSetDebugShade(m.h, 0);
    EXPECT_EQ(m->flags, flags);
    ModelSetDebugTint(m.h, 9);
    EXPECT_EQ(m->mainSet->key, ModelKeyFlatView);
    if (m->mainModel) {
        EXPECT_EQ(MdtPartColour(m), 0xFFFFFF40u);
    }
    ModelSetDebugTint(m.h, 0);
    EXPECT_EQ(m->mainSet->key, own);
    // The flat shade stays under a cleared tint; a new tint replaces its colours.
    ModelSetDebugShade(m.h, 2);
    EXPECT_EQ(m->mainSet->key, ModelKeyFlatView);
    const uint32_t shaded = MdtPartColour(m);
    ModelSetDebugTint(m.h, 10);
    if (m->mainModel) {
        EXPECT_EQ(MdtPartColour(m), 0xFFFF40FFu);
    }
    ModelSetDebugTint(m.h, 0);
    EXPECT_EQ(m->mainSet->key, ModelKeyFlatView);
    EXPECT_EQ(MdtPartColour(m), shaded);
    ModelSetDebugShade(m.h, 0);
    EXPECT_EQ(m->mainSet->key, own);
    // Codes and modes outside the lists count as none.
    ModelSetDebugTint(m.h, 7);
    EXPECT_EQ(m->stateFlags & ModelStateDebugTintMask, 0u);
    EXPECT_EQ(m->mainSet->key, own);
    ModelSetDebugShade(m.h, 1);
    EXPECT_EQ(m->stateFlags & ModelStateDebugShade, 0u);
}

}  // namespace
