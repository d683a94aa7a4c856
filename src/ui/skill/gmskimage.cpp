/*
 * Draws a skill icon in layers (icon, optional grey, atlas quad) and keeps its overlays as child
 * frames that are made on demand. Messages from GmSkImageMsgFlourish to GmSkImageMsgSkill go to
 * SkiControl, which makes, feeds or removes children; when one that competes for display comes or
 * goes, SkiArbitrate decides again what shows. The icon's material is made lazily at the next
 * build or model request and dropped when the skill or the dimming changes. All controls share the
 * cache and materials in g_ski, which live from FrameMsgFirstUse to FrameMsgLastFrame. Controls
 * with the live style also register for notifications that re-evaluate their status.
 */
#include "ui/skill/gmskimage.h"

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "frame/content/frcontent.h"
#include "frame/loop/frloop.h"
#include "frame/model/frmodel.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "graphics/build/grbuild.h"
#include "graphics/device/grdev.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex2d.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uiicon.h"
#include "ui/skill/gmskcache.h"
#include "ui/skill/gmskobject.h"
#include "ui/skill/gmskops.h"
#include "ui/skill/gmskoverlay.h"
#include "ui/skill/gmskrules.h"

namespace {

constexpr uint32_t kSkiInspect = 95;
constexpr uint32_t kSkiNotifyState = 0x10000009, kSkiNotifyMarker = 0x1000000A, kSkiNotifyTarget = 0x10000020,
                   kSkiNotifyItemsA = 0x100000EC, kSkiNotifyItemsB = 0x100000EF;
// Cuts a sixteenth off each side of the icon texture: of 64 texels, 4 go at each edge and the
// middle 56 are drawn.
constexpr float kSkiIconInset = 0.0625f;
constexpr float kSkiKeySize = 24.0f;

struct SkiChildDef {
    uint32_t style;
    int32_t order;
};
// Indexed by child id, so the rows must stay in id order. The stacking orders are all different,
// which leaves no two kinds of overlay tied.
constexpr SkiChildDef kSkiChildren[GmSkChildCount] = {
    {0x80, 8},  {0x80, 3}, {0x80, 14}, {0x80, 2}, {0x80, 11}, {0x80, 12}, {0x100, 10}, {0x80, 0},
    {0x80, 13}, {0x80, 6}, {0x80, 9},  {0x80, 7}, {0x80, 4},  {0x80, 1},  {0x80, 5},
};

// One control's state, recycled through TGmSkSpares; the defaults are what a reused one must hold
// again. iconFile and iconEntry are set and cleared together, and a nonzero iconFile means one
// cache reference to give back.
struct SkiImage {
    FrameId frame = 0;
    uint32_t dimmed = 0;
    HGrMaterial material = nullptr;
    uint32_t skill = 0;
    uint32_t iconFile = 0;
    GmCtlTextureCache::Entry* iconEntry = nullptr;  // the cache's, referenced while iconFile is set
    uint32_t idleMark = 0;
    AgentId owner = 0;
    // The ids of the children it has made (a bit each): one never made is not there to
    // look for. Most controls make none or one, and their messages look for several.
    uint32_t made = 0;
};

// Shared by all controls of the class. Controls borrow grey and atlas directly but take their own
// duplicate of defaultIcon.
struct SkiClass {
    GmCtlTextureCache* cache = nullptr;
    HGrMaterial grey = nullptr;
    HGrMaterial atlas = nullptr;
    HGrMaterial defaultIcon = nullptr;
};
SkiClass g_ski;

// Answers the mask itself rather than 1, so the result can be passed on as style bits.
uint32_t SkiStyle(FrameId frame, uint32_t mask) { return FrameTestStyle(frame, mask) ? mask : 0; }

// The caller keeps its texture handle and must close it; the callers here do so as soon as the
// material exists.
HGrMaterial SkiMaterialOf(HGrTexture texture) {
    const uint32_t op = 7, stage = 0;
    HGrMaterial m = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 0x3E0, 0);
    ED_ASSERT(m);
    return m;
}

