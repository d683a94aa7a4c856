// The multi-line edit box: wrapped lines, a vertical scroll bar (child 0) and line keys.
// It keeps the character ranges that scrolling shows (a line or a page either way, the
// end) and the caret's line with its neighbours; an edit marks them stale and they are
// laid out again before anything reads them.
#include <algorithm>
#include <vector>

#include "base/core/edassert.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctledit/ctledit_internal.h"
#include "frame/font/frfont.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/text/frtext.h"

namespace {

constexpr uint32_t kMlEnter = 20, kMlPadEnter = 105, kEnd = 23, kHome = 24, kPageDown = 26, kPageUp = 27, kMlDown = 28,
                   kMlUp = 31;
constexpr uint32_t kCtrl = 2, kShift = 4;
constexpr uint32_t kScrollSetRange = 73;

struct MlRange {
    uint32_t first = 0, end = 0;
};

// A position after [start, end) became n characters; text put in at a position comes
// after it.
uint32_t MlShift(uint32_t at, uint32_t start, uint32_t end, uint32_t n) {
    if (at <= start) return at;
    return at >= end ? at - (end - start) + n : start;
}

class MultiLine : public CtlEditObject {
public:
    explicit MultiLine(FrameId f) : CtlEditObject(f) {}

    void Created() override {
        const CtlEditChildProcs procs = CtlEditAskChildProcs(frame);
        if (!FrameIsValid(frame)) return;
        if (procs.scrollBar) {
            const FrameId bar = FrameCreate(frame, 0, CtlEditChildScroll, procs.scrollBar, nullptr, nullptr);
            if (bar && (Style() & CtlEditStyleNoScrollBar)) FrameEnable(bar, 0);
        }
        FrameSetMouseFlags(frame, FrMouseWheel, 0);
    }

    void Redraw() override {
        stale_ = true;
        CtlEditObject::Redraw();
    }

    void Edited(uint32_t start, uint32_t end, uint32_t n) override {
        for (MlRange* r : {&visible_, &lineUp_, &lineDown_, &pageUp_, &pageDown_, &atEnd_, &line_, &prevLine_,
                           &nextLine_}) {
            r->first = MlShift(r->first, start, end, n);
            r->end = MlShift(r->end, start, end, n);
        }
        stale_ = true;
        toCaret_ = true;
    }

    void Draw(const FrameBuildMsg& build) override {
        Layout();
        const float* c = build.clientRect;
        const FrameId bar = FrameGetChild(frame, CtlEditChildScroll);
        if (lineCount_ <= rows_) Scroll(bar, lineCount_, lineCount_ - 1, 0);
        else Scroll(bar, 1, lineCount_ - rows_, firstLine_);
        if (!FrameIsValid(frame)) return;

        const std::u16string shown = Displayed();
        const auto count = uint32_t(shown.size());
        if ((build.mask & (1u << 6)) && visible_.first < count) {
            const float rect[4] = {c[0] + textRect_[0], c[1], c[0] + textRect_[2], c[3]};
            FrameSendDrawTextMsg(frame, CtlMsgEditDrawText, shown.c_str() + visible_.first, uint32_t(-1), rect, 0, 0, 0,
                                 nullptr, nullptr);
            if (!FrameIsValid(frame)) return;
        }
        const CtlEditMarks m = Marks(count);
        if (m.selA != m.selB &&
            !PaintSpan(shown, std::min(m.selA, m.selB), std::max(m.selA, m.selB), CtlEditPaintSelection, m.selLayer, c))
            return;

        const int32_t row = caretRow_;
        const bool rowShown = row >= 0 && row < int32_t(shownLines_.size());
        caretX = c[0] + textRect_[0] + XInLine(line_, m.caretAt);
        caretY = c[3] - float(row + 1) * fh_;
        CaretRectUpdate();
        if (m.drawCaret && rowShown) {
            const float px = FrGetPixelSize();
            const float x = std::clamp(caretX, c[0] + px, c[2] - px);
            const float rect[4] = {x - px, caretY, x + px, caretY + fh_};
            FrameSendPaint(frame, CtlEditPaintCaret, 0, rect, CtlEditCaretLayer, 0);
            if (!FrameIsValid(frame)) return;
        }
        // Beside the caret's line while it shows, else beside the top line.
        const int32_t indicatorRow = rowShown ? row : 0;
        if (!PaintIndicator(c[0] + 1, c[3] - (float(indicatorRow) + 0.5f) * fh_)) return;
        const bool live = PaintRuns(count, [&](uint32_t kind, uint32_t a, uint32_t b) {
            return PaintSpan(shown, a, b, kind, CtlEditStyleLayer, c);
        });
        if (live) PlaceImeWindows();
    }

