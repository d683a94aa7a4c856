/*
 * Runs a grid of radio-button swatches, each showing its own tinted copy of a shared base picture.
 * The grid's attach makes a blank image list, allocates one cell per swatch and creates the
 * children; CpFill then tints the cells and sends the list handles down by message. Swatches
 * register themselves in a map by frame id, which is how the fill finds their cells. Each time
 * step moves a swatch's spring and invalidates it, and the following layer build draws at the new
 * scale. Clicks come back as child notifications, which the grid records and passes on to its own
 * parent.
 */
#include "ui/ctl/gmctlcolorpick.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/key/frkey.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "text/color/constcolor.h"
#include "text/item/constitemcolor.h"
#include "ui/ctl/gmcolorpick.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uictlmenu.h"

namespace {

// The lists are 32-bit like the other controls' lists: the tint works on plain pixels.
constexpr uint32_t kCpTexOp = 7, kCpTexFlags = 0x192, kCpCell = 32, kCpArtWidth = 128, kCpArtCells = 4;
constexpr uint32_t kCpRadioStyle = CtlBtnStyleOnPress | CtlBtnStyleNoBox | CtlBtnStyleRadio;
constexpr uint32_t kCpSelectionChild = 0;
constexpr int32_t kCpSelectionOrder = 2;

// Created on first use and closed on the last frame; grids and swatches borrow the handle and must
// not close it.
HFrameImageList g_cpFrames = nullptr;  // the shared frame list, one per class use

// State of one grid, allocated at attach and deleted at detach. It owns the colours list, while
// its swatches hold only copies of that handle. Child ids run from 0 to count - 1, so selected is
// both an index and a child id.
struct ColorPick {
    FrameId frame = 0;
    int32_t selected = -1;
    uint32_t count = 0;
    HFrameImageList colours = nullptr;
    uint32_t hideFirst = 0;
    uint32_t source = 0;
    uint32_t rows = 1;
};

// State of one swatch. Both list handles are borrowed and stay null until GmColorSwatchMsgLists
// arrives, so drawing has to test them.
struct Swatch {
    FrameId frame = 0;
    HFrameImageList frames = nullptr;
    int32_t colourCell = -1;
    HFrameImageList colours = nullptr;
    uint32_t hideColour = 0;
    GmSwatchSpring spring;
};
// Lets CpFill and GmColorSwatchGetState get from a frame id to its swatch. The pointers are not
// owned here: attach adds an entry and detach removes it.
std::unordered_map<FrameId, Swatch*> g_cpSwatches;

// Recolours the texture in place, so pass a duplicate and not the shared base. With a nonzero
// source only the low byte of the value counts: 0x1FF selects 0xFF.
void CpTint(HGrTexture texture, uint32_t source, uint32_t value) {
    TintRecord tint{};
    if (source) {
        ConstTabardTintFromByte(value & 0xFF, &tint);
    } else if (!ConstItemColorResolve(value, ItemFlagDyed, 0, &tint)) {
        return;  // refused and logged: the swatch keeps the base picture
    }
    GrTextureAdjustColor(texture, tint.offset, tint.scale, tint.hue, tint.saturation, tint.lightness);
}

// Serves both the first fill and later refills. It unchecks the old selection, rebuilds each
// swatch's coloured cell, sends the lists again and checks the new selection. Null values tint
// every swatch with value 0.
void CpFill(ColorPick& p, const uint32_t* values, int32_t selected) {
    float uvSize[2], halfTexel[2];
    const HGrTexture base = FrImageListGetCellUv(g_cpFrames, GmSwatchCellBase, uvSize, halfTexel);
    // Must run before p.selected is overwritten below. At attach the field is still -1, so nothing
    // is unchecked.
    if (p.selected >= 0 && uint32_t(p.selected) < p.count)
        FrameSendMsg(FrameGetChild(p.frame, uint32_t(p.selected)), CtlMsgBtnSetChecked, nullptr, nullptr);
    for (uint32_t i = 0; i < p.count; ++i) {
        const FrameId swatch = FrameGetChild(p.frame, i);
        const auto it = g_cpSwatches.find(swatch);
        if (it == g_cpSwatches.end()) continue;
        if (base) {
            // The tint alters the texture itself, so each swatch starts from a fresh duplicate;
            // otherwise the tints would pile up from one swatch to the next.
            const HGrTexture tinted = GrTextureDuplicate(base);
            CpTint(tinted, p.source, values ? values[i] : 0);
            FrImageListBltCell(p.colours, uint32_t(it->second->colourCell), tinted, ImgPoint{0, 0}, 0, 0);
            HandleClose(tinted);
        }
        GmColorSwatchLists lists{g_cpFrames, p.colours, i == 0 ? p.hideFirst : 0};
        FrameSendMsg(swatch, GmColorSwatchMsgLists, &lists, nullptr);
        // A selection of -1 equals no index, so it leaves every swatch unchecked.
        if (int32_t(i) == selected)
            FrameSendMsg(swatch, CtlMsgBtnSetChecked, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    }
    if (base) HandleClose(base);
    p.selected = selected;
}

// Rectangles come back in index order, which matches the child ids. A degenerate size gives an
// empty list and moves nothing.
void CpLayout(const ColorPick& p, float width, float height) {
    const std::vector<GmSwatchRect> rects = GmColorPickLayout(p.count, p.rows, width, height);
    for (uint32_t i = 0; i < rects.size(); ++i)
        FrameSetRect(FrameGetChild(p.frame, i), rects[i].x, rects[i].y, rects[i].size, rects[i].size);
}

// ---- the swatch ----

void SwatchDraw(Swatch& s, const FrameBuildMsg& b) {
    const bool checked = UiCtlQueryFlag(s.frame, CtlMsgBtnIsChecked) || UiCtlQueryFlag(s.frame, CtlMsgBtnIsPressed);
    const bool hovered = FrameIsMouseOver(s.frame) || FrameHasFocus(s.frame);
    const GmSwatchLook look = GmSwatchLookFor(checked, hovered, s.hideColour != 0);
    if (b.mask & (1u << 0)) {
        if (const FrameId selection = FrameGetChild(s.frame, kCpSelectionChild)) FrameShow(selection, look.selection);
        s.spring.target = look.targetScale;
        FrameSetChildOrder(s.frame, look.sortKey);
    }
    const float* c = b.clientRect;
    const float w = c[2] - c[0], h = c[3] - c[1];
    // Shrinks the square about its centre: a 32 wide swatch at scale 0.85 is inset by 32 * 0.15 /
    // 2 = 2.4 on each side.
    const float dx = w * (1 - s.spring.scale) / 2, dy = h * (1 - s.spring.scale) / 2;
    const float square[4] = {c[0] + dx, c[1] + dy, c[2] - dx, c[3] - dy};
    if ((b.mask & (1u << GmSwatchFrameLayer)) && s.frames)
        FrameSetLayerImageCell(s.frame, square, s.frames, look.frameCell, GmSwatchFrameLayer, nullptr);
    if ((b.mask & (1u << GmSwatchColourLayer)) && look.colour && s.colours && s.colourCell >= 0)
        FrameSetLayerImageCell(s.frame, square, s.colours, uint32_t(s.colourCell), GmSwatchColourLayer, nullptr);
}

}  // namespace

uint32_t GmCtlColorPickProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    ColorPick* p = msg->param ? static_cast<ColorPick*>(*msg->param) : nullptr;
    switch (msg->msg) {
    // The frame list has to exist before any grid attaches, because CpFill takes the base picture
    // from it.
    case FrameMsgFirstUse: {
        const ImgSize cell{kCpCell, kCpCell}, page{kCpArtWidth, kCpCell};
        g_cpFrames = FrImageListCreate(ImgFormatArgb8888, kCpTexOp, kCpTexFlags, &cell, &page,
                                       UiArtName(GmColorSwatchArt), kCpArtCells);
        return 0;
    }
    case FrameMsgLastFrame:
        HandleCloseSafe(g_cpFrames);
        g_cpFrames = nullptr;
        return 0;
    case FrameMsgAttach: {
        const auto* init = *static_cast<const GmColorPickInit* const*>(arg);
        ED_ASSERT_MSG(init, "GmCtlColorPick: no create parameter");
        p = new ColorPick();
        *msg->param = p;
        p->frame = frame;
        p->count = init->count;
        p->hideFirst = init->hideFirst;
        p->source = init->source;
        // Zero rows would make the layout return no rectangles, so at least one row is kept.
        p->rows = std::max(1u, init->rows);
        const ImgSize cell{kCpCell, kCpCell};
        p->colours = FrImageListCreateBlank(ImgFormatArgb8888, kCpTexOp, kCpTexFlags, &cell, p->count);
        for (uint32_t i = 0; i < p->count; ++i) {
            // The cell number itself travels in the create parameter pointer, and the swatch's
            // attach casts it back to an integer.
            const uintptr_t colourCell = FrImageListAllocCell(p->colours);
            FrameCreate(frame, 0, i, &GmCtlColorSwatchProc, reinterpret_cast<void*>(colourCell), nullptr);
        }
        // Runs after the loop because it looks up the swatches that the loop has just created.
        CpFill(*p, init->values, init->selected);
        return 0;
    }
    case FrameMsgDetach:
        if (p) HandleCloseSafe(p->colours);
        delete p;
        *msg->param = nullptr;
        return 0;
    default:
        break;
    }
    // Without grid state, before attach or after detach, the remaining messages go straight to the
    // base.
    if (!p) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
    case FrameMsgNotifyParent: {
        const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
        if (n.code != CtlNotifyClick) return 0;
        // Child ids equal swatch indices, so the id is stored as the selection and forwarded to
        // the parent unchanged.
        p->selected = int32_t(n.childId);
        FrameNotifyParent(frame, CtlNotifyClick, reinterpret_cast<void*>(uintptr_t(n.childId)), nullptr);
        return 0;
    }
    case FrameMsgSized: {
        const auto& s = *static_cast<const FrameSizedMsg*>(arg);
        if (s.width > 0 && s.height > 0) CpLayout(*p, s.width, s.height);
        return 0;
    }
    case GmColorPickMsgSelected:
        if (out) *static_cast<uint32_t*>(out) = uint32_t(p->selected);
        // With no selection the -1 comes out as 0xFFFFFFFF; callers should cast it back to a
        // signed value.
        return uint32_t(p->selected);
    case GmColorPickMsgSelect: {
        const auto index = uint32_t(reinterpret_cast<uintptr_t>(arg));
        // Checked first, so an index past the end never reaches the child lookup or the stored
        // selection.
        GmColorPickCheckIndex(index, p->count);
        FrameSendMsg(FrameGetChild(frame, index), CtlMsgBtnClick, nullptr, nullptr);
        p->selected = int32_t(index);
        return 0;
    }
    case GmColorPickMsgRefill: {
        const auto* v = static_cast<const GmColorPickValues*>(arg);
        // A null record leaves colours and selection as they are. The values array needs p->count
        // entries, since the count is fixed at create.
        if (v) CpFill(*p, v->values, v->selected);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBase(msg, arg, out);
}

// Middle link of the swatch's class chain: GmCtlColorSwatchProc names this as its base, and this
// names CtlBtnProc. It adds the radio style and answers paint and margins itself, so those two are
// not passed on to the button.
uint32_t GmCtlColorSwatchBaseProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
    case FrameMsgClassQuery: {
        auto* q = static_cast<FrameClassQuery*>(arg);
        *q->style |= kCpRadioStyle;
        q->baseProc = &CtlBtnProc;
        q->baseCreateParam = nullptr;  // ours is a colour cell, not a text
        return 0;
    }
    case FrameMsgPaint:
        return 0;  // the swatch draws itself
    case FrameMsgMargins:
        UiCtlSetMargins(out, 0, 0, 0, 0);
        return 0;
    default:
        return FrameCallBase(msg, arg, out);
    }
}

