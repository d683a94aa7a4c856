// The list, the drop list, the progress bar and the slider drawn on the headless GL
// device in their default looks and read back, against an image the test paints from
// their rectangles and colours; a click on a list row and a drag of the slider's thumb
// go in through the frame engine's pointer events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/api/frapi.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctllist/ctllist.h"
#include "frame/ctlprogress/ctlprogress.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/font/frfont.h"
#include "frame/mouse/frmouse.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "drawn/drawn.h"

namespace {

constexpr uint32_t kListDrawnClear = 0xFF204080;
std::vector<intptr_t> gDrawnSelections;

// The window: draws nothing of its own and records the list's selections.
uint32_t DrawnWindowProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgPaint) return 0;
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        if (n->code == CtlNotifyListSelection && FrameGetChildId(n->frame) == 1)
            gDrawnSelections.push_back(reinterpret_cast<intptr_t>(n->arg));
    }
    return 0;
}

FrPointer DrawnPointer(float x, float y, uint32_t held) {
    return {0, 0, x / float(FrCanvas::kWidth), y / float(FrCanvas::kHeight), held, 0};
}

using CtlListDrawn = FrameDrawnTest;

TEST_F(CtlListDrawn, ControlsInTheirDefaultLooks) {
    gDrawnSelections.clear();
    const FrameId window = FrameCreate(0, FrameStyleTopLevel, 0, &DrawnWindowProc, nullptr, nullptr);
    FrameSetRect(window, 0, 0, float(FrCanvas::kWidth), float(FrCanvas::kHeight));

    // A list 200 x 100 at (50, 400): a header and 30 rows, all separators 3 high.
    CtlListCell header{};
    const CtlListCreate create{1, nullptr, &header};
    const FrameId list = FrameCreate(window, CtlListStyleHeader, 1, &CtlListProc, const_cast<CtlListCreate*>(&create),
                                     nullptr);
    FrameSetRect(list, 50, 400, 200, 100);
    CtlListCell row{};
    for (int i = 0; i < 30; ++i) CtlListAddRow(list, &row);

    const FrameId bar = FrameCreate(window, 0, 2, &CtlProgressProc, nullptr, nullptr);
    FrameSetRect(bar, 50, 300, 200, 20);
    FrameSendMsg(bar, CtlMsgProgressSetPercent, reinterpret_cast<void*>(uintptr_t{40}), nullptr);

    const int32_t range[2] = {0, 10};
    const FrameId slider = FrameCreate(window, 0, 3, &CtlSliderProc, const_cast<int32_t*>(range), nullptr);
    FrameSetRect(slider, 50, 200, 108, 16);

    const FrameId drop = FrameCreate(window, 0, 4, &CtlDropListProc, nullptr, nullptr);
    FrameSetRect(drop, 400, 500, 200, 20);
    for (int i = 0; i < 3; ++i) CtlDropListAddItem(drop, u"", uint32_t(i));
    Draw(kListDrawnClear);

    // Row 3 (the header is row 0) spans y 488..491; the thumb's centre is at (54, 208)
    // and 0.26 of its travel of 100 puts the pointer at x 80.
    FrMouseOnMove(DrawnPointer(100, 489.5f, 0));
    FrMouseOnButtonDown(DrawnPointer(100, 489.5f, 1));
    FrMouseOnButtonUp(DrawnPointer(100, 489.5f, 0));
    EXPECT_EQ(gDrawnSelections, std::vector<intptr_t>{3});
    FrMouseOnMove(DrawnPointer(54, 208, 0));
    FrMouseOnButtonDown(DrawnPointer(54, 208, 1));
    FrMouseOnMove(DrawnPointer(80, 208, 1));
    FrMouseOnButtonUp(DrawnPointer(80, 208, 0));
    EXPECT_EQ(CtlSliderGetValue(slider), 3);
    FrMouseOnMove(DrawnPointer(1000, 700, 0));
    CtlDropListOpen(drop);
    const std::vector<uint32_t> frame = Draw(kListDrawnClear);

    FrCanvas want(kListDrawnClear);
    auto fill = [&](float x0, float y0, float x1, float y1, uint32_t argb) {
        const float r[4] = {x0, y0, x1, y1};
        want.Fill(r, argb);
    };
    // The selection (layer 4) under the separators (layer 6): a line 1 above each row's
    // bottom, the header's at 497, data row i's at 494 - 3 i.
    fill(50, 488, 250, 491, FrSolidPaintColor(4));
    for (int i = -1; i < 30; ++i) fill(50, 498 - 3.0f * float(i + 1), 250, 499 - 3.0f * float(i + 1), 0xFF000000);
    // 40 % of the bar, in layer 4's colour.
    fill(50, 300, 130, 320, FrSolidPaintColor(4));
    // The slider's track 4 high across its middle, the thumb 8 x 16 at 0.3.
    fill(50, 206, 158, 210, CtlSliderTrackColour);
    fill(80, 200, 88, 216, CtlSliderThumbColour);
    // The drop list: its face, the square at the right end of its client area (16 is
    // the right margin), and the open popup below the whole frame, one row a font
    // height each.
    fill(400, 500, 564, 520, CtlDropFaceColour);
    fill(564, 500, 584, 520, CtlDropOpenColour);
    const float h = 3 * FrameGetFontHeight(FrameGetChild(drop, 0));
    float popup[4];
    FrameGetOuterRect(popup, FrameGetChild(drop, 0));
    EXPECT_EQ(std::vector<float>(popup, popup + 4), (std::vector<float>{400, 500 - h, 600, 500}));
    fill(400, 500 - h, 600, 500, CtlDropPopupColour);

    std::string where;
    const uint32_t bad = want.Mismatches(frame, 2, &where);
    EXPECT_EQ(bad, 0u) << where;
    if (bad) want.WriteBoth("ctllistdrawn", frame);
}

}  // namespace
