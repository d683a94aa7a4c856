/*
 * Gives the stock progress control three looks: a strip with kinds, flash and glow, a tinted
 * colour bar with rate arrows, and a thin meter. Each procedure names CtlProgressProc as its base,
 * keeps a state object in the frame's parameter slot from attach to detach, and passes on what it
 * does not handle. Control messages change that state and invalidate layers, draw messages paint
 * the layers named in a mask, where bit n stands for layer n, and time steps advance the
 * animations. The arrow images are shared by their users and counted, so they must be acquired
 * before drawing.
 */
#include "ui/ctl/uiprogress.h"

#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlprogress/ctlprogress.h"
#include "frame/font/frfont.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/loop/frloop.h"
#include "frame/model/frmodel.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/text/frtext.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uiprogressdraw.h"
#include "ui/ctl/uiprogressgeom.h"

namespace {

constexpr uint32_t kPgStripFrameFile = 205424, kPgStripGlowFile[2] = {205423, 205425};
constexpr uint32_t kPgColourFillFile = 198581, kPgColourSecondFile = 198582, kPgColourFrameFile = 198583;
constexpr uint32_t kPgPlainFilled = 0xFFFF00FF, kPgPlainEmpty = 0xFF800080;
constexpr float kPgStripFlash = 0.3f, kPgGlide = 0.5f;

// One image list for all users; it exists only while the count is above zero.
struct PgArrows {
    uint32_t users = 0;
    HFrameImageList list = nullptr;
};
PgArrows g_pgArrows;

// ---- strip bar ----

struct PgStrip {
    float opacity = 1;
    float flashLeft = 0;
    // Kind 4 means no textured look and selects the plain fill; 0 to 3 index the strip textures.
    uint32_t previousKind = 4;
    uint32_t kind = 4;
    float glowTime = 0;
    float glowLevel = 0;
    // 0 and 1 pick the glow texture, 2 means no glow is running.
    uint32_t glowState = 2;
};

// Combines the frame's opacity with the effect on a layer: the flash governs layer 5 and the glow
// layer 9. An opacity of 0.5 with a glow level of 0.5 gives 0.25 * 255, rounded to 64. It changes
// alphas only, so a fade needs no redraw.
void PgStripAlphas(FrameId frame, const PgStrip& s) {
    for (uint32_t layer = 4; layer < FrameLayerCount; ++layer) {
        float a = s.opacity;
        if (layer == 5) a *= 1 - UiEase(s.flashLeft, kPgStripFlash);
        if (layer == 9) a *= s.glowLevel;
        UiProgressLayerAlpha(frame, layer, uint32_t(std::lround(std::clamp(a, 0.0f, 1.0f) * 255)));
    }
}

void PgStripKindFill(FrameId frame, uint32_t layer, uint32_t kind, float f, const float r[4]) {
    if (kind < 4)
        UiProgressStripFill(frame, layer, UiProgressStripKindFile[kind], UiStripKind, f, r, 0);
    else
        UiProgressPlainFill(frame, layer, f, r, kPgPlainFilled, kPgPlainEmpty);
}

void PgStripDraw(FrameId frame, PgStrip& s, const CtlProgressDrawMsg& d) {
    UiProgressTurn turn(d.rect);
    const float* r = turn.rect;
    const float f = UiProgressFraction(d.value, d.maximum);
    if (d.mask & 0x10) PgStripKindFill(frame, 4, s.kind, f, r);
    // Layer 5 holds the previous kind's fill while the flash runs, so a kind change blends over
    // the new fill on layer 4.
    if ((d.mask & 0x20) && s.flashLeft > 0) PgStripKindFill(frame, 5, s.previousKind, f, r);
    // Text is left out on vertical bars and where the bar is lower than 0.85 of the font height: a
    // font of 20 needs a height of 17.
    if ((d.mask & 0x40) && d.text && !turn.vertical && r[3] - r[1] >= 0.85f * FrameGetFontHeight(frame))
        UiProgressText(frame, 6, d.text, r, 0, nullptr);
    float grown[4];
    UiCtlGrowRect(grown, r, 3, 3, 4, 2);
    if (d.mask & 0x100) UiCtlNineGrid(frame, grown, kPgStripFrameFile, 32, 32, 8);
    if ((d.mask & 0x200) && s.glowState != 2) UiCtlNineGrid(frame, grown, kPgStripGlowFile[s.glowState], 32, 32, 9);
    // Must follow the drawing above, which worked in the turned rectangle; the alphas come last so
    // that they apply to the layers just filled.
    turn.TurnBack(frame, d.mask);
    PgStripAlphas(frame, s);
}

void PgStripStep(FrameId frame, PgStrip& s, float dt) {
    if (s.flashLeft > 0) {
        // Clamping to zero makes the exact comparison below hold on the step that ends the flash.
        // The redraw then finds no time left and leaves layer 5 out.
        s.flashLeft = std::max(0.0f, s.flashLeft - dt);
        if (s.flashLeft == 0) FrameInvalidateLayers(frame, 0x30);
    }
    if (s.glowState != 2) {
        s.glowTime += dt;
        // When the glow reports its end, state 2 makes the next draw of layer 9 skip the glow
        // texture.
        if (!UiGlowLevel(s.glowTime, &s.glowLevel)) {
            s.glowState = 2;
            FrameInvalidateLayers(frame, 0x200);
        }
    }
    PgStripAlphas(frame, s);
}

// Restarts the glow from time zero even if one is running. The state must be 0 or 1, as it indexes
// the glow textures, and the time step registration is what drives it.
void PgStripGlow(FrameId frame, PgStrip& s, uint32_t state) {
    s.glowState = state;
    s.glowTime = s.glowLevel = 0;
    FrameRegisterNotify(frame, FrNotifyTimeStep);
    FrameInvalidateLayers(frame, 0x200);
}

void PgStripKind(FrameId frame, PgStrip& s, uintptr_t kind) {
    // The range is tested at full pointer width, before narrowing could turn a large value into a
    // valid kind.
    if (kind > 4) {
        // Fed from server data: a kind without a look shows none.
        LogPrintfA(2, "UiCtlProgressProc::SetKind(): kind %u out of range; none shown", uint32_t(kind));
        kind = 4;
    }
    s.previousKind = s.kind;
    s.kind = uint32_t(kind);
    // Only a change between two textured kinds flashes; going to or from the plain fill switches
    // at once.
    if (s.previousKind != 4 && s.kind != 4) {
        s.flashLeft = kPgStripFlash;
        FrameRegisterNotify(frame, FrNotifyTimeStep);
    }
    FrameInvalidateLayers(frame, 0x30);
}

// A step without an argument counts as no time passed.
float PgStepOf(void* arg) { return arg ? static_cast<const FrTimeStepMsg*>(arg)->smoothed : 0; }

// ---- colour bar ----

struct PgGlide {
    float left = 0;
    uint32_t from = 0xFFFFFFFF, to = 0xFFFFFFFF;
    // The colour on screen is derived from both ends and the time left, never stored, so reading
    // it has no side effects.
    uint32_t Shown() const { return UiGlideColour(from, to, left, kPgGlide); }
    void Start(uint32_t colour) {
        // The shown colour has to be read before the target and time change. A new glide started
        // halfway through another then continues from the blend on screen instead of jumping.
        from = Shown();
        to = colour;
        left = kPgGlide;
    }
};

struct PgColourBar {
    int32_t arrows = 0;
    PgGlide frameColour, fillColour;
};

// Retints the fill and frame layers in place, so a running glide does not redraw the bar.
void PgColourRecolour(FrameId frame, const PgColourBar& c) {
    UiProgressLayerColour(frame, 4, c.fillColour.Shown());
    UiProgressLayerColour(frame, 8, c.frameColour.Shown());
}

void PgColourDraw(FrameId frame, PgColourBar& c, const CtlProgressDrawMsg& d) {
    UiProgressTurn turn(d.rect);
    const float* r = turn.rect;
    const float f = UiProgressFraction(d.value, d.maximum);
    if (d.mask & 0x10) UiProgressStripFill(frame, 4, kPgColourFillFile, UiStripColour, f, r, c.fillColour.Shown());
    if (d.mask & 0x20) UiProgressStripFill(frame, 5, kPgColourSecondFile, UiStripColour, f, r, 0);
    // A count of zero draws no arrows and must be kept out, since the arrow drawing asserts on it.
    if ((d.mask & 0x40) && c.arrows)
        UiCtlDrawRateArrows(frame, 6, UiRateArrows{{r[0], r[1], r[2], r[3]}, c.arrows, FrameGetFontHeight(frame), 0,
                                                   nullptr});
    if (d.mask & 0x100) {
        float grown[4];
        UiCtlGrowRect(grown, r, 3, 3, 3, 3);
        HGrModel m = nullptr;
        // The grid hands back its model so that the frame can start in the glide's current colour;
        // a redraw during a glide would otherwise lose the tint.
        UiCtlNineGrid(frame, grown, kPgColourFrameFile, 16, 16, 8, 7, 0, &m);
        UiCtlTintAndRelease(m, c.frameColour.Shown());
    }
    turn.TurnBack(frame, d.mask);
}

// ---- meter ----

struct PgMeter {
    UiSpring highlight{0, 0, 0};
    float opacity = 1;
    uint32_t colour = 0xFFFFFFFF;
};

void PgMeterDraw(FrameId frame, const PgMeter& m, const CtlProgressDrawMsg& d) {
    if (!(d.mask & 3)) {
        // The bar's own invalidation names its bar layer: the meter draws in 0 and 1.
        if (d.mask & 0x10) FrameInvalidateLayers(frame, 3);
        return;
    }
    const float x0 = std::round(d.rect[0]), y0 = std::round(d.rect[1]);
    const float x1 = std::round(d.rect[2]), y1 = std::round(d.rect[3]);
    // Opacity is squared, so the meter fades faster than its frame: 0.5 gives 0.25 * 255, rounded
    // to 64.
    const uint32_t alpha = uint32_t(std::lround(std::clamp(m.opacity * m.opacity, 0.0f, 1.0f) * 255));
    if (d.mask & 1) {
        const float back[4] = {x0, y0, x1, y1};
        if (x1 > x0 && y1 > y0) FrPaintSolidRect(frame, 0, back, alpha << 24);
    }
    if (d.mask & 2) {
        // The bar sits one pixel inside the background on each side. A width of 102 leaves 100,
        // and a fraction of 0.5 fills 50 pixels starting at x0 + 1.
        const float inner = std::max(0.0f, x1 - x0 - 2);
        const float f = std::max(UiProgressFraction(d.value, d.maximum), 0.001f);
        const float w = std::round(inner * f);
        const float bar[4] = {x0 + 1, y0 + 1, x0 + 1 + w, y1 - 1};
        const float h = std::clamp(m.highlight.value, 0.0f, 1.0f);
        uint32_t c = alpha << 24;
        // Moves each of the three colour bytes toward 255 by the highlight: a byte of 100 at 0.5
        // becomes 177.5, rounded to 178. The top byte of the stored colour is ignored, as alpha
        // comes from the opacity.
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const float v = float((m.colour >> shift) & 0xFF);
            c |= uint32_t(std::lround(v + (255 - v) * h)) << shift;
        }
        // A bar with no width or height after rounding and insetting is not painted.
        if (bar[2] > bar[0] && bar[3] > bar[1]) FrPaintSolidRect(frame, 1, bar, c);
    }
}

