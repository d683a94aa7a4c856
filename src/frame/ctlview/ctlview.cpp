/*
 * Shows one content frame through a clipping area and scrolls it with bars that come and go as the
 * content's size demands. Layout does the main work when the view is sized: it measures the
 * content, makes or removes the bars, places the header and area and reports a changed content
 * size to the parent. The scroll position lives in the bars alone, and ApplyOffsets turns it into
 * the area's child offset, so it must run after a position changes. Notifications from the bars
 * and the area arrive in ChildNotified, while ViewMsg serves the view's own messages and passes
 * unknown ones to the content.
 */
#include "frame/ctlview/ctlview.h"

#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "frame/ctlscroll/ctlscroll.h"
#include "frame/key/frkey.h"
#include "frame/margins/frmargins.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"

namespace {

struct View {
    int32_t step = CtlViewDefaultStep;
    FrameId frame = 0;
    // Reaches the bars in PlaceBar, so a change needs a new layout to take effect.
    uint32_t barsEnabled = 1;
    float size[2] = {0, 0};   // the content's size at the last layout
};

// The content area: clips the content and passes its children's own codes on.
uint32_t AreaProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto* n = static_cast<const FrameNotifyRecord*>(arg);
        // The resent notification comes from the area, a direct child of the view, which is what
        // ChildNotified requires before it relays it to the view's parent.
        if (n->code > FrameNotifyMouseDown) return FrameNotifyParent(msg->frame, n->code, n->arg, n->out);
    }
    return FrameCallBase(msg, arg, out);
}

FrameId ViewChild(FrameId view, uint32_t id) { return FrameGetChild(view, id); }
// The content is the area's child with id 0; the answer is 0 while either frame is missing.
FrameId Content(FrameId view) {
    const FrameId area = ViewChild(view, CtlViewArea);
    return area ? FrameGetChild(area, 0) : 0;
}

// A missing bar reads as all zeros, which is also what Layout reports for a bar it has removed.
CtlViewBarState BarState(FrameId bar) {
    CtlViewBarState s{0, 0, 0, 0};
    if (!bar) return s;
    int32_t range[2] = {0, 0};
    FrameSendMsg(bar, CtlMsgScrollGetPage, nullptr, &s.page);
    FrameSendMsg(bar, CtlMsgScrollGetRange, nullptr, range);
    FrameSendMsg(bar, CtlMsgScrollGetPos, nullptr, &s.pos);
    s.min = range[0];
    s.max = range[1];
    return s;
}

int32_t Position(FrameId bar) {
    int32_t pos = 0;
    if (bar) FrameSendMsg(bar, CtlMsgScrollGetPos, nullptr, &pos);
    return pos;
}

// Bar positions count from the left and from the top, while y grows upward. Positions 30 and 50
// give the offset (-30, 50): the content moves left and up, and what lies to the right and below
// comes into view.
void ApplyOffsets(FrameId view) {
    if (const FrameId area = ViewChild(view, CtlViewArea))
        FrameSetChildOffset(area, -float(Position(ViewChild(view, CtlViewHBar))), float(Position(ViewChild(view, CtlViewVBar))));
}

// The signed amount travels in the pointer argument itself. Positive amounts go the way of a line
// up.
void Smooth(FrameId bar, int32_t amount) { FrameSendMsg(bar, CtlMsgScrollSmooth, reinterpret_cast<void*>(intptr_t{amount}), nullptr); }

FrameId CreateChild(FrameId parent, uint32_t id, const FrameChildSpec& spec) {
    return FrameCreate(parent, spec.style | CtlChildStyle, id, spec.proc, spec.param, nullptr);
}

void SetContent(FrameId view, View& v, const FrameChildSpec& spec) {
    const FrameId area = ViewChild(view, CtlViewArea);
    ED_ASSERT(area);
    // The old content goes first, because Content finds its frame by id 0 and expects a single
    // one.
    FrameDestroyChildren(area);
    CreateChild(area, 0, spec);
    // Forgetting the old size makes the next layout notify the parent even if the new content
    // measures the same, unless it measures zero.
    v.size[0] = v.size[1] = 0;
    FrameInvalidatePosition(view);
}

