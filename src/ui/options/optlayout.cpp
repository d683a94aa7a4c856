/*
 * Turns tables of child ids into rectangles stacked down a frame, and reads or sets drop lists and
 * check boxes through messages. Placing and measuring share the same tests for whether a row
 * exists and how high it is, so a page can measure its rows first and divide the remaining space
 * before placing them.
 */
#include "ui/options/optlayout.h"

#include <algorithm>

#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/font/frfont.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"

namespace {

// Controls measure small or not at all; a row is at least as high as a slider's thumb.
constexpr float kLayMinRow = 32;

float LayRowHeight(FrameId frame, const OptRow& r, float width) {
    float h = kLayMinRow;
    for (uint32_t id : {r.label, r.control}) {
        if (id == OptRowWide) continue;
        const FrameId f = FrameGetChild(frame, id);
        if (!f) continue;
        float m[2] = {0, 0};
        FrameMeasure(m, f, width, 0);
        h = std::max(h, m[1]);
    }
    return h;
}

// A row none of whose frames was made (a check the territory does not offer) takes no
// room, so no empty line stands in its place.
bool LayRowMade(FrameId frame, const OptRow& r) {
    for (uint32_t id : {r.label, r.control})
        if (id != OptRowWide && FrameGetChild(frame, id)) return true;
    return false;
}

}  // namespace

void OptLayoutRows(FrameId frame, const OptRow* rows, uint32_t count, float width, float height, float labelWidth,
                   float controlWidth) {
    const float gap = FrameGetFontHeight(frame) * 0.5f;
    float top = height;
    for (uint32_t i = 0; i < count; ++i) {
        const OptRow& r = rows[i];
        if (!LayRowMade(frame, r)) continue;
        const float h = LayRowHeight(frame, r, width);
        const FrameId control = FrameGetChild(frame, r.control);
        if (r.label == OptRowWide) {
            if (control) FrameSetRect(control, 0, top - h, width, h);
        } else {
            if (const FrameId label = FrameGetChild(frame, r.label)) FrameSetRect(label, 0, top - h, labelWidth, h);
            // With width 400, labelWidth 162 and controlWidth 200 the control ends at 362; with
            // controlWidth 0 it reaches 400 and is 238 wide. A frame narrower than the label
            // column gives a control of width 0, not a negative one.
            const float right = controlWidth > 0 ? std::min(width, labelWidth + controlWidth) : width;
            if (control) FrameSetRect(control, labelWidth, top - h, std::max(right - labelWidth, 0.0f), h);
        }
        top -= h + gap;
    }
}

void OptMeasureRows(FrameId frame, const OptRow* rows, uint32_t count, float width, float out[2]) {
    const float gap = FrameGetFontHeight(frame) * 0.5f;
    float h = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (LayRowMade(frame, rows[i])) h += LayRowHeight(frame, rows[i], width) + gap;
    out[0] = width;
    out[1] = h;
}

void OptSelectValue(FrameId drop, uint32_t value) {
    const uint32_t count = CtlQueryArgMsg68(drop);
    // If several items hold the value, the first one wins.
    for (uint32_t i = 0; i < count; ++i)
        if (CtlQueryPairMsg72(drop, int32_t(i)) == value) {
            FrameSendMsg(drop, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t(i)), nullptr);
            return;
        }
}

uint32_t OptSelectedValue(FrameId drop) {
    const int32_t index = CtlQueryArgMsg70(drop);
    // A result of 0 can also mean that the selected item's value is 0.
    return index < 0 ? 0 : CtlQueryPairMsg72(drop, index);
}

void OptSetChecked(FrameId button, bool on) {
    FrameSendMsg(button, CtlMsgBtnSetChecked, on ? reinterpret_cast<void*>(uintptr_t{1}) : nullptr, nullptr);
}

bool OptIsChecked(FrameId button) {
    uint32_t on = 0;
    FrameSendMsg(button, CtlMsgBtnIsChecked, nullptr, &on);
    return on != 0;
}