// Runs before any control attaches. The cache comes first because the default icon is acquired
// through it, and the conversion is set before that so the default icon follows it too.
void SkiClassUp() {
    g_ski.cache = GmSkImageCacheAddRef();
    ED_ASSERT_MSG(!g_ski.grey && !g_ski.atlas, "GmCtlSkImage: class resources made twice");
    const ArgbColor grey = GmSkGreyColour;
    HGrTexture greyTexture = GrBuildSolidTexture(&grey);
    g_ski.grey = SkiMaterialOf(greyTexture);
    HandleCloseSafe(greyTexture);
    HGrTexture atlas = GrTextureOpen(UiArtName(GmSkAtlasFile), 0x10);
    g_ski.atlas = SkiMaterialOf(atlas);
    HandleCloseSafe(atlas);
    // Devices that cannot use the icons as they are get them copied into 64 x 64.
    if (const HGrDevice device = FrLoopGetDevice()) {
        const uint32_t caps = GrDevGetCap(device, 19);
        // Icons are converted when bit 0x8000 is missing or bit 0x200 is set: caps of 0x8000
        // leaves them alone, 0x8200 converts them.
        if (!(caps & 0x8000) || (caps & 0x200)) {
            const GmCtlTextureConversion conversion{15, 64, 64};
            g_ski.cache->SetConversion(&conversion);
        }
    }
    HGrTexture icon = nullptr;
    // This reference is held for the life of the class and returned by the Release in
    // SkiClassDown.
    g_ski.cache->Acquire(GmSkDefaultIconFile, &icon);
    g_ski.defaultIcon = SkiMaterialOf(icon);
    HandleCloseSafe(icon);
}

void SkiClassDown() {
    ED_ASSERT_MSG(g_ski.grey && g_ski.atlas && g_ski.defaultIcon, "GmCtlSkImage: class resources missing");
    HandleClose(g_ski.grey);
    g_ski.cache->Release(GmSkDefaultIconFile);
    HandleClose(g_ski.defaultIcon);
    HandleClose(g_ski.atlas);
    // Clearing the pointers lets a later SkiClassUp pass its assertion, and makes a detach that
    // comes afterwards skip the cache.
    g_ski = {};
    GmSkImageCacheRelease();
}

static_assert(GmSkChildCount <= 32, "one bit of SkiImage::made per child id");
// A clear bit saves the lookup. A set bit says only that the child was made once, as bits are not
// cleared on removal, so FrameGetChild still has the last word.
FrameId SkiChild(const SkiImage& c, uint32_t id) { return c.made >> id & 1 ? FrameGetChild(c.frame, id) : 0; }

// Creates the child when absent; answers whether it was made now.
bool SkiEnsure(SkiImage& c, uint32_t id, const void* param = nullptr) {
    if (SkiChild(c, id)) return false;
    // Set before the create, so a lookup made while the child is being created already reaches the
    // frame system.
    c.made |= 1u << id;
    const FrameId child =
        FrameCreate(c.frame, kSkiChildren[id].style, id, GmSkOverlayProc(id), const_cast<void*>(param), nullptr);
    FrameSetChildOrder(child, kSkiChildren[id].order);
    if (id != GmSkChildFlourish) FrameSetMouseFlags(child, 0, ~0u);
    return true;
}

// Answers whether a child was there, which callers use to skip arbitration when nothing changed.
bool SkiRemove(const SkiImage& c, uint32_t id) {
    const FrameId child = SkiChild(c, id);
    if (!child) return false;
    FrameDestroy(child);
    return true;
}

// True only when the child appeared or vanished: a nonzero flag sent twice gives true, then false.
bool SkiSetFlag(SkiImage& c, uint32_t id, uintptr_t flag) { return flag ? SkiEnsure(c, id) : SkiRemove(c, id); }