// Makes or removes one bar and places it; answers the bar or 0.
FrameId PlaceBar(FrameId view, const View& v, bool show, uint32_t id, uint32_t style, uint32_t flags,
                 uint32_t edge, FrameProc skin, float rect[4]) {
    // A bar that stays keeps its scroll position from layout to layout; a removed one takes its
    // position with it. The rectangle is shared by the successive calls: a placed bar and its gap
    // are taken out of it, and a bar not shown leaves it untouched.
    FrameId bar = ViewChild(view, id);
    if (!show) {
        if (bar) FrameDestroy(bar);
        return 0;
    }
    if (!bar) {
        bar = FrameCreate(view, style, id, &CtlScrollProc, nullptr, nullptr);
        // The skin is attached when the bar is made, so a different skin does not reach a bar that
        // already exists.
        if (skin) FrameAddHandler(bar, skin, 0);
    }
    FrameEnable(bar, v.barsEnabled);
    MarginsPlace(bar, flags, rect, nullptr);
    MarginsApply(edge, rect, CtlViewBarGap);
    return bar;
}

void SetBar(FrameId bar, float extent, float content) {
    if (!bar) return;
    // Rounded up so the last fraction can still be reached: a content height of 300.2 gives the
    // range 0 to 301.
    const int32_t range[2] = {0, int32_t(std::ceil(content))};
    FrameSendMsg(bar, CtlMsgScrollSetRange, const_cast<int32_t*>(range), nullptr);
    FrameSendMsg(bar, CtlMsgScrollSetPage, reinterpret_cast<void*>(intptr_t(std::lround(extent))), nullptr);
}

// The content's measured size, held to what the view can place and scroll through.
void MeasureContent(float size[2], FrameId content, float w, float h) {
    FrameMeasure(size, content, w, h);
    // Infinities and NaN become 0, since clamp would let NaN through and SetBar later converts the
    // size to an integer, which is undefined for such values.
    for (int i = 0; i < 2; ++i) size[i] = std::isfinite(size[i]) ? std::clamp(size[i], 0.0f, CtlMaxExtent) : 0.0f;
}

