/*
 * Runs a control that holds several pages, shows one at a time and gives each a tab button in a
 * row above it. CtlPageProc receives the frame's messages: sizes go to PageLayout, tab clicks to
 * Select, and the control's own messages to ControlMsg. Pages and tabs are children of the same
 * frame, told apart by the sign of their ids, so the child list itself is the record of what
 * exists. The only state kept beside it is the current page, in an object made on attach and
 * deleted on detach. Metrics and skins are fetched by message whenever they are needed.
 */
#include "frame/ctlpage/ctlpage.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"

namespace {

constexpr float kUnlimited = std::numeric_limits<float>::infinity();

// One object per control; current is -1 until the first page is added.
struct Pages {
    FrameId frame;
    int32_t current = -1;
};

// Page 0 has tab -1 and page 3 has tab -4. The same formula leads back, and no page id of 0 or
// more can collide with a tab id.
uint32_t TabId(int32_t page) { return uint32_t(-1 - page); }
bool IsTab(FrameId child) { return int32_t(FrameGetChildId(child)) < 0; }

// Children of one kind in creation order.
std::vector<FrameId> Children(FrameId control, bool tabs) {
    std::vector<FrameId> out;
    for (FrameId c = FrameGetRelative(control, FrRelCreatedFirst, 0); c;
         c = FrameGetRelative(control, FrRelCreatedNext, c))
        if (IsTab(c) == tabs) out.push_back(c);
    return out;
}

// Hidden and disabled tabs count here too, unlike in RowTabs; a control without tabs also has a
// hidden row.
bool RowHidden(FrameId control) {
    return FrameTestStyle(control, CtlPageStyleHideLoneTab) && Children(control, true).size() < 2;
}

CtlPageMetrics Metrics(FrameId control) {
    CtlPageMetrics m{};
    // The argument tells whoever answers whether the row is hidden, so the skins can differ
    // between the two cases.
    FrameSendMsg(control, CtlMsgPageMetrics, reinterpret_cast<void*>(uintptr_t{RowHidden(control)}), &m);
    return m;
}

// The tabs that take part in the row: enabled and shown.
std::vector<FrameId> RowTabs(FrameId control) {
    std::vector<FrameId> tabs = Children(control, true);
    std::erase_if(tabs, [](FrameId t) { return !FrameIsEnabled(t) || !FrameIsVisible(t); });
    return tabs;
}

// The width every tab is limited to so that the row fits into `available`.
float ShrinkWidth(const std::vector<float>& widths, float gap, float available) {
    // Lowers the limit from one measured width to the next until the row fits. Widths 100, 60 and
    // 40 without gaps in 170: 200 is too much, a limit of 60 gives 160, so only the widest tab
    // shrinks. In 90 even a limit of 40 gives 120, so each tab gets an equal share of 30.
    float w = kUnlimited;
    const float n = float(widths.size());
    for (;;) {
        float sum = 0, widest = -1;
        for (float m : widths) {
            sum += std::min(m, w) + gap;
            // Only widths strictly below the limit are candidates, so the limit falls each round
            // and the loop ends.
            if (m < w) widest = std::max(widest, m);
        }
        if (sum <= available) return w;
        if (widest < 0 || widest < available / n) return available / n;
        w = widest;
    }
}

std::vector<float> Measured(const std::vector<FrameId>& tabs) {
    std::vector<float> widths;
    for (FrameId t : tabs) {
        float size[2];
        FrameMeasure(size, t, 0, 0);
        widths.push_back(size[0]);
    }
    return widths;
}

// Places the row's tabs (when place is set); answers the number of rows.
uint32_t Rows(FrameId control, const CtlPageMetrics& m, float W, float H, bool place) {
    const std::vector<FrameId> tabs = RowTabs(control);
    const std::vector<float> widths = Measured(tabs);
    const bool wrap = FrameTestStyle(control, CtlPageStyleWrap);
    // A wrapping row keeps the measured widths and starts new lines instead of shrinking.
    const float w = wrap || tabs.empty() ? kUnlimited : ShrinkWidth(widths, m.tabGap, std::max(W - m.leftInset, 0.0f));
    // y grows upwards: the first row sits at the top edge and wrapped rows go below it.
    float x = m.leftInset, y = H - m.rowHeight;
    uint32_t rows = tabs.empty() ? 0 : 1;
    for (size_t i = 0; i < tabs.size(); ++i) {
        // The minimum wins over the shrunken width, so a crowded row may run past the right edge.
        const float tw = std::max(std::min(widths[i], w), m.minTabWidth);
        // The first tab of a row stays there even if it is wider than the control; otherwise it
        // would leave an empty row behind. With no inset, a gap of 1 and a width of 100, tabs of
        // 60 and 50 need two rows, as 61 + 50 is over 100.
        if (wrap && x > m.leftInset && x + tw > W) {
            x = m.leftInset;
            y -= m.rowHeight;
            ++rows;
        }
        if (place) FrameSetRect(tabs[i], x, y, tw, m.rowHeight);
        x += tw + m.tabGap;
    }
    return rows;
}

void PageLayout(FrameId control, float W, float H) {
    const CtlPageMetrics m = Metrics(control);
    float pageHeight = H;
    if (!RowHidden(control)) {
        const uint32_t rows = Rows(control, m, W, H, true);
        // One row is reserved even if no tab takes part in it. A height of 200 with two rows of 20
        // and a gap of 4 leaves the pages 156.
        pageHeight = std::max(H - float(std::max(rows, 1u)) * m.rowHeight - m.pageGap, 0.0f);
    } else {
        // An empty rectangle keeps a lone tab from covering the page.
        for (FrameId t : Children(control, true)) FrameSetRect(t, 0, 0, 0, 0);
    }
    const bool wrap = FrameTestStyle(control, CtlPageStyleWrap);
    for (FrameId page : Children(control, false)) {
        // Pages out of view get the same rectangle, so they already have their size when selected.
        FrameSetRect(page, 0, 0, W, pageHeight);
        if (wrap) FrameUpdatePosition(page);
    }
}

// Without the page size styles the control asks for room for its largest page in each direction,
// so switching pages doesn't change its size; a style narrows that direction to the current page.
void Measure(FrameId control, const Pages& p, const FrameMeasureMsg& msg) {
    float width = 0, height = 0;
    for (FrameId page : Children(control, false)) {
        float size[2];
        FrameMeasure(size, page, msg.width, msg.height);
        const bool current = int32_t(FrameGetChildId(page)) == p.current;
        if (!FrameTestStyle(control, CtlPageStylePageWidth) || current) width = std::max(width, size[0]);
        if (!FrameTestStyle(control, CtlPageStylePageHeight) || current) height = std::max(height, size[1]);
    }
    if (!RowHidden(control)) {
        const CtlPageMetrics m = Metrics(control);
        // Only a wrapping row can need more than one line. Rows then counts without placing
        // anything, and a width of 0 or less means unlimited, which gives one line.
        uint32_t rows = 1;
        if (FrameTestStyle(control, CtlPageStyleWrap))
            rows = std::max(Rows(control, m, msg.width > 0 ? msg.width : kUnlimited, 0, false), 1u);
        height += float(rows) * m.rowHeight;
    }
    msg.desired[0] = width;
    msg.desired[1] = height;
}

void Redraw(FrameId control, bool now) {
    FrameInvalidate(control);
    FrameInvalidatePosition(control);
    if (now) FrameUpdatePosition(control);
}

// Switches a page and its tab together; either may be absent and is then skipped.
void ShowPage(FrameId control, int32_t page, bool on) {
    const FrameId frame = FrameGetChild(control, uint32_t(page));
    const FrameId tab = FrameGetChild(control, TabId(page));
    if (frame) {
        FrameEnable(frame, on);
        FrameShow(frame, on);
    }
    if (tab) {
        FrameSendMsg(tab, CtlMsgBtnSetChecked, reinterpret_cast<void*>(uintptr_t{on}), nullptr);
        FrameSetChildOrder(tab, on ? 1 : -1);
    }
}

void Select(FrameId control, Pages& p, int32_t page, bool notify) {
    // Choosing the current page again does nothing and sends no notice.
    if (page == p.current) return;
    if (p.current >= 0) ShowPage(control, p.current, false);
    ShowPage(control, page, true);
    // With a page size style the wanted size depends on the page shown, so the position is updated
    // at once rather than later.
    Redraw(control, FrameTestStyle(control, CtlPageStylePageHeight | CtlPageStylePageWidth) != 0);
    // Set before the page is activated and the parent notified, so a query from either already
    // gets the new page.
    p.current = page;
    if (const FrameId frame = FrameGetChild(control, uint32_t(page))) FrameActivate(frame);
    if (notify) FrameNotifyParent(control, CtlNotifyPageSelected, reinterpret_cast<void*>(intptr_t{page}), nullptr);
}

// Puts the skin on top of the frame, or in place of the one added before.
void Skin(FrameId frame, FrameProc skin) {
    // The frame's user data holds the index of the handler added for the skin; 0 means none yet. A
    // null skin leaves an earlier one in place.
    const uint32_t index = FrameGetUserData(frame);
    if (index) {
        if (skin) FrameSetHandler(frame, index, skin, 0);
        return;
    }
    if (skin) FrameSetUserData(frame, FrameAddHandler(frame, skin, 0));
}

FrameId AddPage(FrameId control, Pages& p, const CtlPageAddArgs& a) {
    ED_ASSERT(a.pageId >= 0);
    // Asked before anything is created, because the new page would itself be a child.
    const bool first = !FrameGetRelative(control, FrRelCreatedFirst, 0);
    const FrameId page = FrameCreate(control, a.style | 0x200, uint32_t(a.pageId), a.proc, a.param, nullptr);
    // Each page starts disabled and hidden; only Select turns one on.
    FrameEnable(page, 0);
    FrameShow(page, 0);
    const FrameId tab = FrameCreate(control, CtlPageTabStyle, TabId(a.pageId), &CtlBtnProc, a.tabParam, nullptr);
    FrameSetChildOrder(tab, -1);
    // Fetched after the tab exists, since RowHidden counts tabs.
    const CtlPageMetrics m = Metrics(control);
    Skin(page, m.pageSkin);
    Skin(tab, m.tabSkin);
    if (first) {
        // The first page is selected without telling the parent. A disabled lone tab also drops
        // out of RowTabs.
        Select(control, p, a.pageId, false);
        if (FrameTestStyle(control, CtlPageStyleHideLoneTab)) FrameEnable(tab, 0);
    } else if (FrameTestStyle(control, CtlPageStyleHideLoneTab)) {
        // From the second page on the row is shown. The first page and its tab were skinned while
        // it was hidden, so all children get the present skins and the tabs are enabled again.
        const CtlPageMetrics shown = Metrics(control);
        for (FrameId c : Children(control, false)) Skin(c, shown.pageSkin);
        for (FrameId c : Children(control, true)) {
            Skin(c, shown.tabSkin);
            FrameEnable(c, 1);
        }
    }
    Redraw(control, false);
    return page;
}

uint32_t ControlMsg(const FrameMsg* msg, Pages& p, void* arg, void* out) {
    const FrameId control = msg->frame;
    const auto page = [&] {
        // The page id travels in the pointer argument itself; a negative one would name a tab and
        // is refused.
        const auto id = int32_t(reinterpret_cast<intptr_t>(arg));
        ED_ASSERT(id >= 0);
        return id;
    };
    switch (msg->msg) {
        case CtlMsgPageAdd: {
            ED_ASSERT(arg);
            const FrameId frame = AddPage(control, p, *static_cast<const CtlPageAddArgs*>(arg));
            if (out) *static_cast<FrameId*>(out) = frame;
            return 0;
        }
        case CtlMsgPageHideTab:
        case CtlMsgPageShowTab:
            // Only the tab changes: its page stays selected if it was, and a page without a tab is
            // ignored.
            if (const FrameId tab = FrameGetChild(control, TabId(page()))) {
                FrameShow(tab, msg->msg == CtlMsgPageShowTab);
                Redraw(control, false);
            }
            return 0;
        case CtlMsgPageCurrent:
            ED_ASSERT(out);
            *static_cast<int32_t*>(out) = p.current;
            return 0;
        case CtlMsgPageFrame:
            ED_ASSERT(out);
            *static_cast<FrameId*>(out) = FrameGetChild(control, uint32_t(page()));
            return 0;
        case CtlMsgPageOfTab: {
            // Takes a tab's child id rather than a page id, so here the number must be negative:
            // -4 answers 3.
            const auto tab = int32_t(reinterpret_cast<intptr_t>(arg));
            ED_ASSERT(tab < 0);
            ED_ASSERT(out);
            *static_cast<int32_t*>(out) = -1 - tab;
            return 0;
        }
        case CtlMsgPageTabShown: {
            const FrameId tab = FrameGetChild(control, TabId(page()));
            ED_ASSERT(tab && out);
            *static_cast<uint32_t*>(out) = FrameIsVisible(tab);
            return 0;
        }
        case CtlMsgPageSelect:
            Select(control, p, page(), false);
            return 0;
        case CtlMsgPageMetrics:
            ED_ASSERT(out);
            *static_cast<CtlPageMetrics*>(out) = {nullptr, nullptr, 0, 1, 0, 20, 0};
            return 1;
        default:
            return FrameCallBase(msg, arg, out);
    }
}

}  // namespace