// A caller that has just set the status passes its warning, which the status would answer.
void SkiArbitrate(SkiImage& c, const uint32_t* statusWarning = nullptr) {
    // One bit per competing child: with only 1 and 9 there, present is 0x202. Hidden children
    // count as well, since presence and not visibility is what is arbitrated.
    uint32_t present = 0;
    for (uint32_t id : {1u, 4u, 9u, 12u, 13u})
        if (SkiChild(c, id)) present |= 1u << id;
    uint32_t warning = 0;
    if (statusWarning)
        warning = *statusWarning;
    else if (const FrameId status = SkiChild(c, GmSkChildStatus))
        FrameSendMsg(status, GmSkOverlayMsgSet, nullptr, &warning);
    const GmSkArbitration a = GmSkArbitrate(present, warning != 0, c.idleMark);
    // Losers are hidden, not destroyed, so they keep their state and can come back when a rival
    // goes. Child 13 is reported above but not switched here.
    for (uint32_t id : {1u, 4u, 9u, 12u})
        if (const FrameId child = SkiChild(c, id)) FrameShow(child, (a.shown >> id) & 1);
    // The idle mark has no state worth keeping and is made or removed outright.
    if (a.idleMark)
        SkiEnsure(c, GmSkChildIdle);
    else
        SkiRemove(c, GmSkChildIdle);
}

void SkiEvaluateStatus(SkiImage& c) {
    // Without an owner the status is the skill's alone: the live style changes nothing.
    const uint32_t style = c.owner ? SkiStyle(c.frame, GmSkStyleLive) : 0;
    // Works from the current skill, owner and style, so those fields must be updated before the
    // call.
    SkillIconStatus s = GmSkEvaluateStatus(c.skill, c.owner, style);
    if (s == GmSkStatusNone) {
        if (SkiRemove(c, GmSkChildStatus)) SkiArbitrate(c);
        return;
    }
    SkiEnsure(c, GmSkChildStatus);
    uint32_t changed = 0;
    FrameSendMsg(SkiChild(c, GmSkChildStatus), GmSkOverlayMsgSet2, &s, &changed);
    // The overlay reports whether the status differs from what it had; an unchanged one costs no
    // arbitration. The warning is already at hand in s, which saves asking the overlay for it.
    if (changed) SkiArbitrate(c, &s.warning);
}

// Leaves no material, which is what makes SkiMakeMaterial build a new one, and invalidates layer
// bit 0x20, the bit SkiBuild tests.
void SkiDropLook(SkiImage& c) {
    HandleCloseSafe(c.material);
    c.material = nullptr;
    FrameInvalidateLayers(c.frame, 0x20);
}

void SkiMakeMaterial(SkiImage& c) {
    if (c.material) return;
    if (!c.skill) {
        // A duplicate, so that SkiDropLook and detach can close the control's handle in the same
        // way whatever it came from.
        c.material = HandleDuplicate(g_ski.defaultIcon);
        return;
    }
    ED_ASSERT_MSG(c.iconFile, "GmCtlSkImage: a skill without an icon file");
    HGrTexture t = nullptr;
    g_ski.cache->GetTexture(c.iconFile, &t);
    c.material = SkiMaterialOf(t);
    HandleClose(t);
}

// The colour depends on the skill, so it is sent when the duration overlay is made and again
// whenever the skill changes.
void SkiSendColour(const SkiImage& c, FrameId duration) {
    ArgbColor colour = GmSkDurationColour(c.skill, SkiStyle(c.frame, GmSkStyleTyped));
    FrameSendMsg(duration, GmSkOverlayMsgSet, &colour, nullptr);
}

