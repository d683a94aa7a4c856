// The multi-line edit box: wrapped lines, a vertical scroll bar (child 0) and line keys.
#include <algorithm>
#include <vector>

#include "frame/ctledit/ctledit_internal.h"
#include "frame/ctldef/ctldef.h"
#include "frame/font/frfont.h"
#include "base/core/edassert.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/text/frtext.h"

namespace {

constexpr uint32_t kEnter = 20, kPadEnter = 105, kPageDown = 26, kPageUp = 27, kDown = 28, kUp = 31;
constexpr uint32_t kScrollSetPage = 71, kScrollSetPos = 72, kScrollSetRange = 73;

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

    void Draw(const FrameBuildMsg& build) override {
        const float* c = build.clientRect;
        const float fh = FrameGetFontHeight(frame);
        const float h = indicator ? 1.2f * fh : 0;
        float width = c[2] - c[0] - h;
        const FrameId bar = FrameGetChild(frame, CtlEditChildScroll);
        if (bar && FrameIsEnabled(bar)) {
            float size[2];
            FrameMeasure(size, bar, 0, 0);
            width -= size[0] + fh / 4;
        }
        const std::u16string shown = Displayed();
        Layout(shown, std::max(width, 1.0f));
        const auto count = int32_t(lines_.size());
        const auto visible = std::max<int32_t>(1, int32_t((c[3] - c[1]) / std::max(fh, 1.0f)));
        if (count <= visible) {
            first_ = 0;
            Scroll(bar, count, 0, count - 1, 0);
        } else {
            const int32_t last = count - visible;
            if (wanted_ >= 0) first_ = wanted_;
            else first_ = std::clamp(first_, CaretLine() - visible + 1, CaretLine());
            first_ = std::clamp(first_, 0, last);
            wanted_ = -1;
            Scroll(bar, 1, 0, last, first_);
        }
        if ((build.mask & (1u << 6)) && !shown.empty() && !lines_.empty()) {
            const uint32_t from = lines_[size_t(first_)].first;
            const float rect[4] = {c[0] + h, c[1], c[0] + h + width, c[3]};
            FrameSendDrawTextMsg(frame, CtlMsgEditDrawText, shown.c_str() + from, uint32_t(-1), rect, 0, 0, 0, nullptr,
                                 nullptr);
            if (!FrameIsValid(frame)) return;
        }
        if (caret != anchor) PaintSpan(shown, SelStart(), SelEnd(), CtlEditPaintSelection, 8, c, h);
        if (composing) {
            for (const CtlEditClause& k : clauses) PaintSpan(shown, k.start, k.end, CtlEditPaintClauseBase + k.attribute, 4, c, h);
        }
        if (!FrameIsValid(frame)) return;
        const int32_t line = CaretLine();
        caretX = c[0] + h + Advance(shown.substr(lines_.empty() ? 0 : lines_[size_t(line)].first),
                                    caret - (lines_.empty() ? 0 : lines_[size_t(line)].first));
        caretY = c[3] - float(line - first_ + 1) * fh;
        CaretRectUpdate();
        if (!readOnly && caret == anchor && line >= first_) {
            const float px = FrGetPixelSize();
            const float rect[4] = {caretX - px, caretY, caretX + px, caretY + fh};
            FrameSendPaint(frame, CtlEditPaintCaret, 0, rect, 7, 0);
        }
    }

    bool KeyDown(const FrKeyMsg& key, bool* changed) override {
        if (key.modifiers & 1) return true;
        switch (key.code) {
            case kEnter:
            case kPadEnter:
                CtlEditType(*this, u'\n');
                return FrameIsValid(frame) && Notify(CtlNotifyEditEnter);
            case kUp:
            case kDown: {
                const int32_t line = CaretLine() + (key.code == kUp ? -1 : 1);
                if (line >= 0 && line < int32_t(lines_.size())) {
                    const Line& l = lines_[size_t(line)];
                    MoveCaret(std::min(l.first + (caret - lines_[size_t(CaretLine())].first), l.end),
                              (key.modifiers & 4) != 0);
                }
                return true;
            }
            case kPageUp:
            case kPageDown:
                wanted_ = std::max(0, first_ + (key.code == kPageUp ? -Visible() : Visible()));
                if (!lines_.empty()) MoveCaret(lines_[size_t(std::min<int32_t>(wanted_, int32_t(lines_.size()) - 1))].first,
                                               false);
                return true;
            default:
                return CtlEditObject::KeyDown(key, changed);
        }
    }

