/*
 * Two frame procedures draw an item control and the placeholder shown over it while the icon file
 * is absent. The control keeps its state in a heap record held in msg->param from attach to
 * detach; control messages read or change that record and the layer rebuild draws from it. A
 * rebuild that finds no icon file in the archive makes the placeholder as a child, which polls on
 * a timer and notifies the control once the file is there. The control then drops the cached
 * texture and redraws. Placeholders share one image list, made at first use and closed after the
 * last frame.
 */
#include "ui/item/gmitemimage.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/model/frmodel.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/timer/frtimer.h"
#include "frame/tip/frtip.h"
#include "game/item/item.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex2d.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uiicon.h"

namespace {

// Art of the elements.
constexpr uint32_t kIiBackgroundFile = 108152, kIiLabelFile = 143031, kIiFrameFile = 108154, kIiSheetFile = 107278,
                   kIiMarkBFile = 337391, kIiFixedIconFile = 197730, kIiWaitFile = 257172;
constexpr float kIiScale = 1.1111112f;   // the client height is 0.9 of the icon's unit
constexpr float kIiFade = 0.75f, kIiPoll = 0.1f;
constexpr uint32_t kIiTipStyle = 1024;

// Edges are fractions of the icon's unit, measured from the client's origin corner; a value below
// 0, as in kIiLabel, reaches outside the client. The layer is the bit number tested in the rebuild
// mask.
struct IiElement {
    float x0, y0, x1, y1;
    uint32_t layer;
};
constexpr IiElement kIiBackground{0, 0, 0.734375f, 1.0f, 1};
constexpr IiElement kIiLabel{0.34375f, -0.03125f, 0.84375f, 0.46875f, 5};
constexpr IiElement kIiIcon{0, 0, 0.8125f, 1.0f, 2};
constexpr IiElement kIiFrame{0, 0, 0.734375f, 1.0f, 4};
constexpr IiElement kIiMarkA{0.4375f, 0.0625f, 0.75f, 0.375f, 5};
constexpr IiElement kIiMarkB{0.3125f, 0, 0.8125f, 0.5f, 5};
// Left edges of the three digit places. They step by 0.1875 while a digit is 0.3125 wide, so
// neighbouring quads overlap by 0.125.
constexpr float kIiDigitX[3] = {0, 0.1875f, 0.375f};

// An item of 0 means an empty control, and the kind has a meaning only beside a nonzero item.
struct IiItemImage {
    FrameId frame = 0;
    uint32_t flags = 0;
    uint32_t hotKey = 0;
    // Owned by the record: replaced at a rebuild, closed at detach, null while the control is
    // empty.
    HGrMaterial icon = nullptr;
    uint32_t item = 0;
    float width = 1, height = 1;
    // Picks the PvP item texture together with the item id; the other kinds ignore it.
    uint32_t extra = 0;
    // -1 asks for the item's own count; any other value overrides it.
    int32_t quantity = -1;
    uint32_t kind = GmItemImageNone;
};

// Lives on IiBuild's stack during the create call, so the placeholder copies it at attach instead
// of keeping the pointer.
struct IiWaitParam {
    uint32_t item;
    HGrMaterial icon;
    uint32_t kind;
};
// The icon here is the placeholder's own duplicate handle, closed at its detach.
struct IiWait {
    uint32_t item;
    HGrMaterial icon;
    uint32_t kind;
};
HFrameImageList g_iiWaitList = nullptr;

// The caller owns the returned material and keeps its own texture handle, which it still has to
// close.
HGrMaterial IiMaterialOf(HGrTexture texture) {
    const uint32_t op = 7, stage = 0;
    HGrMaterial m = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 0x3E0, 0);
    ED_ASSERT(m);
    return m;
}

// Needs a nonzero item and a kind of 0 to 2, which GmItemImageIconFile asserts. An item without an
// icon file counts as not ready, so its placeholder goes on polling.
bool IiIconReady(uint32_t kind, uint32_t item) {
    const uint32_t file = GmItemImageIconFile(kind, item);
    return file && GrTextureFileOpsInUse()->archiveHasStream(file, 0);
}

