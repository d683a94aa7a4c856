/*
 * Keeps a number against a maximum and shows it as a filled bar with optional text. Setters store
 * the number and mark layers stale; when the frame rebuilds its layers, the text is composed and a
 * draw message goes to the bar itself, ending in the plain drawing here unless it is answered
 * earlier. A nonzero rate subscribes the frame to time steps, which move the value until it meets
 * 0 or the maximum and the parent is notified. A label takes another path: its source is handed
 * over for decoding and shows once the decoded message arrives.
 */
#include "frame/ctlprogress/ctlprogress.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlsource/ctlsource.h"
#include "frame/font/frfont.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/start/frstart.h"
#include "frame/text/frtext.h"

namespace {

constexpr uint32_t kBarLayer = 4, kProgressTextLayer = 6;
// With either of these styles the text is derived from the numbers, so a change of value or
// maximum makes the text layer stale as well, and labels are refused.
constexpr uint32_t kAutoText = CtlProgressStylePercent | CtlProgressStyleRatio;
// The text is centred both ways on one line.
constexpr uint32_t kTextLayout = 21, kTextEffects = 16;

// One per frame, created on attach and deleted on detach. The value is not held to the maximum by
// the setters, so code that subtracts one from the other has to compare them first.
struct Progress {
    uint32_t value = 0;
    uint32_t maximum = 100;
    float rate = 0;
    // Seconds run at the current rate that have not yet amounted to a whole unit.
    float accumulated = 0;
    CtlSourceText label;
    std::u16string display;
};

uint32_t Arg(void* arg) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)); }

void InvalidateNumbers(FrameId frame, uint32_t style) {
    FrameInvalidateLayers(frame, (1u << kBarLayer) | ((style & kAutoText) ? 1u << kProgressTextLayer : 0));
}

void SetValue(FrameId frame, Progress& p, uint32_t value, uint32_t style) {
    if (value == p.value) return;
    p.value = value;
    InvalidateNumbers(frame, style);
}

void SetMax(FrameId frame, Progress& p, uint32_t maximum, uint32_t style) {
    if (maximum == p.maximum) return;
    p.maximum = maximum;
    InvalidateNumbers(frame, style);
}

// The rate is cleared before the parent is told, so a new rate that the parent sets while handling
// the notification survives. Nothing of p is touched after that call.
void Stop(FrameId frame, Progress& p) {
    p.rate = 0;
    FrameUnregisterNotify(frame, FrNotifyTimeStep);
    FrameNotifyParent(frame, CtlNotifyProgressDone, nullptr, nullptr);
}

void Advance(FrameId frame, Progress& p, float dt) {
    // A rate set back to 0 ends the run here, on the next time step, without notifying the parent.
    if (p.rate == 0) {
        FrameUnregisterNotify(frame, FrNotifyTimeStep);
        return;
    }
    // A value above the maximum skips the stepping and ends the run at once, unchanged; this also
    // keeps the subtraction p.maximum - p.value below from wrapping.
    if (p.value <= p.maximum) {
        const float speed = std::fabs(p.rate);
        p.accumulated += dt;
        // Only whole units are taken and the rest stays as time. At rate 30 and dt 0.05 the
        // product is 1.5, so the value moves by 1 and 0.05 - 1/30, about 0.017 seconds, is carried
        // to the next step.
        const float whole = std::floor(p.accumulated * speed);
        if (whole < 1) return;
        p.accumulated -= whole / speed;
        // Capped before the conversion, since a float too large for the integer type has no
        // defined result.
        const uint64_t d = whole >= 4294967295.0f ? 0xFFFFFFFFu : uint64_t(whole);
        // The step is cut to the distance left, so the value lands exactly on the maximum or on 0
        // and the unsigned arithmetic cannot wrap past either.
        if (p.rate > 0) p.value += uint32_t(std::min<uint64_t>(p.maximum - p.value, d));
        else p.value -= uint32_t(std::min<uint64_t>(p.value, d));
        FrameInvalidateLayers(frame, (1u << kBarLayer) | (1u << kProgressTextLayer));
        if (p.value != 0 && p.value != p.maximum) return;
    }
    Stop(frame, p);
}