// The calls run from back to front: the icon, the grey over it when dimmed, then the atlas quad,
// which the grey therefore doesn't cover.
void SkiBuild(SkiImage& c, const FrameBuildMsg& b) {
    if (!(b.mask & 0x20)) return;
    SkiMakeMaterial(c);
    const float* r = b.clientRect;
    const float inset[2] = {kSkiIconInset, kSkiIconInset}, iconSize[2] = {1 - 2 * kSkiIconInset, 1 - 2 * kSkiIconInset};
    FrameSetLayerImage(c.frame, r, c.material, iconSize, inset, 5, nullptr);
    if (c.dimmed) {
        const float zero[2] = {0, 0}, one[2] = {1, 1};
        FrameSetLayerImage(c.frame, r, g_ski.grey, one, zero, 5, nullptr);
    }
    float uv[4];
    GmSkAtlasUv(GmSkQuadCell[GmSkChooseQuad(c.skill, SkiStyle(c.frame, GmSkStyleTyped))], uv);
    // GmSkAtlasUv gives two corners while the layer call takes a size and an origin: corners
    // (0.25, 0.5) and (0.5, 0.75) become origin (0.25, 0.5) and size (0.25, 0.25).
    const float origin[2] = {uv[0], uv[1]}, size[2] = {uv[2] - uv[0], uv[3] - uv[1]};
    FrameSetLayerImage(c.frame, r, g_ski.atlas, size, origin, 5, nullptr);
    // Checked at drawing time, so an icon that is never drawn makes no wait overlay. The SkiChild
    // test keeps repeated builds from asking for a second one.
    if (c.iconFile && !GrTextureFileOpsInUse()->archiveHasStream(c.iconFile, 0) && !SkiChild(c, GmSkChildWait)) {
        const uint32_t file = c.iconFile;
        SkiEnsure(c, GmSkChildWait, &file);
    }
}

void SkiSetSkill(SkiImage& c, uint32_t skill) {
    if (skill > GmSkMaxSkill) {
        // Windows fed by the server may pass anything: the default icon shows instead.
        LogPrintfA(2, "GmCtlSkImage: skill %u out of range, default icon shown.", skill);
        skill = 0;
    }
    // Compared after the range check, so an out-of-range id on an icon without a skill changes
    // nothing.
    if (skill == c.skill) return;
    c.skill = skill;
    SkiDropLook(c);
    // The wait overlay was made for the old icon file; with it gone the next build can make one
    // for the new file if needed.
    SkiRemove(c, GmSkChildWait);
    // Uses the old entry, so it must come before both fields are cleared, and the test skips icons
    // that hold no reference.
    if (c.iconFile) g_ski.cache->ReleaseEntry(c.iconEntry);
    c.iconFile = 0, c.iconEntry = nullptr;
    if (skill) {
        c.iconFile = UiGetSkillIcon(skill);
        c.iconEntry = g_ski.cache->Acquire(c.iconFile, nullptr);
    }
    if (const FrameId duration = SkiChild(c, GmSkChildDuration)) SkiSendColour(c, duration);
    // Comes last because the status is worked out from the new c.skill.
    SkiEvaluateStatus(c);
}

void SkiPlaceKey(const SkiImage& c, float w, float h) {
    if (const FrameId key = SkiChild(c, GmSkChildHotKey)) {
        // The key is at most 24 by 24 and ends at the right edge: in a 64 by 64 icon it starts at
        // x = 40, while in one 16 wide it starts at 0 and is 16 wide.
        const float kw = w < kSkiKeySize ? w : kSkiKeySize, kh = h < kSkiKeySize ? h : kSkiKeySize;
        FrameSetRect(key, w - kw, 0, kw, kh);
    }
}

// Timed overlays: a positive remaining time makes the child and hands it the pair.
void SkiTimed(SkiImage& c, uint32_t id, const float* rt, bool arbitrate) {
    // A null pair, or a remaining time of zero or less, takes the child away.
    if (rt && rt[0] > 0) {
        const bool made = SkiEnsure(c, id);
        if (made && id == GmSkChildDuration) SkiSendColour(c, SkiChild(c, id));
        if (made && arbitrate) SkiArbitrate(c);
        // The duration overlay gets its times by GmSkOverlayMsgSet2 because GmSkOverlayMsgSet
        // carries its colour, which a new one has received just before.
        FrameSendMsg(SkiChild(c, id), id == GmSkChildDuration ? GmSkOverlayMsgSet2 : GmSkOverlayMsgSet,
                     const_cast<float*>(rt), nullptr);
    } else if (SkiRemove(c, id) && arbitrate) {
        SkiArbitrate(c);
    }
}

