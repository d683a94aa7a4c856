// The standard controls drawn on the headless GL device and read back: a window with a
// scroll view whose content is a frame list of a check box, an image and 20 buttons.
// The read-back is compared with an image the test paints from the controls' rectangles
// and default colours; then SDL pointer events pushed into the SDL window click the
// check box and drag the scroll bar's thumb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frame/api/frapi.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/ctlimg/ctlimg.h"
#include "frame/ctlscroll/ctlscroll.h"
#include "frame/ctlview/ctlview.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "graphics/build/grbuild.h"
#include "support/injected.h"

namespace {

constexpr uint32_t kCbdClear = 0xFF182838;
constexpr uint32_t kCbdImage = 0xFF30A050;
constexpr uint32_t kCbdBoxId = 1, kCbdImageId = 2, kCbdFirstButton = 3, kCbdButtons = 20;

// What the window heard (the item's own code of a list notification) and what the bars
// told their parent.
std::vector<uint32_t> gCbdItemCodes;
std::vector<std::pair<uint32_t, intptr_t>> gCbdBarNotes;

uint32_t CbdWindowProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code == CtlListNotifyItem) gCbdItemCodes.push_back(static_cast<const FrameNotifyRecord*>(n->arg)->code);
    }
    return FrameCallBase(msg, arg, out);
}

// Added on every bar the view makes: sees the bar's notifications first (message 41).
uint32_t CbdBarSpyProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifySelf) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code > FrameNotifyMouseDown) gCbdBarNotes.emplace_back(n->code, reinterpret_cast<intptr_t>(n->arg));
    }
    return FrameCallBase(msg, arg, out);
}

// On the view: names the spy as the bars' skin.
uint32_t CbdViewSkinProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == CtlMsgViewSkin) {
        *static_cast<FrameProc*>(out) = &CbdBarSpyProc;
        return 0;
    }
    return FrameCallBase(msg, arg, out);
}

std::vector<float> CbdRect(const float r[4]) { return {r[0], r[1], r[2], r[3]}; }