// The override wins, even on an empty control. Without it a valid inventory item gives its stack
// count, any other item 1 and an empty control 0.
uint32_t IiQuantityOf(const IiItemImage& c) {
    if (c.quantity != -1) return uint32_t(c.quantity);
    if (c.item && c.kind == GmItemImageInventory && ItCliIsItemValid(c.item)) return ItCliGetItemQuantity(c.item);
    return c.item ? 1 : 0;
}

// The fixed icon goes before the kind, so the item's own texture is not asked for at all. The
// caller owns the result.
HGrMaterial IiIconMaterial(const IiItemImage& c) {
    if (c.flags & GmItemImageFixedIcon) return FrModelTextureMaterial(UiArtName(kIiFixedIconFile), 7, 0);
    HGrTexture t = nullptr;
    switch (c.kind) {
        case GmItemImageInventory: t = UiIconGetItemTexture(c.item); break;
        case GmItemImagePvpItem: t = UiIconGetPvpItemTexture(c.item, c.extra); break;
        default: t = UiIconGetPvpUpgradeTexture(c.item); break;
    }
    ED_ASSERT_MSG(t, "GmCtlItemImage: no icon texture");
    HGrMaterial m = IiMaterialOf(t);
    HandleClose(t);
    return m;
}

// Without this the next IiIconMaterial call could get the same cached texture again. The PvP item
// key takes in the extra word because the texture depends on it too.
void IiForgetIcon(const IiItemImage& c) {
    switch (c.kind) {
        case GmItemImageInventory: UiIconForgetItem(c.item); break;
        case GmItemImagePvpItem: UiIconGetCache(UiIconFamily::PvpItem).Forget(UiIconPvpItemKey(c.item, c.extra)); break;
        case GmItemImagePvpUpgrade: UiIconGetCache(UiIconFamily::PvpUpgrade).Forget(c.item); break;
        default: break;
    }
}

// The place of an element within the client rectangle.
struct IiPlacer {
    float x, y, s;
    uint32_t mask;
    FrameId frame;

    bool Wants(uint32_t layer) const { return mask & (1u << layer); }
    // Gives null when the element's layer is not being rebuilt; otherwise the caller must close
    // the returned model. With the origin at (10, 20) and a unit of 50, kIiMarkA spans x 31.875 to
    // 47.5 and y 23.125 to 38.75. FrameSetLayerImage takes the texture size before the texture
    // origin, the reverse of the order here.
    HGrModel Put(const IiElement& e, HGrMaterial material, const float uv0[2], const float uvSize[2]) const {
        if (!Wants(e.layer)) return nullptr;
        const float rect[4] = {x + e.x0 * s, y + e.y0 * s, x + e.x1 * s, y + e.y1 * s};
        HGrModel model = nullptr;
        FrameSetLayerImage(frame, rect, material, uvSize, uv0, e.layer, &model);
        return model;
    }
    // The layer is tested before the material is made, so an unwanted layer costs no material.
    // Both handles are closed here, once the image is set on the frame.
    void PutFile(const IiElement& e, uint32_t file, const float uv0[2], const float uvSize[2]) const {
        if (!Wants(e.layer)) return;
        const HGrMaterial m = FrModelTextureMaterial(UiArtName(file), 7, 0);
        HandleCloseSafe(Put(e, m, uv0, uvSize));
        HandleClose(m);
    }
};

