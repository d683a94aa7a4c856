/*
 * Draws the marks laid over a skill icon, with one frame procedure per kind of child, handed out
 * by child index. Image lists are shared by the frames of a kind, made at the first-use message
 * and closed at the last-frame message, while a single frame's state sits in its parameter slot.
 * Two set messages bring in new values, and their argument differs from one procedure to the next.
 * Time-step and update messages move the animations. Changes invalidate the frame or its layers,
 * and the build-layers message then draws from the current state.
 */
#include "ui/skill/gmskoverlay.h"

#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/rand.h"
#include "frame/content/frcontent.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/timer/frtimer.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"
#include "ui/ctl/gmclock.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uiprogress.h"
#include "frame/ctlprogress/ctlprogress.h"
#include "ui/skill/gmskobject.h"
#include "ui/skill/gmskrules.h"

namespace {

constexpr float kSkoFrameStep = 0.0625f;
// The bar's scale, not a time: values and rates are worked out against the maximum read back from
// the bar.
constexpr uint32_t kSkoDurationMax = 10000;

// Sizes in pixels of one cell and of the whole sheet. The cell count may be below what fits: 32 by
// 32 cells in a 128 by 64 sheet leave room for 8, and the badge lists use 6.
struct SkoListDef {
    uint32_t file;
    uint32_t cellW, cellH, sheetW, sheetH, cells;
};

HFrameImageList SkoMakeList(const SkoListDef& d) {
    const ImgSize cell{d.cellW, d.cellH}, sheet{d.sheetW, d.sheetH};
    return FrImageListCreate(ImgFormatArgb8888, 7, 0, &cell, &sheet, UiArtName(d.file), d.cells);
}

// A list already there means two first-use messages without a last-frame one between them; making
// another would lose the first handle.
void SkoListFirstUse(HFrameImageList& list, const SkoListDef& d, const char* what) {
    ED_ASSERT_MSG(!list, what);
    list = SkoMakeList(d);
}

// The null lets a later first use make the list again, and the drawing code tests for it.
void SkoListLastUse(HFrameImageList& list, const char* what) {
    ED_ASSERT_MSG(list, what);
    HandleClose(list);
    list = nullptr;
}


// Reads the float a message points to, be it a time step or a set value; a null argument counts as
// 0.
float SkoStep(void* arg) { return arg ? *static_cast<const float*>(arg) : 0.0f; }

// ---- plain marks: one cell of a list over the rectangle ----
struct SkoPlainDef {
    SkoListDef list;
    uint32_t cell;
    uint32_t colour;  // 0: as drawn
};
// Indexed by child number. Empty rows belong to children with a procedure of their own, and
// SkoPlainProc is never instantiated for them.
constexpr SkoPlainDef kSkoPlain[GmSkChildCount] = {
    {{157942, 32, 32, 64, 64, 4}, 3, 0},      // 0
    {},                                       // 1
    {},                                       // 2
    {},                                       // 3
    {{122685, 56, 56, 64, 64, 1}, 0, 0x80FFFFFF},  // 4: the unavailable veil at half opacity
    {{265557, 56, 56, 64, 64, 1}, 0, 0},      // 5
    {},                                       // 6
    {},                                       // 7
    {{144753, 64, 64, 64, 64, 1}, 0, 0},      // 8: hover
    {},                                       // 9
    {{157942, 32, 32, 64, 64, 4}, 1, 0},      // 10
    {{143776, 64, 64, 64, 64, 1}, 0, 0},      // 11: idle
    {},                                       // 12
    {},                                       // 13
    {{265562, 56, 56, 64, 64, 1}, 0, 0},      // 14: selected
};

template <uint32_t C>
uint32_t SkoPlainProc(const FrameMsg* msg, void* arg, void*) {
    // Each instance of the template has its own list, so children 0 and 10 hold one each although
    // they draw cells of the same file. The frames themselves have no state, and the parameter
    // slot stays unused.
    static HFrameImageList list = nullptr;
    const SkoPlainDef& d = kSkoPlain[C];
    switch (msg->msg) {
        case FrameMsgFirstUse: SkoListFirstUse(list, d.list, "skill mark list made twice"); break;
        case FrameMsgLastFrame: SkoListLastUse(list, "skill mark list missing"); break;
        // Answers that the overlay is there but fills in nothing, so the caller keeps the cleared
        // state.
        case GmSkOverlayMsgInspect: return 1;
        case FrameMsgBuildLayers: {
            const auto& b = *static_cast<const FrameBuildMsg*>(arg);
            // Bit n of the mask stands for layer n; this mark lives on layer 0.
            if (!(b.mask & 1) || !list) break;
            HGrModel model = nullptr;
            // A model is asked for only when there is a colour to put on it, and the handle that
            // comes back has to be closed here.
            FrameSetLayerImageCell(msg->frame, b.clientRect, list, d.cell, 0, d.colour ? &model : nullptr);
            if (model) {
                GrModelSetColorAll(model, &d.colour);
                HandleClose(model);
            }
            break;
        }
        default: break;
    }
    return 0;
}

// ---- the animation shared by the adrenaline fill and the animated mark ----
struct SkoAnimation {
    uint32_t frame = RandUIntThread() & 15;
    float timer = RandFloatRange(0.0f, kSkoFrameStep);
    // Moves at most one cell per call and drops the time left over: a step of 0.2 seconds advances
    // one cell, not three. True means that a redraw is due.
    bool Step(float elapsed) {
        timer += elapsed;
        if (timer < kSkoFrameStep) return false;
        frame = (frame + 1) % 16;
        timer = 0;
        return true;
    }
};

struct SkoAdrenaline {
    float fraction = 1.0f;
    SkoAnimation anim;
    GmSkBlink blink;
};
HFrameImageList g_skoAdrenalineList = nullptr;
constexpr SkoListDef kSkoAdrenalineList{143772, 64, 64, 256, 256, 16};

// Draws the cell in two parts that meet at s. The part from r[1] to s shows the share of the cell
// given by fraction, so at 0.25 it takes a quarter of the cell's height instead of squeezing all
// of it in. The part from s to r[3] has a source height of 0 and so stretches a single row.
void SkoDrawAdrenaline(FrameId frame, const SkoAdrenaline& a, const float r[4]) {
    float size[2], origin[2];
    const HGrMaterial m = FrImageListGetCell(g_skoAdrenalineList, a.anim.frame, size, origin);
    const float s = GmSkAdrenalineSplit(r, a.fraction, a.blink.hidden);
    const float rest[4] = {r[0], s, r[2], r[3]}, rowSize[2] = {size[0], 0.0f};
    FrameSetLayerImage(frame, rest, m, rowSize, origin, 0, nullptr);
    // With s at r[1] the filled part has no height and is left out.
    if (s > r[1]) {
        const float fill[4] = {r[0], r[1], r[2], s}, fillSize[2] = {size[0], size[1] * a.fraction};
        FrameSetLayerImage(frame, fill, m, fillSize, origin, 0, nullptr);
    }
    HandleCloseSafe(m);
}

uint32_t SkoAdrenalineProc(const FrameMsg* msg, void* arg, void* out) {
    // These messages come first because they have to work without an object: the list messages
    // belong to the class of frames, and attach is what makes the object. Everything after the
    // lookup needs one.
    switch (msg->msg) {
        case FrameMsgFirstUse:
            SkoListFirstUse(g_skoAdrenalineList, kSkoAdrenalineList, "adrenaline list made twice");
            return 0;
        case FrameMsgLastFrame: SkoListLastUse(g_skoAdrenalineList, "adrenaline list missing"); return 0;
        case FrameMsgAttach:
            if (msg->param) *msg->param = new SkoAdrenaline;
            FrameRegisterNotify(msg->frame, FrNotifyTimeStep);
            return 0;
        case FrameMsgDetach: GmSkFree<SkoAdrenaline>(msg); return 0;
        default: break;
    }
    SkoAdrenaline* a = GmSkSelf<SkoAdrenaline>(msg);
    if (!a) return 0;
    switch (msg->msg) {
        case GmSkOverlayMsgInspect: {
            auto* o = static_cast<GmSkOverlayState*>(out);
            o->fraction = a->fraction, o->hidden = a->blink.hidden, o->frame = a->anim.frame, o->elapsed = a->blink.left;
            return 1;
        }
        case FrNotifyTimeStep: {
            const float dt = SkoStep(arg);
            bool changed = a->anim.Step(dt);
            // The blink has to step on every call, so it stands on the left; with changed first,
            // the short circuit would skip it whenever the animation moved.
            changed = a->blink.Step(dt) || changed;
            if (changed) FrameInvalidateLayers(msg->frame, 0x1);
            break;
        }
        case GmSkOverlayMsgSet: {
            // Held to 0 to 1, since the value scales the height taken from the cell.
            const float f = std::clamp(SkoStep(arg), 0.0f, 1.0f);
            if (f != a->fraction) {
                a->fraction = f;
                FrameInvalidateLayers(msg->frame, 0x1);
            }
            break;
        }
        // The second set message leaves the fraction alone and starts the blink with the float it
        // brings.
        case GmSkOverlayMsgSet2:
            a->blink.Start(SkoStep(arg));
            FrameInvalidateLayers(msg->frame, 0x1);
            break;
        case FrameMsgBuildLayers: {
            const auto& b = *static_cast<const FrameBuildMsg*>(arg);
            if ((b.mask & 1) && g_skoAdrenalineList) SkoDrawAdrenaline(msg->frame, *a, b.clientRect);
            break;
        }
        default: break;
    }
    return 0;
}

// ---- the animated mark ----
HFrameImageList g_skoAnimatedList = nullptr;
constexpr SkoListDef kSkoAnimatedList{143774, 64, 64, 256, 256, 16};

// Works like the adrenaline fill, but the slot holds the bare animation and there is nothing to
// set: the mark runs through its 16 cells for as long as the frame lives.
uint32_t SkoAnimatedProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgFirstUse:
            SkoListFirstUse(g_skoAnimatedList, kSkoAnimatedList, "animated mark list made twice");
            return 0;
        case FrameMsgLastFrame: SkoListLastUse(g_skoAnimatedList, "animated mark list missing"); return 0;
        case FrameMsgAttach:
            if (msg->param) *msg->param = new SkoAnimation;
            FrameRegisterNotify(msg->frame, FrNotifyTimeStep);
            return 0;
        case FrameMsgDetach: GmSkFree<SkoAnimation>(msg); return 0;
        default: break;
    }
    SkoAnimation* a = GmSkSelf<SkoAnimation>(msg);
    if (!a) return 0;
    if (msg->msg == GmSkOverlayMsgInspect) {
        static_cast<GmSkOverlayState*>(out)->frame = a->frame;
        return 1;
    }
    if (msg->msg == FrNotifyTimeStep && a->Step(SkoStep(arg))) FrameInvalidateLayers(msg->frame, 0x1);
    if (msg->msg == FrameMsgBuildLayers) {
        const auto& b = *static_cast<const FrameBuildMsg*>(arg);
        if ((b.mask & 1) && g_skoAnimatedList)
            FrameSetLayerImageCell(msg->frame, b.clientRect, g_skoAnimatedList, a->frame, 0, nullptr);
    }
    return 0;
}