// Null clears the label at once. Otherwise display keeps the old text until FrameMsgTextDecoded
// delivers the new one, and setting the source already held does nothing.
void SetLabel(FrameId frame, Progress& p, const char16_t* encoded, uint32_t style) {
    ED_ASSERT(!(style & kAutoText));
    if (!encoded) {
        p.label = CtlSourceText{};
        p.display.clear();
        FrameInvalidateLayers(frame, 1u << kProgressTextLayer);
        return;
    }
    if (!p.label.Empty() && p.label.Source() == encoded) return;
    p.label.SetEncoded(frame, encoded, 0);
}

// Rewrites display from the numbers for the two automatic styles, percent winning if both are set;
// without them it leaves the decoded label alone.
void BuildText(Progress& p, uint32_t style) {
    char line[32] = {};
    if (style & CtlProgressStylePercent) {
        // Widened to 64 bits because value * 100 can pass 32 bits, as 50000000 does. The division
        // truncates, so 2 of 3 shows 66%, and a maximum of 0 shows 0%.
        const uint64_t percent = p.maximum ? uint64_t{p.value} * 100 / p.maximum : 0;
        std::snprintf(line, sizeof line, "%u%%", unsigned(percent));
    } else if (style & CtlProgressStyleRatio) {
        std::snprintf(line, sizeof line, "%u / %u", p.value, p.maximum);
    } else {
        return;
    }
    p.display.assign(line, line + std::char_traits<char>::length(line));
}

void DefaultDraw(FrameId frame, const CtlProgressDrawMsg& d) {
    const float* r = d.rect;
    // A square counts as horizontal. On a horizontal rectangle from 0 to 200, a value of 25 out of
    // 100 fills up to 50.
    const bool vertical = r[3] - r[1] > r[2] - r[0];
    if (d.mask & (1u << kBarLayer)) {
        const float f = d.maximum ? float(double(d.value) / double(d.maximum)) : 0.0f;
        // A solid fill turned a quarter turn and back is the same fill growing upward.
        const float fill[4] = {r[0], r[1], vertical ? r[2] : r[0] + (r[2] - r[0]) * f,
                               vertical ? r[1] + (r[3] - r[1]) * f : r[3]};
        if (fill[2] > fill[0] && fill[3] > fill[1]) FrameSendPaint(frame, 1, 0, fill, kBarLayer, 0);
    }
    // Text is left out on a vertical bar, and on one lower than 0.85 of the font height, where the
    // line would not fit.
    if ((d.mask & (1u << kProgressTextLayer)) && d.text && !vertical && r[3] - r[1] >= 0.85f * FrameGetFontHeight(frame))
        FrameSendDrawTextMsg(frame, CtlMsgProgressDrawText, d.text, uint32_t(-1), r, kTextLayout, kTextEffects, 0,
                             nullptr, nullptr);
}

uint32_t ControlMsg(const FrameMsg* msg, Progress& p, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case CtlMsgProgressGetValue:
            ED_ASSERT(out);
            *static_cast<uint32_t*>(out) = p.value;
            return 0;
        case CtlMsgProgressGetMax:
            ED_ASSERT(out);
            *static_cast<uint32_t*>(out) = p.maximum;
            return 0;
        case CtlMsgProgressSetValue:
            SetValue(frame, p, Arg(arg), msg->style);
            return 0;
        case CtlMsgProgressSetMax:
            SetMax(frame, p, Arg(arg), msg->style);
            return 0;
        case CtlMsgProgressSetRate: {
            ED_ASSERT(arg);
            const float rate = *static_cast<const float*>(arg);
            if (rate != p.rate) {
                p.rate = rate;
                // Time gathered at the old rate is dropped, or it would be converted to units at
                // the new one.
                p.accumulated = 0;
                FrameRegisterNotify(frame, FrNotifyTimeStep);
            }
            return 0;
        }
        case CtlMsgProgressSetPercent:
            // The product is taken in 64 bits and truncated: 33 percent of a maximum of 50 sets
            // 16.
            SetValue(frame, p, uint32_t(uint64_t{Arg(arg)} * p.maximum / 100), msg->style);
            return 0;
        case CtlMsgProgressSetLabel:
            SetLabel(frame, p, static_cast<const char16_t*>(arg), msg->style);
            return 0;
        case CtlMsgProgressDrawText:
            FrameSetLayerTextFromRecord(frame, static_cast<const FrameDrawTextMsg*>(arg));
            return 0;
        case CtlMsgProgressDraw:
            DefaultDraw(frame, *static_cast<const CtlProgressDrawMsg*>(arg));
            return 0;
        case CtlMsgProgressInvalidate: {
            const uint32_t bits = Arg(arg);
            const uint32_t mask = ((bits & 3) ? 1u << kBarLayer : 0) | ((bits & 4) ? 1u << kProgressTextLayer : 0);
            if (mask) FrameInvalidateLayers(frame, mask);
            return 0;
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}

}  // namespace