void IiBuild(const FrameMsg* msg, IiItemImage& c, const FrameBuildMsg& b) {
    // Bit 0x20 is layer 5, the layer of the label and the marks. Without it the rebuild stops here
    // and the old icon handle stays in use.
    if (!(b.mask & 0x20)) return;
    // A changed item takes effect at every rebuild.
    HandleCloseSafe(c.icon);
    // Cleared at once because an empty control returns before a new icon is set, and detach would
    // then close the old handle a second time.
    c.icon = nullptr;
    const float* r = b.clientRect;
    // The unit comes from the height alone: a client 45 high gives a unit of 50, which makes the
    // background about 36.7 wide whatever the client's width.
    const IiPlacer p{r[0], r[1], (r[3] - r[1]) * kIiScale, b.mask, msg->frame};

    if (!(c.flags & GmItemImageNoBackground)) {
        float uv[2];
        GmItemImageCellOrigin(128, 128, 52, 64, GmItemImageBackgroundCell(c.flags), true, uv);
        // One texel less than the 52 by 64 cell. With the half-texel inset, cell 0 is sampled from
        // 0.5 to 51.5 across, so filtering does not pull in the neighbouring cell.
        const float size[2] = {51.0f / 128, 63.0f / 128};
        p.PutFile(kIiBackground, kIiBackgroundFile, uv, size);
    }
    {
        float uv[2];
        GmItemImageCellOrigin(128, 128, 52, 64, GmItemImageFrameCell(c.flags), true, uv);
        const float size[2] = {51.0f / 128, 63.0f / 128};
        p.PutFile(kIiFrame, kIiFrameFile, uv, size);
    }
    // An empty control ends with its background and frame: no digits, no marks and no placeholder.
    if (!c.item) return;

    // Fetched even when the icon's layer is not in the mask, since the placeholder asserts a
    // non-null icon at attach.
    c.icon = IiIconMaterial(c);
    {
        const float uv[2] = {0, 0}, size[2] = {0.8125f, 1.0f};
        if (HGrModel m = p.Put(kIiIcon, c.icon, uv, size)) {
            // A dimmed icon is drawn at 192 of 255, about three quarters opaque.
            GrModelSetAlphaAll(m, (c.flags & GmItemImageDimmed) ? 192 : 255);
            HandleClose(m);
        }
    }
    // Mark B hides mark A when both flags are set.
    if (c.flags & GmItemImageMarkB) {
        const float uv[2] = {0, 0}, size[2] = {1, 1};
        p.PutFile(kIiMarkB, kIiMarkBFile, uv, size);
    } else if (c.flags & GmItemImageMarkA) {
        // On the 128 by 64 sheet that also holds the digits this is the 20 by 20 square at texel
        // (100, 20), clear of the ten digit cells.
        const float uv[2] = {0.78125f, 0.3125f}, size[2] = {0.9375f - 0.78125f, 0.625f - 0.3125f};
        p.PutFile(kIiMarkA, kIiSheetFile, uv, size);
    }
    // Key 0 skips the lookup, and a key without a cell gives -1; neither draws a label.
    if (const int32_t cell = c.hotKey ? GmItemImageHotKeyCell(c.hotKey) : -1; cell >= 0) {
        float uv[2];
        GmItemImageCellOrigin(128, 128, 24, 24, uint32_t(cell), true, uv);
        const float size[2] = {24.0f / 128, 24.0f / 128};
        p.PutFile(kIiLabel, kIiLabelFile, uv, size);
    }
    if (c.flags & GmItemImageQuantity) {
        uint32_t digits[3];
        // Quantities 0 and 1 give no digits, so a single item shows no number.
        const uint32_t n = GmItemImageDigits(IiQuantityOf(c), digits);
        for (uint32_t i = 0; i < n; ++i) {
            float uv[2];
            GmItemImageCellOrigin(128, 64, 20, 20, digits[i], false, uv);
            const float size[2] = {20.0f / 128, 20.0f / 64};
            // For 25 the 2 spans 0 to 0.3125 of the unit and the 5 spans 0.1875 to 0.5. Digits lie
            // in layer 6, above the frame and the marks.
            p.PutFile(IiElement{kIiDigitX[i], 0.625f, kIiDigitX[i] + 0.3125f, 0.9375f, 6}, kIiSheetFile, uv, size);
        }
    }
    // A placeholder that already exists keeps its own timer, so a rebuild must not add a second
    // one under the same child id.
    if (IiIconReady(c.kind, c.item) || FrameGetChild(msg->frame, GmItemImageChildWait)) return;
    IiWaitParam param{c.item, c.icon, c.kind};
    const FrameId wait =
        FrameCreate(msg->frame, FrameStyleFillParent, GmItemImageChildWait, &GmCtlItemImageWaitProc, &param, nullptr);
    FrameSetChildOrder(wait, 1);
    FrameSetMouseFlags(wait, 0, ~0u);
}