template <class T>
T* PgObject(const FrameMsg* msg) {
    return CtlObject<T>(msg);
}

template <class T>
bool PgAttachDetach(const FrameMsg* msg) {
    if (msg->msg == FrameMsgAttach && msg->param) *msg->param = new T;
    if (msg->msg == FrameMsgDetach) delete CtlTakeObject<T>(msg);
    return msg->msg == FrameMsgAttach || msg->msg == FrameMsgDetach;
}

// The base runs first and its result is returned, but its size is replaced by the offered width
// and the given height.
uint32_t PgMeasure(const FrameMsg* msg, void* arg, void* out, float height) {
    const uint32_t r = FrameCallBase(msg, arg, out);
    const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
    m.desired[0] = m.width;
    m.desired[1] = height;
    return r;
}

uintptr_t PgWord(void* arg) { return reinterpret_cast<uintptr_t>(arg); }

}  // namespace

uint32_t UiCtlProgressProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    // Answered before any state is looked up, as it concerns the class and needs no object.
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlProgressProc;
        return 0;
    }
    if (PgAttachDetach<PgStrip>(msg)) {
        if (msg->msg == FrameMsgAttach) FrameSetOwnOpacity(frame, 1);
        return FrameCallBase(msg, arg, out);
    }
    PgStrip* s = PgObject<PgStrip>(msg);
    // Without a state object, messages go straight to the base.
    if (!s) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgMargins:
            UiCtlSetMargins(out, 4, 2, 4, 2);
            return 0;
        case FrameMsgOwnOpacity:
            s->opacity = *static_cast<const float*>(arg);
            PgStripAlphas(frame, *s);
            return 0;
        case FrameMsgMeasure:
            return PgMeasure(msg, arg, out, FrameGetFontHeight(frame) + 2);
        case FrNotifyTimeStep: {
            PgStripStep(frame, *s, PgStepOf(arg));
            // The last argument says whether the flash or the glow still has time to run after
            // this step.
            return UiProgressStepBase(msg, arg, out, s->flashLeft > 0 || s->glowState != 2);
        }
        case CtlMsgProgressDraw:
            PgStripDraw(frame, *s, *static_cast<const CtlProgressDrawMsg*>(arg));
            return 0;
        case UiProgressMsgInvalidate: {
            const uintptr_t f = PgWord(arg);
            // Flag bits 0 and 1 redraw both fill layers, 4 and 5; bit 2 redraws the text on layer
            // 6.
            const uint32_t mask = ((f & 3) ? 0x30u : 0) | ((f & 4) ? 0x40u : 0);
            if (mask) FrameInvalidateLayers(frame, mask);
            return 0;
        }
        case UiProgressMsg74:
        case UiProgressMsg75:
            // The difference of the message numbers is the glow state, so the two messages must
            // stay consecutive, in this order.
            PgStripGlow(frame, *s, msg->msg - UiProgressMsg74);
            return 0;
        case UiProgressMsg76:
            PgStripKind(frame, *s, PgWord(arg));
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlProgressColorProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlProgressProc;
            return 0;
        // Image use is counted for the class and not per bar: taken at first use and given back
        // with the last frame.
        case FrameMsgFirstUse:
            UiCtlRateArrowsAcquire();
            return FrameCallBase(msg, arg, out);
        case FrameMsgLastFrame:
            UiCtlRateArrowsRelease();
            return FrameCallBase(msg, arg, out);
        default:
            break;
    }
    if (PgAttachDetach<PgColourBar>(msg)) {
        // Time steps are registered once here; the colour messages below start glides without
        // registering again.
        if (msg->msg == FrameMsgAttach) FrameRegisterNotify(frame, FrNotifyTimeStep);
        return FrameCallBase(msg, arg, out);
    }
    PgColourBar* c = PgObject<PgColourBar>(msg);
    if (!c) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgMargins:
            UiCtlSetMargins(out, 2, 2, 2, 2);
            return 0;
        case FrameMsgMeasure:
            return PgMeasure(msg, arg, out, FrameGetFontHeight(frame) + 2);
        case FrNotifyTimeStep: {
            const float dt = PgStepOf(arg);
            if (c->frameColour.left > 0 || c->fillColour.left > 0) {
                // Both glides advance together and stop at zero. The colours are applied once more
                // on the step that reaches it, which leaves the targets on screen.
                c->frameColour.left = std::max(0.0f, c->frameColour.left - dt);
                c->fillColour.left = std::max(0.0f, c->fillColour.left - dt);
                PgColourRecolour(frame, *c);
            }
            return UiProgressStepBase(msg, arg, out, c->frameColour.left > 0 || c->fillColour.left > 0);
        }
        case CtlMsgProgressDraw:
            PgColourDraw(frame, *c, *static_cast<const CtlProgressDrawMsg*>(arg));
            return 0;
        case UiProgressMsgInvalidate:
            if (PgWord(arg) & 3) FrameInvalidateLayers(frame, 0x30);
            return 0;
        case UiProgressMsg74:
        case UiProgressMsg75: {
            ED_ASSERT_MSG(arg, "UiCtlProgressColorProc: no colour");
            PgGlide& g = msg->msg == UiProgressMsg74 ? c->frameColour : c->fillColour;
            g.Start(*static_cast<const uint32_t*>(arg));
            // Applies the restarted glide at once, without waiting for the next time step.
            PgColourRecolour(frame, *c);
            return 0;
        }
        case UiProgressMsg76: {
            // The word is read as signed, because the sign chooses the arrow image; zero removes
            // the arrows.
            const int32_t count = int32_t(PgWord(arg));
            if (count != c->arrows) {
                c->arrows = count;
                FrameInvalidateLayers(frame, 0x40);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlProgressMeterProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlProgressProc;
        return 0;
    }
    if (PgAttachDetach<PgMeter>(msg)) {
        if (msg->msg == FrameMsgAttach) FrameSetOwnOpacity(frame, 1);
        return FrameCallBase(msg, arg, out);
    }
    PgMeter* m = PgObject<PgMeter>(msg);
    if (!m) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgMargins:
            UiCtlSetMargins(out, 0, 0, 0, 0);
            return 0;
        case FrameMsgOwnOpacity:
            m->opacity = *static_cast<const float*>(arg);
            // The meter's opacity is part of its painted colours, so a change needs both layers
            // redrawn, unlike the strip, which only resets layer alphas.
            FrameInvalidateLayers(frame, 3);
            return 0;
        case FrameMsgSized:
            FrameInvalidateLayers(frame, 3);
            // Leaves the switch so that the base control also sees the new size.
            break;
        case FrameMsgMeasure:
            return PgMeasure(msg, arg, out, 3);
        case FrNotifyTimeStep:
            // The spring runs while the highlight is above 0.001. Anything else that is not zero
            // is reset to exact rest, so the test passed to the base below turns false and the
            // last trace is painted over.
            if (m->highlight.value > 0.001f) {
                UiSpringStep(&m->highlight, PgStepOf(arg));
                FrameInvalidateLayers(frame, 2);
            } else if (m->highlight.value != 0) {
                m->highlight = UiSpring{0, 0, 0};
                FrameInvalidateLayers(frame, 2);
            }
            return UiProgressStepBase(msg, arg, out, m->highlight.value != 0);
        case CtlMsgProgressDraw:
            PgMeterDraw(frame, *m, *static_cast<const CtlProgressDrawMsg*>(arg));
            return 0;
        case UiProgressMsgInvalidate:
            if (PgWord(arg) & 3) FrameInvalidateLayers(frame, 3);
            return 0;
        case UiProgressMsg74:
            // Jumps to full highlight; the time steps registered next let the spring bring it
            // down.
            m->highlight.value = 1;
            FrameRegisterNotify(frame, FrNotifyTimeStep);
            FrameInvalidateLayers(frame, 2);
            return 0;
        case UiProgressMsg75: {
            ED_ASSERT_MSG(arg, "UiCtlProgressMeterProc: no colour");
            const uint32_t colour = *static_cast<const uint32_t*>(arg);
            if (colour != m->colour) {
                m->colour = colour;
                FrameInvalidateLayers(frame, 2);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

void UiCtlRateArrowsAcquire() {
    // Only the first user creates the list; later ones just raise the count, so every acquire
    // needs its own release.
    if (g_pgArrows.users++ == 0) {
        const ImgSize cell{10, 16}, page{32, 16};
        g_pgArrows.list = FrImageListCreate(ImgFormatArgb8888, 7, 18, &cell, &page, UiArtName(UiProgressArrowFile), 2);
    }
}

void UiCtlRateArrowsRelease() {
    ED_ASSERT_MSG(g_pgArrows.users > 0, "UiCtlRateArrowsRelease: released more often than acquired");
    // The last release closes the list and clears the handle, so that drawing afterwards meets the
    // assertion and not a stale handle.
    if (--g_pgArrows.users == 0) {
        HandleCloseSafe(g_pgArrows.list);
        g_pgArrows.list = nullptr;
    }
}

// Draws a centred row of arrows whose width follows from their height. The images must have been
// acquired, and the count must not be zero.
void UiCtlDrawRateArrows(FrameId frame, uint32_t layer, const UiRateArrows& a) {
    const float* r = a.rect;
    ED_ASSERT(frame && layer <= 9);
    ED_ASSERT(r[2] >= r[0] && r[3] >= r[1]);
    ED_ASSERT(a.count != 0 && a.height > 0 && a.gap >= 0);
    ED_ASSERT_MSG(g_pgArrows.list, "UiCtlDrawRateArrows: no arrow images");
    const float w = a.height * UiRateArrowAspect;
    float lefts[32];
    // Positions are limited to the 32 slots of the local array, however large the count is.
    const uint32_t n = UiRateArrowLefts(r[0], r[2], a.count, w, a.gap, lefts, 32);
    const float cy = (r[1] + r[3]) / 2;
    for (uint32_t i = 0; i < n; ++i) {
        const float rect[4] = {lefts[i], cy - a.height / 2, lefts[i] + w, cy + a.height / 2};
        HGrModel model = nullptr;
        // A negative count uses image cell 0, a positive one cell 1.
        FrameSetLayerImageCell(frame, rect, g_pgArrows.list, a.count < 0 ? 0 : 1, layer, &model);
        // The model goes to the caller's collection if there is one; otherwise the handle is
        // closed here, so it does not leak.
        if (a.models && model)
            a.models->Add(model);
        else
            HandleCloseSafe(model);
    }
}