// ---- the hot-key label ----
HFrameImageList g_skoKeyList = nullptr;
constexpr SkoListDef kSkoKeyList{143032, 24, 24, 128, 128, 22};

uint32_t SkoHotKeyProc(const FrameMsg* msg, void* arg, void* out) {
    // The slot itself holds the key code as a number, not a pointer to an object, so detach has
    // nothing to free.
    uintptr_t* key = msg->param ? reinterpret_cast<uintptr_t*>(msg->param) : nullptr;
    switch (msg->msg) {
        case GmSkOverlayMsgInspect:
            if (!key) return 0;
            static_cast<GmSkOverlayState*>(out)->key = uint32_t(*key);
            return 1;
        case FrameMsgFirstUse: SkoListFirstUse(g_skoKeyList, kSkoKeyList, "hot-key list made twice"); break;
        case FrameMsgLastFrame: SkoListLastUse(g_skoKeyList, "hot-key list missing"); break;
        case FrameMsgAttach:
            // Code 0 lies in the accepted range, so an untouched slot could pass for a key; the
            // none value has to be stored.
            if (key) *key = GmSkKeyNone;
            break;
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            // Asks for one cell's size at most: 40 by 16 on offer gives 24 by 16.
            m.desired[0] = std::min(m.width, 24.0f), m.desired[1] = std::min(m.height, 24.0f);
            return 1;
        }
        case GmSkOverlayMsgSet: {
            // The code travels in the pointer value itself; arg must not be dereferenced here.
            const uintptr_t code = reinterpret_cast<uintptr_t>(arg);
            ED_ASSERT_MSG(code <= GmSkKeyNone, "GmCtlSkImage: key code above 117");
            if (key && *key != code) {
                *key = code;
                FrameInvalidate(msg->frame);
            }
            break;
        }
        case FrameMsgBuildLayers: {
            const auto& b = *static_cast<const FrameBuildMsg*>(arg);
            // No slot, or a key without a label, gives no cell, and the frame stays empty.
            const uint32_t cell = key ? GmSkHotKeyCell(uint32_t(*key)) : GmSkNoCell;
            if ((b.mask & 1) && g_skoKeyList && cell != GmSkNoCell)
                FrameSetLayerImageCell(msg->frame, b.clientRect, g_skoKeyList, cell, 0, nullptr);
            break;
        }
        default: break;
    }
    return 0;
}