uint32_t CtlProgressProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach:
            *msg->param = new Progress;
            FrameSetMouseFlags(frame, 0, ~0u);
            FrameRegisterNotify(frame, FrNotifyLanguage);
            return 0;
        case FrameMsgDetach:
            delete CtlTakeObject<Progress>(msg);
            return 0;
        default:
            break;
    }
    Progress* p = CtlObject<Progress>(msg);
    // Before attach and after detach there is no object, so such messages go straight to the base.
    if (!p) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgBuildLayers: {
            const auto& b = *static_cast<const FrameBuildMsg*>(arg);
            BuildText(*p, msg->style);
            CtlProgressDrawMsg d{b.mask, b.width, b.height, {b.clientRect[0], b.clientRect[1], b.clientRect[2],
                                 b.clientRect[3]}, p->value, p->maximum, p->display.empty() ? nullptr : p->display.c_str()};
            // Sent to the frame rather than calling DefaultDraw, which gives a skin the chance to
            // answer first. The text pointer refers to p->display, so a receiver must not keep it
            // after the send.
            FrameSendMsg(frame, CtlMsgProgressDraw, &d, nullptr);
            break;
        }
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            m.desired[0] = m.width;
            // Takes the width offered and one and a half font heights: a font height of 16 asks
            // for 24.
            m.desired[1] = FrameGetFontHeight(frame) * 1.5f;
            return 0;
        }
        case FrameMsgFontChanged:
            FrameInvalidateLayers(frame, (1u << kBarLayer) | (1u << kProgressTextLayer));
            // The measured height depends on the font, so the layout has to be redone as well as
            // the drawing.
            FrameInvalidatePosition(frame);
            break;
        case FrameMsgTextDecoded:
            if (!p->label.Accept(*static_cast<const FrameTextDecoded*>(arg))) return 0;
            p->display = p->label.Shown();
            FrameInvalidateLayers(frame, (1u << kBarLayer) | (1u << kProgressTextLayer));
            return 0;
        case FrNotifyTimeStep:
            Advance(frame, *p, arg ? static_cast<const FrTimeStepMsg*>(arg)->smoothed : 0);
            break;
        case FrNotifyLanguage:
            // Calls SetEncoded directly because SetLabel returns early for an unchanged source,
            // and here the same source has to be decoded again for the new language.
            if (!p->label.Empty() && !p->label.IsLiteral()) p->label.SetEncoded(frame, p->label.Source().c_str(), 0);
            break;
        default:
            if (msg->msg >= FrameMsgFirstUser) return ControlMsg(msg, *p, arg, out);
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t CtlProgressGetValue(FrameId bar) {
    // Preset so that the caller gets 0 if nothing answers the message.
    uint32_t value = 0;
    FrameSendMsg(bar, CtlMsgProgressGetValue, nullptr, &value);
    return value;
}

uint32_t CtlProgressGetMax(FrameId bar) {
    uint32_t maximum = 0;
    FrameSendMsg(bar, CtlMsgProgressGetMax, nullptr, &maximum);
    return maximum;
}

void CtlProgressSetValue(FrameId bar, uint32_t value) { CtlSendMsg66(bar, value); }
void CtlProgressSetMax(FrameId bar, uint32_t maximum) { CtlSendMsg68(bar, maximum); }
void CtlProgressSetRate(FrameId bar, float rate) { FrameSendMsg(bar, CtlMsgProgressSetRate, &rate, nullptr); }