// Measures first without bars to learn which are needed, then places them and measures again if
// they or the header changed the free space. Without content nothing is placed.
void Layout(FrameId view, View& v, float width, float height) {
    const FrameId content = Content(view);
    if (!content) return;
    const uint32_t style = FrameTestStyle(view, ~0u);
    const bool wantH = style & (CtlViewStyleHBottom | CtlViewStyleHTop);
    const bool wantV = style & (CtlViewStyleVLeft | CtlViewStyleVRight);
    float r[4] = {0, 0, width, height};
    const FrameId header = ViewChild(view, CtlViewHeader);
    // A disabled header takes no space, which is how CtlMsgViewEnableHeader hides its strip from
    // the layout.
    const bool headerShown = header && FrameIsEnabled(header);
    if (headerShown) {
        float extent[2] = {0, 0};
        MarginsPlaceFrame(header, MarginsConsumeY | MarginsTop | MarginsFillX, r, extent, nullptr);
    }
    const float free[2] = {r[2] - r[0], r[3] - r[1]};
    float size[2];
    // Zero leaves a direction unbounded. A direction that can scroll is measured that way to get
    // the content's full size; the other is held to the free space, so text can wrap to it.
    MeasureContent(size, content, wantH ? 0 : free[0], wantV ? 0 : free[1]);
    const float old[2] = {v.size[0], v.size[1]};
    // Read before PlaceBar, which may destroy the bars; the parent's note needs their earlier
    // state.
    const CtlViewBarState oldH = BarState(ViewChild(view, CtlViewHBar)), oldV = BarState(ViewChild(view, CtlViewVBar));
    FrameProc skin = nullptr;
    // Sent to the view itself so that a handler above can name a skin; without an answer it stays
    // null and the bars keep their default look.
    FrameSendMsg(view, CtlMsgViewSkin, nullptr, &skin);
    // Starts over with the whole rectangle. The bars take their edges first and the header gets
    // what they leave, so placing the header above served to find the free height.
    r[0] = r[1] = 0;
    r[2] = width;
    r[3] = height;

    const bool always = style & CtlViewStyleAlwaysBars;
    const bool left = style & CtlViewStyleVLeft;
    // The tolerance keeps rounding noise from raising a bar: with 100 free, a content height of
    // 100.05 gets none and 100.2 gets one.
    const FrameId vbar = PlaceBar(view, v, wantV && (always || size[1] > free[1] + 0.1f), CtlViewVBar, 0x100,
                                  left ? 0xC4u : 0xC8u, left ? MarginsLeft : MarginsRight, skin, r);
    const bool bottom = style & CtlViewStyleHBottom;
    const FrameId hbar =
        PlaceBar(view, v, wantH && (always || size[0] > free[0] + 0.1f), CtlViewHBar, 0x100 | CtlScrollStyleHorizontal,
                 bottom ? 0x121u : 0x130u, bottom ? MarginsBottom : MarginsTop, skin, r);
    if (headerShown) MarginsPlace(header, MarginsConsumeY | MarginsTop | MarginsFillX, r, nullptr);

    const float fit[2] = {r[2] - r[0], r[3] - r[1]};
    // A bar narrows the space, and wrapped content may grow taller in it. The choice of bars
    // stands; a direction with a bar stays unbounded and one without is held to the new space.
    if (fit[0] != free[0] || fit[1] != free[1]) MeasureContent(size, content, hbar ? 0 : fit[0], vbar ? 0 : fit[1]);
    SetBar(vbar, fit[1], size[1]);
    SetBar(hbar, fit[0], size[0]);
    const FrameId area = ViewChild(view, CtlViewArea);
    MarginsPlace(area, MarginsFillX | MarginsFillY, r, nullptr);
    // Alignment to the right matters just for content narrower than the area: 50 in 200 starts at
    // 150. Wider content starts at 0 and is scrolled.
    const float x = (style & CtlViewStyleRight) && size[0] < fit[0] ? fit[0] - size[0] : 0;
    // Lines up the top edges by default. Content of height 300 in an area of 100 gets y = -200,
    // and a vertical position of 200 lifts it by 200 to show its bottom.
    const float y = (style & CtlViewStyleBottom) && size[1] < fit[1] ? 0 : fit[1] - size[1];
    FrameSetRect(content, x, y, size[0], size[1]);
    // The bars may have been made, removed or given a new range above, so the offset is taken from
    // them again.
    ApplyOffsets(view);
    const bool wheel = (vbar && FrameIsEnabled(vbar)) || (hbar && FrameIsEnabled(hbar));
    // The view asks for the wheel just while an enabled bar can use it; otherwise the flag is
    // cleared.
    FrameSetMouseFlags(view, wheel ? FrMouseWheel : 0, FrMouseWheel);
    // A view resized around content of unchanged size sends no note.
    if (old[0] == size[0] && old[1] == size[1]) return;
    v.size[0] = size[0];
    v.size[1] = size[1];
    // The note lives on the stack, so a receiver that needs it later must copy it. The stored size
    // is updated first, because the parent may act on the view from within the notification.
    CtlViewLayoutNote note{{old[0], old[1]}, oldH, oldV, {size[0], size[1]},
                           BarState(hbar), BarState(vbar)};
    FrameNotifyParent(view, CtlViewNotifyLayout, &note, nullptr);
}

