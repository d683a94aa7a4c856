/*
 * Runs the options page where game windows are shown, hidden, moved and resized. The page asks for
 * the window list by a notice, keeps a copy of each stored place for undo, and makes one place box
 * per listed window beside the windows themselves, under their holder. Dragging or nudging a box
 * moves its window and saves the place to the preferences; a preference change makes the box
 * follow the window again. Because the boxes are not the page's children, closing the page sends a
 * notice on which they destroy themselves.
 */
#include "ui/options/optcustomize.h"

#include <algorithm>
#include <vector>

#include "base/core/edassert.h"
#include "client/pref/pref.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctlview/ctlview.h"
#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "frame/loop/frloop.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "text/keys/constkey.h"
#include "text/text/text.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictllist.h"
#include "ui/ctl/uictlpanel.h"
#include "ui/options/optlayout.h"
#include "ui/options/optnotify.h"
#include "ui/pregame/uiwindows.h"

namespace {

constexpr uint32_t kCustResetText = 41930, kCustUndoText = 41982, kCustText2 = 758, kCustText3 = 760, kCustHeaderText = 38704;
constexpr uint32_t kCustButtonStyle = 0x8100, kCustCheckStyle = 8960, kCustViewStyle = 0x8000;
// The four codes must stay consecutive: the key handler tests them as one range.
constexpr uint32_t kCustKeyDown = 28, kCustKeyLeft = 29, kCustKeyRight = 30, kCustKeyUp = 31;
constexpr float kCustGrip = 8, kCustStoredSlack = 8;
constexpr uint32_t kCustFocused = 0xFFFFFF00, kCustHovered = 0xFFFFFFFF, kCustPlain = 0xFFC8C8C8;
// Outline patterns: one bit a unit along the edge; an empty pattern draws nothing.
constexpr uint32_t kCustSolid = 0xFFFFFFFF, kCustStoredPattern = 0x0F0F0F0F;

// Exact, without tolerance, so the smallest shift counts as a change and lights the undo button.
bool CustSameRecord(const PrefWindowRecord& a, const PrefWindowRecord& b) {
    return a.flags == b.flags && a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
}

// ---- place box ----

struct CustPlace {
    // True just while the box is registered for time steps; CustStartFollowing and CustFollow
    // change both together.
    bool following;
    // The window is a child id under the box's parent, looked up again at each use because the
    // window may not exist. The record is the preference index, and hot is the part last reported
    // under the pointer.
    uint32_t window, record, hot;
    // The stored place as it was when the box was made.
    PrefWindowRecord copy;
};

// The flag keeps a second call from registering the time step twice.
void CustStartFollowing(FrameId box, CustPlace& p) {
    if (!p.following) FrameRegisterNotify(box, FrNotifyTimeStep);
    p.following = true;
}

// Lays the box over its window. While the window is missing, hidden or without area, the box
// retries at each time step; the first success ends the polling.
void CustFollow(FrameId box, CustPlace& p) {
    const FrameId window = FrameGetChild(FrameGetParent(box), p.window);
    float rect[4] = {0, 0, 0, 0};
    if (window) FrameGetOuterRect(rect, window);
    if (!window || !FrameIsShownInTree(window) || rect[2] <= rect[0] || rect[3] <= rect[1]) {
        CustStartFollowing(box, p);
        return;
    }
    FramePosition pos{};
    FrameGetPosition(window, &pos);
    // Box and window have the same parent, so the copied position, anchors included, gives the
    // same rectangle.
    FrameSetPosition(box, pos);
    if (p.following) FrameUnregisterNotify(box, FrNotifyTimeStep);
    p.following = false;
}

// Moves the window by one FrGetPixelSize step, brings the box along and saves the place. Without a
// window nothing happens.
void CustNudge(FrameId box, CustPlace& p, uint32_t key) {
    const FrameId window = FrameGetChild(FrameGetParent(box), p.window);
    if (!window) return;
    const float px = FrGetPixelSize();
    float dx = 0, dy = 0;
    // Coordinates grow upward, so down is negative.
    if (key == kCustKeyDown) dy = -px;
    if (key == kCustKeyLeft) dx = -px;
    if (key == kCustKeyRight) dx = px;
    if (key == kCustKeyUp) dy = px;
    // The window keeps its anchors; only its place moves.
    FramePosition pos{};
    FrameGetPosition(window, &pos);
    uint32_t anchors = pos.flags & (FramePosLeft | FramePosBottom | FramePosRight | FramePosTop);
    // A position without anchor flags is tied to the lower left corner.
    if (!anchors) anchors = FramePosLeft | FramePosBottom;
    float outer[4], client[4];
    FrameGetOuterRect(outer, window);
    FrameGetClientRect(client, FrameGetParent(window));
    // The outer rectangle is made relative to the parent's client area: a left edge at 110 in a
    // client starting at 10, with a step of 1 to the right, becomes 101. Width and height stay the
    // same.
    FrameSetRectAnchored(window, outer[0] - client[0] + dx, outer[1] - client[1] + dy, outer[2] - outer[0],
                         outer[3] - outer[1], anchors);
    FrameGetPosition(window, &pos);
    FrameSetPosition(box, pos);
    // Queued positions are worked off before the save, which is meant to record the window's new
    // place.
    FrProcessPositionQueue();
    UiWindowSavePlace(window, p.record);
}

void CustDrawPlace(FrameId box, const CustPlace& p, const FrameBuildMsg& b) {
    if (!(b.mask & 1)) return;
    const float r[4] = {0, 0, b.width, b.height};
    const bool focused = FrameHasFocus(box) != 0;
    // Focus goes before hover in the choice of colour.
    const uint32_t colour = focused ? kCustFocused : (b.hotPart ? kCustHovered : kCustPlain);
    FrameSetLayerOutline(box, r, &colour, kCustSolid, 0, nullptr);
    const FrameId window = FrameGetChild(FrameGetParent(box), p.window);
    if (window) {
        PrefWindowRecord rec{};
        PrefGetWindow(p.record, &rec);
        FramePosition pos{};
        FrameGetPosition(window, &pos);
        // The largest of the four edge differences counts: 2, 0, 9 and 1 give 9, which is over the
        // slack of 8. The vertical edges are paired crosswise, the record's top with the
        // position's bottom.
        const float drift = std::max({std::abs(rec.left - pos.left), std::abs(rec.right - pos.right),
                                      std::abs(rec.top - pos.bottom), std::abs(rec.bottom - pos.top)});
        if (drift > kCustStoredSlack && (rec.flags & 0x3E)) FrameSetLayerOutline(box, r, &colour, kCustStoredPattern, 0, nullptr);
    }
    if (!focused) return;
    // Grip origins at the near edge, the middle and the far edge: a box 100 wide has them at 0, 46
    // and 92.
    const float xs[3] = {0, b.width / 2 - kCustGrip / 2, b.width - kCustGrip};
    const float ys[3] = {0, b.height / 2 - kCustGrip / 2, b.height - kCustGrip};
    for (float x : xs)
        for (float y : ys) {
            // Leaves out the centre, so eight grips remain around the edge.
            if (x == xs[1] && y == ys[1]) continue;
            const float g[4] = {x, y, x + kCustGrip, y + kCustGrip};
            FrameSetLayerOutline(box, g, &colour, kCustSolid, 0, nullptr);
        }
}

// ---- page ----

constexpr OptRow kCustRows[] = {{OptRowWide, 4}, {OptRowWide, 2}, {OptRowWide, 3}, {0, 1}};
// The least width of the right-hand column, and the width of its buttons.
constexpr float kCustColumn = 210, kCustButton = 140;

struct CustCustomize {
    // Child id of the first place box; the box of list entry i is firstId + i.
    uint32_t firstId;
    // Parent of the windows and their boxes. It may be 0, and then no box is made.
    FrameId holder;
    struct Row {
        uint32_t window, record;
        // The stored place when the page opened, which undo writes back.
        PrefWindowRecord copy;
    };
    // Holds every window taken from the list, also those that get no check button, so reset and
    // undo reach them too.
    std::vector<Row> rows;
};

// True for an empty list as well, which leaves the reset button disabled.
bool CustAllDefault(const CustCustomize& c) {
    return std::all_of(c.rows.begin(), c.rows.end(), [](const CustCustomize::Row& r) { return PrefIsWindowDefault(r.record); });
}
bool CustAllCopies(const CustCustomize& c) {
    return std::all_of(c.rows.begin(), c.rows.end(), [](const CustCustomize::Row& r) {
        PrefWindowRecord now{};
        PrefGetWindow(r.record, &now);
        return CustSameRecord(now, r.copy);
    });
}

// Moves the windows that exist to their stored places; reset and undo call it after writing the
// preferences.
void CustPlaceAll(const CustCustomize& c) {
    for (const CustCustomize::Row& r : c.rows)
        if (const FrameId w = FrameGetChild(c.holder, r.window)) UiWindowApplyPlace(w, r.record);
}

uint32_t CustWindowListProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgNotifyParent: {
            const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
            // A check button's child id is its preference index, so it can be passed on directly.
            if (n.code == CtlNotifyChecked || n.code == CtlNotifyUnchecked)
                PrefSetWindowVisible(n.childId, n.code == CtlNotifyChecked);
            return 0;
        }
        case PrefNotifyWindow: {
            const auto& w = *static_cast<const PrefWindowNotice*>(arg);
            // A window without a check button finds no child here and is skipped.
            if (const FrameId box = FrameGetChild(msg->frame, w.index))
                FrameSendMsg(box, CtlMsgBtnSetChecked,
                             (w.record->flags & PrefWindowVisible) ? reinterpret_cast<void*>(uintptr_t{1}) : nullptr,
                             nullptr);
            return 0;
        }
        case FrameMsgDetach:
            FrameUnregisterNotify(msg->frame, PrefNotifyWindow);
            return FrameCallBase(msg, arg, out);
        default:
            return FrameCallBase(msg, arg, out);
    }
}

