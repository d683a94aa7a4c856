/*
 * Keeps the slider's place as a fraction from 0 to 1 and rounds it to an integer of the range when
 * a value is needed. Mouse, key and timer messages reach HandleMsg and move the fraction through
 * SetPosition, which clamps it, marks the thumb layer for rebuilding and can tell the parent that
 * the rounded integer changed. Draw stores the thumb size and travel that the mouse code measures
 * against, so a layer build has to come before a click can be placed. A press on the thumb starts
 * a drag; a press elsewhere sets a target that StepTowardTarget approaches on timer 0.
 */
#include "frame/ctlslider/ctlslider.h"

#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/timer/frtimer.h"

namespace {

// A bit of Slider::state, set by a press on the thumb and cleared when button 0 is released.
constexpr uint32_t kDragging = 1;
constexpr uint32_t kTrackPart = 1, kThumbPart = 2;
// Layer numbers, used as bit positions in the build and invalidation masks: the thumb's 5 gives
// 0x20, so moving the thumb leaves the track's 0x10 alone.
constexpr uint32_t kTrackLayer = 4, kThumbLayer = 5;
constexpr uint32_t kSliderDown = 28, kSliderLeft = 29, kSliderRight = 30, kSliderUp = 31;
constexpr float kFirstWalkDelay = 0.25f;

// One per frame, allocated on attach and deleted on detach. Without a create parameter the range
// starts as {0, 0}, which has no steps.
struct Slider {
    uint32_t state = 0;
    // Pointer offset from the thumb's centre along the track, taken at the press and used while
    // dragging.
    float grab = 0;
    int32_t minimum = 0, maximum = 0;
    // Fraction 0..1 that may lie between two integers, as during a drag; Value does the rounding.
    float position = 0;
    // Fraction the walk heads for, in the same 0..1 scale as position.
    float target = 0;
    float thumbWidth = 0, thumbHeight = 0;
    // Frame size less thumb size as of the last Draw, 0 until then.
    float travelX = 0, travelY = 0;
};

// The number of steps of the range; 0 for a range of one value, which has no step.
int64_t Span(const Slider& s) { return int64_t{s.maximum} - s.minimum; }

// Rounds the fraction to the nearest step, a half going up: range {-5, 5} at 0.25 gives 2.5,
// rounded to 3, so the value is -2. The span is 64-bit because maximum - minimum can exceed
// int32_t.
int32_t Value(const Slider& s) {
    const int64_t span = Span(s);
    if (span == 0) return s.minimum;
    return int32_t(s.minimum + std::llround(double(span) * s.position));
}

// Where the chosen integer stands along the track, 0..1.
float ValueFraction(const Slider& s) {
    const int64_t span = Span(s);
    return span == 0 ? 0.0f : float(double(Value(s) - int64_t{s.minimum}) / double(span));
}

bool Vertical(uint32_t style) { return style & CtlSliderStyleVertical; }

// Asks by message instead of reading constants, so the sizes are those of whichever handler
// answers. Zeros remain if none writes to m.
CtlSliderMetrics Metrics(FrameId frame) {
    CtlSliderMetrics m{0, 0, 0};
    FrameSendMsg(frame, CtlMsgSliderMetrics, nullptr, &m);
    return m;
}

// Turns a pointer place into the fraction that centres the thumb on it. With width 100 and thumb
// width 8 the travel is 92, so x = 50 gives (50 - 4) / 92 = 0.5. A frame no longer than its thumb,
// or one not drawn yet, has no travel and yields 0 instead of a division by zero.
float PositionAt(const Slider& s, uint32_t style, float x, float y) {
    const float travel = Vertical(style) ? s.travelY : s.travelX;
    if (!(travel > 0)) return 0;
    const float p = Vertical(style) ? (y - s.thumbHeight / 2) / travel : (x - s.thumbWidth / 2) / travel;
    return std::clamp(p, 0.0f, 1.0f);
}

// The fraction can move without a notification: over {0, 10}, going from 0.50 to 0.53 keeps the
// value 5, while 0.56 makes it 6 and notifies. Callers pass notify = false when the parent set the
// value itself or the value cannot change.
void SetPosition(FrameId frame, Slider& s, float p, bool notify) {
    if (Span(s) == 0) p = 0;
    p = std::clamp(p, 0.0f, 1.0f);
    if (p == s.position) return;
    const int32_t before = Value(s);
    s.position = p;
    FrameInvalidateLayers(frame, 1u << kThumbLayer);
    const int32_t after = Value(s);
    if (notify && after != before)
        FrameNotifyParent(frame, CtlNotifySliderChanged, reinterpret_cast<void*>(intptr_t{after}), nullptr);
}

// One step toward the target; whether it was taken.
bool StepTowardTarget(FrameId frame, Slider& s) {
    const int64_t span = Span(s);
    if (span == 0) return false;
    const float step = float(1.0 / double(span));
    const float candidate = s.target > s.position ? s.position + step : s.position - step;
    // Steps only if that ends nearer the target, so the walk stops within about half a step and
    // cannot swing back and forth. Over {0, 10} from 0.5 toward 0.73 it takes 0.6 and 0.7, then
    // refuses 0.8, which is 0.07 away against 0.03.
    if (!(std::fabs(s.target - candidate) < std::fabs(s.target - s.position))) return false;
    SetPosition(frame, s, candidate, true);
    return true;
}

void Draw(FrameId frame, Slider& s, const FrameBuildMsg& b) {
    const CtlSliderMetrics m = Metrics(frame);
    const bool vertical = Vertical(FrameTestStyle(frame, ~0u));
    const float w = b.width, h = b.height;
    // Stored whatever the mask says, because hit testing and PositionAt read these between builds.
    s.thumbWidth = m.thumbWidth;
    s.thumbHeight = m.thumbHeight;
    s.travelX = w - m.thumbWidth;
    s.travelY = h - m.thumbHeight;
    if (b.mask & (1u << kThumbLayer)) {
        // The thumb stands at the chosen integer, not at the dragged fraction.
        const float along = ValueFraction(s) * (vertical ? s.travelY : s.travelX);
        // Centred across the track and offset by the travel along it: a horizontal slider 100 wide
        // with the default thumb, at fraction 0.5, has along = 46 and spans x 46 to 54.
        const float thumb[4] = {vertical ? w / 2 - m.thumbWidth / 2 : along,
                                vertical ? along : h / 2 - m.thumbHeight / 2,
                                vertical ? w / 2 + m.thumbWidth / 2 : along + m.thumbWidth,
                                vertical ? along + m.thumbHeight : h / 2 + m.thumbHeight / 2};
        FrameSendPaint(frame, kThumbPart, 0, thumb, kThumbLayer, 0);
    }
    if (b.mask & (1u << kTrackLayer)) {
        const float track[4] = {vertical ? w / 2 - m.track / 2 : 0, vertical ? 0 : h / 2 - m.track / 2,
                                vertical ? w / 2 + m.track / 2 : w, vertical ? h : h / 2 + m.track / 2};
        FrameSendPaint(frame, kTrackPart, 0, track, kTrackLayer, 0);
    }
}

void ButtonDown(FrameId frame, Slider& s, const FrMouseMsg& m) {
    FrameNotifyParent(frame, CtlNotifySliderPressed, nullptr, nullptr);
    if (Span(s) == 0 || !FrameIsValid(frame)) return;
    const uint32_t style = FrameTestStyle(frame, ~0u);
    const bool vertical = Vertical(style);
    const float k = s.position * (vertical ? s.travelY : s.travelX);
    const bool onThumb = vertical ? (m.x >= 0 && m.x < s.thumbWidth && m.y >= k && m.y < k + s.thumbHeight)
                                  : (m.x >= k && m.x < k + s.thumbWidth && m.y >= 0 && m.y < s.thumbHeight);
    if (onThumb) {
        // Keeping the offset stops the thumb from jumping to centre itself on the pointer. With
        // the thumb at 46 to 54, a press at x = 52 stores 2, and PositionAt then sees 50, the
        // present centre.
        s.grab = vertical ? m.y - (k + s.thumbHeight / 2) : m.x - (k + s.thumbWidth / 2);
        SetPosition(frame, s, PositionAt(s, style, m.x - (vertical ? 0 : s.grab), m.y - (vertical ? s.grab : 0)), true);
        s.state |= kDragging;
        return;
    }
    s.target = PositionAt(s, style, m.x, m.y);
    // The step may notify the parent, whose handler may destroy this frame, so validity is checked
    // before the timer is touched. Killing timer 0 first drops what is left of an earlier walk.
    if (StepTowardTarget(frame, s) && FrameIsValid(frame)) {
        FrameKillTimer(frame, 0);
        FrameSetTimer(frame, 0, kFirstWalkDelay);
    }
}

void MouseMove(FrameId frame, Slider& s, const FrMouseMsg& m) {
    const uint32_t style = FrameTestStyle(frame, ~0u);
    const bool vertical = Vertical(style);
    if (s.state & kDragging) {
        SetPosition(frame, s, PositionAt(s, style, m.x - (vertical ? 0 : s.grab), m.y - (vertical ? s.grab : 0)), true);
    } else if (m.held & 1) {
        // Steers a running walk toward the pointer; no timer is set here, so a walk that has ended
        // stays ended.
        s.target = PositionAt(s, style, m.x, m.y);
    }
}

void ButtonUp(FrameId frame, Slider& s) {
    if (s.state & kDragging) {
        s.state &= ~kDragging;
        // Drops the part of a drag that lies between integers: over {0, 10}, 0.47 becomes 0.5. The
        // value is 5 before and after, hence no change notification.
        SetPosition(frame, s, ValueFraction(s), false);
    } else {
        FrameKillTimer(frame, 0);
    }
    FrameNotifyParent(frame, CtlNotifySliderReleased, reinterpret_cast<void*>(intptr_t{Value(s)}), nullptr);
}

// Moves by one integer, 1 / span of the track. At either end SetPosition clamps back to the same
// fraction and nothing is sent.
void Key(FrameId frame, Slider& s, uint32_t code) {
    const int64_t span = Span(s);
    if (span == 0) return;
    const float step = float(1.0 / double(span));
    if (code == kSliderDown || code == kSliderRight) SetPosition(frame, s, s.position + step, true);
    if (code == kSliderLeft || code == kSliderUp) SetPosition(frame, s, s.position - step, true);
}

// Asks for half a thickness of length per step, the thickness being the larger of the track and
// the thumb across it. With default metrics and range {0, 10}, a horizontal slider wants 80 by 16
// and a vertical one 8 by 40.
void Measure(FrameId frame, const Slider& s, const FrameMeasureMsg& m) {
    const CtlSliderMetrics metrics = Metrics(frame);
    const float span = float(Span(s));
    if (Vertical(FrameTestStyle(frame, ~0u))) {
        const float b = std::max(metrics.track, metrics.thumbWidth);
        m.desired[0] = b;
        m.desired[1] = b * span * 0.5f;
    } else {
        const float b = std::max(metrics.track, metrics.thumbHeight);
        m.desired[0] = b * span * 0.5f;
        m.desired[1] = b;
    }
}

// Messages handled before the base sees them too; true when the base must not.
bool HandleMsg(const FrameMsg* msg, Slider& s, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgPaint: {
            const auto* paint = static_cast<const FramePaintMsg*>(arg);
            if (paint->value0 == kTrackPart) {
                FrPaintSolidRect(frame, paint->value1, paint->rect, CtlSliderTrackColour);
                return true;
            }
            if (paint->value0 == kThumbPart) {
                FrPaintSolidRect(frame, paint->value1, paint->rect,
                                 FrameIsVisible(frame) ? CtlSliderThumbColour : CtlSliderTrackColour);
                return true;
            }
            return false;
        }
        case FrameMsgBuildLayers:
            Draw(frame, s, *static_cast<const FrameBuildMsg*>(arg));
            return false;
        case FrameMsgKeyDown:
            Key(frame, s, static_cast<const FrKeyMsg*>(arg)->code);
            return false;
        case FrameMsgButtonDown:
            if (static_cast<const FrMouseMsg*>(arg)->button == 0) ButtonDown(frame, s, *static_cast<const FrMouseMsg*>(arg));
            return false;
        case FrameMsgPointerMoved:
            MouseMove(frame, s, *static_cast<const FrMouseMsg*>(arg));
            return false;
        case FrameMsgButtonUp:
            if (static_cast<const FrMouseMsg*>(arg)->button == 0) ButtonUp(frame, s);
            return false;
        case FrameMsgNotifyParent:
            return true;
        case FrameMsgMeasure:
            Measure(frame, s, *static_cast<const FrameMeasureMsg*>(arg));
            return false;
        case FrameMsgFontChanged:
            FrameInvalidatePosition(frame);
            return false;
        case FrameMsgTimer:
            // Sets the timer again only after a step was taken, so a refused step ends the walk.
            // The interval of 1 / span seconds makes crossing a full range take about a second
            // whatever its size.
            if (static_cast<const FrameTimerMsg*>(arg)->id == 0 && StepTowardTarget(frame, s) && FrameIsValid(frame))
                FrameSetTimer(frame, 0, float(1.0 / double(Span(s))));
            return false;
        case CtlMsgSliderSetRange: {
            ED_ASSERT(arg);
            const auto* range = static_cast<const int32_t*>(arg);
            s.minimum = range[0];
            s.maximum = range[1];
            // Otherwise the fraction is kept, not the value: 5 in {0, 10} becomes 10 in {0, 20},
            // and the parent is not notified.
            if (Span(s) == 0) s.position = 0;
            FrameInvalidateLayers(frame, 1u << kThumbLayer);
            FrameInvalidatePosition(frame);
            return false;
        }
        case CtlMsgSliderSetValue: {
            const auto value = static_cast<int32_t>(reinterpret_cast<intptr_t>(arg));
            // The range must therefore be set before the value; with the initial {0, 0} only 0
            // passes.
            ED_ASSERT(value >= s.minimum && value <= s.maximum);
            const int64_t span = Span(s);
            // The inverse of Value: 0 in {-5, 5} gives 5 / 10 = 0.5.
            SetPosition(frame, s, span == 0 ? 0.0f : float(double(int64_t{value} - s.minimum) / double(span)), false);
            return false;
        }
        case CtlMsgSliderGetValue:
            if (out) *static_cast<int32_t*>(out) = Value(s);
            return false;
        case CtlMsgSliderMetrics:
            if (out) *static_cast<CtlSliderMetrics*>(out) = {4, 16, 8};
            return true;
        default:
            return false;
    }
}

}  // namespace

