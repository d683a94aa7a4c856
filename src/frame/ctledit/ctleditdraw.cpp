// Drawing, scrolling and hit tests of the one-line edit box.
#include <algorithm>
#include <cmath>

#include "frame/ctledit/ctledit_internal.h"
#include "frame/font/frfont.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/text/frtext.h"

namespace {

// Lays out and paints the one-line box from a single measurement, the width of a prefix of the
// displayed string. Draw turns the caret and selection into marks, picks the scroll offset, then
// sends text, selection, caret, indicator and runs in turn, and finally places the input method's
// windows. Hit tests reuse the offset the last Draw left in scroll, so a position matches what was
// last painted. A paint or text message may destroy the frame, so the code checks the frame after
// sending one and stops if it is gone.
constexpr uint32_t kTextLayout = FrTextSingleLine | FrTextMiddle;

// Moves the offset by whole steps until the point x lies within [low, high].
float Reveal(float offset, float x, float low, float high) {
    const float at = offset + x;
    // With offset 0, x 250 and high 200 the point is 50 too far, which rounds up to one step: the
    // offset becomes -80 and the point lands at 170.
    if (at > high) offset -= std::ceil((at - high) / CtlEditScrollStep) * CtlEditScrollStep;
    else if (at < low) offset += std::ceil((low - at) / CtlEditScrollStep) * CtlEditScrollStep;
    return offset;
}

}  // namespace

std::u16string CtlEditObject::Displayed() const {
    // The hint is not the text: its length is unrelated to Length(), so positions in it are not
    // text positions. The other two cases keep one displayed character per text character.
    if (HintShown()) return hint.Shown();
    if (Password()) return std::u16string(Length(), u'*');
    return std::u16string(Text(), Length());
}

float CtlEditObject::Advance(const std::u16string& shown, uint32_t n) const {
    if (!n || shown.empty()) return 0;
    float size[2] = {0, 0};
    float extent[4] = {0, 0, 0, 0};
    FrTextOutput out;
    out.flags = FrTextOutExtent;
    out.extent = extent;
    // An area this large keeps the text's true width from being limited by the box.
    const float area[4] = {0, 0, 1e6f, 1e6f};
    FrameMeasureText(size, frame, shown.c_str(), int32_t(std::min<size_t>(n, shown.size())), area, FrTextSingleLine, -1,
                     0, &out);
    return size[0];
}

uint32_t CtlEditObject::HitTest(float x, float) {
    if (HintShown()) return 0;
    float client[4], outer[4];
    FrameGetClientRect(client, frame);
    FrameGetOuterRect(outer, frame);
    // x counts from the outer rect, while scroll counts from the client's left edge.
    const float local = x - (client[0] - outer[0]);
    if (local <= scroll) return 0;
    const std::u16string shown = Displayed();
    const float width = client[2] - client[0];
    // A point at or past the right edge means the end of the text, even when that end is scrolled
    // out of view.
    if (local >= width) return Length();
    // The first character whose right edge lies beyond x.
    uint32_t lo = 0, hi = uint32_t(shown.size());
    // Prefix widths grow with the index, so halving finds the character with few measurements.
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (scroll + Advance(shown, mid + 1) <= local) lo = mid + 1;
        else hi = mid;
    }
    if (lo >= shown.size()) return Length();
    const float left = scroll + Advance(shown, lo), right = scroll + Advance(shown, lo + 1);
    // The nearer edge wins and a tie goes left: for a character from 20 to 30, 26 gives lo + 1 and
    // 25 gives lo.
    return (right - local < local - left) ? lo + 1 : lo;
}

CtlEditMarks CtlEditObject::Marks(uint32_t shown) const {
    // selA and selB start as caret and anchor in either order; Draw sorts them before painting.
    CtlEditMarks m{caret, anchor, caret, !readOnly && caret == anchor, CtlEditSelectionLayer};
    if (HintShown()) {
        m.caretAt = m.selA = m.selB = 0;
        m.drawCaret = !readOnly;
        // A focused box highlights the whole hint and shows the caret before it, even when
        // read-only.
        if (FrameHasFocus(frame)) {
            m.selB = shown;
            m.drawCaret = true;
        }
    } else if (composing) {
        if (targetSelection) {
            m.drawCaret = false;
            m.selLayer = CtlEditCaretLayer;
        } else {
            bool any = false;
            for (const CtlEditClause& k : clauses) {
                if (k.attribute != 1 && k.attribute != 3) continue;
                // The first matching clause replaces the caret and anchor, later ones widen the
                // range: [2, 4) and [6, 9) mark [2, 9).
                m.selA = any ? std::min(m.selA, k.start) : k.start;
                m.selB = any ? std::max(m.selB, k.end) : k.end;
                any = true;
            }
            if (!any) m.selA = m.selB = caret;
        }
    }
    // Only the caret is limited here; Draw and Advance limit the selection ends.
    m.caretAt = std::min(m.caretAt, shown);
    return m;
}

bool CtlEditObject::PaintIndicator(float left, float mid) const {
    if (!indicator) return true;
    const float side = std::max(FrameGetFontHeight(frame), 16 * FrGetPixelSize());
    const float rect[4] = {left, mid - side / 2, left + side, mid + side / 2};
    FrameSendPaint(frame, CtlEditPaintIndicator, 0, rect, CtlEditIndicatorLayer, 0);
    return FrameIsValid(frame) != 0;
}