void CustBuildPage(FrameId page, CustCustomize& c) {
    // Zeroed first, so if nobody answers the notice the count stays 0 and the page has no rows.
    UiWindowList list{};
    FrNotify(OptNotifyWindowList, &list, nullptr);
    c.firstId = list.firstPlaceId;
    c.holder = list.holder;
    FrameCreate(page, kCustButtonStyle, OptCustChildReset, &UiCtlBtn, const_cast<char16_t*>(TextEncodeString(kCustResetText)),
                nullptr);
    // Undo starts disabled because the copies are taken from the stored places while this page is
    // built.
    FrameEnable(FrameCreate(page, kCustButtonStyle, OptCustChildUndo, &UiCtlBtn,
                            const_cast<char16_t*>(TextEncodeString(kCustUndoText)), nullptr),
                0);
    FrameCreate(page, 0, 2, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(kCustText2)), nullptr);
    FrameCreate(page, 0, 3, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(kCustText3)), nullptr);
    FrameSetFont(FrameCreate(page, 0, 4, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(kCustHeaderText)), nullptr), 8);
    const FrameId view = FrameCreate(page, kCustViewStyle, OptCustChildList, &UiCtlScrollView, nullptr, nullptr);
    FrameAddHandler(view, &UiCtlPanelBack, 0);
    FrameChildSpec content{0, 0, &CustWindowListProc, nullptr};
    FrameSendMsg(view, CtlMsgViewSetContent, &content, nullptr);
    // The scroll view's content frame is the parent of the check buttons, and it takes the
    // preference notices that keep them up to date.
    FrameId boxes = 0;
    FrameSendMsg(view, CtlMsgViewGetContent, nullptr, &boxes);
    FrameRegisterNotify(boxes, PrefNotifyWindow);
    float y = 0;
    // Bounded by the list's capacity as well as by its count.
    for (uint32_t i = 0; i < list.count && i < UiWindowListMax; ++i) {
        CustCustomize::Row row{list.childIds[i], list.records[i], {}};
        PrefGetWindow(row.record, &row.copy);
        c.rows.push_back(row);
        OptPlaceParam param{row.window, row.record};
        // Made before the customizable test, so a window without a check button still gets its box
        // and the ids keep step with the list index.
        if (c.holder) FrameCreate(c.holder, 0, c.firstId + i, &UiCtlPlaceProc, &param, nullptr);
        if (list.flags[i] & UiWindowNotCustomizable) continue;
        const FrameId window = c.holder ? FrameGetChild(c.holder, row.window) : 0;
        const char16_t* title = window ? FrameGetNonclientText(window) : nullptr;
        // Text 0 serves as the label when the window is absent or has no title.
        const FrameId check = FrameCreate(boxes, kCustCheckStyle, row.record, &UiCtlBtn,
                                          const_cast<char16_t*>(title ? title : TextEncodeString(0)), nullptr);
        FrameSendMsg(check, CtlMsgBtnSetChecked,
                     (row.copy.flags & PrefWindowVisible) ? reinterpret_cast<void*>(uintptr_t{1}) : nullptr, nullptr);
        FrameSetPosFromTop(check, 0, y);
        // With a font height of 16 the buttons start at 0, 20 and 40 from the top.
        y += FrameGetFontHeight(check) + 4;
    }
    FrameEnable(FrameGetChild(page, OptCustChildReset), !CustAllDefault(c));
    FrameRegisterNotify(page, PrefNotifyWindow);
}

}  // namespace

