/*
 * Covers the image control without reading back pixels: how it measures, where each style places
 * the image, how points map before a draw, and which texture transforms end up in its model.
 * Measuring and mapping go through a live frame, while the layout function is called directly with
 * a record. The transform test follows the longer path, from message through content update to the
 * model's matrices.
 */
#include "frame/ctlimg/ctlimg.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/content/frcontent.h"
#include "frame/rect/frrect.h"
#include "graphics/build/grbuild.h"
#include "graphics/model/grmodel_internal.h"
#include "support/fatal.h"
#include "support/rootfixture.h"

namespace {

using Rect = std::vector<float>;
Rect R(const float r[4]) { return {r[0], r[1], r[2], r[3]}; }

class CtlImg : public FrameRootTest {};

TEST_F(CtlImg, MeasureScalesTheNaturalSizeDown) {
    struct Case { float natural[2], avail[2], want[2]; };
    // One factor serves both axes, the smallest of 1 and the two available-to-natural ratios, so
    // proportions hold: 64 by 32 in 32 by 32 takes min(32/64, 32/32) = 0.5.
    const Case cases[] = {
        {{64, 32}, {32, 32}, {32, 16}},
        {{64, 32}, {0, 0}, {64, 32}},      // unbounded
        {{32, 64}, {100, 32}, {16, 32}},   // the height limits
        {{10, 10}, {100, 100}, {10, 10}},  // never enlarged
    };
    for (const Case& c : cases) {
        const FrameId f = FrameCreate(0, 0, 0, &CtlImgProc, nullptr, nullptr);
        const float view[2] = {1, 1}, origin[2] = {0, 0};
        // The arguments run natural, view, origin, whereas a CtlImgRecord lists view, origin,
        // natural.
        CtlImgSetImage(f, nullptr, c.natural, view, origin);   // no material: measures all the same
        float size[2];
        FrameMeasure(size, f, c.avail[0], c.avail[1]);
        EXPECT_FLOAT_EQ(size[0], c.want[0]);
        EXPECT_FLOAT_EQ(size[1], c.want[1]);
        FrameDestroy(f);
    }
}

TEST_F(CtlImg, LayoutByStyle) {
    const CtlImgRecord twoToOne{nullptr, {1, 1}, {0, 0}, {200, 100}};
    struct Case { uint32_t style; Rect drawn, whole, size, origin; };
    // The image is 200 by 100, the frame 100 by 100. Fit scales by min(0.5, 1), giving 100 by 50
    // with 25 left above and below. Cover scales by max(0.5, 1), so half of the 200 width shows;
    // centring moves the image left by 50, which starts u at 50/200 = 0.25.
    const Case cases[] = {
        {0, {0, 0, 100, 100}, {0, 0, 100, 100}, {1, 1}, {0, 0}},
        {CtlImgStyleFit, {0, 25, 100, 75}, {0, 25, 100, 75}, {1, 1}, {0, 0}},   // full width, half height, centred
        {CtlImgStyleCover, {0, 0, 100, 100}, {0, 0, 200, 100}, {0.5f, 1}, {0, 0}},
        {CtlImgStyleCoverCentred, {0, 0, 100, 100}, {-50, 0, 150, 100}, {0.5f, 1}, {0.25f, 0}},
    };
    for (const Case& c : cases) {
        float drawn[4], whole[4], size[2], origin[2];
        CtlImgLayout(c.style, 100, 100, twoToOne, drawn, whole, size, origin);
        EXPECT_EQ(R(drawn), c.drawn) << c.style;
        EXPECT_EQ(R(whole), c.whole) << c.style;
        EXPECT_EQ(Rect(size, size + 2), c.size) << c.style;
        EXPECT_EQ(Rect(origin, origin + 2), c.origin) << c.style;
    }
}

TEST_F(CtlImg, ViewMappingBeforeAnyDrawingIsZero) {
    const FrameId f = FrameCreate(0, 0, 0, &CtlImgProc, nullptr, nullptr);
    const float point[2] = {10, 10};
    // Preset to 7, so zeros can only come from the control writing them.
    float uv[2] = {7, 7};
    FrameSendMsg(f, CtlMsgImgToView, const_cast<float*>(point), uv);
    EXPECT_EQ(Rect(uv, uv + 2), (Rect{0, 0}));
    const float corner[2] = {0, 0};
    float p[2] = {7, 7};
    FrameSendMsg(f, CtlMsgImgToFrame, const_cast<float*>(corner), p);
    EXPECT_EQ(Rect(p, p + 2), (Rect{0, 0}));
    EXPECT_EQ(FrameSetMouseFlags(f, 0, 0), 0u);   // no mouse input by default
    EXPECT_FATAL(FrameSendMsg(f, CtlMsgImgSet, nullptr, nullptr), "");
}

// Each texture-coordinate transform goes into its slot of the drawn model: the texture
// stack's top (identity here) times the record's rows.
TEST_F(CtlImg, TextureTransformsReachTheDrawnModel) {
    const ArgbColor colour = 0xFF20C040;
    const HGrMaterial material = GrBuildSolidMaterial(&colour, 992, 0);
    CtlImgRecord image{material, {1, 1}, {0, 0}, {64, 32}};
    const FrameId f = FrameCreate(0, 0, 0, &CtlImgProc, &image, nullptr);
    HandleClose(material);
    FrameSetRect(f, 10, 10, 64, 32);
    FrProcessPositionQueue();
    // The records are out of slot order, so the checks below hold only if placement follows each
    // record's index and not its position in the list. The fourth number of a row is the offset,
    // found in column 3 of the matrix.
    const CtlImgTransform records[2] = {
        {1, {{2, 0, 0, 0.25f}, {0, 3, 0, 0.5f}, {0, 0, 1, 0}}},
        {0, {{1, 0, 0, 0}, {0, 1, 0, 0.125f}, {0, 0, 1, 0}}},
    };
    const CtlImgTransforms all{2, records};
    FrameSendMsg(f, CtlMsgImgTransforms, const_cast<CtlImgTransforms*>(&all), nullptr);
    // Runs after the message, so that the model fetched below carries the transforms.
    FrContentUpdate(0);
    uint32_t n = 0;
    const HGrModel* models = FrContentLayer(f, 5, &n);
    ASSERT_EQ(n, 1u);
    const GrModel* m = GrModelFromHandle(models[0]);
    // Slots 0 and 1 are both read below, so fewer than two must end the test here.
    ASSERT_GE(m->texTransforms.Count(), 2u);
    const GrMatrix& one = m->texTransforms.Data()[1];
    EXPECT_FLOAT_EQ(one.m[0][0], 2);
    EXPECT_FLOAT_EQ(one.m[1][1], 3);
    EXPECT_FLOAT_EQ(one.m[0][3], 0.25f);
    EXPECT_FLOAT_EQ(one.m[1][3], 0.5f);
    EXPECT_FLOAT_EQ(m->texTransforms.Data()[0].m[1][3], 0.125f);
    FrameDestroy(f);
}

}  // namespace