bool CtlEditObject::PaintRuns(uint32_t shown, const std::function<bool(uint32_t, uint32_t, uint32_t)>& span) const {
    // One run per stretch of equal non-zero values; characters beyond the values have none.
    const uint32_t styled = std::min(styles.Count(), shown);
    for (uint32_t i = 0; i < styled;) {
        uint32_t j = i + 1;
        while (j < styled && styles[j] == styles[i]) ++j;
        // Values {1, 1, 0, 2} give span(3, 0, 2) and span(4, 3, 4). A false result must end the
        // walk at once, since the frame is gone.
        if (styles[i] && !span(CtlEditPaintStyleBase + styles[i], i, j)) return false;
        i = j;
    }
    if (!composing) return true;
    for (const CtlEditClause& k : clauses) {
        const uint32_t a = std::min(k.start, shown), b = std::min(k.end, shown);
        if (a < b && !span(CtlEditPaintClauseBase + k.attribute, a, b)) return false;
    }
    return true;
}

void CtlEditObject::Draw(const FrameBuildMsg& build) {
    const float* c = build.clientRect;
    const float W = c[2] - c[0];
    const float fh = FrameGetFontHeight(frame);
    const std::u16string shown = Displayed();
    const auto count = uint32_t(shown.size());
    const float textWidth = Advance(shown, count);
    const CtlEditMarks m = Marks(count);
    // Space kept free at the left for the indicator; it is also the text's resting offset.
    const float h = indicator ? 1.2f * fh : 0;
    const float caretPos = Advance(shown, m.caretAt);
    if (textWidth > W - h) {
        const uint32_t far = m.selA == m.caretAt ? m.selB : m.selA;
        scroll = Reveal(scroll, Advance(shown, std::min(far, count)), h, W);
        // The caret is revealed after the far end of the selection, so it wins when both do not
        // fit.
        scroll = Reveal(scroll, caretPos, h, W);
        // Leaves no gap at either end. With W 200, h 0, text 300 wide and the caret at its end,
        // the steps go from 0 to -160 and this brings it back to -100, putting the caret at 200.
        scroll = std::max(W - textWidth, std::min(scroll, h));
    } else {
        scroll = h;
    }
    const float x0 = c[0] + scroll;
    if ((build.mask & (1u << 6)) && !shown.empty()) {
        // The rect reaches past the client when the text is wider, so the line has its full width.
        const float rect[4] = {x0, c[1], std::max(c[2], x0 + textWidth + 1), c[3]};
        FrameSendDrawTextMsg(frame, CtlMsgEditDrawText, shown.c_str(), uint32_t(-1), rect, kTextLayout, 0, 0, nullptr,
                             nullptr);
        if (!FrameIsValid(frame)) return;
    }
    if (m.selA != m.selB) {
        const float a = Advance(shown, std::min(m.selA, m.selB)), b = Advance(shown, std::max(m.selA, m.selB));
        // Clipped to the client; a selection scrolled wholly out of view leaves no width and is
        // not sent.
        const float rect[4] = {std::max(c[0], x0 + a), c[1], std::min(c[2], x0 + b), c[3]};
        if (rect[2] > rect[0]) FrameSendPaint(frame, CtlEditPaintSelection, 0, rect, m.selLayer, 0);
        if (!FrameIsValid(frame)) return;
    }
    // Stored before the clamp below, and needed by both CaretRectUpdate and PlaceImeWindows, so it
    // must be set before either runs.
    caretX = x0 + caretPos;
    caretY = c[1];
    CaretRectUpdate();
    if (m.drawCaret) {
        const float px = FrGetPixelSize();
        // Keeps the bar, two pixels wide, inside the client when the caret sits on an edge.
        const float x = std::clamp(caretX, c[0] + px, c[2] - px);
        const float rect[4] = {x - px, c[1], x + px, c[3]};
        FrameSendPaint(frame, CtlEditPaintCaret, 0, rect, CtlEditCaretLayer, 0);
        if (!FrameIsValid(frame)) return;
    }
    if (!PaintIndicator(c[0] + 1, (c[1] + c[3]) / 2)) return;
    const bool live = PaintRuns(count, [&](uint32_t kind, uint32_t a, uint32_t b) {
        const float rect[4] = {x0 + Advance(shown, a), c[1], x0 + Advance(shown, b), c[3]};
        FrameSendPaint(frame, kind, 0, rect, CtlEditStyleLayer, 0);
        return FrameIsValid(frame) != 0;
    });
    if (live) PlaceImeWindows();
}

void CtlEditObject::PlaceImeWindows() const {
    float client[4];
    FrameGetClientRect(client, frame);
    const float W = client[2] - client[0];
    float outer[4];
    FrameGetOuterRect(outer, frame);
    const float x = caretX - (client[0] - outer[0]);
    const float below = outer[1] - client[1];
    float right = x;
    // The reading window comes first and the candidates start at its right edge. A child that does
    // not exist takes no room.
    for (uint32_t id : {uint32_t{CtlEditChildReading}, uint32_t{CtlEditChildCandidates}}) {
        const FrameId child = FrameGetChild(frame, id);
        if (!child) continue;
        float size[2];
        FrameMeasure(size, child, 0, 0);
        // Pulled left to fit the client width: with W 200, x 180 and a window 60 wide, left is
        // 140. A window wider than the client starts at 0.
        const float left = std::clamp(right, 0.0f, std::max(0.0f, W - size[0]));
        FrameSetRect(child, left, below - size[1], size[0], size[1]);
        right = left + size[0];
    }
}