// A point within 4 units of a grip point on both axes hits that grip; anything else is the move
// part. In a box of 100 by 60, (98, 58) gives the corner part 5, (97, 30) the edge part 9 and (50,
// 30) the move part. Corners are tested first, so they win in a box too small to keep the grips
// apart.
uint32_t OptPlaceHitPart(float x, float y, float w, float h) {
    struct Grip {
        float gx, gy;
        uint32_t part;
    };
    // Frame coordinates grow upward: the upper corners are at y = h.
    const Grip grips[8] = {{0, h, 4}, {w, h, 5}, {w, 0, 6}, {0, 0, 7}, {w / 2, h, 8}, {w, h / 2, 9}, {w / 2, 0, 10}, {0, h / 2, 11}};
    for (const Grip& g : grips)
        if (std::abs(x - g.gx) <= kCustGrip / 2 && std::abs(y - g.gy) <= kCustGrip / 2) return g.part;
    return OptPlacePartMove;
}

// The first switch handles what must work without a record, and attach and detach, which make and
// free it; the second needs the record.
uint32_t UiCtlPlaceProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId box = msg->frame;
    auto* p = msg->param ? static_cast<CustPlace*>(*msg->param) : nullptr;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            *static_cast<FrameClassQuery*>(arg)->style |= FrameStyleTopLevel;
            return 0;
        case FrameMsgAttach: {
            if (!msg->param) return 0;
            const auto& param = **static_cast<OptPlaceParam* const*>(arg);
            p = new CustPlace{false, param.windowChild, param.record, 0, {}};
            *msg->param = p;
            PrefGetWindow(p->record, &p->copy);
            FrameRegisterNotify(box, OptNotifyCustomizeClosed);
            FrameRegisterNotify(box, OptNotifyCustomizePage);
            FrameRegisterNotify(box, PrefNotifyWindow);
            // Places the box at once if the window is shown, or else starts the polling.
            CustFollow(box, *p);
            return 0;
        }
        case FrameMsgDetach:
            delete p;
            if (msg->param) *msg->param = nullptr;
            return 0;
        default:
            break;
    }
    if (!p) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrNotifyTimeStep:
            ED_ASSERT_MSG(p->following, "UiCtlPlace: a time step while not following");
            CustFollow(box, *p);
            return 0;
        case PrefNotifyWindow:
            // Reset and undo write the preferences before they move the windows, so the box cannot
            // copy the place yet; it waits for a time step.
            if (arg && static_cast<const PrefWindowNotice*>(arg)->index == p->record) CustStartFollowing(box, *p);
            return 0;
        case OptNotifyCustomizeClosed:
            // The box belongs to the holder and would otherwise stay on after the page is gone.
            FrameDestroy(box);
            return 0;
        case OptNotifyCustomizePage:
            // A null argument disables the box just as a zero word does.
            FrameEnable(box, arg && *static_cast<const uint32_t*>(arg));
            return 0;
        case FrameMsgBuildLayers:
            CustDrawPlace(box, *p, *static_cast<const FrameBuildMsg*>(arg));
            return FrameCallBase(msg, arg, out);
        case FrameMsgHitOuter: {
            const auto& h = *static_cast<const FrameHitMsg*>(arg);
            if (h.answer) *h.answer = OptPlaceHitPart(h.x, h.y, h.width, h.height);
            return 1;
        }
        case FrameMsgKeyDown: {
            const uint32_t key = static_cast<const FrKeyMsg*>(arg)->code;
            if (key >= kCustKeyDown && key <= kCustKeyUp) {
                CustNudge(box, *p, key);
                return 0;
            }
            return FrameCallBase(msg, arg, out);
        }
        case FrameMsgFocus:
            // Colour and grips both depend on the focus.
            FrameInvalidate(box);
            return FrameCallBase(msg, arg, out);
        case FrameMsgPartsChanged: {
            const auto& parts = *static_cast<const FrPartsMsg*>(arg);
            FrameSetFocus(box);
            if ((parts.word & 1) && parts.hover == OptPlacePartMove) {
                // Puts back the place from when the box was made but keeps the present visibility,
                // so a window hidden since then stays hidden. The 1u must match PrefWindowVisible.
                PrefWindowRecord back = p->copy;
                back.flags = (back.flags & ~PrefWindowVisible) | (PrefGetWindowVisible(p->record) ? 1u : 0u);
                PrefSetWindow(p->record, back);
            }
            p->hot = parts.hover;
            FrameInvalidateLayers(box, 1);
            return FrameCallBase(msg, arg, out);
        }
        case FrameMsgMoved: {
            // A following box has not yet taken its window's place, so its own must not be pushed
            // onto the window.
            if (p->following) return FrameCallBase(msg, arg, out);
            const FrameId window = FrameGetChild(FrameGetParent(box), p->window);
            if (window) {
                const auto& m = *static_cast<const FrameMovedMsg*>(arg);
                uint32_t minimum[2] = {0, 0};
                FrameGetMinSize(minimum, window);
                FramePosition pos{};
                FrameGetPosition(box, &pos);
                // The window never gets less than its minimum: a box of 50 by 30 over a window
                // with a minimum of 80 by 20 gives 80 by 30. In that case the window is set by
                // rectangle; otherwise it takes the box's position with its anchors.
                const float w = std::max(m.width, float(minimum[0])), h = std::max(m.height, float(minimum[1]));
                if (w != m.width || h != m.height) {
                    FrameSetRect(window, m.x, m.y, w, h);
                } else {
                    FrameSetPosition(window, pos);
                }
            }
            FrameInvalidateLayers(box, 1);
            return FrameCallBase(msg, arg, out);
        }
        case FrameMsgMoveEnded:
        case FrameMsgResizeEnded: {
            // Brings the box back onto the window first, since the minimum size may have kept the
            // window larger than the box that was dragged.
            CustFollow(box, *p);
            if (const FrameId window = FrameGetChild(FrameGetParent(box), p->window)) UiWindowSavePlace(window, p->record);
            return FrameCallBase(msg, arg, out);
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}