// ---- the download placeholder ----
HFrameImageList g_skoWaitList = nullptr;
constexpr SkoListDef kSkoWaitList{257172, 56, 56, 64, 64, 1};
constexpr float kSkoWaitPoll = 1.0f, kSkoWaitFade = 1.5f;

uint32_t SkoWaitProc(const FrameMsg* msg, void* arg, void*) {
    // Holds the icon's file id as a number, for the timer to ask about later.
    uintptr_t* file = msg->param ? reinterpret_cast<uintptr_t*>(msg->param) : nullptr;
    switch (msg->msg) {
        case FrameMsgFirstUse: SkoListFirstUse(g_skoWaitList, kSkoWaitList, "placeholder list made twice"); break;
        case FrameMsgLastFrame: SkoListLastUse(g_skoWaitList, "placeholder list missing"); break;
        case FrameMsgAttach: {
            // There are two steps to the id: attach's argument points to the create parameter,
            // which in turn points to the number.
            const auto* p = arg ? *static_cast<const uint32_t* const*>(arg) : nullptr;
            const uint32_t id = p ? *p : 0;
            ED_ASSERT_MSG(id, "GmCtlSkImage: placeholder without an icon file");
            if (file) *file = id;
            FrameSetTimer(msg->frame, 0, kSkoWaitPoll);
            break;
        }
        case FrameMsgTimer:
            if (!file || !arg || static_cast<const FrameTimerMsg*>(arg)->id != 0) break;
            // The timer is set again only while the icon's stream is missing, so the fade starts
            // once and the polling ends there. A stream that arrives 2.3 seconds after attach is
            // seen at about 3 seconds, and the placeholder has faded out at about 4.5.
            if (GrTextureFileOpsInUse()->archiveHasStream(uint32_t(*file), 0))
                FrameFade(msg->frame, 0, 1.0f, 0.0f, kSkoWaitFade);  // stays, transparent
            else
                FrameSetTimer(msg->frame, 0, kSkoWaitPoll);
            break;
        case FrameMsgBuildLayers: {
            const auto& b = *static_cast<const FrameBuildMsg*>(arg);
            if ((b.mask & 1) && g_skoWaitList) FrameSetLayerImageCell(msg->frame, b.clientRect, g_skoWaitList, 0, 0, nullptr);
            break;
        }
        default: break;
    }
    return 0;
}

