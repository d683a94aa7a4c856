// The item icon, the stat bar, the strip bar and the sweep clock drawn on the headless
// GL device over the generated art and read back against a picture composed from
// their geometry: an item icon with the quantity 37, the label of the 1 key and mark
// A; a stat bar at 60 % with three rate arrows beside its text; a strip bar at 60 %
// (filled look, edge, empty look); a sweep clock a quarter through its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>


#include "drawn/drawn.h"
#include "frame/content/frcontent.h"
#include "frame/ctlprogress/ctlprogress.h"
#include "frame/font/frfont.h"
#include "frame/model/frmodel.h"
#include "frame/rect/frrect.h"
#include "frame/text/frtext.h"
#include "text/item/constitempvp.h"
#include "ui/ctl/gmclock.h"
#include "ui/ctl/iconsart.h"
#include "ui/ctl/uictlartlist.h"
#include "ui/ctl/uictlartstrip.h"
#include "ui/ctl/uiicon.h"
#include "ui/ctl/uiprogress.h"
#include "ui/ctl/uiprogressgeom.h"
#include "ui/item/gmitemimage.h"

namespace {

constexpr uint32_t kIbdClear = 0xFF203040;
constexpr uint32_t kIbdRow = 5;

// A frame showing a sweep clock over its client rectangle.
GmClock* g_ibdClock = nullptr;

uint32_t IbdClockProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgBuildLayers && g_ibdClock) {
        const auto& b = *static_cast<const FrameBuildMsg*>(arg);
        if (b.mask & (1u << 6)) {
            const HGrModel model = g_ibdClock->SetRect(b.clientRect);
            FrameSetLayerContent(msg->frame, 1, &model, 6);
            HandleClose(model);
        }
    }
    return 0;
}

// A flat cell of generated art stretched over the rectangle, its edges free.
void IbdCell(FrCanvas& want, const float r[4], uint32_t file, uint32_t cell, float band) {
    want.Fill(r, UiCtlArtFill(file, cell));
    want.FreeEdges(r, band);
}

void IbdClip(float r[4], const float clip[4]) {
    r[0] = std::max(r[0], clip[0]), r[1] = std::max(r[1], clip[1]);
    r[2] = std::min(r[2], clip[2]), r[3] = std::min(r[3], clip[3]);
}

// A strip of the kind art cut to the fraction: filled look, edge and empty look.
void IbdStrip(FrCanvas& want, const float c[4], uint32_t file, float fraction) {
    const float g = UiStripEdge(UiStripKind, fraction, c[0], c[2]);
    const float filled[4] = {c[0], c[1], g, c[3]}, edge[4] = {g, c[1], g + 6, c[3]}, empty[4] = {g + 6, c[1], c[2], c[3]};
    want.Fill(filled, UiCtlArtStripColour(file, 0));
    want.Fill(edge, UiCtlArtStripColour(file, 1));
    want.Fill(empty, UiCtlArtStripColour(file, 2));
    // The band seams, and where the strip's own columns begin and end (the sampler
    // blends the texel across the wrap there).
    for (float x : {g, g + 6, g - 180, g + 76}) {
        const float seam[4] = {x - 1.5f, c[1], x + 1.5f, c[3]};
        want.Free(seam);
    }
}

std::vector<float> IbdRect(FrameId f, bool client) {
    float r[4];
    if (client)
        FrameGetClientRect(r, f);
    else
        FrameGetOuterRect(r, f);
    return {r[0], r[1], r[2], r[3]};
}

class IconsBarsDrawn : public FrameDrawnTest {
protected:
    void SetUp() override {
        iconsart::Install();
        FrameDrawnTest::SetUp();
        iconsart::Aliases()[ConstGetPvpItem(kIbdRow)->file] = 197730;
    }
    void TearDown() override {
        delete g_ibdClock;
        g_ibdClock = nullptr;
        FrameDrawnTest::TearDown();
        UiIconClearAll();
        iconsart::Remove();
    }
    static void* Word(intptr_t v) { return reinterpret_cast<void*>(v); }
};

}  // namespace