// A dimmed or no-tip control returns before any tip call, which leaves the frame's present tip as
// it stands.
void IiInstallTip(const IiItemImage& c) {
    if (c.flags & (GmItemImageDimmed | GmItemImageNoTip)) return;
    if (!c.item) {
        FrameClearTip(c.frame);
        return;
    }
    const GmItemImageTip tip = GmItemImageTipFor(c.kind, c.item, c.quantity);
    if (!tip.proc) return;
    // The size is in bytes: an inventory item with a quantity override passes three words, 12
    // bytes.
    FrameSetTip(c.frame, kIiTipStyle, tip.proc, tip.words, tip.count * uint32_t(sizeof(uint32_t)));
    const float offset[2] = {0, 0};
    if (c.flags & GmItemImageTipLeft)
        FrameSetTipPlacement(c.frame, 10, 5, offset);
    else
        FrameSetTipPlacement(c.frame, 12, 3, offset);
}

// The record is filled first because the redraw and the tooltip both read it.
void IiSetItem(IiItemImage& c, const GmItemImageItem& it) {
    ED_ASSERT_MSG(!it.item || it.kind <= 2, "GmCtlItemImage: an item needs a kind 0..2");
    c.extra = it.extra, c.item = it.item, c.kind = it.kind;
    // A PvP item without an icon file is shown as an empty control.
    if (c.item && c.kind == GmItemImagePvpItem && !GmItemImageIconFile(c.kind, c.item)) c.item = 0;
    FrameInvalidate(c.frame);
    // The old placeholder polls for the former item from its own copy, so it has to go; the next
    // rebuild makes a new one if the new icon is missing too.
    if (const FrameId wait = FrameGetChild(c.frame, GmItemImageChildWait)) FrameDestroy(wait);
    IiInstallTip(c);
}

