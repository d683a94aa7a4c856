/*
 * Fills and lays out a window of candidate rows with paging controls, and turns what those
 * children report into input-method commands. On creation the record is stored, the configuration
 * is asked for, and the children are made from it, in that order. Each update rewrites the
 * children and keeps the page start, page size and highlight, which Choose needs later to turn a
 * row or scroll notification into a candidate index. Measure and Layout walk the enabled children,
 * and Update decides which those are, so it ends by invalidating the position.
 */
#include "frame/ctlimecand/ctlimecand.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlime/ctlime.h"
#include "frame/ctlscroll/ctlscroll.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctltextselectable/ctltextselectable.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"

namespace {

constexpr uint32_t kNoneSelected = 0xFFFFFFFFu;

// What the last update said, kept for the messages that arrive between updates. The highlight is a
// row index within the page, not a candidate index, and -1 means none because 0 is a real row.
struct Cand {
    uint32_t first = 0;       // first candidate of the shown page
    int32_t highlighted = -1;
    uint32_t vertical = 0;
    uint32_t pageSize = 0;
    CtlImeCandConfig config{};
};

CtlImeCandConfig Configure(FrameId frame) {
    CtlImeCandConfig c{&CtlImeCandNextButtonProc,
                       &CtlImeCandPrevButtonProc,
                       &CtlImeCandRowProc,
                       &CtlScrollProc,
                       &CtlTextProc,
                       2.0f,
                       0.0f,
                       6.0f,
                       16.0f,
                       60.0f,
                       24.0f};
    // The defaults are filled in first, so a handler that changes one field keeps the rest.
    FrameSendMsg(frame, CtlMsgImeCandConfig, nullptr, &c);
    return c;
}

void MakeChildren(FrameId frame, const CtlImeCandConfig& c) {
    FrameCreate(frame, 0x8000, CtlImeCandNext, c.nextButton, nullptr, nullptr);
    FrameCreate(frame, 0x8000, CtlImeCandPrev, c.prevButton, nullptr, nullptr);
    // All ten rows are made once, with ids 2 to 11; updates enable and show as many as the page
    // needs.
    for (uint32_t i = 0; i < CtlImeCandMaxPage; ++i)
        FrameCreate(frame, 0x1300, CtlImeCandFirstRow + i, c.row, nullptr, nullptr);
    if (c.scrollBar) FrameCreate(frame, 0, CtlImeCandScroll, c.scrollBar, nullptr, nullptr);
    FrameCreate(frame, 0x24000, CtlImeCandLabel, c.pageLabel, nullptr, nullptr);
}

FrameId Child(FrameId frame, uint32_t id) { return FrameGetChild(frame, id); }

// A child that was never made counts as disabled, which is how a configuration without a scroll
// bar passes through Measure and Layout.
bool Enabled(FrameId child) { return child && FrameIsEnabled(child); }

// The trailing children from the right edge inwards, with the gap after each.
struct Trailing {
    uint32_t id;
    float gap;
};
// Shared by Measure and Layout, so the width asked for matches the width used. An update enables
// the label and buttons only in the horizontal layout and the bar only in the vertical one.
void TrailingOrder(const CtlImeCandConfig& c, Trailing out[4]) {
    out[0] = {CtlImeCandLabel, c.gapLabel};
    out[1] = {CtlImeCandNext, 0};
    out[2] = {CtlImeCandPrev, c.gapPrev};
    out[3] = {CtlImeCandScroll, c.gapScroll};
}

// Vertical rows stack and horizontal rows sit side by side: rows of 50 by 20 and 80 by 20 give 80
// by 40 or 130 by 20. Trailing children add width alone, so a label 30 wide with its default gap
// of 6 adds 36.
void Measure(FrameId frame, const Cand& cand, float out[2]) {
    float w = 0, h = 0;
    for (uint32_t i = 0; i < CtlImeCandMaxPage; ++i) {
        const FrameId row = Child(frame, CtlImeCandFirstRow + i);
        // Enabled, not shown, is the test: a last page of 3 candidates with a page size of 9 still
        // counts 9 rows, so the window does not shrink.
        if (!Enabled(row)) continue;
        float size[2];
        FrameMeasure(size, row, 0, 0);
        if (cand.vertical) {
            w = std::max(w, size[0]);
            h += size[1];
        } else {
            w += size[0];
            h = std::max(h, size[1]);
        }
    }
    // The minimum applies to the rows alone; the scroll bar's width comes on top of it.
    if (cand.vertical) w = std::max(w, cand.config.minWidthVertical);
    Trailing order[4];
    TrailingOrder(cand.config, order);
    for (const Trailing& t : order) {
        const FrameId child = Child(frame, t.id);
        if (!Enabled(child)) continue;
        float size[2];
        FrameMeasure(size, child, 0, 0);
        w += size[0] + t.gap;
    }
    out[0] = w;
    out[1] = h;
}

void Layout(FrameId frame, const Cand& cand, float width, float height) {
    float right = width;
    Trailing order[4];
    TrailingOrder(cand.config, order);
    // Trailing children go first, because the vertical rows take the width they leave. In a width
    // of 200 a label 30 wide with gap 6 starts at 170, and the next child ends at 164.
    for (const Trailing& t : order) {
        const FrameId child = Child(frame, t.id);
        if (!Enabled(child)) continue;
        float size[2];
        FrameMeasure(size, child, 0, height);
        FrameSetRect(child, right - size[0], 0, size[0], height);
        right -= size[0] + t.gap;
    }
    float x = 0, top = height;
    for (uint32_t i = 0; i < CtlImeCandMaxPage; ++i) {
        const FrameId row = Child(frame, CtlImeCandFirstRow + i);
        if (!Enabled(row)) continue;
        float size[2];
        FrameMeasure(size, row, 0, 0);
        if (cand.vertical) {
            // Rectangles are given by their bottom edge and y grows upwards, so the first row is
            // the top one: three rows of 20 in a height of 60 get bottoms 40, 20 and 0. A row
            // fills the remaining width but is never cut below its own.
            FrameSetRect(row, 0, top - size[1], std::max(size[0], right), size[1]);
            top -= size[1];
        } else {
            FrameSetRect(row, x, height - size[1], size[0], size[1]);
            x += size[0];
        }
    }
}

// The two flags do different work: enabling gives the child room in Measure and Layout, showing
// makes it visible.
void ShowEnable(FrameId child, bool enable, bool show) {
    if (!child) return;
    FrameEnable(child, enable ? 1 : 0);
    FrameShow(child, show ? 1 : 0);
}

void Update(FrameId frame, Cand& cand, const CtlImeCandUpdate& u) {
    // There are only ten rows to receive strings, so neither number may exceed ten.
    ED_ASSERT(u.pageSize <= CtlImeCandMaxPage && u.count <= CtlImeCandMaxPage);
    const bool selected = u.selected != kNoneSelected;
    if (u.vertical != cand.vertical) FrameInvalidatePosition(frame);
    cand.vertical = u.vertical;
    cand.first = u.pageStart;
    cand.pageSize = u.pageSize;
    const float labelWidth = u.vertical ? cand.config.labelWidthVertical : cand.config.labelWidthHorizontal;
    const char16_t* p = u.strings;
    for (uint32_t i = 0; i < CtlImeCandMaxPage; ++i) {
        const FrameId row = Child(frame, CtlImeCandFirstRow + i);
        if (!row) continue;
        // Rows between the count and the page size stay enabled but hidden, which holds their
        // place on a short page.
        FrameEnable(row, i < u.pageSize ? 1 : 0);
        FrameShow(row, i < u.count ? 1 : 0);
        CtlSendMsg71(row, selected ? 1 : 0);
        // Only the last digit is shown: starting from 1, the tenth row reads 0.
        CtlTextSelectableSetLabel(row, int32_t((u.firstNumber + i) % 10), labelWidth);
        // Candidates come from the input method: shown as they are, never decoded.
        const char16_t* text = nullptr;
        if (i < u.count && p) {
            text = p;
            // Steps over the string and its terminator to the next one. The buffer must therefore
            // hold at least count terminated strings; past the count nothing more is read.
            p += std::char_traits<char16_t>::length(p) + 1;
        }
        FrameSendMsg(row, CtlMsgSelSetLiteral, const_cast<char16_t*>(text), nullptr);
    }
    const bool horizontal = !u.vertical;
    // At either end of the list the button is hidden but stays enabled, so it keeps its room and
    // its neighbours do not shift. With a total of 25, start 18 and count 7, 25 < 25 fails and the
    // next button disappears.
    ShowEnable(Child(frame, CtlImeCandNext), horizontal && selected, u.pageStart + u.count < u.total);
    ShowEnable(Child(frame, CtlImeCandPrev), horizontal && selected, u.pageStart != 0);
    if (const FrameId bar = Child(frame, CtlImeCandScroll)) {
        ShowEnable(bar, u.vertical && selected, u.vertical && selected);
        // The total comes from the input method: any 32-bit count, bounded to the bar's range.
        const int32_t last = int32_t(std::clamp<int64_t>(int64_t{u.total} - 1, 0, INT32_MAX));
        // The 64-bit subtraction turns a total of 0 into -1, which is clamped to 0 instead of
        // wrapping.
        const int32_t range[2] = {0, last};
        FrameSendMsg(bar, 73, const_cast<int32_t*>(range), nullptr);
        CtlSendMsg71(bar, u.pageSize);
        CtlSendMsg72(bar, u.pageStart);
    }
    if (const FrameId label = Child(frame, CtlImeCandLabel)) {
        ShowEnable(label, horizontal, horizontal);
        char narrow[31];
        // With a selection the label gives its place among all candidates: index 4 of 25 reads
        // 5/25. Without one it gives pages: start 18, size 9 and total 25 read 3/3. A page size of
        // 0 is raised to 1 to avoid dividing by zero.
        if (selected) {
            std::snprintf(narrow, sizeof narrow, "%u/%u", u.selected + 1, u.total);
        } else {
            const uint32_t size = std::max(u.pageSize, 1u);
            std::snprintf(narrow, sizeof narrow, "%u/%u", u.pageStart / size + 1, (u.total + size - 1) / size);
        }
        char16_t text[31];
        // The text holds only digits and a slash, so widening unit by unit is exact, and the
        // terminator is copied before the loop stops.
        for (size_t i = 0; i < sizeof narrow; ++i) {
            text[i] = char16_t(narrow[i]);
            if (!narrow[i]) break;
        }
        CtlTextSetTextMsg71(label, text);
    }
    const bool onPage = selected && u.selected >= u.pageStart && u.selected < u.pageStart + u.count;
    // Candidate 20 on a page starting at 18 is row 2; a selection outside the page highlights
    // nothing.
    const int32_t highlight = onPage ? int32_t(u.selected - u.pageStart) : -1;
    if (highlight != cand.highlighted) {
        if (cand.highlighted >= 0) {
            const FrameId old = Child(frame, CtlImeCandFirstRow + uint32_t(cand.highlighted));
            // The old row is released before the new one is taken, and a row already in the wanted
            // state is sent nothing.
            if (old && CtlTextSelectableIsSelected(old)) CtlSendMsg64(old);
        }
        cand.highlighted = highlight;
        if (highlight >= 0) {
            const FrameId row = Child(frame, CtlImeCandFirstRow + uint32_t(highlight));
            if (row && !CtlTextSelectableIsSelected(row)) CtlSendMsg65(row, 0);
        }
    }
    FrameInvalidatePosition(frame);
}

// The bar is given the wanted start first, and the input method is told the value the bar then
// answers. Setting the bar may run handlers that destroy it, hence the validity check.
void MovePage(FrameId frame, int64_t start) {
    const FrameId bar = Child(frame, CtlImeCandScroll);
    if (!bar) return;
    CtlSendMsg72(bar, uintptr_t(uint32_t(std::max<int64_t>(start, 0))));
    if (FrameIsValid(bar)) CtlIme().command(CtlImeSetPageStart, 0, CtlQueryMsg67(bar));
}

void Choose(FrameId frame, Cand& cand, const FrameNotifyRecord& n) {
    if (n.childId >= CtlImeCandFirstRow && n.childId < CtlImeCandFirstRow + CtlImeCandMaxPage) {
        if (n.code != CtlNotifySelActivate) return;
        // The input method wants an index into the whole list: with a page starting at 20, child 5
        // is row 3 and so candidate 23. The choice is sent before the list is closed.
        CtlIme().command(CtlImeChooseCandidate, 0, cand.first + (n.childId - CtlImeCandFirstRow));
        CtlIme().command(CtlImeCloseCandidates, 0, 0);
        return;
    }
    if (n.childId == CtlImeCandNext && n.code == CtlNotifyClick) return CtlIme().pressPage(true);
    if (n.childId == CtlImeCandPrev && n.code == CtlNotifyClick) return CtlIme().pressPage(false);
    if (n.childId != CtlImeCandScroll) return;
    // Signed 64-bit values let a step back from 0 become -1, which MovePage raises to 0. A page
    // step is one less than the page size, so one candidate stays in view: from 10 with size 9 it
    // goes to 18.
    const int64_t first = cand.first, page = int64_t(cand.pageSize) - 1;
    switch (n.code) {
        case 6: return MovePage(frame, first + 1);
        case 7: return MovePage(frame, first - 1);
        case 8: return MovePage(frame, first + page);
        case 9: return MovePage(frame, first - page);
        case 10: return MovePage(frame, int64_t(reinterpret_cast<intptr_t>(n.arg)));
        default: return;
    }
}

}  // namespace