uint32_t DlgCustomizeProc(const FrameMsg* msg, void* arg, void* out) {
    auto* c = msg->param ? static_cast<CustCustomize*>(*msg->param) : nullptr;
    const FrameId page = msg->frame;
    switch (msg->msg) {
        case FrameMsgAttach:
            if (!msg->param) return 0;
            c = new CustCustomize{};
            *msg->param = c;
            CustBuildPage(page, *c);
            return 0;
        case FrameMsgDetach:
            // Tells the place boxes to go, as destroying the page does not reach them.
            FrNotify(OptNotifyCustomizeClosed, nullptr, nullptr);
            delete c;
            if (msg->param) *msg->param = nullptr;
            return 0;
        default:
            break;
    }
    if (!c) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case PrefNotifyWindow: {
            const uint32_t index = static_cast<const PrefWindowNotice*>(arg)->index;
            // Notices about windows outside the list change neither button.
            if (std::none_of(c->rows.begin(), c->rows.end(), [&](const CustCustomize::Row& r) { return r.record == index; }))
                return 0;
            FrameEnable(FrameGetChild(page, OptCustChildReset), !CustAllDefault(*c));
            FrameEnable(FrameGetChild(page, OptCustChildUndo), !CustAllCopies(*c));
            return 0;
        }
        case FrameMsgSized: {
            // The texts and buttons in a right-hand column, the window list beside them.
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            // A third of the width, at least 210, but no more than the page: 900 gives 300, 450
            // gives 210 and 150 gives 150.
            const float column = std::min(std::max(kCustColumn, s.width / 3), s.width);
            OptLayoutRows(page, kCustRows, 1, s.width, s.height, 0, 0);
            float header[2];
            OptMeasureRows(page, kCustRows, 1, s.width, header);
            // The height left under the header row; the list fills it on the left and the column
            // hangs from its top on the right.
            const float below = s.height - header[1];
            FrameSetRect(FrameGetChild(page, OptCustChildList), 0, 0, s.width - column, below);
            for (uint32_t i = 1; i < 4; ++i) {
                float rows[2];
                // Measures the rows above row i, so that y comes out as the top of row i.
                OptMeasureRows(page, kCustRows + 1, i - 1, column, rows);
                const FrameId a = FrameGetChild(page, kCustRows[i].label == OptRowWide ? kCustRows[i].control : kCustRows[i].label);
                const float y = below - rows[1];
                if (kCustRows[i].label == OptRowWide) {
                    FrameSetRect(a, s.width - column, y - 32, column, 32);
                } else {
                    FrameSetRect(a, s.width - column, y - 32, kCustButton, 32);
                    // The last row's two buttons are stacked: with y at 300 the first spans 268 to
                    // 300 and the second 228 to 260, a gap of 8.
                    FrameSetRect(FrameGetChild(page, kCustRows[i].control), s.width - column, y - 72, kCustButton, 32);
                }
            }
            return 0;
        }
        case FrameMsgNotifyParent: {
            const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
            if (n.code != CtlNotifyClick) return 0;
            if (n.childId == OptCustChildReset) {
                // The preferences change first, because CustPlaceAll then reads the stored places
                // to move the windows.
                for (auto r = c->rows.rbegin(); r != c->rows.rend(); ++r) PrefResetWindow(r->record);
                CustPlaceAll(*c);
                FrameEnable(FrameGetChild(page, OptCustChildReset), 0);
            } else if (n.childId == OptCustChildUndo) {
                // Writes back whole records, visibility included, unlike the restore in the place
                // box.
                for (const CustCustomize::Row& r : c->rows) PrefSetWindow(r.record, r.copy);
                CustPlaceAll(*c);
                FrameEnable(FrameGetChild(page, OptCustChildUndo), 0);
            }
            return 0;
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}
