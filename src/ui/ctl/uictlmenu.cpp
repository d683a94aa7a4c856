/*
 * Runs two frame procedures. The animated selection keeps an object from attach to detach: each
 * timer message moves its texture offset and invalidates the frame, and the next layer build makes
 * two textured rings from that offset for layer 9. The drop-menu entry has no object; it finds its
 * control as child 0 and its text as child 1, and reads the enable and hover state afresh whenever
 * it colours them. One layout routine serves both its size and measure messages, so the two share
 * their spacing.
 */
#include "ui/ctl/uictlmenu.h"

#include <cmath>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctltext/ctltext.h"
#include "frame/margins/frmargins.h"
#include "frame/model/frmodel.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/timer/frtimer.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel.h"
#include "ui/ctl/uictlart.h"
#include "ui/pregame/uiart.h"

// Two triangles for each side of the ring, over vertices 0 to 4 (outer) and 5 to 9 (inner): the
// first side is 0, 1, 6 and 0, 6, 5. A change to the vertex order in UiCtlAnimSelectionRing must
// be matched here.
const uint16_t UiCtlAnimSelectionIndices[24] = {0, 1, 6, 0, 6, 5, 6, 1, 2, 6, 2, 7, 8, 7, 2, 8, 2, 3, 4, 9, 8, 4, 8, 3};

namespace {

struct AnimSelection {
    FrameId frame = 0;
    float offset = 0;
    float speed = 0;
};

// One part of the ring: the unit square scaled to the client size.
HGrModel RingPart(float thickness, float vOuter, float vInner, float offset, const float size[2], uint32_t texFlags) {
    // Thickness is a share of the unit square, so the bands follow the client size: at 0.13, an
    // area of 100 by 50 gets side bands 13 wide and upper and lower bands 6.5 high.
    float ring[10][5];
    UiCtlAnimSelectionRing(thickness, vOuter, vInner, offset, ring);
    for (auto& v : ring) {
        v[0] *= size[0];
        v[1] *= size[1];
    }
    HGrGeoset geoset = GrGeosetCreate(10, FrModelVertexFormat, ring, 24, const_cast<uint16_t*>(UiCtlAnimSelectionIndices), 0);
    HGrMaterial material = FrModelTextureMaterial(UiArtName(UiAnimSelectionArt), 4, texFlags);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    HandleClose(material);
    GrModelSetLayer(model, FrModelLayer);
    return model;
}

void AnimBuild(const AnimSelection& a, const FrameBuildMsg& m, uint32_t style) {
    if (!(m.mask & (1u << 9))) return;
    const float size[2] = {m.clientRect[2] - m.clientRect[0], m.clientRect[3] - m.clientRect[1]};
    if (!(size[0] > 0) || !(size[1] > 0)) return;
    const float t = UiCtlAnimSelectionThickness(style);
    // Both rings cover the same area and reach v 0.5 at the inner edge; one starts from v 1 at the
    // outer edge and the other from v 0, so each shows its own half of the texture.
    HGrModel parts[2] = {RingPart(t, 1.0f, 0.5f, a.offset, size, 0x31A), RingPart(t, 0.0f, 0.5f, a.offset, size, 0x91A)};
    FrameSetLayerContent(a.frame, 2, parts, 9);
    for (HGrModel p : parts) HandleClose(p);
}

void Recolour(FrameId frame) {
    const bool enabled = FrameIsEnabled(frame), hovered = FrameIsMouseOver(frame);
    if (const FrameId text = FrameGetChild(frame, 1)) {
        const uint32_t colour = UiCtlDropMenuEntryColour(enabled, hovered);
        FrameSendMsg(text, CtlMsgTextSetColour, const_cast<uint32_t*>(&colour), nullptr);
    }
    if (const FrameId child = FrameGetChild(frame, 0))
        FrameSendMsg(child, 64, reinterpret_cast<void*>(uintptr_t{enabled && hovered ? 1u : 0u}), nullptr);
    // The entry's art is also chosen by hover state, so new child colours alone would leave the
    // old background standing.
    FrameInvalidate(frame);
}

// Places child 0 and then the text in the same rectangle, or sizes them when measure is set. The 4
// in extent covers the two side margins of 2; the further gap of 4 counts only if child 0 exists.
float EntryLayout(FrameId frame, float r[4], bool measure, float* desired) {
    MarginsApply(MarginsLeft, r, 2);
    MarginsApply(MarginsRight, r, 2);
    float extent[2] = {4, 0};
    if (const FrameId child = FrameGetChild(frame, 0)) {
        if (measure) {
            MarginsPlaceFrame(child, 0x86, r, extent, nullptr);
        } else {
            MarginsPlace(child, 0x86, r, nullptr);
        }
        MarginsApply(MarginsLeft, r, 4);
        extent[0] += 4;
    }
    if (const FrameId text = FrameGetChild(frame, 1)) {
        if (measure) {
            MarginsPlaceFrame(text, 0x86, r, extent, nullptr);
        } else {
            MarginsPlace(text, 0x60, r, nullptr);
        }
    }
    if (desired) {
        desired[0] = extent[0];
        desired[1] = extent[1];
    }
    return extent[0];
}

}  // namespace