// ---- the duration bar ----
uint32_t SkoDurationProc(const FrameMsg* msg, void* arg, void*) {
    // Class messages carry no frame.
    const FrameId bar = msg->msg == FrameMsgAttach || !msg->frame ? 0 : FrameGetChild(msg->frame, 0);
    // Attach makes the bar, so the child is looked up for the later messages only, and each of
    // them copes with its absence.
    switch (msg->msg) {
        case FrameMsgAttach: {
            const FrameId made = FrameCreate(msg->frame, 0x100, 0, &UiCtlProgressMeterProc, nullptr, nullptr);
            CtlProgressSetMax(made, kSkoDurationMax);
            CtlProgressSetValue(made, 0);
            break;
        }
        case FrameMsgSized: {
            if (!bar || !arg) break;
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            float desired[2] = {0, 0};
            // The huge limits let the bar answer with the height it wants by itself; only that
            // height is used below.
            FrameMeasure(desired, bar, 1e9f, 1e9f);
            const float p = FrGetPixelSize();
            // Rounds the offset down to whole pixels: at a height of 64 and a pixel size of 1,
            // 2.56 becomes 2. Without a positive pixel size there is nothing to divide by, and the
            // offset stays as it is.
            const float y = p > 0 ? std::floor(0.04f * s.height / p) * p : 0.04f * s.height;
            // Centres the bar at 85 percent of the width: 64 wide gives a bar of 54.4 that starts
            // at 4.8.
            FrameSetRect(bar, s.width / 2 - 0.85f * s.width / 2, y, 0.85f * s.width, desired[1]);
            break;
        }
        case GmSkOverlayMsgSet:
            if (bar) FrameSendMsg(bar, UiProgressMsg75, arg, nullptr);
            break;
        case GmSkOverlayMsgSet2: {
            if (!bar) break;
            const float* rt = static_cast<const float*>(arg);
            const GmSkDurationSetting set = GmSkDuration(rt ? rt[0] : 0.0f, rt ? rt[1] : 0.0f, CtlProgressGetMax(bar));
            // Compares with the value still shown, so it has to come before the new value is set;
            // the message goes out only when the bar is about to rise.
            if (CtlProgressGetValue(bar) < set.value) FrameSendMsg(bar, UiProgressMsg74, nullptr, nullptr);
            CtlProgressSetValue(bar, set.value);
            CtlProgressSetRate(bar, set.rate);
            break;
        }
        default: break;
    }
    return 0;
}

