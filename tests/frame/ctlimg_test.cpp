#include "frame/ctlimg/ctlimg.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/rect/frrect.h"
#include "support/fatal.h"
#include "support/rootfixture.h"

namespace {

using Rect = std::vector<float>;
Rect R(const float r[4]) { return {r[0], r[1], r[2], r[3]}; }

class CtlImg : public FrameRootTest {};

TEST_F(CtlImg, MeasureScalesTheNaturalSizeDown) {
    struct Case { float natural[2], avail[2], want[2]; };
    const Case cases[] = {
        {{64, 32}, {32, 32}, {32, 16}},
        {{64, 32}, {0, 0}, {64, 32}},      // unbounded
        {{32, 64}, {100, 32}, {16, 32}},   // the height limits
        {{10, 10}, {100, 100}, {10, 10}},  // never enlarged
    };
    for (const Case& c : cases) {
        const FrameId f = FrameCreate(0, 0, 0, &CtlImgProc, nullptr, nullptr);
        const float view[2] = {1, 1}, origin[2] = {0, 0};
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

}  // namespace