uint32_t GmCtlColorSwatchProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    Swatch* s = msg->param ? static_cast<Swatch*>(*msg->param) : nullptr;
    switch (msg->msg) {
    case FrameMsgClassQuery:
        static_cast<FrameClassQuery*>(arg)->baseProc = &GmCtlColorSwatchBaseProc;
        return 0;
    case FrameMsgAttach: {
        s = new Swatch();
        *msg->param = s;
        s->frame = frame;
        // arg points at the create parameter, whose pointer value is the colour cell number given
        // by the grid.
        s->colourCell = int32_t(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(arg)));
        g_cpSwatches[frame] = s;
        // Starts hidden; SwatchDraw shows it once the swatch is checked or pressed.
        const FrameId selection = FrameCreate(frame, FrameStyleStartHidden | FrameStyleStartInputOff,
                                              kCpSelectionChild, &UiCtlAnimSelectionProc, nullptr, nullptr);
        FrameSetChildOrder(selection, kCpSelectionOrder);
        FrameSetMouseFlags(selection, 0, ~0u);
        FrameRegisterNotify(frame, FrNotifyTimeStep);
        return 0;
    }
    case FrameMsgDetach:
        // Erased before the delete, so the map never holds a pointer to a freed swatch.
        g_cpSwatches.erase(frame);
        delete s;
        *msg->param = nullptr;
        return 0;
    default:
        break;
    }
    if (!s) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
    case FrameMsgBuildLayers:
        SwatchDraw(*s, *static_cast<const FrameBuildMsg*>(arg));
        return FrameCallBase(msg, arg, out);
    case FrameMsgSized: {
        const auto& z = *static_cast<const FrameSizedMsg*>(arg);
        // The selection fills the whole swatch rectangle and does not follow the spring's scale.
        if (const FrameId selection = FrameGetChild(frame, kCpSelectionChild))
            FrameSetRect(selection, z.x0, z.y0, z.x1 - z.x0, z.y1 - z.y0);
        return FrameCallBase(msg, arg, out);
    }
    case FrNotifyTimeStep:
        if (arg) GmSwatchSpringStep(s->spring, static_cast<const FrTimeStepMsg*>(arg)->smoothed);
        // The drawn square depends on the spring's scale, so each step asks for a redraw.
        FrameInvalidate(frame);
        return 0;
    case GmColorSwatchMsgLists: {
        const auto& l = *static_cast<const GmColorSwatchLists*>(arg);
        s->frames = l.frames;
        s->colours = l.colours;
        s->hideColour = l.hideColour;
        FrameInvalidate(frame);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBase(msg, arg, out);
}

// Returns false and leaves out untouched when the frame is not a live swatch.
bool GmColorSwatchGetState(FrameId swatch, GmSwatchState* out) {
    const auto it = g_cpSwatches.find(swatch);
    if (it == g_cpSwatches.end()) return false;
    *out = {it->second->spring.scale, it->second->spring.target, it->second->colourCell, it->second->hideColour != 0};
    return true;
}