// ---- the countdown sweep ----
struct SkoCountdown {
    GmClock clock{0.0f};
};

uint32_t SkoCountdownProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgAttach:
            if (msg->param) *msg->param = new SkoCountdown;
            return 0;
        case FrameMsgDetach: GmSkFree<SkoCountdown>(msg); return 0;
        default: break;
    }
    SkoCountdown* c = GmSkSelf<SkoCountdown>(msg);
    if (!c) return 0;
    switch (msg->msg) {
        case GmSkOverlayMsgInspect:
            static_cast<GmSkOverlayState*>(out)->elapsed = c->clock.Elapsed();
            return 1;
        case GmSkOverlayMsgSet: {
            // Two floats, the time remaining and then the total; null counts as a countdown that
            // is over.
            const float* rt = static_cast<const float*>(arg);
            float remaining = rt ? rt[0] : 0.0f, total = rt ? rt[1] : 0.0f;
            // The negated test catches negative totals and those that are not a number, the second
            // test infinite ones.
            if (!(total >= 0.0f) || !std::isfinite(total)) {
                // The times are the server's: a total the sweep cannot draw ends at once.
                LogPrintfA(2, "GmCtlSkImage::SetCountdown(): total %g seconds shown as none", double(total));
                remaining = total = 0.0f;
            }
            // The clock counts time passed, not time left: 3 remaining of 10 starts it at 7. A
            // remaining time above the total starts it at 0 instead of below.
            c->clock.SetTime(total > remaining ? total - remaining : 0.0f, total);
            // Time steps are asked for here and not at attach, so an overlay without a running
            // countdown gets none.
            FrameRegisterNotify(msg->frame, FrNotifyTimeStep);
            FrameInvalidateLayers(msg->frame, 0x1);
            break;
        }
        case FrNotifyTimeStep:
            FrameInvalidateLayers(msg->frame, 0x1);
            // False from the clock means that the time is up. The frame stops listening before it
            // tells its parent, so the parent hears of the end once per countdown, and the object
            // is not touched after that call.
            if (!c->clock.Advance(SkoStep(arg))) {
                FrameUnregisterNotify(msg->frame, FrNotifyTimeStep);
                FrameNotifyParent(msg->frame, GmSkCountdownDone, nullptr, nullptr);
            }
            break;
        case FrameMsgBuildLayers: {
            const auto& b = *static_cast<const FrameBuildMsg*>(arg);
            if (!(b.mask & 1)) break;
            const HGrModel model = c->clock.SetRect(b.clientRect);
            FrameSetLayerContent(msg->frame, 1, &model, 0);
            // The clock hands out a model handle at each build; it is closed once the layer has
            // been given it.
            HandleClose(model);
            break;
        }
        default: break;
    }
    return 0;
}