float UiCtlAnimSelectionSpeed(uint32_t style) { return (style & 0x400) ? 0.2f : 0.5f; }
float UiCtlAnimSelectionThickness(uint32_t style) { return (style & 0x400) ? 0.051948052f : 0.12987013f; }

float UiCtlAnimSelectionAdvance(float offset, float elapsed, float speed) {
    // fmod keeps the sign of its first operand, so a negative result is raised by one: 0.9 after
    // 0.4 s at speed 0.5 gives 1.1 and wraps to 0.1, while -0.25 becomes 0.75.
    const float next = std::fmod(offset + elapsed * speed, 1.0f);
    return next < 0 ? next + 1.0f : next;
}

// The first corner is repeated because it needs two u values, one where the ring starts and one
// where it closes. With offset 0.3, u runs from -0.3 to 0.7; with t 0.1, the inner corners lie at
// 0.1 and 0.9.
void UiCtlAnimSelectionRing(float t, float vOuter, float vInner, float offset, float out[10][5]) {
    // Outer corners around the square (the first repeated at the end), then the inner
    // corners moved inward by t; u runs a quarter per side.
    static constexpr float kCorners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        const float x = kCorners[i][0], y = kCorners[i][1], u = 0.25f * float(i) - offset;
        out[i][0] = x, out[i][1] = y, out[i][2] = 0, out[i][3] = u, out[i][4] = vOuter;
        out[5 + i][0] = x + (x < 0.5f ? t : -t);
        out[5 + i][1] = y + (y < 0.5f ? t : -t);
        out[5 + i][2] = 0, out[5 + i][3] = u, out[5 + i][4] = vInner;
    }
}

uint32_t UiCtlAnimSelectionProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgAttach: {
            auto* a = new AnimSelection{frame, 0, UiCtlAnimSelectionSpeed(msg->style)};
            *msg->param = a;
            FrameSetTimer(frame, 0, UiAnimSelectionPeriod);
            return 0;
        }
        case FrameMsgDetach:
            delete CtlTakeObject<AnimSelection>(msg);
            return 0;
        default:
            break;
    }
    // Attach and detach are handled above because the object does not exist before the one and is
    // gone after the other.
    auto* a = CtlObject<AnimSelection>(msg);
    if (!a) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgTimer:
            FrameSetTimer(frame, 0, UiAnimSelectionPeriod);
            // The step follows the elapsed time and not the timer period, so a late timer message
            // does not slow the pattern.
            a->offset = UiCtlAnimSelectionAdvance(a->offset, static_cast<const FrameTimerMsg*>(arg)->elapsed, a->speed);
            FrameInvalidate(frame);
            return 0;
        case FrameMsgBuildLayers:
            AnimBuild(*a, *static_cast<const FrameBuildMsg*>(arg), msg->style);
            break;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlDropMenuEntryColour(bool enabled, bool hovered) {
    if (!enabled) return 0xFFA0A0A0;
    return hovered ? 0xFFFFEAB8 : 0xFFF0F0F0;
}

uint32_t UiCtlDropMenuEntryProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgAttach: {
            // arg points to the create parameter's pointer, which may itself be null; the entry
            // then gets no children.
            const auto* p = *static_cast<const UiCtlDropMenuEntryParam* const*>(arg);
            if (p && p->childProc) FrameCreate(frame, 0x700, 0, p->childProc, p->childParam, nullptr);
            if (p && p->text) {
                const FrameId text = FrameCreate(frame, 0x28200, 1, &CtlTextProc, nullptr, nullptr);
                CtlTextSetText(text, p->text);
                FrameSendMsg(text, CtlMsgTextSetFlags, reinterpret_cast<void*>(uintptr_t{64}), nullptr);
            }
            return 0;
        }
        case FrameMsgCreated:
        case FrameMsgEnable:
        case FrameMsgHover:
            if (FrameIsValid(frame)) Recolour(frame);
            return 0;
        case FrameMsgBuildLayers: {
            const auto& m = *static_cast<const FrameBuildMsg*>(arg);
            if (m.mask & 1) UiArtDraw(frame, m.clientRect, 0, FrameIsMouseOver(frame), 1, nullptr);
            return 0;
        }
        case FrameMsgMargins: {
            auto* o = static_cast<float*>(out);
            o[0] = 0, o[1] = 2, o[2] = 0, o[3] = 2;
            return 0;
        }
        case FrameMsgButtonUp: {
            const auto* m = static_cast<const FrMouseMsg*>(arg);
            if (m->button == 0 && m->inside) FrameNotifyParent(frame, 6, nullptr, nullptr);
            return 0;
        }
        case FrameMsgSized: {
            float r[4];
            FrameGetClientRect(r, frame);
            float local[4] = {0, 0, r[2] - r[0], r[3] - r[1]};
            EntryLayout(frame, local, false, nullptr);
            return 0;
        }
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            // A width or height of 0 or less is taken as no limit.
            float local[4] = {0, 0, m.width > 0 ? m.width : 1e6f, m.height > 0 ? m.height : 1e6f};
            EntryLayout(frame, local, true, m.desired);
            return 0;
        }
        default:
            return 0;
    }
}