uint32_t CtlPageProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach:
            ED_ASSERT(msg->param && !*msg->param);
            *msg->param = new Pages{msg->frame};
            return FrameCallBase(msg, arg, out);
        case FrameMsgDetach: {
            Pages* p = CtlTakeObject<Pages>(msg);
            ED_ASSERT(p);
            delete p;
            return FrameCallBase(msg, arg, out);
        }
        default:
            break;
    }
    Pages* p = CtlObject<Pages>(msg);
    // Before attach and after detach there is no object, and the base procedure handles the
    // message alone.
    if (!p) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgNotifyParent: {
            const auto* n = static_cast<const FrameNotifyRecord*>(arg);
            const auto child = int32_t(n->childId);
            // A tab's label changed its width: the row was measured without it.
            if (n->code == FrameNotifyPosition && child < 0 && n->frame && FrameGetParent(n->frame) == msg->frame) {
                float r[4];
                FrameGetClientRect(r, msg->frame);
                PageLayout(msg->frame, r[2] - r[0], r[3] - r[1]);
            }
            // The engine's own codes (created, destroyed, moved) are not the page's to report.
            if (n->code <= FrameNotifyMouseDown) break;
            // A page's notice is passed on to the control's parent, wrapped in a note that says
            // which page sent it.
            if (child >= 0) {
                CtlPageNote note{child, n->code, n->arg};
                FrameNotifyParent(msg->frame, CtlNotifyPageNotified, &note, nullptr);
            } else if (n->code == CtlNotifyClick) {
                // The parent is notified for a click but not for CtlMsgPageSelect, so code that
                // selects a page doesn't hear back from its own call.
                Select(msg->frame, *p, -1 - child, true);
            }
            break;
        }
        case FrameMsgSized: {
            const auto* s = static_cast<const FrameSizedMsg*>(arg);
            PageLayout(msg->frame, s->width, s->height);
            break;
        }
        case FrameMsgMeasure:
            Measure(msg->frame, *p, *static_cast<const FrameMeasureMsg*>(arg));
            // The base isn't asked; it could replace the size just worked out.
            return 0;
        default:
            if (msg->msg >= FrameMsgFirstUser) return ControlMsg(msg, *p, arg, out);
            break;
    }
    return FrameCallBase(msg, arg, out);
}