// Depending on the message, arg is a number or a pointer to values. Adrenaline, veil, animated and
// countdown changes go on to SkiArbitrate; the marks, hover, selection, hot key and duration don't
// compete and skip it.
uint32_t SkiControl(const FrameMsg* msg, SkiImage& c, void* arg, void* out) {
    const uintptr_t word = reinterpret_cast<uintptr_t>(arg);
    switch (msg->msg) {
        case GmSkImageMsgFlourish: {
            // Every call makes a new one: flourishes may overlap, each ends itself.
            c.made |= 1u << GmSkChildFlourish;
            const FrameId child = FrameCreate(c.frame, kSkiChildren[GmSkChildFlourish].style, GmSkChildFlourish,
                                              GmSkOverlayProc(GmSkChildFlourish), nullptr, nullptr);
            FrameSetChildOrder(child, kSkiChildren[GmSkChildFlourish].order);
            break;
        }
        case GmSkImageMsgGetModel: {
            ED_ASSERT_MSG(out, "GmCtlSkImage: model asked without a result");
            // The model may be asked for before the icon was ever drawn, when no material exists
            // yet.
            SkiMakeMaterial(c);
            // The same inset as in SkiBuild, but given as corners: 0.0625 and 0.9375 instead of an
            // origin and a size of 0.875.
            const float unit[4] = {0, 0, 1, 1}, uv0[2] = {kSkiIconInset, kSkiIconInset},
                        uv1[2] = {1 - kSkiIconInset, 1 - kSkiIconInset};
            *static_cast<GmSkImageModel*>(out) = {FrModelQuad(unit, uv0, uv1, c.material), 0.0f, 0.0f, 1.0f, 1.0f};
            break;
        }
        case GmSkImageMsgOwner:
            if (AgentId(word) != c.owner) {
                c.owner = AgentId(word);
                SkiEvaluateStatus(c);
            }
            break;
        case GmSkImageMsgAdrenaline: {
            const auto* charge = static_cast<const uint32_t*>(arg);
            const uint32_t current = charge ? charge[0] : 0, needed = charge ? charge[1] : 0;
            // A null charge reads as 0 of 0 and removes the overlay. Inside the branch needed is
            // at least 1, so the division can't be by zero: 3 of 8 gives 0.375, and 8 of 8 removes
            // the overlay.
            if (current < needed) {
                if (SkiEnsure(c, GmSkChildAdrenaline)) SkiArbitrate(c);
                float fraction = float(current) / float(needed);
                FrameSendMsg(SkiChild(c, GmSkChildAdrenaline), GmSkOverlayMsgSet, &fraction, nullptr);
            } else if (SkiRemove(c, GmSkChildAdrenaline)) {
                SkiArbitrate(c);
            }
            break;
        }
        case GmSkImageMsgAdrenalineTimer:
            ED_ASSERT_MSG(arg, "clearing the adrenaline timer on a skill image is not supported");
            // The timer goes only to an overlay that is already there; it doesn't make one.
            if (const FrameId a = SkiChild(c, GmSkChildAdrenaline)) FrameSendMsg(a, GmSkOverlayMsgSet2, arg, nullptr);
            break;
        case GmSkImageMsgMarkA: SkiSetFlag(c, GmSkChildMarkA, word); break;
        case GmSkImageMsgDimmed:
            if (uint32_t(word) != c.dimmed) {
                c.dimmed = uint32_t(word);
                SkiDropLook(c);
            }
            break;
        case GmSkImageMsgDuration: SkiTimed(c, GmSkChildDuration, static_cast<const float*>(arg), false); break;
        case GmSkImageMsgUnavailable:
            if (SkiSetFlag(c, GmSkChildVeil, word)) SkiArbitrate(c);
            break;
        case GmSkImageMsgMark5: SkiSetFlag(c, GmSkChildMark5, word); break;
        case GmSkImageMsgHotKey:
            ED_ASSERT_MSG(word <= GmSkKeyNone, "GmCtlSkImage: key code above 117");
            // GmSkKeyNone is both the highest value accepted and the request to remove the key.
            if (word == GmSkKeyNone) {
                SkiRemove(c, GmSkChildHotKey);
                break;
            }
            // Placed by hand only when new; later size changes reach SkiPlaceKey through
            // FrameMsgSized.
            if (SkiEnsure(c, GmSkChildHotKey)) {
                float r[4];
                FrameGetClientRect(r, c.frame);
                SkiPlaceKey(c, r[2] - r[0], r[3] - r[1]);
            }
            // Passes the key code itself in the pointer, not an address.
            FrameSendMsg(SkiChild(c, GmSkChildHotKey), GmSkOverlayMsgSet, arg, nullptr);
            break;
        case GmSkImageMsgHover: SkiSetFlag(c, GmSkChildHover, word); break;
        case GmSkImageMsgAnimated:
            if (SkiSetFlag(c, GmSkChildAnimated, word)) SkiArbitrate(c);
            break;
        case GmSkImageMsgMarkB: SkiSetFlag(c, GmSkChildMarkB, word); break;
        case GmSkImageMsgCountdown: SkiTimed(c, GmSkChildCountdown, static_cast<const float*>(arg), true); break;
        case GmSkImageMsgSelected: SkiSetFlag(c, GmSkChildSelected, word); break;
        case GmSkImageMsgIdleMark:
            // Stores the wish only; arbitration decides whether the mark is really made.
            if (uint32_t(word) != c.idleMark) {
                c.idleMark = uint32_t(word);
                SkiArbitrate(c);
            }
            break;
        case GmSkImageMsgSkill: SkiSetSkill(c, uint32_t(word)); break;
        default: break;
    }
    return 0;
}