// ---- the status badges ----
struct SkoStatusLists {
    // The four lists are made and closed together, so the kind list alone is tested to tell
    // whether they exist.
    HFrameImageList kind = nullptr, condition = nullptr, weapon = nullptr, warning = nullptr;
};
SkoStatusLists g_skoStatus;
constexpr SkoListDef kSkoKindList{164476, 32, 32, 128, 64, 6}, kSkoConditionList{164477, 32, 32, 128, 64, 6},
    kSkoWeaponList{158160, 21, 64, 128, 128, 9}, kSkoWarningList{158162, 56, 56, 64, 64, 1};

// Uses two layers: the warning on layer 0, which is mask bit 0x1, and the badges on layer 5, which
// is bit 0x20. Either can be rebuilt without the other.
void SkoDrawStatus(FrameId frame, const SkillIconStatus& s, const FrameBuildMsg& b) {
    const float* r = b.clientRect;
    if ((b.mask & 0x1) && s.warning) FrameSetLayerImageCell(frame, r, g_skoStatus.warning, 0, 0, nullptr);
    if (!(b.mask & 0x20)) return;
    ED_ASSERT_MSG(r[2] >= r[0] && r[3] >= r[1], "GmCtlSkImage: badges in an invalid rectangle");
    float at[4];
    if (const uint32_t cell = GmSkKindBadgeCell(s.kind); cell != GmSkNoCell) {
        GmSkKindBadgeRect(r, at);
        FrameSetLayerImageCell(frame, at, g_skoStatus.kind, cell, 5, nullptr);
    }
    // The weapon badge wins: a condition badge is looked for only when the requirement has no
    // cell, so the two are never drawn together.
    if (const uint32_t cell = GmSkWeaponBadgeCell(s.requirement); cell != GmSkNoCell) {
        GmSkWeaponBadgeRect(r, at);
        FrameSetLayerImageCell(frame, at, g_skoStatus.weapon, cell, 5, nullptr);
    } else if (const uint32_t c2 = GmSkConditionBadgeCell(s.condition); c2 != GmSkNoCell) {
        GmSkConditionBadgeRect(r, at);
        FrameSetLayerImageCell(frame, at, g_skoStatus.condition, c2, 5, nullptr);
    }
}

uint32_t SkoStatusProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgFirstUse:
            ED_ASSERT_MSG(!g_skoStatus.kind, "badge lists made twice");
            g_skoStatus = {SkoMakeList(kSkoKindList), SkoMakeList(kSkoConditionList), SkoMakeList(kSkoWeaponList),
                           SkoMakeList(kSkoWarningList)};
            return 0;
        case FrameMsgLastFrame:
            ED_ASSERT_MSG(g_skoStatus.kind, "badge lists missing");
            for (HFrameImageList l : {g_skoStatus.kind, g_skoStatus.condition, g_skoStatus.weapon, g_skoStatus.warning})
                HandleClose(l);
            g_skoStatus = {};
            return 0;
        case FrameMsgAttach:
            // One in four icons of a list has a status: theirs wait for the next ones.
            if (msg->param) {
                // A spare may still hold the status of the icon that had it before, so all of it
                // is overwritten at once.
                SkillIconStatus* s = TGmSkSpares<SkillIconStatus>::Get().Take();
                *s = {6, 6, 9, 1};
                *msg->param = s;
            }
            return 0;
        case FrameMsgDetach:
            if (auto* s = GmSkSelf<SkillIconStatus>(msg)) {
                // The object goes to the spares and may soon belong to another frame, so this slot
                // must let go of it straight away.
                TGmSkSpares<SkillIconStatus>::Get().Give(s);
                *msg->param = nullptr;
            }
            return 0;
        default: break;
    }
    SkillIconStatus* s = GmSkSelf<SkillIconStatus>(msg);
    if (!s) return 0;
    switch (msg->msg) {
        case GmSkOverlayMsgInspect: {
            auto* o = static_cast<GmSkOverlayState*>(out);
            o->status[0] = s->kind, o->status[1] = s->condition, o->status[2] = s->requirement, o->status[3] = s->warning;
            return 1;
        }
        // In this procedure the first set message is a query: it writes the warning to out and
        // changes nothing.
        case GmSkOverlayMsgSet:
            ED_ASSERT_MSG(out, "GmCtlSkImage: status query without a result");
            *static_cast<uint32_t*>(out) = s->warning;
            break;
        case GmSkOverlayMsgSet2: {
            const auto& n = *static_cast<const SkillIconStatus*>(arg);
            ED_ASSERT_MSG(n.requirement <= 9, "GmCtlSkImage: weapon requirement above 9");
            // Tells the caller through out whether the status differed, 1 or 0, and redraws only
            // if it did. The result is optional here, unlike in the query above.
            const uint32_t changed = n == *s ? 0 : 1;
            if (changed) {
                *s = n;
                FrameInvalidate(msg->frame);
            }
            if (out) *static_cast<uint32_t*>(out) = changed;
            break;
        }
        case FrameMsgBuildLayers:
            if (g_skoStatus.kind) SkoDrawStatus(msg->frame, *s, *static_cast<const FrameBuildMsg*>(arg));
            break;
        default: break;
    }
    return 0;
}