uint32_t CtlSliderProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach: {
            auto* s = new Slider;
            // The attach argument points to the create parameter, which is itself a pointer, hence
            // the double indirection.
            if (const auto* range = *static_cast<const int32_t* const*>(arg)) {
                s->minimum = range[0];
                s->maximum = range[1];
            }
            *msg->param = s;
            return 0;
        }
        case FrameMsgDetach:
            delete CtlTakeObject<Slider>(msg);
            return 0;
        default:
            break;
    }
    Slider* s = CtlObject<Slider>(msg);
    if (s && HandleMsg(msg, *s, arg, out)) return 0;
    return FrameCallBase(msg, arg, out);
}

void CtlSliderSetRange(FrameId slider, int32_t minimum, int32_t maximum) {
    int32_t range[2] = {minimum, maximum};
    FrameSendMsg(slider, CtlMsgSliderSetRange, range, nullptr);
}

void CtlSliderSetValue(FrameId slider, int32_t value) {
    FrameSendMsg(slider, CtlMsgSliderSetValue, reinterpret_cast<void*>(intptr_t{value}), nullptr);
}

int32_t CtlSliderGetValue(FrameId slider) {
    // Stays 0 if no handler writes a value.
    int32_t value = 0;
    FrameSendMsg(slider, CtlMsgSliderGetValue, nullptr, &value);
    return value;
}