class CtlBaseDrawn : public FrameInjectedDrawnTest {
protected:
    void SetUp() override {
        FrameInjectedDrawnTest::SetUp();
        gCbdItemCodes.clear();
        gCbdBarNotes.clear();
        In([this] { Build(); });
    }
    void Build() {
        const ArgbColor colour = kCbdImage;
        material = GrBuildSolidMaterial(&colour, 992, 0);
        window = FrameCreate(0, 0, 1, &CbdWindowProc, nullptr, nullptr);
        FrameSetRect(window, 100, 100, 400, 300);
        FrameChildSpec list{0, 0, &CtlFrameListProc, nullptr};
        view = FrameCreate(window, CtlViewStyleVRight, 1, &CtlViewProc, &list, nullptr);
        FrameAddHandler(view, &CbdViewSkinProc, 0);
        FrameSetRect(view, 20, 20, 300, 200);
        content = CtlViewGetContent(view);
        box = CtlFrameListAdd(content, CtlBtnStyleCheck, kCbdBoxId, &CtlBtnProc, nullptr);
        CtlImgRecord image{material, {1, 1}, {0, 0}, {64, 32}};
        CtlFrameListAdd(content, 0, kCbdImageId, &CtlImgProc, &image);
        for (uint32_t i = 0; i < kCbdButtons; ++i) CtlFrameListAdd(content, 0, kCbdFirstButton + i, &CtlBtnProc, nullptr);
        for (int i = 0; i < 3; ++i) FrProcessPositionQueue();
    }
    void TearDown() override {
        FrameInjectedDrawnTest::TearDown();
        HandleCloseSafe(material);
    }
    static std::vector<float> OuterOf(FrameId f) {
        float r[4];
        FrameGetOuterRect(r, f);
        return CbdRect(r);
    }
    // The expected image: the bar's parts, then every item cut to the content area (an
    // item wholly outside it is not drawn; of one partly outside only the part inside).
    FrCanvas Expected() const {
        FrCanvas want(kCbdClear);
        const FrameId bar = FrameGetChild(view, CtlViewVBar);
        float o[4];
        FrameGetOuterRect(o, bar);
        const float w = o[2] - o[0], h = o[3] - o[1];
        CtlViewBarState s;
        CtlViewGetVScroll(view, &s);
        const CtlScrollGeometry g = CtlScrollMeasureGeometry(0, w, h, w, {s.page, s.pos, s.min, s.max});
        // Layer images are snapped to whole pixels.
        auto at = [&](float l, float b, float r, float t, uint32_t argb) {
            const float rect[4] = {o[0] + FrSnapToPixel(l), o[1] + FrSnapToPixel(b), o[0] + FrSnapToPixel(r),
                                   o[1] + FrSnapToPixel(t)};
            want.Fill(rect, argb);
        };
        at(0, g.a, w, g.b, CtlScrollTrackColour);
        at(0, g.b, w, h, CtlScrollArrowColour);
        at(0, 0, w, g.a, CtlScrollArrowColour);
        at(0, g.thumbEnd, w, g.thumbStart, CtlScrollThumbColour);

        float area[4];
        FrameGetClientRect(area, FrameGetChild(view, CtlViewArea));
        for (FrameId item = FrameGetRelative(content, FrRelCreatedFirst, 0); item;
             item = FrameGetRelative(content, FrRelCreatedNext, item)) {
            float r[4], c[4];
            FrameGetOuterRect(r, item);
            FrameGetClientRect(c, item);
            if (!(r[0] <= area[2] && r[2] >= area[0] && r[1] <= area[3] && r[3] >= area[1])) continue;
            const auto cut = [&](const float* in, float out[4]) {
                out[0] = std::max(in[0], area[0]);
                out[1] = std::max(in[1], area[1]);
                out[2] = std::min(in[2], area[2]);
                out[3] = std::min(in[3], area[3]);
            };
            if (FrameGetChildId(item) == kCbdImageId) {
                float shown[4];
                cut(c, shown);
                want.Fill(shown, kCbdImage);
                continue;
            }
            const bool checked = CtlQueryMsg66(item) != 0;
            const uint32_t face = checked ? CtlBtnCheckedColour : FrameIsMouseOver(item) ? CtlBtnHoverColour
                                                                                         : CtlBtnFaceColour;
            const float inset[4] = {c[0] + 1, c[1] + 1, c[2] - 1, c[3] - 1};
            float shown[4];
            cut(inset, shown);
            want.Fill(shown, face);
        }
        return want;
    }
    void ExpectDrawn(const char* name) {
        const std::vector<uint32_t> frame = Draw(kCbdClear);
        FrCanvas want(kCbdClear);
        In([&] { want = Expected(); });
        std::string where;
        const uint32_t mismatches = want.Mismatches(frame, 2, &where);
        EXPECT_EQ(mismatches, 0u) << name << where;
        if (mismatches) want.WriteBoth(name, frame);
    }
    HGrMaterial material = nullptr;
    FrameId window = 0, view = 0, content = 0, box = 0;
};

