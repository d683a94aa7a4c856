/*
 * Keeps one small record per frame and turns the messages it gets into work for child frames: an
 * optional icon, a bar, and up to three glows made on demand. Attach has to come first, because it
 * creates the record that later messages look up; detach frees it. Skill, fill, done and reset
 * messages drive the bar, and done and reset also create glows, which then fade in and out on
 * their own timers. A move picks the placement side, and layout uses that side when it divides the
 * frame between the children.
 */
#include "ui/skill/gmskprogress.h"

#include <cmath>
#include <limits>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctlprogress/ctlprogress.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/timer/frtimer.h"
#include "frame/tip/frtip.h"
#include "text/text/text.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uiprogress.h"
#include "ui/skill/gmskcard.h"
#include "ui/skill/gmskimage.h"
#include "ui/skill/gmskobject.h"
#include "ui/skill/gmskops.h"

namespace {

// One glow's art, size and nine-grid borders, followed by its fade: seconds to rise, opacity at
// the top, seconds to fall.
struct SkpGlowInit {
    uint32_t file, width, height;
    float borders[4];
    float fadeIn, peak, fadeOut;
};
// Indexed by child id minus one, so the glows own ids 1 to 3, between the icon's 0 and the bar's
// 4. A fourth glow would collide with the bar's id.
constexpr SkpGlowInit kSkpGlows[3] = {{155927, 16, 16, {8, 4, 8, 4}, 0.2f, 0.8f, 1.1f},
                                      {155929, 16, 16, {8, 4, 8, 4}, 0.2f, 1.0f, 0.7f},
                                      {155931, 16, 16, {8, 4, 8, 4}, 1.3f, 0.7f, 2.5f}};

struct SkpGlow {
    SkpGlowInit init;
};

uint32_t SkpGlowProc(const FrameMsg* msg, void* arg, void*) {
    switch (msg->msg) {
        case FrameMsgAttach: {
            // The attach argument points to the creation parameter, which is itself a pointer to a
            // table row, hence the two levels of indirection.
            const auto* p = arg ? *static_cast<const SkpGlowInit* const*>(arg) : nullptr;
            ED_ASSERT_MSG(p, "GmCtlSkProgress: glow without a parameter");
            if (msg->param) *msg->param = new SkpGlow{*p};
            FrameSetMouseFlags(msg->frame, 0, ~0u);
            FrameFade(msg->frame, 4, 0.0f, p->peak, p->fadeIn);
            // The timer lasts as long as the fade-in, so the fall begins at the peak: the first
            // glow rises to 0.8 in 0.2 s, then falls over 1.1 s. An infinite fade-out sets no
            // timer.
            if (!std::isinf(p->fadeOut)) FrameSetTimer(msg->frame, 0, p->fadeIn);
            break;
        }
        case FrameMsgDetach:
            if (msg->param) {
                delete static_cast<SkpGlow*>(*msg->param);
                *msg->param = nullptr;
            }
            break;
        case FrameMsgTimer:
            // The fall starts from the opacity the frame has now, not from the stored peak, so it
            // does not jump if the rise is not quite finished.
            if (msg->param && *msg->param && arg && static_cast<const FrameTimerMsg*>(arg)->id == 0)
                FrameFade(msg->frame, 1, FrameGetOpacity(msg->frame), 0.0f,
                          static_cast<const SkpGlow*>(*msg->param)->init.fadeOut);
            break;
        case FrameMsgBuildLayers: {
            const auto& b = *static_cast<const FrameBuildMsg*>(arg);
            if (!(b.mask & 0x20) || !msg->param || !*msg->param) break;
            const SkpGlowInit& g = static_cast<const SkpGlow*>(*msg->param)->init;
            const uint32_t size[2] = {g.width, g.height};
            FrameSetLayerNineGrid(msg->frame, b.clientRect, g.borders, UiArtName(g.file), size, 7, 0, 5, nullptr);
            break;
        }
        default: break;
    }
    return 0;
}

struct SkpProgress {
    FrameId frame;
    uint32_t skill = 0;
    bool placement = false;
};

bool SkpHasIcon(const SkpProgress& p) { return !FrameTestStyle(p.frame, GmSkProgressStyleNoIcon); }

// Takes ids 1 to 3 only, since the id less one indexes the glow table. Without an icon there is
// nothing to glow around, so the call does nothing.
void SkpGlowChild(const SkpProgress& p, uint32_t id, int32_t order) {
    if (!SkpHasIcon(p)) return;
    // A glow still fading is replaced.
    if (const FrameId old = FrameGetChild(p.frame, id)) FrameDestroy(old);
    const SkpGlowInit* init = &kSkpGlows[id - 1];
    const FrameId g = FrameCreate(p.frame, 0, id, &SkpGlowProc, const_cast<SkpGlowInit*>(init), nullptr);
    FrameSetChildOrder(g, order);
    float r[4];
    FrameGetClientRect(r, p.frame);
    // A provisional square at the origin, so the new glow has a size at once: a 200 by 64 client
    // area gives 64 by 64. The next layout moves it onto the icon's rectangle.
    const float side = std::min(r[2] - r[0], r[3] - r[1]);
    FrameSetRect(g, 0, 0, side, side);
}

// The bar is measured first because its desired height is an input to the split between bar and
// icon; with no bar that height is 0.
void SkpLayout(SkpProgress& p, float w, float h) {
    const FrameId bar = FrameGetChild(p.frame, GmSkProgressChildBar);
    float desired[2] = {0, 0};
    if (bar) FrameMeasure(desired, bar, w, h);
    const GmSkProgressRects r = GmSkProgressLayout(w, h, desired[1], SkpHasIcon(p), p.placement);
    if (bar) FrameSetRect(bar, r.bar[0], r.bar[1], r.bar[2], r.bar[3]);
    if (!SkpHasIcon(p)) return;
    if (const FrameId icon = FrameGetChild(p.frame, GmSkProgressChildIcon)) {
        FrameSetRect(icon, r.icon[0], r.icon[1], r.icon[2], r.icon[3]);
        const float offset[2] = {0, 0};
        FrameSetTipPlacement(icon, p.placement ? 3 : 10, 3, offset);
    }
    // Glows exist only after a done or reset message, so each id is looked up and skipped when
    // absent.
    for (uint32_t id = 1; id <= 3; ++id)
        if (const FrameId g = FrameGetChild(p.frame, id)) FrameSetRect(g, r.icon[0], r.icon[1], r.icon[2], r.icon[3]);
}

}  // namespace

