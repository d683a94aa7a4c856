/*
 * Places frames in a rectangle one after another. PlaceInRect does the work for both entry points:
 * it settles the size, then the position, then takes the used space out of the caller's rectangle,
 * so the order of calls decides the layout. MarginsPlace also sets the frame's rectangle, while
 * MarginsPlaceFrame only gathers the extent.
 */
#include "frame/margins/frmargins.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "frame/rect/frrect.h"

namespace {

struct Placed { float x, y, w, h; };

Placed PlaceInRect(FrameId frame, uint32_t flags, float rect[4], MarginsSize* size, bool apply) {
    ED_ASSERT(frame);
    ED_ASSERT(rect && rect[0] <= rect[2] && rect[1] <= rect[3]);
    uint32_t sf = size ? size->flags : 0;
    ED_ASSERT(sf < 64);
    float rw = rect[2] - rect[0], rh = rect[3] - rect[1];
    float wantW = (sf & 1) ? size->wantWidth : rw;
    float wantH = (sf & 8) ? size->wantHeight : rh;
    bool settledX = (flags & MarginsFillX) || (sf & 1);
    bool settledY = (flags & MarginsFillY) || (sf & 8);
    float measured[2] = {0, 0};
    // Measuring is skipped only when both axes are settled. Otherwise the frame is offered the
    // rectangle's size, or the exact wanted size on an axis that has one.
    if (!settledX || !settledY) FrameMeasure(measured, frame, wantW, wantH);

    Placed p{};
    // The first match wins: fill, exact, smaller, larger, measured. With 100 wanted and 140
    // measured, flag 2 gives 100 and flag 4 gives 140. Nothing limits the result to the rectangle.
    if (flags & MarginsFillX) p.w = rw;
    else if (sf & 1) p.w = wantW;
    else if (sf & 2) p.w = std::min(size->wantWidth, measured[0]);
    else if (sf & 4) p.w = std::max(size->wantWidth, measured[0]);
    else p.w = measured[0];
    if (flags & MarginsFillY) p.h = rh;
    else if (sf & 8) p.h = wantH;
    else if (sf & 16) p.h = std::min(size->wantHeight, measured[1]);
    else if (sf & 32) p.h = std::max(size->wantHeight, measured[1]);
    else p.h = measured[1];

    // Left wins over right, and right over centre. In a rectangle from 0 to 200 a centred width of
    // 50 starts at 75.
    if (flags & (MarginsLeft | MarginsFillX)) p.x = rect[0];
    else if (flags & MarginsRight) p.x = rect[2] - p.w;
    else if (flags & MarginsCentre) p.x = rect[0] + (rw - p.w) * 0.5f;
    else EdAssert("No horizontal placement flags were specified.", ED_FILE, __LINE__);
    if (flags & (MarginsBottom | MarginsFillY)) p.y = rect[1];
    else if (flags & MarginsTop) p.y = rect[3] - p.h;
    else if (flags & MarginsCentre) p.y = rect[1] + (rh - p.h) * 0.5f;
    else EdAssert("No vertical placement flags were specified.", ED_FILE, __LINE__);

    if (apply) FrameSetRect(frame, p.x, p.y, p.w, p.h);

    // The rectangle shrinks even when nothing is applied. A filled axis collapses to its middle, 0
    // to 200 becoming 100 to 100; a centred one takes nothing out.
    if (flags & MarginsConsumeX) {
        if (flags & MarginsFillX) rect[0] = rect[2] = rect[0] + rw * 0.5f;
        else if (flags & MarginsLeft) MarginsApply(MarginsLeft, rect, p.w);
        else if (flags & MarginsRight) MarginsApply(MarginsRight, rect, p.w);
    }
    if (flags & MarginsConsumeY) {
        if (flags & MarginsFillY) rect[1] = rect[3] = rect[1] + rh * 0.5f;
        else if (flags & MarginsBottom) MarginsApply(MarginsBottom, rect, p.h);
        else if (flags & MarginsTop) MarginsApply(MarginsTop, rect, p.h);
    }
    if (size) {
        size->x = p.x;
        size->y = p.y;
        size->width = p.w;
        size->height = p.h;
    }
    return p;
}

}  // namespace

float MarginsPlace(FrameId frame, uint32_t flags, float rect[4], MarginsSize* size) {
    return PlaceInRect(frame, flags, rect, size, true).w;
}

void MarginsPlaceFrame(FrameId frame, uint32_t flags, float rect[4], float extent[2], MarginsSize* size) {
    ED_ASSERT(extent);
    Placed p = PlaceInRect(frame, flags, rect, size, false);
    // Widths of 40 and 60 give 100 when consumed along x, otherwise 60.
    extent[0] = (flags & MarginsConsumeX) ? extent[0] + p.w : std::max(extent[0], p.w);
    extent[1] = (flags & MarginsConsumeY) ? extent[1] + p.h : std::max(extent[1], p.h);
}

void MarginsShrinkRect(uint32_t flags, float rect[4], float margin, float total[2]) {
    float w = rect[2] - rect[0], h = rect[3] - rect[1];
    MarginsApply(flags, rect, margin);
    // Counts what was really lost: a left margin of 15 on a width of 10 adds 10.
    total[0] += w - (rect[2] - rect[0]);
    total[1] += h - (rect[3] - rect[1]);
}

void MarginsApply(uint32_t flags, float rect[4], float amount) {
    ED_ASSERT(flags & (MarginsBottom | MarginsLeft | MarginsRight | MarginsTop));
    // Each edge stops at its opposite as it stands by then. Left and right by 6 on 0 to 10 move
    // left to 6 first, so right stops at 6 too.
    if (flags & MarginsBottom) rect[1] = std::min(rect[1] + amount, rect[3]);
    if (flags & MarginsLeft) rect[0] = std::min(rect[0] + amount, rect[2]);
    if (flags & MarginsRight) rect[2] = std::max(rect[2] - amount, rect[0]);
    if (flags & MarginsTop) rect[3] = std::max(rect[3] - amount, rect[1]);
}
