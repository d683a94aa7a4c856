/*
 * Measures and draws a short list of strings, side by side or stacked, with the selected one
 * marked when stacked. An update copies the strings into the frame's record and invalidates both
 * content and position; the measure and build messages then work from that copy. Drawing goes
 * through messages to the frame itself, which the same procedure answers by painting the rectangle
 * or setting the layer text, so a handler above can step in.
 */
#include "frame/ctlimereading/ctlimereading.h"

#include <algorithm>
#include <string>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/font/frfont.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/text/frtext.h"

namespace {

constexpr uint32_t kReadingTextLayer = 6, kSelectLayer = 4;
constexpr float kHorizontalGap = 3, kVerticalGap = 2;

// The strings are copies, so the sender's buffer need not outlive the update. Entries from count
// onwards may hold older text and are not read.
struct Reading {
    uint32_t horizontal = 0;
    uint32_t count = 0;
    uint32_t selected = 0;
    std::u16string strings[CtlImeReadingMaxStrings];
};

void Size(FrameId frame, const std::u16string& s, uint32_t layout, float out[2]) {
    // The area is far larger than any reading, so the size found is that of the text itself and
    // not of the frame.
    const float area[4] = {0, 0, 1e6f, 1e6f};
    FrameMeasureText(out, frame, s.c_str(), -1, area, layout, -1, 0, nullptr);
}

void Measure(FrameId frame, const Reading& r, float out[2]) {
    const float fh = FrameGetFontHeight(frame);
    float width = 0, height = 0;
    for (uint32_t i = 0; i < r.count; ++i) {
        float size[2];
        Size(frame, r.strings[i], r.horizontal ? FrTextMiddle | FrTextSingleLine : FrTextSingleLine, size);
        if (r.horizontal) {
            width += size[0];
            height = std::max(height, size[1]);
        } else {
            width = std::max(width, size[0]);
            height += size[1];
        }
    }
    if (r.horizontal) {
        // Gaps lie only between strings: three of width 20 give 60 + 6. The test keeps the
        // unsigned count - 1 from wrapping when there are none.
        if (r.count) width += kHorizontalGap * float(r.count - 1);
        height = std::max(height, fh);
    } else {
        // An empty list still gets one font height of width. The height added below is missing
        // rows plus gaps, 6 being three gaps of 2: two strings at font height 12 add 24 + 6, while
        // five strings add only their four gaps, 8.
        width = std::max(width, fh);
        // Room for four rows whatever the count.
        height += r.count < 4 ? float(4 - r.count) * fh + 6 : float(2 * r.count - 2);
    }
    out[0] = width;
    out[1] = height;
}

void Draw(FrameId frame, const Reading& r, const FrameBuildMsg& build) {
    if (!(build.mask & (1u << kReadingTextLayer))) return;
    const float* c = build.clientRect;
    // Rectangles run left, bottom, right, top with y upwards, so stacked strings start at the top
    // edge and move down.
    float x = c[0], top = c[3];
    for (uint32_t i = 0; i < r.count && FrameIsValid(frame); ++i) {
        const uint32_t layout = r.horizontal ? FrTextMiddle | FrTextSingleLine : FrTextSingleLine;
        float size[2];
        Size(frame, r.strings[i], layout, size);
        if (r.horizontal) {
            const float rect[4] = {x, c[1], x + size[0], c[3]};
            FrameSendDrawTextMsg(frame, CtlMsgImeReadingDrawText, r.strings[i].c_str(), uint32_t(-1), rect, layout, 0,
                                 0, nullptr, nullptr);
            x += size[0] + kHorizontalGap;
        } else {
            const float rect[4] = {c[0], top - size[1], c[2], top};
            // The mark is sent before the text and spans the full client width. A selected index
            // at or past the count matches no row, so nothing is marked.
            if (i == r.selected) FrameSendPaint(frame, 1, 0, rect, kSelectLayer, 0);
            // Handlers of the paint message may destroy the frame, and the record is deleted on
            // detach, so this comes before r is read again.
            if (!FrameIsValid(frame)) return;
            FrameSendDrawTextMsg(frame, CtlMsgImeReadingDrawText, r.strings[i].c_str(), uint32_t(-1), rect, layout, 0,
                                 0, nullptr, nullptr);
            // With top at 60 and a string 12 high, the rectangle runs from 48 to 60 and the next
            // one starts at 46.
            top -= size[1] + kVerticalGap;
        }
    }
}

void Update(FrameId frame, Reading& r, const CtlImeReadingUpdate& u) {
    r.horizontal = u.horizontal;
    // Strings beyond the array's capacity are dropped.
    r.count = std::min(u.count, CtlImeReadingMaxStrings);
    r.selected = u.selected;
    const char16_t* p = u.strings;
    for (uint32_t i = 0; i < r.count; ++i) {
        r.strings[i] = p ? p : u"";
        // The copy ended at the terminator, so its size plus one leads to the next string. A null
        // buffer leaves every counted entry empty.
        if (p) p += r.strings[i].size() + 1;
    }
    FrameInvalidate(frame);
    FrameInvalidatePosition(frame);
}

}  // namespace

uint32_t CtlImeReadingProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach:
            *msg->param = new Reading;
            return 0;
        case FrameMsgDetach:
            delete CtlTakeObject<Reading>(msg);
            return 0;
        // Painting, margins and text drawing need nothing from the record, so they are answered
        // before it is looked up.
        case FrameMsgPaint: {
            const auto* paint = static_cast<const FramePaintMsg*>(arg);
            if (paint->value0 == 0) FrPaintSolidRect(frame, paint->value1, paint->rect, CtlImeReadingBackColour);
            if (paint->value0 == 1) FrPaintSolidRect(frame, paint->value1, paint->rect, CtlImeReadingSelectColour);
            return 0;
        }
        case FrameMsgMargins: {
            auto* m = static_cast<float*>(out);
            m[0] = 3;   // left, bottom, right, top
            m[1] = 2;
            m[2] = 3;
            m[3] = 2;
            return 0;
        }
        case CtlMsgImeReadingDrawText:
            FrameSetLayerTextFromRecord(frame, static_cast<const FrameDrawTextMsg*>(arg));
            return 0;
        default:
            break;
    }
    Reading* r = CtlObject<Reading>(msg);
    if (!r) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgBuildLayers:
            Draw(frame, *r, *static_cast<const FrameBuildMsg*>(arg));
            // A handler may have ended the frame during drawing; the base must not be called for
            // it then.
            if (!FrameIsValid(frame)) return 0;
            break;
        case FrameMsgMeasure: {
            const auto* m = static_cast<const FrameMeasureMsg*>(arg);
            Measure(frame, *r, m->desired);
            return 0;
        }
        // Text sizes and the minimum extents depend on the font, so both drawing and measuring are
        // redone.
        case FrameMsgFontChanged:
            FrameInvalidate(frame);
            FrameInvalidatePosition(frame);
            break;
        case CtlMsgImeReadingUpdate:
            ED_ASSERT(arg);
            Update(frame, *r, *static_cast<const CtlImeReadingUpdate*>(arg));
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