uint32_t CtlImeCandProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgCreated: {
            ED_ASSERT(msg->param && !*msg->param);
            auto* cand = new Cand;
            *msg->param = cand;
            // The record is already in its slot, because Configure sends a message to this same
            // frame and it passes through this procedure.
            cand->config = Configure(frame);
            MakeChildren(frame, cand->config);
            // Leaves the switch instead of returning, so the base also sees the creation, with the
            // children already made.
            break;
        }
        case FrameMsgDetach:
            delete CtlTakeObject<Cand>(msg);
            return 0;
        default:
            break;
    }
    Cand* cand = CtlObject<Cand>(msg);
    if (!cand) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgBuildLayers: {
            const auto* build = static_cast<const FrameBuildMsg*>(arg);
            if (build->mask & 1u) FrPaintSolidRect(frame, 0, build->clientRect, CtlImeCandBackColour);
            return 0;
        }
        case FrameMsgNotifyParent:
            Choose(frame, *cand, *static_cast<const FrameNotifyRecord*>(arg));
            return 0;
        case FrameMsgSized: {
            const auto* s = static_cast<const FrameSizedMsg*>(arg);
            Layout(frame, *cand, s->width, s->height);
            break;
        }
        case FrameMsgMeasure:
            Measure(frame, *cand, static_cast<const FrameMeasureMsg*>(arg)->desired);
            return 0;
        case CtlMsgImeCandUpdate:
            ED_ASSERT(arg);
            Update(frame, *cand, *static_cast<const CtlImeCandUpdate*>(arg));
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