uint32_t GmCtlSkProgressProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgAttach) {
        auto* p = GmSkKeep(msg, new SkpProgress{msg->frame});
        FrameSetMouseFlags(msg->frame, 0, ~0u);
        if (SkpHasIcon(*p)) {
            const FrameId icon = FrameCreate(msg->frame, 0x100, GmSkProgressChildIcon, &GmCtlSkImageProc, nullptr, nullptr);
            FrameSetChildOrder(icon, 1);
        }
        // The bar is made in both styles; only the icon depends on the style bit. Its order 0 and
        // the icon's 1 leave 2 to 4 for the glows.
        const FrameId bar = FrameCreate(msg->frame, 0x100, GmSkProgressChildBar, &UiCtlProgressProc, nullptr, nullptr);
        FrameSetChildOrder(bar, 0);
        FrameSetMouseFlags(bar, 0, ~0u);
        FrameSendMsg(bar, UiProgressMsg76, reinterpret_cast<void*>(uintptr_t{3}), nullptr);
        return 0;
    }
    auto* p = GmSkSelf<SkpProgress>(msg);
    if (msg->msg == FrameMsgDetach) {
        GmSkFree<SkpProgress>(msg);
        return 0;
    }
    if (!p) return 0;
    const FrameId bar = FrameGetChild(p->frame, GmSkProgressChildBar);
    switch (msg->msg) {
        case GmSkProgressMsgDone:
        case GmSkProgressMsgDoneFull:
            SkpGlowChild(*p, 1, 4);
            FrameSendMsg(bar, UiProgressMsg76, reinterpret_cast<void*>(uintptr_t{2}), nullptr);
            FrameSendMsg(bar, UiProgressMsg75, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
            // Maximum and value are both set to 1, which fills the bar whatever maximum an earlier
            // timed fill left behind.
            if (msg->msg == GmSkProgressMsgDoneFull) {
                CtlProgressSetMax(bar, 1);
                CtlProgressSetValue(bar, 1);
            }
            break;
        case GmSkProgressMsgReset:
            // The rate is zeroed first so that a running fill stops advancing.
            CtlProgressSetRate(bar, 0.0f);
            SkpGlowChild(*p, 2, 3);
            SkpGlowChild(*p, 3, 2);
            FrameSendMsg(bar, UiProgressMsg76, reinterpret_cast<void*>(uintptr_t{0}), nullptr);
            FrameSendMsg(bar, UiProgressMsg74, reinterpret_cast<void*>(uintptr_t{0}), nullptr);
            break;
        case GmSkProgressMsgGetSkill:
            ED_ASSERT_MSG(out, "GmCtlSkProgress: skill asked without a result");
            *static_cast<uint32_t*>(out) = p->skill;
            break;
        case GmSkProgressMsgSkill: {
            const uint32_t skill = uint32_t(reinterpret_cast<uintptr_t>(arg));
            // Repeating the current skill costs nothing: icon, tip and label stay as they are. The
            // record starts at 0, so a first message with skill 0 also ends here.
            if (skill == p->skill) break;
            p->skill = skill;
            if (const FrameId icon = FrameGetChild(p->frame, GmSkProgressChildIcon)) {
                FrameSendMsg(icon, GmSkImageMsgSkill, arg, nullptr);
                if (const FrameProc tip = GmSkGame().tipProc) {
                    const uint32_t words[3] = {skill, 0, 1};
                    FrameSetTip(icon, 0, tip, words, sizeof words);
                }
            }
            // The range test guards the table lookup. Skill 0 or an id past the table sends a null
            // label, though the id is still stored and passed to the icon.
            const char16_t* name = skill && skill < ConstSkillCount ? TextEncodeString(ConstGetSkill(skill)->name) : nullptr;
            FrameSendMsg(bar, CtlMsgProgressSetLabel, const_cast<char16_t*>(name), nullptr);
            break;
        }
        case GmSkProgressMsgFill: {
            ED_ASSERT_MSG(arg, "GmCtlSkProgress: fill without a time");
            // The value goes back to 0 before the new rate is set, so each timed fill starts from
            // an empty bar.
            const GmSkProgressFill f = GmSkProgressTimedFill(*static_cast<const float*>(arg));
            CtlProgressSetMax(bar, f.maximum);
            CtlProgressSetValue(bar, 0);
            CtlProgressSetRate(bar, f.rate);
            FrameSendMsg(bar, UiProgressMsg76, reinterpret_cast<void*>(uintptr_t{3}), nullptr);
            break;
        }
        case FrameMsgNotifyParent: {
            const auto* n = static_cast<const FrameNotifyRecord*>(arg);
            // Bar code 5 goes up as 7 and code 6 stays 6, with the bar's argument and result
            // pointers passed through and the parent's answer returned. Other child notifications
            // stop here and answer 0.
            if (n && n->childId == GmSkProgressChildBar && (n->code == 5 || n->code == 6))
                return FrameNotifyParent(p->frame, n->code == 5 ? 7 : 6, n->arg, n->out);
            break;
        }
        case FrameMsgMoved: {
            float r[4], centre[2], root[2], sw, sh;
            FrameGetClientRect(r, p->frame);
            centre[0] = (r[0] + r[2]) / 2, centre[1] = (r[1] + r[3]) / 2;
            FrameMapPoint(root, p->frame, centre, 0);
            FrGetScreenSize(&sw, &sh);
            const bool upper = root[1] < sh / 2;
            // Only a change of half triggers a new layout, not every move. With a screen height of
            // 1080, a centre at y 400 is under 540 and counts as upper; exactly 540 does not.
            if (upper != p->placement) {
                p->placement = upper;
                FrameInvalidatePosition(p->frame);
            }
            break;
        }
        case FrameMsgSized:
            if (arg) SkpLayout(*p, static_cast<const FrameSizedMsg*>(arg)->width, static_cast<const FrameSizedMsg*>(arg)->height);
            break;
        default: break;
    }
    return 0;
}