// ---- the flourish ----
constexpr uint32_t kSkoFlourishFile = 85012;
constexpr uint32_t kSkoFlourishFormat = 265;  // position, colour, one texture pair
// The field order has to match the vertex format above: three floats of position, a packed colour,
// two texture coordinates, 24 bytes in all.
struct SkoFlourishVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// One row per quad: lowest u, lowest v, highest u, highest v. Quads 0 and 1 show the same part of
// the texture.
constexpr float kSkoFlourishUv[3][4] = {{-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                                        {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                                        {0.390625f, 0.375f, 1.015625f, 1.0f}};

// Owns both handles until detach. The vertex set is kept beside the model because it is filled
// anew on each update.
struct SkoFlourish {
    HGrDynaset dynaset = nullptr;
    HGrModel model = nullptr;
    float elapsed = 0;
};

// Works out all three quads from the elapsed time alone, so nothing adds up from one update to the
// next.
void SkoFlourishBuild(FrameId frame, SkoFlourish& f) {
    float r[4];
    FrameGetClientRect(r, frame);
    const float w = r[2] - r[0], h = r[3] - r[1];
    const uint32_t v = GmSkFlourishBrightness(f.elapsed);
    // The brightness goes into all four bytes, alpha included, so 128 gives 0x80808080; a value
    // above 255 would spill into the neighbouring byte.
    const uint32_t colour = v << 24 | v << 16 | v << 8 | v;
    // 18 vertices are 3 quads of 2 triangles each. If the lock gives no memory the loop is
    // skipped, but the unlock below still runs.
    auto* out = static_cast<SkoFlourishVertex*>(GrDynasetLockVertices(f.dynaset, 18));
    for (uint32_t q = 0; q < 3 && out; ++q) {
        float k, a;
        GmSkFlourishQuad(f.elapsed, q, &k, &a);
        // Half the side of the quad, from the mean of width and height: a 64 by 64 icon at scale 1
        // gives 51.2, so the quad reaches past the icon's edges.
        const float s = (w + h) / 2 * k * 0.8f, c = std::cos(a), sn = std::sin(a);
        const float* uv = kSkoFlourishUv[q];
        // Corners (-1, 1), (1, 1), (1, -1), (-1, -1) turned about the axis (0, 0, -1).
        const float corner[4][4] = {{-1, 1, uv[0], uv[3]}, {1, 1, uv[2], uv[3]}, {1, -1, uv[2], uv[1]},
                                    {-1, -1, uv[0], uv[1]}};
        SkoFlourishVertex p[4];
        for (uint32_t i = 0; i < 4; ++i) {
            const float x = corner[i][0], y = corner[i][1];
            // Turns the corner, scales it and moves it to the rectangle's centre. At angle 0 the
            // corner (-1, 1) stays where it is; a quarter turn takes it to (1, 1).
            p[i] = {r[0] + w / 2 + s * (x * c + y * sn), r[1] + h / 2 + s * (-x * sn + y * c), 1, colour, corner[i][2],
                    corner[i][3]};
        }
        // Splits the quad along corners 0 and 2, and both triangles run the same way round.
        for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) *out++ = p[i];
    }
    // The bounds go one width and one height beyond the rectangle on each side, because the turned
    // quads stick out of it.
    const Vec3 lo{r[0] - w, r[1] - h, 0}, hi{r[2] + w, r[3] + h, 1};
    GrDynasetUnlockVertices(f.dynaset, &lo, &hi);
}

uint32_t SkoFlourishProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgAttach: {
            auto* f = new SkoFlourish;
            f->dynaset = GrDynasetCreate(kSkoFlourishFormat, 0);
            HGrTexture t = GrTextureOpen(UiArtName(kSkoFlourishFile), 0);
            const uint32_t op = 7, stage = 0;
            HGrMaterial m = GrMaterialCreate(1, &t, &op, &stage, nullptr, nullptr, 0x3E0, 0);
            // The texture, and below it the material, serve only to build the model; their handles
            // are closed here and not kept in the object.
            HandleCloseSafe(t);
            f->model = GrModelCreate(1, &f->dynaset, &m, nullptr, nullptr);
            HandleCloseSafe(m);
            // The vertices are already in the frame's client coordinates, so the model needs no
            // transform of its own.
            GrTransLoadIdentity(GrTransWorld);
            GrModelSetTransform(f->model, 0);
            GrModelSetLayer(f->model, 6);
            if (msg->param) *msg->param = f;
            FrameSetMouseFlags(msg->frame, 0, ~0u);
            FrameRegisterNotify(msg->frame, FrNotifyUpdate);
            // Filled once now, so that a draw before the first update finds vertices.
            SkoFlourishBuild(msg->frame, *f);
            return 0;
        }
        case FrameMsgDetach: {
            if (SkoFlourish* f = GmSkSelf<SkoFlourish>(msg)) {
                // Deleting the object does not close its handles, so this has to come before
                // GmSkFree.
                HandleCloseSafe(f->model);
                HandleCloseSafe(f->dynaset);
            }
            GmSkFree<SkoFlourish>(msg);
            return 0;
        }
        default: break;
    }
    SkoFlourish* f = GmSkSelf<SkoFlourish>(msg);
    if (!f) return 0;
    if (msg->msg == GmSkOverlayMsgInspect) {
        static_cast<GmSkOverlayState*>(out)->elapsed = f->elapsed;
        return 1;
    }
    if (msg->msg == FrNotifyUpdate) {
        f->elapsed += SkoStep(arg);
        if (f->elapsed > GmSkFlourishSeconds) {
            // The flourish ends itself. Destroying the frame leads to detach, which frees the
            // object, so the return must follow at once without using f again.
            FrameDestroy(msg->frame);
            return 0;
        }
        SkoFlourishBuild(msg->frame, *f);
        // Bit 4, to match the layer number 4 that the content is set on below.
        FrameInvalidateLayers(msg->frame, 1u << 4);
    } else if (msg->msg == FrameMsgBuildLayers && f->model) {
        FrameSetLayerContent(msg->frame, 1, &f->model, 4);
    }
    return 0;
}

}  // namespace

