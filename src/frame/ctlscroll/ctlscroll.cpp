/*
 * Turns pointer, key and timer input on a scroll bar into notifications to the parent, and draws
 * arrows, track and thumb from a position, a page and a range. User input does not change the
 * stored position: the bar asks for a move, and the parent answers by setting the position, which
 * is clamped and redrawn. Geometry is recomputed from the size, the style and that state whenever
 * it is needed, so drawing, hit tests and dragging agree. An axis object hides the orientation.
 * Since a parent may destroy the bar while handling a notification, each notification is followed
 * by a validity check or by no further use of the bar.
 */
#include "frame/ctlscroll/ctlscroll.h"

#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/key/frkey.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/timer/frtimer.h"

namespace {

constexpr uint32_t kTrackLayer = 4, kThumbLayer = 5;
// Seconds from the press to the first repeat, then between later repeats.
constexpr float kFirstRepeat = 0.5f, kRepeat = 0.1f;
constexpr uint32_t kPageDown = 26, kPageUp = 27, kDown = 28, kLeft = 29, kRight = 30, kUp = 31;

// The operations that differ between the two orientations; positions advance from the
// min end (top, left) toward the max end (bottom, right).
struct Axis {
    virtual ~Axis() = default;
    // In these operations a and b are the coordinates where the track meets the arrows, a at the
    // max end and b at the min end. With y growing upward, a vertical bar 200 high with arrows of
    // 16 has a = 16 and b = 184; a horizontal one 200 wide has a = 184 and b = 16.
    virtual void MaxArrow(float w, float h, float a, float out[4]) const = 0;
    virtual void MinArrow(float w, float h, float b, float out[4]) const = 0;
    // The rectangle spanning the bar's thickness between u and v, which may come in either order.
    virtual void Between(float w, float h, float u, float v, float out[4]) const = 0;
    // Whether u lies beyond v toward the min end.
    virtual bool TowardMin(float u, float v) const = 0;
    virtual float ArrowBoundary(float w, float h, float length) const = 0;
    virtual float TrackStart(float w, float h, float a) const = 0;
    virtual float ThumbEnd(float start, float length) const = 0;
    // The edge k positions away from the track start, where step is the length of one position.
    virtual float ThumbStart(float b, float step, float k) const = 0;
    // The dragged thumb's min-end edge for the pointer and grab offset.
    virtual float DraggedStart(float mouse, float grab, float a, float b, float t) const = 0;
    // Distance of an edge from the track start toward the max end.
    virtual float FromTrackStart(float v, float b) const = 0;
    virtual float Coordinate(float x, float y) const = 0;
    virtual float Extent(float w, float h) const = 0;
};

struct Vertical final : Axis {
    void MaxArrow(float w, float, float a, float out[4]) const override { Set(out, 0, 0, w, a); }
    void MinArrow(float w, float h, float b, float out[4]) const override { Set(out, 0, b, w, h); }
    void Between(float w, float, float u, float v, float out[4]) const override {
        Set(out, 0, std::min(u, v), w, std::max(u, v));
    }
    bool TowardMin(float u, float v) const override { return u > v; }
    // An arrow gets at most half the bar, so on a bar 20 high with arrows of 16 both shrink to 10
    // and the track is empty.
    float ArrowBoundary(float, float h, float length) const override { return std::min(h / 2, length); }
    float TrackStart(float, float h, float a) const override { return h - a; }
    float ThumbEnd(float start, float length) const override { return start - length; }
    float ThumbStart(float b, float step, float k) const override { return b - step * k; }
    float DraggedStart(float mouse, float grab, float a, float b, float t) const override {
        // Limited so that the whole thumb stays in the track: with a = 16, b = 184 and a thumb of
        // 42, the edge stays between 58 and 184.
        return std::max(a + t, std::min(mouse + grab, b));
    }
    float FromTrackStart(float v, float b) const override { return b - v; }
    float Coordinate(float, float y) const override { return y; }
    float Extent(float, float h) const override { return h; }
    static void Set(float out[4], float l, float b, float r, float t) { out[0] = l, out[1] = b, out[2] = r, out[3] = t; }
};

struct Horizontal final : Axis {
    void MaxArrow(float w, float h, float a, float out[4]) const override { Vertical::Set(out, a, 0, w, h); }
    void MinArrow(float, float h, float b, float out[4]) const override { Vertical::Set(out, 0, 0, b, h); }
    void Between(float, float h, float u, float v, float out[4]) const override {
        Vertical::Set(out, std::min(u, v), 0, std::max(u, v), h);
    }
    bool TowardMin(float u, float v) const override { return u < v; }
    // The same half-bar limit as in the vertical case, seen from the right: the boundary does not
    // go left of the middle.
    float ArrowBoundary(float w, float, float length) const override { return std::max(w / 2, w - length); }
    float TrackStart(float w, float, float a) const override { return w - a; }
    float ThumbEnd(float start, float length) const override { return start + length; }
    float ThumbStart(float b, float step, float k) const override { return b + step * k; }
    float DraggedStart(float mouse, float grab, float a, float b, float t) const override {
        return std::max(b, std::min(mouse - grab, a - t));
    }
    float FromTrackStart(float v, float b) const override { return v - b; }
    float Coordinate(float x, float) const override { return x; }
    float Extent(float w, float) const override { return w; }
};

// The axes hold no state, so all bars share these two, and comparing a bar's axis pointer with
// &kHorizontal tells its orientation.
const Vertical kVertical;
const Horizontal kHorizontal;

const Axis& AxisOf(uint32_t style) {
    return (style & CtlScrollStyleHorizontal) ? static_cast<const Axis&>(kHorizontal) : kVertical;
}

struct Bar {
    // Chosen from the style at attach. Geometry picks its axis from the current style instead, so
    // the horizontal bit has to stay as it was at attach.
    const Axis* axis;
    float width = 0, height = 0;
    // The part under the pointer when the button went down, 0 when there is none. While it is the
    // thumb, the thumb is placed by mouse and grab and not by state.pos.
    uint32_t pressed = 0;
    float mouse = 0;
    CtlScrollState state{0, 0, 0, 0};
    // Distance from the thumb's min-end edge to the pointer at the press, kept so that the thumb
    // does not jump under the pointer.
    float grab = 0;
    bool smoothing = false;
    // The whole distance of the smooth run, of which elapsed seconds have been played.
    int32_t total = 0;
    float elapsed = 0;
};

// Asks for thickness and arrow length; both stay 0 when nobody answers, and callers then use their
// own defaults.
void Metrics(FrameId frame, float out[2]) {
    out[0] = out[1] = 0;
    FrameSendMsg(frame, CtlMsgScrollMetrics, nullptr, out);
}

float ArrowLength(FrameId frame, const Bar& b) {
    float m[2];
    Metrics(frame, m);
    if (m[1] > 0) return m[1];
    // Without a metric the arrow is as long as the bar is thick, which makes it square.
    return (b.axis == &kHorizontal) ? b.height : b.width;
}

CtlScrollGeometry Geometry(FrameId frame, const Bar& b) {
    return CtlScrollMeasureGeometry(FrameTestStyle(frame, ~0u), b.width, b.height, ArrowLength(frame, b), b.state);
}

// The thumb's min-end edge: under the pointer while it is dragged.
float ThumbStart(const Bar& b, const CtlScrollGeometry& g) {
    if (b.pressed == CtlScrollPartThumb) return b.axis->DraggedStart(b.mouse, b.grab, g.a, g.b, g.thumb);
    return g.thumbStart;
}

// Looks only along the bar's axis, so a pointer that drifts sideways still hits the same part.
// With a = 16, b = 184 and a thumb from 100 down to 58 on a vertical bar, 190 is the min arrow,
// 110 the track before the thumb, 90 the thumb with grab 10, and 50 the track after it.
uint32_t HitTest(const Bar& b, const CtlScrollGeometry& g, float v, float* grab) {
    const Axis& x = *b.axis;
    if (v < 0 || v > x.Extent(b.width, b.height)) return 0;
    if (x.TowardMin(v, g.b)) return CtlScrollPartMinArrow;
    if (x.TowardMin(g.a, v)) return CtlScrollPartMaxArrow;
    const float start = ThumbStart(b, g), end = x.ThumbEnd(start, g.thumb);
    if (x.TowardMin(v, start)) return CtlScrollPartTrackMin;
    if (x.TowardMin(end, v)) return CtlScrollPartTrackMax;
    if (grab) *grab = std::fabs(start - v);
    return CtlScrollPartThumb;
}

// Takes 64 bits so that callers can add steps and offsets without overflow, and narrows before
// applying the range.
int32_t Clamp(const Bar& b, int64_t p) {
    const int64_t limited = std::clamp<int64_t>(p, INT32_MIN, INT32_MAX);
    return CtlScrollClamp(int32_t(limited), b.state.page, b.state.min, b.state.max);
}

// Notifies and answers whether the bar still lives.
bool Notify(FrameId frame, uint32_t code, intptr_t value) {
    FrameNotifyParent(frame, code, reinterpret_cast<void*>(value), nullptr);
    return FrameIsValid(frame) != 0;
}

// The codes named Up go with a rising position and those named Down with a falling one. Positions
// rise toward the max end, or toward the min end in the reversed style, so the flip keeps the
// thumb moving toward the end that was pressed.
uint32_t LineCode(uint32_t style, bool towardMax, bool page) {
    const bool reversed = (style & CtlScrollStyleReversed) != 0;
    const bool max = towardMax != reversed;
    return page ? (max ? CtlScrollPageUp : CtlScrollPageDown) : (max ? CtlScrollLineUp : CtlScrollLineDown);
}

// Acts once for the pressed part while the pointer still hits it.
bool Act(FrameId frame, const Bar& b) {
    if (b.pressed < CtlScrollPartMaxArrow || b.pressed > CtlScrollPartTrackMin) return true;
    const CtlScrollGeometry g = Geometry(frame, b);
    // When the pointer has left the pressed part, or the thumb has arrived under it, nothing is
    // sent, but true is returned so that the repeat goes on and resumes if the pointer hits the
    // part again.
    if (HitTest(b, g, b.mouse, nullptr) != b.pressed) return true;
    const uint32_t style = FrameTestStyle(frame, ~0u);
    const bool towardMax = b.pressed == CtlScrollPartMaxArrow || b.pressed == CtlScrollPartTrackMax;
    const bool page = b.pressed == CtlScrollPartTrackMax || b.pressed == CtlScrollPartTrackMin;
    return Notify(frame, LineCode(style, towardMax, page), 0);
}

// The inverse of the placement in CtlScrollMeasureGeometry. With g.b = 184, grab 10 and step 1.68,
// a vertical pointer at 73.2 gives 100.8 / 1.68 = 60 positions from the track start; over 0 to 99
// with page 25 that is position 60, or 75 - 60 = 15 when reversed.
int32_t DraggedPosition(FrameId frame, const Bar& b, const CtlScrollGeometry& g, float v) {
    int64_t k = 0;
    // The step is 0 when the page covers the whole range; k then stays 0.
    if (g.step > 0) k = std::llround((b.axis->FromTrackStart(v, g.b) - b.grab) / g.step);
    const CtlScrollState& s = b.state;
    const int64_t p = FrameTestStyle(frame, CtlScrollStyleReversed) ? int64_t{s.max} - s.page + 1 - k : s.min + k;
    return Clamp(b, p);
}

void Draw(FrameId frame, Bar& b, const FrameBuildMsg& m) {
    // Stored because hit tests between drawings measure against the same size.
    b.width = m.width;
    b.height = m.height;
    const CtlScrollGeometry g = Geometry(frame, b);
    const Axis& x = *b.axis;
    const bool arrowsOnly = FrameTestStyle(frame, CtlScrollStyleArrowsOnly) != 0;
    auto paint = [&](uint32_t part, const float r[4], uint32_t layer) {
        // Empty rectangles are dropped, such as the track of a bar whose arrows take all its
        // length.
        if (r[2] > r[0] && r[3] > r[1] && FrameIsValid(frame)) FrameSendPaint(frame, part, 0, r, layer, 0);
    };
    float r[4];
    if ((m.mask & (1u << kThumbLayer)) && !arrowsOnly) {
        const float start = ThumbStart(b, g);
        x.Between(b.width, b.height, start, x.ThumbEnd(start, g.thumb), r);
        paint(4, r, kThumbLayer);
    }
    if (m.mask & (1u << kTrackLayer)) {
        if (!arrowsOnly) {
            x.Between(b.width, b.height, g.a, g.b, r);
            paint(3, r, kTrackLayer);
        }
        x.MinArrow(b.width, b.height, g.b, r);
        paint(2, r, kTrackLayer);
        x.MaxArrow(b.width, b.height, g.a, r);
        paint(1, r, kTrackLayer);
    }
}

void Measure(FrameId frame, const Bar& b, const FrameMeasureMsg& m) {
    float metrics[2];
    Metrics(frame, metrics);
    // With no metrics the bar is 12 thick and at least 24 long, room for two arrows. Unless it
    // shows arrows only, it also takes the length offered.
    const float thickness = metrics[0] > 0 ? metrics[0] : 12;
    float length = metrics[1] > 0 ? 2 * metrics[1] : 24;
    const bool horizontal = b.axis == &kHorizontal;
    if (!FrameTestStyle(frame, CtlScrollStyleArrowsOnly)) length = std::max(length, horizontal ? m.width : m.height);
    m.desired[0] = horizontal ? length : thickness;
    m.desired[1] = horizontal ? thickness : length;
}

void TimeStep(FrameId frame, Bar& b, float seconds) {
    // The subscription outlives the run by one step: the end of a run or a button press only
    // clears the flag, and the next time step unsubscribes.
    if (!b.smoothing) {
        FrameUnregisterNotify(frame, FrNotifyTimeStep);
        return;
    }
    const float e1 = std::min(b.elapsed + std::max(seconds, 0.0f), CtlScrollSmoothSeconds);
    const int32_t step = CtlScrollSmoothStep(b.total, b.elapsed, e1);
    b.elapsed = e1;
    // Cleared before the notification, because the parent may start another run or destroy the bar
    // while handling it.
    if (e1 >= CtlScrollSmoothSeconds) b.smoothing = false;
    // The step is added to the position as it stands now, so the run advances only if the parent
    // sets each position it is sent.
    Notify(frame, CtlScrollMoveTo, Clamp(b, int64_t{b.state.pos} + step));
}

// After a change of page or range the old position may lie outside the new limits. It is corrected
// silently, without a notification to the parent.
void Restate(FrameId frame, Bar& b) {
    b.state.pos = Clamp(b, b.state.pos);
    FrameInvalidateLayers(frame, 1u << kThumbLayer);
}

// Asks for the smallest move that brings the span into view, with span[1] taken as the end just
// past it. At position 20 with page 10, the span 28 to 35 asks for 25 and the span 5 to 12 asks
// for 5.
void ShowSpan(FrameId frame, const Bar& b, const int32_t span[2]) {
    ED_ASSERT(span[1] >= span[0]);
    const int64_t p = b.state.pos, g = b.state.page;
    const bool before = span[0] < p, after = span[1] > p + g, fits = int64_t{span[1]} - span[0] <= g;
    // Equal flags mean that the span is already visible, or that it sticks out on both sides and
    // fills the page anyway.
    if (before == after) return;
    // A span longer than the page is aligned by its nearer end, so that the page is filled with
    // it: from position 20 with page 10, the span 25 to 45 asks for 25.
    const int64_t target = before == fits ? span[0] : span[1] - g;
    Notify(frame, CtlScrollMoveTo, Clamp(b, target));
}

uint32_t ControlMsg(const FrameMsg* msg, Bar& b, void* arg, void* out) {
    const FrameId frame = msg->frame;
    const auto value = reinterpret_cast<intptr_t>(arg);
    switch (msg->msg) {
        case CtlMsgScrollPressed:
            if (out) *static_cast<uint32_t*>(out) = b.pressed;
            return 0;
        case CtlMsgScrollGetPage:
            if (out) *static_cast<int32_t*>(out) = b.state.page;
            return 0;
        case CtlMsgScrollGetPos:
            if (out) *static_cast<int32_t*>(out) = b.state.pos;
            return 0;
        case CtlMsgScrollGetRange:
            if (out) {
                static_cast<int32_t*>(out)[0] = b.state.min;
                static_cast<int32_t*>(out)[1] = b.state.max;
            }
            return 0;
        case CtlMsgScrollSmooth:
            // A new request replaces a run in progress, and what was left of the old distance is
            // dropped.
            b.smoothing = true;
            b.total = int32_t(value);
            b.elapsed = 0;
            FrameRegisterNotify(frame, FrNotifyTimeStep);
            return 0;
        case CtlMsgScrollShowSpan:
            ShowSpan(frame, b, static_cast<const int32_t*>(arg));
            return 0;
        case CtlMsgScrollSetPage:
            // At least 1, so the page used in the geometry is positive.
            b.state.page = int32_t(std::max<intptr_t>(1, std::min<intptr_t>(value, INT32_MAX)));
            Restate(frame, b);
            return 0;
        case CtlMsgScrollSetPos:
            // Clamped against the page and range held now, so an owner changing them all has to
            // send the position last: with 0 to 99 and page 25, a position of 90 becomes 75.
            b.state.pos = Clamp(b, value);
            FrameInvalidateLayers(frame, 1u << kThumbLayer);
            return 0;
        case CtlMsgScrollSetRange: {
            const auto* r = static_cast<const int32_t*>(arg);
            ED_ASSERT(r[1] >= r[0]);
            if (r[1] < r[0]) return 0;
            b.state.min = r[0];
            b.state.max = r[1];
            Restate(frame, b);
            return 0;
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}

// Keys follow the same rule as the arrows and the track, including the flip for the reversed
// style; 0 means that the key is not one of the bar's.
uint32_t KeyCode(uint32_t style, uint32_t key) {
    switch (key) {
        case kPageDown: return LineCode(style, true, true);
        case kPageUp: return LineCode(style, false, true);
        case kDown:
        case kRight: return LineCode(style, true, false);
        case kLeft:
        case kUp: return LineCode(style, false, false);
        default: return 0;
    }
}

uint32_t Colour(uint32_t part) {
    switch (part) {
        case 1:
        case 2: return CtlScrollArrowColour;
        case 3: return CtlScrollTrackColour;
        case 4: return CtlScrollThumbColour;
        default: return 0;
    }
}

void ButtonDown(FrameId frame, Bar& b, const FrMouseMsg& m) {
    // Starts only with button 0 and no other button held.
    if (m.button != 0 || m.held != 1) return;
    b.smoothing = false;
    b.mouse = b.axis->Coordinate(m.x, m.y);
    // Cleared before the hit test, which would otherwise place the thumb by the old grab if the
    // thumb was the part pressed last.
    b.pressed = 0;
    b.pressed = HitTest(b, Geometry(frame, b), b.mouse, &b.grab);
    FrameInvalidate(frame);
    if (b.pressed < CtlScrollPartMaxArrow || b.pressed > CtlScrollPartTrackMin) return;
    // The first action comes at once and the repeats follow from the timer. If the parent
    // destroyed the bar, no timer may be set.
    if (!Act(frame, b)) return;
    FrameKillTimer(frame, 0);
    FrameSetTimer(frame, 0, kFirstRepeat);
}

void PointerMoved(FrameId frame, Bar& b, const FrMouseMsg& m) {
    if (!(m.held & 1)) return;
    const float v = b.axis->Coordinate(m.x, m.y);
    if (b.pressed != CtlScrollPartThumb) {
        // Remembered for the repeat timer, whose action tests whether the pointer is still on the
        // pressed part.
        b.mouse = v;
        return;
    }
    const CtlScrollGeometry g = Geometry(frame, b);
    // Old and new pointer coordinates are both converted with the same geometry, so the parent
    // hears of a move only when the rounded position changes, while the thumb is redrawn on each
    // move and follows smoothly.
    const int32_t before = DraggedPosition(frame, b, g, b.mouse);
    const int32_t after = DraggedPosition(frame, b, g, v);
    b.mouse = v;
    if (before != after && !Notify(frame, CtlScrollMoveTo, after)) return;
    FrameInvalidateLayers(frame, 1u << kThumbLayer);
}

}  // namespace

// The last position is the one whose page ends at max: for 0 to 99 with page 25 it is 99 - 25 + 1
// = 75. A page that covers the whole range leaves only min. The sums are in 64 bits because max -
// min can exceed 32.
int32_t CtlScrollClamp(int32_t p, int32_t page, int32_t min, int32_t max) {
    if (int64_t{page} >= int64_t{max} - min + 1) return min;
    return int32_t(std::clamp<int64_t>(p, min, int64_t{max} - page + 1));
}

int32_t CtlScrollSmoothStep(int32_t total, float e0, float e1) {
    auto f = [](double e) {
        const double x = 1 - 4 * e;
        return 1 - x * x;
    };
    return int32_t(std::llround(total * f(e1)) - std::llround(total * f(e0)));
}

CtlScrollGeometry CtlScrollMeasureGeometry(uint32_t style, float width, float height, float arrowLength,
                                           const CtlScrollState& s) {
    const Axis& x = AxisOf(style);
    CtlScrollGeometry g{};
    g.a = x.ArrowBoundary(width, height, arrowLength);
    g.b = x.TrackStart(width, height, g.a);
    g.track = std::fabs(g.b - g.a);
    // Both ends count, so 0 to 99 is 100 positions. On a vertical bar 200 high with arrows of 16
    // the track is 168; page 25 gives a thumb of 42 and a step of 126 / 75 = 1.68, and position 50
    // puts the thumb from 184 - 84 = 100 down to 58.
    const int64_t n = int64_t{s.max} - s.min + 1;
    if (s.page < n) {
        g.thumb = float(double(g.track) * s.page / double(n));
        // Keeps the thumb large enough to grab, yet within half the track. The step is computed
        // afterwards from the length really left, so the last position still brings the thumb to
        // the end of the track.
        if (g.thumb < 32) g.thumb = std::min(g.track / 2, 32.0f);
        g.step = float((g.track - g.thumb) / double(n - s.page));
    } else {
        g.thumb = g.track;
        g.step = 0;
    }
    // Positions counted from the track start; reversed, the count runs back from the last
    // position, so position 50 of the example becomes 75 - 50 = 25.
    const int64_t k = (style & CtlScrollStyleReversed) ? int64_t{s.max} - s.page + 1 - s.pos : int64_t{s.pos} - s.min;
    g.thumbStart = x.ThumbStart(g.b, g.step, float(k));
    g.thumbEnd = x.ThumbEnd(g.thumbStart, g.thumb);
    return g;
}

uint32_t CtlScrollProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach: {
            ED_ASSERT(*msg->param == nullptr);
            auto* b = new Bar;
            b->axis = &AxisOf(msg->style);
            *msg->param = b;
            return 0;
        }
        case FrameMsgDetach:
            delete CtlTakeObject<Bar>(msg);
            return 0;
        default:
            break;
    }
    Bar* b = CtlObject<Bar>(msg);
    if (!b) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgPaint: {
            const auto* p = static_cast<const FramePaintMsg*>(arg);
            const uint32_t colour = Colour(p->value0);
            // Part numbers other than the four that Draw sends are left to the base.
            if (!colour) break;
            FrPaintSolidRect(frame, p->value1, p->rect, colour);
            return 0;
        }
        case FrameMsgBuildLayers:
            Draw(frame, *b, *static_cast<const FrameBuildMsg*>(arg));
            break;
        case FrameMsgSized: {
            // Hit tests before the first drawing use the size too.
            const auto* s = static_cast<const FrameSizedMsg*>(arg);
            b->width = s->width;
            b->height = s->height;
            break;
        }
        case FrameMsgKeyDown:
            if (const uint32_t code = KeyCode(msg->style, static_cast<const FrKeyMsg*>(arg)->code)) {
                // The bar is gone, so the base must not be called for it.
                if (!Notify(frame, code, 0)) return 1;
            }
            break;
        case FrameMsgButtonDown:
            ButtonDown(frame, *b, *static_cast<const FrMouseMsg*>(arg));
            if (!FrameIsValid(frame)) return 0;
            break;
        case FrameMsgPointerMoved:
            PointerMoved(frame, *b, *static_cast<const FrMouseMsg*>(arg));
            if (!FrameIsValid(frame)) return 0;
            break;
        case FrameMsgButtonUp:
            if (static_cast<const FrMouseMsg*>(arg)->button == 0) {
                // From here the thumb is placed by state.pos again, so it falls back if the parent
                // did not take the dragged position.
                b->pressed = 0;
                FrameInvalidate(frame);
                FrameKillTimer(frame, 0);
            }
            break;
        case FrameMsgMeasure:
            Measure(frame, *b, *static_cast<const FrameMeasureMsg*>(arg));
            break;
        case FrameMsgTimer:
            if (static_cast<const FrameTimerMsg*>(arg)->id != 0) break;
            if (b->pressed < CtlScrollPartMaxArrow || b->pressed > CtlScrollPartTrackMin) break;
            if (!Act(frame, *b)) return 0;
            // Replaces the longer first delay with the short interval.
            FrameKillTimer(frame, 0);
            FrameSetTimer(frame, 0, kRepeat);
            break;
        case FrNotifyTimeStep:
            TimeStep(frame, *b, static_cast<const FrTimeStepMsg*>(arg)->smoothed);
            if (!FrameIsValid(frame)) return 0;
            break;
        default:
            if (msg->msg >= FrameMsgFirstUser && msg->msg <= CtlMsgScrollSetRange) return ControlMsg(msg, *b, arg, out);
            break;
    }
    return FrameCallBase(msg, arg, out);
}

// True when the range has more positions than one page shows: 0 to 99 needs the bar with page 25
// but not with page 100. Unanswered messages leave zeros, and 0 < 1 counts as needed.
bool CtlScrollIsNeeded(FrameId bar) {
    int32_t range[2] = {0, 0}, page = 0;
    FrameSendMsg(bar, CtlMsgScrollGetRange, nullptr, range);
    FrameSendMsg(bar, CtlMsgScrollGetPage, nullptr, &page);
    return int64_t{page} < int64_t{range[1]} - range[0] + 1;
}

void CtlScrollGetRange(int32_t out[2], FrameId bar) {
    out[0] = out[1] = 0;
    FrameSendMsg(bar, CtlMsgScrollGetRange, nullptr, out);
}