    bool KeyDown(const FrKeyMsg& key, bool* changed) override {
        if (key.modifiers & 1) return true;
        Fresh();
        const bool shift = (key.modifiers & kShift) != 0, ctrl = (key.modifiers & kCtrl) != 0;
        switch (key.code) {
            case kMlEnter:
            case kMlPadEnter: {
                const FrameId f = frame;   // typing notifies, which may destroy this box
                CtlEditType(*this, u'\n');
                return FrameIsValid(f) && Notify(CtlNotifyEditEnter);
            }
            case kHome:
            case kEnd:
                toCaret_ = true;
                if (ctrl) {
                    if (key.code == kEnd) visible_ = atEnd_;
                    return CtlEditObject::KeyDown(key, changed);
                }
                MoveCaret(key.code == kHome ? line_.first : line_.end, shift);
                return true;
            case kMlUp:
            case kMlDown: {
                const MlRange& to = key.code == kMlUp ? prevLine_ : nextLine_;
                if (to.first == line_.first) return true;
                // The x of the first vertical move holds until the caret moves otherwise.
                if (caret != wantCaret_) wantX_ = XInLine(line_, caret);
                toCaret_ = true;
                MoveCaret(HitInLine(to, wantX_), shift);
                wantCaret_ = caret;
                return true;
            }
            case kPageUp:
            case kPageDown:
                visible_ = key.code == kPageUp ? pageUp_ : pageDown_;
                MoveCaret(visible_.first, shift);
                return true;
            default:
                toCaret_ = true;
                return CtlEditObject::KeyDown(key, changed);
        }
    }

    uint32_t HitTest(float x, float y) override {
        Fresh();
        if (HintShown()) return 0;
        float client[4], outer[4];
        FrameGetClientRect(client, frame);
        FrameGetOuterRect(outer, frame);
        const float fromTop = (client[3] - outer[1]) - y;
        const auto row = std::clamp<int32_t>(int32_t(fromTop / fh_), 0, int32_t(shownLines_.size()) - 1);
        return HitInLine(shownLines_[size_t(row)], x - (client[0] - outer[0]) - textRect_[0]);
    }

    void Wheel(int32_t delta) override {
        Fresh();
        visible_ = delta < 0 ? lineDown_ : lineUp_;
        Redraw();
    }

    void ChildNotify(const FrameNotifyRecord& n) override {
        if (n.childId != CtlEditChildScroll) return;
        Fresh();
        switch (n.code) {
            case 6: visible_ = lineDown_; break;
            case 7: visible_ = lineUp_; break;
            case 8: visible_ = pageDown_; break;
            case 9: visible_ = pageUp_; break;
            case 10: {
                const auto line = int32_t(reinterpret_cast<intptr_t>(n.arg));
                ED_ASSERT(line >= 0);
                barLine_ = line;
                break;
            }
            default: return;
        }
        Redraw();
    }

private:
    void Fresh() {
        if (stale_) Layout();
    }

    // Wraps the displayed text in the text rectangle and fills every stored range.
    void Layout() {
        float client[4];
        FrameGetClientRect(client, frame);
        fh_ = std::max(FrameGetFontHeight(frame), 1.0f);
        const float h = indicator ? 1.2f * fh_ : 0;
        float width = client[2] - client[0] - h;
        const FrameId bar = FrameGetChild(frame, CtlEditChildScroll);
        if (bar && FrameIsEnabled(bar)) {
            float size[2];
            FrameMeasure(size, bar, 0, 0);
            width -= size[0] + fh_ / 4;
        }
        width = std::max(width, 1.0f);
        textRect_[0] = h;
        textRect_[1] = 0;
        textRect_[2] = h + width;
        textRect_[3] = client[3] - client[1];

        const std::vector<MlRange> lines = Wrap(Displayed(), width);
        const auto count = int32_t(lines.size());
        const int32_t rows = std::max<int32_t>(1, int32_t(textRect_[3] / fh_));
        const int32_t last = std::max(0, count - rows);
        const int32_t caretLine = LineOf(lines, caret);
        int32_t first = 0;
        if (count > rows) {
            if (barLine_ >= 0) {
                first = barLine_;
            } else {
                first = LineOf(lines, visible_.first);
                if (toCaret_) first = std::clamp(first, caretLine - rows + 1, caretLine);
            }
            first = std::clamp(first, 0, last);
        }
        barLine_ = -1;
        toCaret_ = false;
        stale_ = false;

        const auto view = [&](int32_t from) {
            from = std::clamp(from, 0, last);
            return MlRange{lines[size_t(from)].first, lines[size_t(std::min(from + rows, count) - 1)].end};
        };
        visible_ = view(first);
        lineUp_ = view(first - 1);
        lineDown_ = view(first + 1);
        pageUp_ = view(first - rows);
        pageDown_ = view(first + rows);
        atEnd_ = view(last);
        line_ = lines[size_t(caretLine)];
        prevLine_ = caretLine > 0 ? lines[size_t(caretLine - 1)] : line_;
        nextLine_ = caretLine + 1 < count ? lines[size_t(caretLine + 1)] : line_;
        shownLines_.assign(lines.begin() + first, lines.begin() + std::min(first + rows, count));
        lineCount_ = count;
        caretRow_ = caretLine - first;
        rows_ = rows;
        firstLine_ = first;
    }