// A bar's request: lines and pages as smooth moves, a new position at once.
void BarNotified(FrameId view, const View& v, const FrameNotifyRecord& n) {
    const FrameId bar = n.frame;
    const int32_t page = BarState(bar).page;
    switch (n.code) {
        case CtlScrollLineUp: Smooth(bar, v.step); break;
        case CtlScrollLineDown: Smooth(bar, -v.step); break;
        // A page move leaves one step of overlap for the reader: a page of 200 and a step of 20
        // move by 180.
        case CtlScrollPageUp: Smooth(bar, page - v.step); break;
        case CtlScrollPageDown: Smooth(bar, v.step - page); break;
        case CtlScrollMoveTo:
            // The argument already holds the position in the form the bar's message takes, so it
            // is passed on unchanged.
            FrameSendMsg(bar, CtlMsgScrollSetPos, n.arg, nullptr);
            ApplyOffsets(view);
            break;
        default: break;
    }
}

uint32_t ChildNotified(const FrameMsg* msg, View& v, const FrameNotifyRecord& n) {
    const FrameId view = msg->frame;
    // Child ids mean something just among the view's direct children; a deeper frame could carry
    // the same id as a bar.
    if (!n.frame || FrameGetParent(n.frame) != view) return FrameCallBase(msg, const_cast<FrameNotifyRecord*>(&n), nullptr);
    switch (n.childId) {
        case CtlViewArea:
            // The content's size may have changed with its children: lay out again.
            if (n.code == FrameNotifyPosition) FrameInvalidatePosition(view);
            if (n.code > FrameNotifyMouseDown) FrameNotifyParent(view, n.code, n.arg, n.out);
            return 0;
        case CtlViewHeader:
            // The header's notifications end here and do not reach the view's parent.
            return 0;
        case CtlViewHBar:
        case CtlViewVBar:
            BarNotified(view, v, n);
            return 0;
        default:
            return FrameCallBase(msg, const_cast<FrameNotifyRecord*>(&n), nullptr);
    }
}

// Takes a rectangle in the content's own coordinates, ordered left, bottom, right, top. A
// direction without a bar is left alone.
void ShowRect(FrameId view, const float* r) {
    ED_ASSERT(r[0] <= r[2] && r[1] <= r[3]);
    if (const FrameId h = ViewChild(view, CtlViewHBar)) {
        int32_t span[2] = {int32_t(std::floor(r[0])), int32_t(std::ceil(r[2]))};
        FrameSendMsg(h, CtlMsgScrollShowSpan, span, nullptr);
    }
    if (const FrameId vb = ViewChild(view, CtlViewVBar)) {
        const int32_t max = BarState(vb).max;
        // Turns upward y into distance from the top, rounding outward so the whole rectangle
        // shows. With a maximum of 300, bottom 40.5 and top 59.2 give the span 240 to 260.
        int32_t span[2] = {max - int32_t(std::ceil(r[3])), max - int32_t(std::floor(r[1]))};
        FrameSendMsg(vb, CtlMsgScrollShowSpan, span, nullptr);
    }
}

void SetPos(FrameId view, uint32_t id, intptr_t pos) {
    const FrameId bar = ViewChild(view, id);
    // Without a bar the position is dropped, not remembered, so a position set before a layout has
    // made the bar has no effect.
    if (!bar || Position(bar) == pos) return;
    FrameSendMsg(bar, CtlMsgScrollSetPos, reinterpret_cast<void*>(pos), nullptr);
    ApplyOffsets(view);
}