// Registration happens at attach and only with the live style, which the assertion relies on.
void SkiNotified(const FrameMsg* msg, SkiImage& c, void* arg) {
    ED_ASSERT_MSG(FrameTestStyle(c.frame, GmSkStyleLive), "GmCtlSkImage: a notification without the live style");
    const uint32_t* words = static_cast<const uint32_t*>(arg);
    switch (msg->msg) {
        case kSkiNotifyState:
            // Matched against the player's current target rather than this icon's owner; agent 0
            // is ignored.
            if (words && words[0] && words[0] == GmSkAgent().target()) SkiEvaluateStatus(c);
            break;
        case kSkiNotifyMarker:
        case kSkiNotifyTarget: SkiEvaluateStatus(c); break;
        default:
            // Serves both item notices: only a change to the owner's own items, with a third word
            // of 0, leads to a new evaluation.
            if (words && c.owner && GmSkGame().itemOwnerItems(c.owner) == words[0] && words[2] == 0)
                SkiEvaluateStatus(c);
            break;
    }
}

// Apart from the procedure, so that the messages it ignores pay nothing of its frame.
[[gnu::noinline]] uint32_t SkiProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        // The two class messages are answered before the control's state is looked up, as they
        // concern g_ski alone.
        case FrameMsgFirstUse: SkiClassUp(); return 0;
        case FrameMsgLastFrame: SkiClassDown(); return 0;
        case FrameMsgAttach: {
            // Expected to hold default values, which is why detach resets the state before giving
            // it back.
            auto* c = TGmSkSpares<SkiImage>::Get().Take();
            c->frame = msg->frame;
            if (msg->param) *msg->param = c;
            // Nothing to evaluate yet: a new icon has no skill, and without one the status is none.
            if (FrameTestStyle(c->frame, GmSkStyleLive))
                for (uint32_t id : {kSkiNotifyState, kSkiNotifyMarker, kSkiNotifyTarget, kSkiNotifyItemsA, kSkiNotifyItemsB})
                    FrameRegisterNotify(c->frame, id);
            return 0;
        }
        case FrameMsgDetach: {
            SkiImage* c = msg->param ? static_cast<SkiImage*>(*msg->param) : nullptr;
            if (!c) return 0;
            HandleCloseSafe(c->material);
            // Must run before the reset below, which forgets the entry. The spare is given back
            // last, and with the parameter cleared any later message finds no state and returns 0.
            if (c->iconFile && g_ski.cache) g_ski.cache->ReleaseEntry(c->iconEntry);
            *c = SkiImage{};
            TGmSkSpares<SkiImage>::Get().Give(c);
            *msg->param = nullptr;
            return 0;
        }
        default: break;
    }
    SkiImage* c = msg->param ? static_cast<SkiImage*>(*msg->param) : nullptr;
    if (!c) return 0;
    // Relies on the control messages being numbered without foreign ids between these two; a new
    // one outside the range wouldn't reach SkiControl.
    if (msg->msg >= GmSkImageMsgFlourish && msg->msg <= GmSkImageMsgSkill) return SkiControl(msg, *c, arg, out);
    switch (msg->msg) {
        case FrameMsgBuildLayers: SkiBuild(*c, *static_cast<const FrameBuildMsg*>(arg)); break;
        case FrameMsgNotifyParent: {
            const auto* n = static_cast<const FrameNotifyRecord*>(arg);
            // The countdown overlay announces its own end; removing it frees its place, so the
            // others are arbitrated again.
            if (n && n->childId == GmSkChildCountdown && n->code == GmSkCountdownDone) {
                SkiRemove(*c, GmSkChildCountdown);
                SkiArbitrate(*c);
            }
            break;
        }
        case FrameMsgSized:
            if (arg) SkiPlaceKey(*c, static_cast<const FrameSizedMsg*>(arg)->width, static_cast<const FrameSizedMsg*>(arg)->height);
            break;
        case kSkiNotifyState:
        case kSkiNotifyMarker:
        case kSkiNotifyTarget:
        case kSkiNotifyItemsA:
        case kSkiNotifyItemsB: SkiNotified(msg, *c, arg); break;
        case kSkiInspect:
            *static_cast<GmSkImageState*>(out) = {c->skill, c->iconFile,
                                                  GmSkChooseQuad(c->skill, SkiStyle(c->frame, GmSkStyleTyped)),
                                                  c->dimmed, c->owner};
            // Nonzero, unlike the usual 0, so that GmSkImageInspect can tell that the state was
            // filled in.
            return 1;
        default: break;
    }
    return 0;
}

}  // namespace