TEST_F(IconsBarsDrawn, IconBarsAndClockMatchTheirGeometry) {
    // The item icon: the fixed picture stands in for the row's model file.
    GmItemImageInit init{GmItemImageQuantity | GmItemImageMarkA | GmItemImageFixedIcon, 0, kIbdRow,
                         GmItemImagePvpItem};
    const FrameId icon = FrameCreate(0, 0, 1, &GmCtlItemImageProc, &init, nullptr);
    FrameSetRect(icon, 100, 500, 64, 72);
    FrameSendMsg(icon, GmItemImageMsgSetQuantity, Word(37), nullptr);
    FrameSendMsg(icon, GmItemImageMsgSetHotKey, Word(49), nullptr);

    const FrameId stat = FrameCreate(0, CtlProgressStylePercent, 2, &UiCtlProgressStatProc, nullptr, nullptr);
    FrameSetRect(stat, 300, 500, 400, 28);
    CtlProgressSetMax(stat, 100);
    CtlProgressSetValue(stat, 60);
    FrameSendMsg(stat, UiProgressMsgStatKind, Word(2), nullptr);
    FrameSendMsg(stat, UiProgressMsg76, Word(3), nullptr);

    const FrameId strip = FrameCreate(0, 0, 3, &UiCtlProgressProc, nullptr, nullptr);
    FrameSetRect(strip, 300, 400, 300, 24);
    CtlProgressSetMax(strip, 100);
    CtlProgressSetValue(strip, 60);
    FrameSendMsg(strip, UiProgressMsg76, Word(1), nullptr);

    g_ibdClock = new GmClock(4);
    g_ibdClock->SetTime(1, 4);
    const FrameId clock = FrameCreate(0, 0, 4, &IbdClockProc, nullptr, nullptr);
    FrameSetRect(clock, 100, 300, 64, 64);
    FrProcessPositionQueue();

    const std::vector<uint32_t> frame = Draw(kIbdClear);
    FrCanvas want(kIbdClear);

    {
        // Item icon: elements in units of s = height / 0.9, cut to the control.
        const std::vector<float> o = IbdRect(icon, false);
        const float x = o[0], y = o[1], s = (o[3] - o[1]) * 1.1111112f;
        auto at = [&](float a, float b, float c, float d, float out[4]) {
            out[0] = x + a * s, out[1] = y + b * s, out[2] = x + c * s, out[3] = y + d * s;
            IbdClip(out, o.data());
        };
        float r[4];
        at(0, 0, 0.8125f, 1, r);
        want.Fill(r, UiCtlArtFill(197730, 0));         // the icon over the background
        want.FreeEdges(r, 2.5f);
        at(0, 0, 0.734375f, 1, r);                     // the frame: a ring
        want.FreeEdges(r, 2.5f);
        at(0.4375f, 0.0625f, 0.75f, 0.375f, r);        // mark A: cell 11 of the sheet
        IbdCell(want, r, 107278, 11, 3);
        at(0.34375f, -0.03125f, 0.84375f, 0.46875f, r);  // the 1 key's label: a ring
        want.FreeEdges(r, 3);
        at(0, 0.625f, 0.3125f, 0.9375f, r);            // "3", then "7" over its right part
        IbdCell(want, r, 107278, 3, 3);
        at(0.1875f, 0.625f, 0.5f, 0.9375f, r);
        IbdCell(want, r, 107278, 7, 3);
    }
    {
        // Stat bar: the kind's strip in the client area, its frame a ring around it.
        const std::vector<float> o = IbdRect(stat, false), c = IbdRect(stat, true);
        want.Free(o.data());
        IbdStrip(want, c.data(), UiProgressStatKindFile[2], 0.6f);
        want.FreeEdges(c.data(), 3);
        // The text in the middle, then three arrows (cell 1: pointing right) running right
        // from beside it.
        const float font = FrameGetFontHeight(stat);
        const float area[4] = {c[0], c[1] + 1, c[2], c[3] + 1};
        float size[2] = {0, 0};
        FrameMeasureText(size, stat, u"60%", -1, area, 21, -1, 16, nullptr);
        ASSERT_GT(size[0], 0);
        const float cx = (c[0] + c[2]) / 2, cy = (c[1] + c[3]) / 2;
        const float text[4] = {cx - size[0] / 2 - 3, c[1], cx + size[0] / 2 + 3, c[3]};
        want.Free(text);
        float lefts[3];
        const float w = font * UiRateArrowAspect;
        ASSERT_EQ(UiRateArrowLefts(c[0], c[2], 3, w, size[0], lefts, 3), 3u);
        for (float left : lefts) {
            float r[4] = {left, cy - font / 2, left + w, cy + font / 2};
            IbdClip(r, o.data());
            IbdCell(want, r, UiProgressArrowFile, 1, 2.5f);
        }
    }
    {
        // Strip bar: kind 1's strip at 60 % in the client area; the margins show the
        // frame's ring or nothing.
        const std::vector<float> o = IbdRect(strip, false), c = IbdRect(strip, true);
        want.Free(o.data());
        IbdStrip(want, c.data(), UiProgressStripKindFile[1], 0.6f);
        want.FreeEdges(c.data(), 1.5f);
    }
    {
        // The clock a quarter through: dark over all but the quarter from the middle of
        // the upper side to the middle of the right side.
        const std::vector<float> o = IbdRect(clock, false);
        const float cx = (o[0] + o[2]) / 2, cy = (o[1] + o[3]) / 2;
        want.Fill(o.data(), GmClock::Colour);
        const float open[4] = {cx, cy, o[2], o[3]};
        want.Fill(open, kIbdClear);
        want.FreeEdges(open, 1.5f);
        want.FreeEdges(o.data(), 1.5f);
    }

    std::string where;
    const uint32_t mismatches = want.Mismatches(frame, 2, &where);
    EXPECT_EQ(mismatches, 0u) << where;
    if (mismatches) want.WriteBoth("icons_bars_drawn", frame);

    // And the parts that must show are there: sample the middles of the strip's bands.
    {
        const std::vector<float> c = IbdRect(strip, true);
        const float g = UiStripEdge(UiStripKind, 0.6f, c[0], c[2]);
        const uint32_t y = uint32_t((c[1] + c[3]) / 2);
        const uint32_t file = UiProgressStripKindFile[1];
        EXPECT_EQ(frame[size_t{y} * FrCanvas::kWidth + uint32_t((c[0] + g) / 2)] & 0xFFFFFF,
                  UiCtlArtStripColour(file, 0) & 0xFFFFFF);
        EXPECT_EQ(frame[size_t{y} * FrCanvas::kWidth + uint32_t(g + 3)] & 0xFFFFFF,
                  UiCtlArtStripColour(file, 1) & 0xFFFFFF);
        EXPECT_EQ(frame[size_t{y} * FrCanvas::kWidth + uint32_t((g + 6 + c[2]) / 2)] & 0xFFFFFF,
                  UiCtlArtStripColour(file, 2) & 0xFFFFFF);
    }
}