// The number in angle brackets picks the row of kSkoPlain, so a plain mark's child index, its
// table row and this argument have to agree. An index outside the list is fatal.
FrameProc GmSkOverlayProc(uint32_t child) {
    switch (child) {
        case GmSkChildMarkA: return &SkoPlainProc<0>;
        case GmSkChildAdrenaline: return &SkoAdrenalineProc;
        case GmSkChildFlourish: return &SkoFlourishProc;
        case GmSkChildDuration: return &SkoDurationProc;
        case GmSkChildVeil: return &SkoPlainProc<4>;
        case GmSkChildMark5: return &SkoPlainProc<5>;
        case GmSkChildHotKey: return &SkoHotKeyProc;
        case GmSkChildWait: return &SkoWaitProc;
        case GmSkChildHover: return &SkoPlainProc<8>;
        case GmSkChildAnimated: return &SkoAnimatedProc;
        case GmSkChildMarkB: return &SkoPlainProc<10>;
        case GmSkChildIdle: return &SkoPlainProc<11>;
        case GmSkChildCountdown: return &SkoCountdownProc;
        case GmSkChildStatus: return &SkoStatusProc;
        case GmSkChildSelected: return &SkoPlainProc<14>;
        default: break;
    }
    ED_ASSERT_MSG(false, "GmSkOverlayProc: no such child");
    return nullptr;
}

// The state is cleared first because each procedure fills in only its own fields. False means that
// the overlay did not answer, as with the placeholder and the duration bar, which do not handle
// the message, or a frame without its object.
bool GmSkOverlayInspect(FrameId overlay, GmSkOverlayState* out) {
    *out = {};
    return FrameSendMsg(overlay, GmSkOverlayMsgInspect, nullptr, out) != 0;
}
