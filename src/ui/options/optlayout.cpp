#include "ui/options/optlayout.h"

#include <algorithm>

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

}  // namespace

void OptLayoutRows(FrameId frame, const OptRow* rows, uint32_t count, float width, float height, float labelWidth,
                   float controlWidth) {
    const float gap = FrameGetFontHeight(frame) * 0.5f;
    float top = height;
    for (uint32_t i = 0; i < count; ++i) {
        const OptRow& r = rows[i];
        const float h = LayRowHeight(frame, r, width);
        const FrameId control = FrameGetChild(frame, r.control);
        if (r.label == OptRowWide) {
            if (control) FrameSetRect(control, 0, top - h, width, h);
        } else {
            if (const FrameId label = FrameGetChild(frame, r.label)) FrameSetRect(label, 0, top - h, labelWidth, h);
            const float right = controlWidth > 0 ? std::min(width, labelWidth + controlWidth) : width;
            if (control) FrameSetRect(control, labelWidth, top - h, std::max(right - labelWidth, 0.0f), h);
        }
        top -= h + gap;
    }
}

void OptMeasureRows(FrameId frame, const OptRow* rows, uint32_t count, float width, float out[2]) {
    const float gap = FrameGetFontHeight(frame) * 0.5f;
    float h = 0;
    for (uint32_t i = 0; i < count; ++i) h += LayRowHeight(frame, rows[i], width) + gap;
    out[0] = width;
    out[1] = h;
}