// Quantity, flags and key code travel in the pointer's value itself, while the item record and the
// size are pointed to. The getters write nothing when out is null.
uint32_t IiControlMsg(const FrameMsg* msg, IiItemImage& c, void* arg, void* out) {
    const uintptr_t word = reinterpret_cast<uintptr_t>(arg);
    switch (msg->msg) {
        case GmItemImageMsgGetItem:
            if (out) *static_cast<uint32_t*>(out) = c.item;
            return 0;
        case GmItemImageMsgGetQuantity:
            if (out) *static_cast<uint32_t*>(out) = IiQuantityOf(c);
            return 0;
        case GmItemImageMsgSetQuantity: {
            // Cutting the word to 32 bits turns an all-ones argument back into -1, the value for
            // the item's own count.
            const int32_t q = int32_t(word);
            ED_ASSERT_MSG(q == -1 || (q >= 0 && q <= 250), "GmCtlItemImage: quantity above 250");
            c.quantity = q;
            // The tooltip words hold the quantity, so they are built anew.
            IiInstallTip(c);
            return 0;
        }
        case GmItemImageMsgSetFlags:
            c.flags = uint32_t(word);
            FrameInvalidate(c.frame);
            return 0;
        case GmItemImageMsgSetHotKey:
            c.hotKey = uint32_t(word);
            FrameInvalidate(c.frame);
            return 0;
        case GmItemImageMsgSetItem:
            ED_ASSERT_MSG(arg, "GmCtlItemImage: no item record");
            IiSetItem(c, *static_cast<const GmItemImageItem*>(arg));
            return 0;
        case GmItemImageMsgSetSize: {
            ED_ASSERT_MSG(arg, "GmCtlItemImage: no size");
            const float* size = static_cast<const float*>(arg);
            // Stored for the measure message, which answers with these two values.
            c.width = size[0], c.height = size[1];
            FrameUpdatePosition(c.frame);
            return 0;
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}

}  // namespace

uint32_t GmCtlItemImageProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgAttach: {
            auto* c = new IiItemImage;
            c->frame = msg->frame;
            // The argument points to the create parameter pointer, hence the double step. A null
            // parameter leaves the defaults: an empty control without flags.
            if (const auto* init = arg ? *static_cast<const GmItemImageInit* const*>(arg) : nullptr) {
                c->flags = init->flags, c->extra = init->extra, c->item = init->item, c->kind = init->kind;
                ED_ASSERT_MSG(!c->item || c->kind <= 2, "GmCtlItemImage: an item needs a kind 0..2");
            }
            if (msg->param) *msg->param = c;
            return FrameCallBase(msg, arg, out);
        }
        case FrameMsgDetach: {
            IiItemImage* c = msg->param ? static_cast<IiItemImage*>(*msg->param) : nullptr;
            // The slot is emptied before the record goes, so a later message finds null and falls
            // through to the base.
            if (msg->param) *msg->param = nullptr;
            if (c) HandleCloseSafe(c->icon);
            delete c;
            return FrameCallBase(msg, arg, out);
        }
        default:
            break;
    }
    IiItemImage* c = msg->param ? static_cast<IiItemImage*>(*msg->param) : nullptr;
    if (!c) return FrameCallBase(msg, arg, out);
    // The control ids run from 64 to 70 without a gap, so a range test finds them; a message added
    // past the end must move the upper bound.
    if (msg->msg >= GmItemImageMsgGetItem && msg->msg <= GmItemImageMsgSetSize) return IiControlMsg(msg, *c, arg, out);
    switch (msg->msg) {
        case FrameMsgBuildLayers:
            IiBuild(msg, *c, *static_cast<const FrameBuildMsg*>(arg));
            break;
        case FrameMsgNotifyParent:
            if (arg && static_cast<const FrameNotifyRecord*>(arg)->code == GmItemImageNotifyIconReady) {
                // The cache may hold the stand-in made while the file was missing.
                if (c->item) IiForgetIcon(*c);
                // The redraw fetches the icon again, now from the arrived file.
                FrameInvalidate(msg->frame);
            }
            break;
        case FrameMsgMeasure: {
            // The base runs first, so the control's own size replaces whatever it put in the
            // desired fields.
            const uint32_t r = FrameCallBase(msg, arg, out);
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            m.desired[0] = c->width, m.desired[1] = c->height;
            return r;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t GmCtlItemImageWaitProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgFirstUse: {
            ED_ASSERT_MSG(!g_iiWaitList, "GmCtlItemImageWaitProc: placeholder list made twice");
            const ImgSize cell{56, 56}, page{64, 64};
            g_iiWaitList = FrImageListCreate(ImgFormatArgb8888, 7, 0, &cell, &page, UiArtName(kIiWaitFile), 1);
            break;
        }
        case FrameMsgLastFrame:
            HandleCloseSafe(g_iiWaitList);
            g_iiWaitList = nullptr;
            break;
        case FrameMsgAttach: {
            const auto* p = arg ? *static_cast<const IiWaitParam* const*>(arg) : nullptr;
            ED_ASSERT_MSG(p && p->item && p->kind <= 2 && p->icon, "GmCtlItemImageWaitProc: bad parameter");
            // Duplicated because the control closes its icon at a rebuild while this placeholder
            // may still be alive.
            if (msg->param) *msg->param = new IiWait{p->item, HandleDuplicate(p->icon), p->kind};
            FrameSetTimer(msg->frame, 0, kIiPoll);
            break;
        }
        case FrameMsgTimer: {
            const IiWait* w = msg->param ? static_cast<const IiWait*>(*msg->param) : nullptr;
            if (!w || !arg || static_cast<const FrameTimerMsg*>(arg)->id != 0) break;
            if (IiIconReady(w->kind, w->item)) {
                // No new timer is set on this path, so the parent is told once. The placeholder
                // destroys itself when its fade from 1 to 0 ends.
                FrameFade(msg->frame, FrFadeDestroy, 1, 0, kIiFade);
                FrameNotifyParent(msg->frame, GmItemImageNotifyIconReady, nullptr, nullptr);
            } else {
                // The timer is set again after a failed look; without this the polling would stop.
                FrameSetTimer(msg->frame, 0, kIiPoll);
            }
            return 0;
        }
        case FrameMsgBuildLayers: {
            const auto& b = *static_cast<const FrameBuildMsg*>(arg);
            if ((b.mask & 1) && g_iiWaitList) FrameSetLayerImageCell(msg->frame, b.clientRect, g_iiWaitList, 0, 0, nullptr);
            break;
        }
        case FrameMsgDetach: {
            IiWait* w = msg->param ? static_cast<IiWait*>(*msg->param) : nullptr;
            if (msg->param) *msg->param = nullptr;
            if (w) HandleCloseSafe(w->icon);
            delete w;
            break;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