FrameId CtlPageAdd(FrameId control, void* tabParam, uint32_t style, int32_t pageId, FrameProc proc, void* param) {
    CtlPageAddArgs a{tabParam, style, pageId, proc, param};
    FrameId page = 0;
    // The arguments live on this stack frame, and the answer stays 0 if the control gives none.
    FrameSendMsg(control, CtlMsgPageAdd, &a, &page);
    return page;
}

// Answers the frame of the page with this id. The id must be 0 or more, as ControlMsg asserts.
FrameId CtlQueryMsg68(FrameId control, int32_t pageId) {
    FrameId page = 0;
    FrameSendMsg(control, CtlMsgPageFrame, reinterpret_cast<void*>(intptr_t{pageId}), &page);
    return page;
}

// Turns a tab's child id into its page id and stays at -1 if nothing answers. The tab needn't
// exist, as the answer is computed from the number alone.
int32_t CtlPageGetTabPage(FrameId control, int32_t tabId) {
    int32_t page = -1;
    FrameSendMsg(control, CtlMsgPageOfTab, reinterpret_cast<void*>(intptr_t{tabId}), &page);
    return page;
}

// Tells whether the page's tab is visible; unlike CtlQueryMsg68 it needs the tab to exist, since
// ControlMsg asserts it.
uint32_t CtlQueryMsg70(FrameId control, int32_t pageId) {
    uint32_t shown = 0;
    FrameSendMsg(control, CtlMsgPageTabShown, reinterpret_cast<void*>(intptr_t{pageId}), &shown);
    return shown;
}