namespace {

uint32_t PageButton(const FrameMsg* msg, void* arg, void* out, const char16_t* text) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlBtnProc;
        return 0;
    }
    // The base runs first so that the button is set up before it gets its text; it may also end
    // the frame, which is checked before the text is set.
    const uint32_t result = FrameCallBase(msg, arg, out);
    if (msg->msg == FrameMsgCreated && FrameIsValid(msg->frame)) CtlBtnSetTextLiteral(msg->frame, text);
    return result;
}

}  // namespace

uint32_t CtlImeCandNextButtonProc(const FrameMsg* msg, void* arg, void* out) {
    return PageButton(msg, arg, out, u">");
}

uint32_t CtlImeCandPrevButtonProc(const FrameMsg* msg, void* arg, void* out) {
    return PageButton(msg, arg, out, u"<");
}

uint32_t CtlImeCandRowProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlTextSelectableProc;
        return 0;
    }
    if (msg->msg == CtlMsgSelDrawLabel && arg) {
        // The flag is set on a copy, which leaves the sender's record as it was.
        FrameDrawTextMsg record = *static_cast<const FrameDrawTextMsg*>(arg);
        record.value1 |= 1;
        return FrameCallBase(msg, &record, out);
    }
    return FrameCallBase(msg, arg, out);
}