uint32_t GmCtlSkImageProc(const FrameMsg* msg, void* arg, void* out) {
    // An icon hears about ten messages in its life and acts on few: the commonest of the
    // others end here.
    switch (msg->msg) {
        case FrameMsgClassQuery:
        case FrameMsgCreated:
        case FrameMsgMargins:
        case FrameMsgNotifySelf:
        case FrameMsgMoved: return 0;
        case FrameMsgSized: {
            // A new size places only the hot key, which few icons have.
            const auto* c = msg->param ? static_cast<const SkiImage*>(*msg->param) : nullptr;
            // The bit stays set after a key is removed; the message then goes through, and
            // SkiPlaceKey finds no child to place.
            return c && c->made >> GmSkChildHotKey & 1 ? SkiProc(msg, arg, out) : 0;
        }
        default: return SkiProc(msg, arg, out);
    }
}

// The result is cleared before the message is sent, so a frame that doesn't answer yields false
// and an empty state.
bool GmSkImageInspect(FrameId frame, GmSkImageState* out) {
    *out = {};
    return FrameSendMsg(frame, kSkiInspect, nullptr, out) != 0;
}

HGrModel GmSkImageMakeQuadModel(const float rect[4], HGrMaterial material, const float uv[2], const float uvSize[2]) {
    ED_ASSERT_MSG(material, "GmSkImageMakeQuadModel: no material");
    // FrModelQuad takes the far corner, not a size: an origin of 0.25 with a size of 0.5 ends at
    // 0.75.
    const float end[2] = {uv[0] + uvSize[0], uv[1] + uvSize[1]};
    return FrModelQuad(rect, uv, end, material);
}
