/*
 * Turns a progress value into models on a frame's layers: a textured strip, a two-colour fill or a
 * line of text, with alpha and colour changes for models a layer already holds. A caller builds
 * UiProgressTurn first, draws into its rect as if the bar lay flat, then calls TurnBack for the
 * layers it drew. Alpha and colour reach just the models present at the call, so they have to
 * follow the drawing.
 */
#include "ui/ctl/uiprogressdraw.h"

#include <algorithm>

#include "frame/content/frcontent.h"
#include "frame/loop/frloop.h"
#include "frame/model/frmodel.h"
#include "frame/paint/frpaint.h"
#include "frame/text/frtext.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uiprogressgeom.h"

namespace {

constexpr uint32_t kTextLayout = 21, kTextEffects = 16, kTextColour = 0xFFF0F0F0;

}  // namespace

float UiProgressFraction(uint32_t value, uint32_t maximum) {
    if (!maximum) return 0;
    // Divides as double because a float cannot hold every 32-bit count exactly; a value above the
    // maximum gives a full bar.
    return std::clamp(float(double(value) / double(maximum)), 0.0f, 1.0f);
}

UiProgressTurn::UiProgressTurn(const float r[4]) : vertical(r[3] - r[1] > r[2] - r[0]) {
    if (vertical) {
        // Turned x is the old y and turned y is minus the old x, with the ends swapped to stay in
        // rising order: 10, 20, 30, 120 becomes 20, -30, 120, -10, a bar 100 wide and 20 high.
        rect[0] = r[1], rect[1] = -r[2], rect[2] = r[3], rect[3] = -r[0];
    } else {
        std::copy(r, r + 4, rect);
    }
}

void UiProgressTurn::TurnBack(FrameId frame, uint32_t mask) const {
    if (!vertical) return;
    // Maps x to -y and y to x, so the corner 20, -30 of that example returns to 30, 20.
    static const float row0[4] = {0, -1, 0, 0}, row1[4] = {1, 0, 0, 0}, row2[4] = {0, 0, 1, 0};
    for (uint32_t layer = 0; layer < FrameLayerCount; ++layer) {
        if (!(mask & (1u << layer))) continue;
        uint32_t count = 0;
        const HGrModel* models = FrContentLayer(frame, layer, &count);
        for (uint32_t i = 0; i < count; ++i) {
            GrTransLoadIdentity(2);
            GrTransMultiply(2, row0, row1, row2);
            GrModelSetTransform(models[i], 0);
        }
    }
}

void UiProgressStripFill(FrameId frame, uint32_t layer, uint32_t file, const UiStrip& strip, float fraction,
                         const float r[4], uint32_t tint) {
    UiStripQuad quads[3];
    const uint32_t n = UiStripFill(strip, fraction, r[0], r[2], quads);
    // Returns before the material is made, so the single HandleClose at the end is enough.
    if (!n || !(r[3] > r[1])) return;
    const HGrMaterial material = FrModelTextureMaterial(UiArtName(file), 7, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const UiStripQuad& q = quads[i];
        if (!(q.x1 > q.x0)) continue;
        const float rect[4] = {q.x0, r[1], q.x1, r[3]};
        // A stretched column samples its texel's middle: the strip's very edge would
        // blend in the texel across the wrap.
        const float half = (strip.u1 - strip.u0) / (2 * strip.width);
        // On a strip 256 wide half is 1/512: a column at u 0 samples 1/512 and one at u 1 samples
        // 511/512.
        const float u0 = q.u0 == q.u1 ? std::clamp(q.u0, strip.u0 + half, strip.u1 - half) : q.u0;
        const float u1 = q.u0 == q.u1 ? u0 : q.u1;
        const float origin[2] = {u0, strip.v0}, size[2] = {u1 - u0, strip.v1 - strip.v0};
        HGrModel model = nullptr;
        FrameSetLayerImage(frame, rect, material, size, origin, layer, tint ? &model : nullptr);
        if (tint) UiCtlTintAndRelease(model, tint);
    }
    HandleClose(material);
}

void UiProgressPlainFill(FrameId frame, uint32_t layer, float fraction, const float r[4], uint32_t filled,
                         uint32_t empty) {
    // For x 10..110 a fraction of 0.25 splits at 35; at 0 or 1 one side has no width and is
    // skipped.
    const float split = r[0] + fraction * (r[2] - r[0]);
    const float left[4] = {r[0], r[1], split, r[3]}, right[4] = {split, r[1], r[2], r[3]};
    if (left[2] > left[0] && r[3] > r[1]) FrPaintSolidRect(frame, layer, left, filled);
    if (right[2] > right[0] && r[3] > r[1]) FrPaintSolidRect(frame, layer, right, empty);
}

void UiProgressText(FrameId frame, uint32_t layer, const char16_t* text, const float r[4], float widen,
                    float* width) {
    const float area[4] = {r[0] - widen, r[1] + 1, r[2] + widen, r[3] + 1};
    float extent[4] = {0, 0, 0, 0};
    FrTextOutput output;
    output.flags = FrTextOutExtent;
    output.extent = extent;
    FrameSetLayerText(frame, text, -1, area, kTextLayout, -1, kTextEffects, kTextColour, &output, nullptr, layer);
    if (width) *width = std::max(0.0f, extent[2] - extent[0]);
}

void UiProgressLayerAlpha(FrameId frame, uint32_t layer, uint32_t alpha) {
    uint32_t count = 0;
    const HGrModel* models = FrContentLayer(frame, layer, &count);
    for (uint32_t i = 0; i < count; ++i) GrModelSetAlphaAll(models[i], alpha);
}

void UiProgressLayerColour(FrameId frame, uint32_t layer, uint32_t argb) {
    uint32_t count = 0;
    const HGrModel* models = FrContentLayer(frame, layer, &count);
    for (uint32_t i = 0; i < count; ++i) GrModelSetColorAll(models[i], &argb);
}

// The engine bar stops listening to the time step when it has no rate of its own:
// a look still animating listens again.
uint32_t UiProgressStepBase(const FrameMsg* msg, void* arg, void* out, bool animating) {
    // The base call comes first, since registering before it could be undone by it; the frame is
    // then checked again before it is used.
    const uint32_t r = FrameCallBase(msg, arg, out);
    if (animating && FrameIsValid(msg->frame)) FrameRegisterNotify(msg->frame, FrNotifyTimeStep);
    return r;
}