    uint32_t HitTest(float x, float y) override {
        if (HintShown() || lines_.empty()) return 0;
        float client[4], outer[4];
        FrameGetClientRect(client, frame);
        FrameGetOuterRect(outer, frame);
        const float fh = std::max(FrameGetFontHeight(frame), 1.0f);
        const float fromTop = (client[3] - outer[1]) - y;
        const auto line = std::clamp<int32_t>(first_ + int32_t(fromTop / fh), 0, int32_t(lines_.size()) - 1);
        const Line& l = lines_[size_t(line)];
        const std::u16string shown = Displayed();
        const std::u16string part = shown.substr(l.first, l.end - l.first);
        const float local = x - (client[0] - outer[0]) - (indicator ? 1.2f * fh : 0);
        uint32_t i = 0;
        while (i < part.size() && Advance(part, i + 1) <= local) ++i;
        if (i < part.size()) {
            const float left = Advance(part, i), right = Advance(part, i + 1);
            if (right - local < local - left) ++i;
        }
        return l.first + i;
    }

    void Wheel(int32_t delta) override {
        wanted_ = std::max(0, first_ + (delta < 0 ? 1 : -1));
        Redraw();
    }

    void ChildNotify(const FrameNotifyRecord& n) override {
        if (n.childId != CtlEditChildScroll) return;
        switch (n.code) {
            case 6: wanted_ = first_ + 1; break;
            case 7: wanted_ = std::max(0, first_ - 1); break;
            case 8: wanted_ = first_ + Visible(); break;
            case 9: wanted_ = std::max(0, first_ - Visible()); break;
            case 10: {
                const auto line = int32_t(reinterpret_cast<intptr_t>(n.arg));
                ED_ASSERT(line >= 0);
                wanted_ = line;
                break;
            }
            default: return;
        }
        Redraw();
    }

private:
    struct Line {
        uint32_t first, end;
    };

    void Layout(const std::u16string& shown, float width) {
        lines_.clear();
        std::vector<FrTextLine> lines;
        FrTextOutput out;
        out.flags = FrTextOutLines;
        out.lines = &lines;
        const float area[4] = {0, 0, width, 1e6f};
        if (!shown.empty()) FrameLayoutText(frame, shown.c_str(), -1, area, 0, -1, 0, 0, &out, nullptr);
        for (const FrTextLine& l : lines) {
            const auto first = uint32_t(l.first - shown.c_str());
            lines_.push_back({first, first + l.drawn});
        }
        if (lines_.empty()) lines_.push_back({0, 0});
        // A final line feed opens an empty line for the caret.
        if (!shown.empty() && shown.back() == u'\n') lines_.push_back({uint32_t(shown.size()), uint32_t(shown.size())});
    }

    // One rectangle per visible line that [a, b) covers, the line's full height.
    void PaintSpan(const std::u16string& shown, uint32_t a, uint32_t b, uint32_t kind, uint32_t layer,
                   const float* c, float h) {
        const float fh = FrameGetFontHeight(frame);
        for (size_t i = size_t(first_); i < lines_.size() && FrameIsValid(frame); ++i) {
            const Line& l = lines_[i];
            const float top = c[3] - float(i - size_t(first_)) * fh;
            if (top - fh < c[1]) break;
            const uint32_t from = std::max(a, l.first), to = std::min(b, l.end);
            if (from >= to) continue;
            const std::u16string part = shown.substr(l.first, l.end - l.first);
            const float rect[4] = {c[0] + h + Advance(part, from - l.first), top - fh, c[0] + h + Advance(part, to - l.first),
                                   top};
            FrameSendPaint(frame, kind, 0, rect, layer, 0);
        }
    }

    int32_t CaretLine() const {
        int32_t line = 0;
        for (size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].first <= caret) line = int32_t(i);
        return line;
    }

    int32_t Visible() const {
        float client[4];
        FrameGetClientRect(client, frame);
        return std::max<int32_t>(1, int32_t((client[3] - client[1]) / std::max(FrameGetFontHeight(frame), 1.0f)));
    }

    static void Scroll(FrameId bar, int32_t page, int32_t low, int32_t high, int32_t pos) {
        if (!bar) return;
        CtlSendMsg71(bar, uintptr_t(uint32_t(page)));
        const int32_t range[2] = {low, std::max(low, high)};
        FrameSendMsg(bar, kScrollSetRange, const_cast<int32_t*>(range), nullptr);
        CtlSendMsg72(bar, uintptr_t(uint32_t(pos)));
    }

    std::vector<Line> lines_;
    int32_t first_ = 0;
    int32_t wanted_ = -1;
};

}  // namespace

CtlEditObject* CtlEditMakeMultiLine(FrameId frame) { return new MultiLine(frame); }