uint32_t ViewMsg(const FrameMsg* msg, View& v, void* arg, void* out) {
    const FrameId view = msg->frame;
    const auto value = reinterpret_cast<intptr_t>(arg);
    switch (msg->msg) {
        case CtlMsgViewEnableHeader: {
            const FrameId header = ViewChild(view, CtlViewHeader);
            ED_ASSERT(header);
            if (!header) return 0;
            FrameEnable(header, value ? 1 : 0);
            FrameInvalidatePosition(view);
            return 0;
        }
        case CtlMsgViewSetVPos: SetPos(view, CtlViewVBar, value); return 0;
        case CtlMsgViewSetHPos: SetPos(view, CtlViewHBar, value); return 0;
        case CtlMsgViewSetContent: SetContent(view, v, *static_cast<const FrameChildSpec*>(arg)); return 0;
        case CtlMsgViewSetStep: v.step = int32_t(value); return 0;
        case CtlMsgViewSetHeader:
            // The old header goes first, since both would carry the same id and lookups go by id.
            if (const FrameId old = ViewChild(view, CtlViewHeader)) FrameDestroy(old);
            CreateChild(view, CtlViewHeader, *static_cast<const FrameChildSpec*>(arg));
            FrameInvalidatePosition(view);
            return 0;
        case CtlMsgViewShowRect: ShowRect(view, static_cast<const float*>(arg)); return 0;
        case CtlMsgViewEnableBars:
            v.barsEnabled = value ? 1 : 0;
            FrameInvalidatePosition(view);
            return 0;
        case CtlMsgViewGetVState:
            if (out) *static_cast<CtlViewBarState*>(out) = BarState(ViewChild(view, CtlViewVBar));
            return 0;
        case CtlMsgViewGetHState:
            if (out) *static_cast<CtlViewBarState*>(out) = BarState(ViewChild(view, CtlViewHBar));
            return 0;
        case CtlMsgViewGetContent:
            if (out) *static_cast<FrameId*>(out) = Content(view);
            return 0;
        case CtlMsgViewGetHeader:
            if (out) *static_cast<FrameId*>(out) = ViewChild(view, CtlViewHeader);
            return 0;
        case CtlMsgViewSkin:
            // Named here so that it goes to the base and not to the content through the default
            // case, where a nested view could answer for this one.
            return FrameCallBase(msg, arg, out);
        default:
            // Makes the view transparent: a caller can send the content's own messages to the view
            // without knowing the content frame.
            if (const FrameId content = Content(view)) return FrameSendMsg(content, msg->msg, arg, out);
            return FrameCallBase(msg, arg, out);
    }
}

}  // namespace

uint32_t CtlViewProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId view = msg->frame;
    switch (msg->msg) {
        case FrameMsgAttach: {
            ED_ASSERT(*msg->param == nullptr);
            // Each bar can sit on one edge, so the two styles for a direction exclude each other.
            ED_ASSERT(!((msg->style & CtlViewStyleHBottom) && (msg->style & CtlViewStyleHTop)));
            ED_ASSERT(!((msg->style & CtlViewStyleVLeft) && (msg->style & CtlViewStyleVRight)));
            auto* v = new View;
            // The View is stored before the children are made, so that a notification raised
            // during their creation can find it.
            v->frame = view;
            *msg->param = v;
            // The area has to exist before SetContent, which puts the content inside it.
            const FrameId area = FrameCreate(view, CtlChildStyle, CtlViewArea, &AreaProc, nullptr, nullptr);
            FrameSetMouseFlags(area, 0, ~0u);
            const auto* spec = *static_cast<const FrameChildSpec* const*>(arg);
            // A null specification leaves the view empty until CtlMsgViewSetContent arrives.
            if (spec) SetContent(view, *v, *spec);
            return 0;
        }
        case FrameMsgDetach:
            delete CtlTakeObject<View>(msg);
            return 0;
        default:
            break;
    }
    View* v = CtlObject<View>(msg);
    if (!v) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgWheel: {
            // The wheel's movement comes in the button field. Only its sign counts, so one message
            // moves one step however large the movement.
            const auto delta = int32_t(static_cast<const FrMouseMsg*>(arg)->button);
            FrameId bar = ViewChild(view, CtlViewVBar);
            // The wheel drives the vertical bar if there is one and the horizontal bar otherwise.
            if (!bar) bar = ViewChild(view, CtlViewHBar);
            if (bar) Smooth(bar, delta <= 0 ? v->step : -v->step);
            break;
        }
        case FrameMsgNotifyParent:
            return ChildNotified(msg, *v, *static_cast<const FrameNotifyRecord*>(arg));
        case FrameMsgSized: {
            const auto* s = static_cast<const FrameSizedMsg*>(arg);
            Layout(view, *v, s->width, s->height);
            break;
        }
        case FrameMsgMeasure: {
            const FrameId content = Content(view);
            if (!content) break;
            auto* m = static_cast<FrameMeasureMsg*>(arg);
            float size[2];
            MeasureContent(size, content, m->width, m->height);
            // A limit of zero or less means none, so the content's full size is wanted in that
            // direction.
            m->desired[0] = m->width > 0 ? std::fmin(size[0], m->width) : size[0];
            m->desired[1] = m->height > 0 ? std::fmin(size[1], m->height) : size[1];
            break;
        }
        case FrameMsgFocus:
            // The content gets the focus message as well as the view's base, which still runs
            // below.
            if (const FrameId content = Content(view)) FrameHandlerSend(content, FrameMsgFocus, arg, out);
            break;
        default:
            if (msg->msg >= FrameMsgFirstUser) return ViewMsg(msg, *v, arg, out);
            break;
    }
    return FrameCallBase(msg, arg, out);
}