TEST_F(CtlBaseDrawn, ScrollViewWithAFrameListMatchesThePaintedImage) {
    In([this] {
        // The list stacks its items from the content's top, each as high as it measures.
        float area[4];
        FrameGetClientRect(area, FrameGetChild(view, CtlViewArea));
        float top = area[3], total = 0;
        for (FrameId item = FrameGetRelative(content, FrRelCreatedFirst, 0); item;
             item = FrameGetRelative(content, FrRelCreatedNext, item)) {
            float m[2];
            FrameMeasure(m, item, area[2] - area[0], 0);
            const std::vector<float> r = OuterOf(item);
            EXPECT_FLOAT_EQ(r[3], top) << FrameGetChildId(item);
            EXPECT_FLOAT_EQ(r[3] - r[1], m[1]);
            EXPECT_FLOAT_EQ(r[2] - r[0], area[2] - area[0]);
            top -= m[1];
            total += m[1];
        }
        // The content outgrows the 200-unit view: a bar at the right, page 200, range to its height.
        CtlViewBarState s;
        CtlViewGetVScroll(view, &s);
        EXPECT_EQ(s, (CtlViewBarState{200, 0, int32_t(std::ceil(total)), 0}));
        EXPECT_EQ(OuterOf(FrameGetChild(view, CtlViewVBar)), (std::vector<float>{408, 120, 420, 320}));
    });
    ExpectDrawn("ctl_base_drawn");
}

TEST_F(CtlBaseDrawn, ClickOnTheCheckBoxChecksItsFace) {
    std::vector<float> r;
    In([&] { r = OuterOf(box); });
    const float x = std::floor((r[0] + r[2]) / 2) + 0.5f, y = std::floor((r[1] + r[3]) / 2) + 0.5f;
    ExpectDrawn("ctl_base_unchecked");
    MoveTo(x, y);
    Press(x, y);
    Release(x, y);
    EXPECT_EQ(gCbdItemCodes, (std::vector<uint32_t>{CtlNotifyChecked, CtlNotifyClick}));
    In([this] { EXPECT_EQ(CtlQueryMsg66(box), 1u); });
    ExpectDrawn("ctl_base_checked");
    const std::vector<uint32_t> frame = Draw(kCbdClear);
    const uint32_t pixel = frame[size_t(y) * FrCanvas::kWidth + size_t(x)];
    EXPECT_EQ(pixel, CtlBtnCheckedColour & 0xFFFFFF);
}

// Dragged 40 pixels down, the thumb asks for position round(40 / s), s being the track
// left by the thumb over the positions it can take; the view scrolls the list up by it.
TEST_F(CtlBaseDrawn, DraggingTheThumbScrollsTheList) {
    CtlViewBarState s;
    std::vector<float> o, before;
    In([&] {
        CtlViewGetVScroll(view, &s);
        o = OuterOf(FrameGetChild(view, CtlViewVBar));
        before = OuterOf(FrameGetRelative(content, FrRelCreatedFirst, 0));
    });
    const float h = o[3] - o[1], w = o[2] - o[0];
    const float track = h - 2 * w;   // arrows as long as the bar is wide
    const double n = double(s.max) - s.min + 1;
    float thumb = float(track * s.page / n);
    if (thumb < 32) thumb = std::min(track / 2, 32.0f);
    const double step = (track - thumb) / (n - s.page);
    const int32_t want = int32_t(std::lround(40 / step));
    ASSERT_GT(want, 0);

    // The thumb's middle, on a whole pixel so that the drag is exactly 40 pixels.
    const float x = (o[0] + o[2]) / 2, y = std::round(o[3] - w - thumb / 2);
    MoveTo(x, y);
    Press(x, y);
    MoveTo(x, y - 20);
    MoveTo(x, y - 40);
    Release(x, y - 40);
    ASSERT_FALSE(gCbdBarNotes.empty());
    EXPECT_EQ(gCbdBarNotes.back(), (std::pair<uint32_t, intptr_t>{CtlScrollMoveTo, want}));
    for (const auto& note : gCbdBarNotes) EXPECT_EQ(note.first, uint32_t{CtlScrollMoveTo});
    In([&] {
        CtlViewGetVScroll(view, &s);
        EXPECT_EQ(s.pos, want);
        FrProcessPositionQueue();
        const std::vector<float> after = OuterOf(FrameGetRelative(content, FrRelCreatedFirst, 0));
        EXPECT_FLOAT_EQ(after[1], before[1] + float(want));
    });
    ExpectDrawn("ctl_base_scrolled");
}

}  // namespace