    std::vector<MlRange> Wrap(const std::u16string& shown, float width) const {
        std::vector<MlRange> out;
        std::vector<FrTextLine> lines;
        FrTextOutput text;
        text.flags = FrTextOutLines;
        text.lines = &lines;
        const float area[4] = {0, 0, width, 1e6f};
        if (!shown.empty()) FrameLayoutText(frame, shown.c_str(), -1, area, 0, -1, 0, 0, &text, nullptr);
        for (const FrTextLine& l : lines) {
            const auto first = uint32_t(l.first - shown.c_str());
            out.push_back({first, first + l.drawn});
        }
        if (out.empty()) out.push_back({0, 0});
        // A final line feed opens an empty line for the caret.
        if (!shown.empty() && shown.back() == u'\n') out.push_back({uint32_t(shown.size()), uint32_t(shown.size())});
        return out;
    }

    static int32_t LineOf(const std::vector<MlRange>& lines, uint32_t at) {
        int32_t line = 0;
        for (size_t i = 0; i < lines.size() && lines[i].first <= at; ++i) line = int32_t(i);
        return line;
    }

    float XInLine(const MlRange& l, uint32_t at) const {
        const std::u16string shown = Displayed();
        const uint32_t from = std::min<uint32_t>(l.first, uint32_t(shown.size()));
        return Advance(shown.substr(from), std::min(at, l.end) - std::min(at, from));
    }

    // The caret nearest to x in line l: past a character when x is nearer its right edge.
    uint32_t HitInLine(const MlRange& l, float x) const {
        const std::u16string shown = Displayed();
        const uint32_t end = std::min<uint32_t>(l.end, uint32_t(shown.size()));
        const std::u16string part = shown.substr(std::min(l.first, end), end - std::min(l.first, end));
        uint32_t lo = 0, hi = uint32_t(part.size());
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (Advance(part, mid + 1) <= x) lo = mid + 1;
            else hi = mid;
        }
        if (lo < part.size()) {
            const float left = Advance(part, lo), right = Advance(part, lo + 1);
            if (right - x < x - left) ++lo;
        }
        return std::min(l.first, end) + lo;
    }

    // One rectangle per shown line that [a, b) covers, the line's full height.
    bool PaintSpan(const std::u16string& shown, uint32_t a, uint32_t b, uint32_t kind, uint32_t layer, const float* c) {
        for (size_t i = 0; i < shownLines_.size(); ++i) {
            const MlRange& l = shownLines_[i];
            const uint32_t from = std::max(a, l.first), to = std::min(b, l.end);
            if (from >= to) continue;
            const std::u16string part = shown.substr(l.first, l.end - l.first);
            const float top = c[3] - float(i) * fh_, x0 = c[0] + textRect_[0];
            const float rect[4] = {x0 + Advance(part, from - l.first), top - fh_, x0 + Advance(part, to - l.first), top};
            FrameSendPaint(frame, kind, 0, rect, layer, 0);
            if (!FrameIsValid(frame)) return false;
        }
        return true;
    }

    static void Scroll(FrameId bar, int32_t page, int32_t high, int32_t pos) {
        if (!bar) return;
        CtlSendMsg71(bar, uintptr_t(uint32_t(page)));
        const int32_t range[2] = {0, std::max(0, high)};
        FrameSendMsg(bar, kScrollSetRange, const_cast<int32_t*>(range), nullptr);
        CtlSendMsg72(bar, uintptr_t(uint32_t(pos)));
    }

    MlRange visible_;
    MlRange lineUp_, lineDown_, pageUp_, pageDown_, atEnd_;
    MlRange line_, prevLine_, nextLine_;
    int32_t barLine_ = -1;   // the first line the scroll bar asks for
    float wantX_ = 0;        // the x vertical moves keep, while the caret stays at wantCaret_
    uint32_t wantCaret_ = ~0u;
    bool toCaret_ = true;
    float textRect_[4] = {};
    bool stale_ = true;
    // Of the last layout: the shown lines, the counts and the font height.
    std::vector<MlRange> shownLines_{MlRange{}};
    int32_t lineCount_ = 1, rows_ = 1, firstLine_ = 0, caretRow_ = 0;
    float fh_ = 1;
};

}  // namespace

CtlEditObject* CtlEditMakeMultiLine(FrameId frame) { return new MultiLine(frame); }