namespace {
// Answers 0 when nothing fills in the id, the same value as for a missing frame.
FrameId QueryId(FrameId view, uint32_t msg) {
    FrameId id = 0;
    FrameSendMsg(view, msg, nullptr, &id);
    return id;
}
// The number travels in the pointer itself. ViewMsg reads it back as a signed value, so negative
// numbers survive.
void SendValue(FrameId view, uint32_t msg, intptr_t value) {
    FrameSendMsg(view, msg, reinterpret_cast<void*>(value), nullptr);
}
}  // namespace

FrameId CtlViewGetHeader(FrameId view) { return QueryId(view, CtlMsgViewGetHeader); }
FrameId CtlViewGetContent(FrameId view) { return QueryId(view, CtlMsgViewGetContent); }
void CtlViewGetHScroll(FrameId view, CtlViewBarState* out) {
    ED_ASSERT(out);
    *out = {0, 0, 0, 0};
    FrameSendMsg(view, CtlMsgViewGetHState, nullptr, out);
}
void CtlViewGetVScroll(FrameId view, CtlViewBarState* out) {
    ED_ASSERT(out);
    *out = {0, 0, 0, 0};
    FrameSendMsg(view, CtlMsgViewGetVState, nullptr, out);
}
void CtlViewEnableScroll(FrameId view, uint32_t enable) { SendValue(view, CtlMsgViewEnableBars, enable); }
void CtlViewShowRect(FrameId view, const float rect[4]) {
    FrameSendMsg(view, CtlMsgViewShowRect, const_cast<float*>(rect), nullptr);
}
void CtlViewSetHeader(FrameId view, uint32_t style, FrameProc proc, void* param) {
    // The specification is on the stack, which is enough because ViewMsg creates the header before
    // the send returns.
    FrameChildSpec spec{style, CtlViewHeader, proc, param};
    FrameSendMsg(view, CtlMsgViewSetHeader, &spec, nullptr);
}
void CtlViewSetHScrollPos(FrameId view, int32_t pos) { SendValue(view, CtlMsgViewSetHPos, pos); }
void CtlViewSetStep(FrameId view, int32_t step) { SendValue(view, CtlMsgViewSetStep, step); }
void CtlViewSetContent(FrameId view, uint32_t style, FrameProc proc, void* param) {
    FrameChildSpec spec{style, 0, proc, param};
    FrameSendMsg(view, CtlMsgViewSetContent, &spec, nullptr);
}
void CtlViewSetVScrollPos(FrameId view, int32_t pos) { SendValue(view, CtlMsgViewSetVPos, pos); }
// A header must have been set before this call; ViewMsg asserts it and otherwise ignores the
// request.
void CtlViewEnableHeader(FrameId view, uint32_t enable) { SendValue(view, CtlMsgViewEnableHeader, enable); }
