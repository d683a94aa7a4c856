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

constexpr uint32_t kResetText = 41930, kUndoText = 41982, kText2 = 758, kText3 = 760, kHeaderText = 38704;
constexpr uint32_t kButtonStyle = 0x8100, kCheckStyle = 8960, kViewStyle = 0x8000;
constexpr uint32_t kKeyDown = 28, kKeyLeft = 29, kKeyRight = 30, kKeyUp = 31;
constexpr float kGrip = 8, kStoredSlack = 8;
constexpr uint32_t kFocused = 0xFFFFFF00, kHovered = 0xFFFFFFFF, kPlain = 0xFFC8C8C8;
constexpr uint32_t kStoredPattern = 0x0F0F0F0F;

bool SameRecord(const PrefWindowRecord& a, const PrefWindowRecord& b) {
    return a.flags == b.flags && a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
}

// ---- place box ----

struct Place {
    bool following;
    uint32_t window, record, hot;
    PrefWindowRecord copy;
};

void StartFollowing(FrameId box, Place& p) {
    if (!p.following) FrameRegisterNotify(box, FrNotifyTimeStep);
    p.following = true;
}

void Follow(FrameId box, Place& p) {
    const FrameId window = FrameGetChild(FrameGetParent(box), p.window);
    float rect[4] = {0, 0, 0, 0};
    if (window) FrameGetOuterRect(rect, window);
    if (!window || !FrameIsShownInTree(window) || rect[2] <= rect[0] || rect[3] <= rect[1]) {
        StartFollowing(box, p);
        return;
    }
    FramePosition pos{};
    FrameGetPosition(window, &pos);
    FrameSetPosition(box, pos);
    if (p.following) FrameUnregisterNotify(box, FrNotifyTimeStep);
    p.following = false;
}

void Nudge(FrameId box, Place& p, uint32_t key) {
    const FrameId window = FrameGetChild(FrameGetParent(box), p.window);
    if (!window) return;
    const float px = FrGetPixelSize();
    float dx = 0, dy = 0;
    if (key == kKeyDown) dy = -px;
    if (key == kKeyLeft) dx = -px;
    if (key == kKeyRight) dx = px;
    if (key == kKeyUp) dy = px;
    FramePosition pos{};
    FrameGetPosition(window, &pos);
    // Offsets from the left and lower edges grow with the move, those from the right and
    // upper edges shrink.
    pos.left += dx;
    pos.right -= dx;
    pos.bottom += dy;
    pos.top -= dy;
    FrameSetPosition(window, pos);
    FrameSetPosition(box, pos);
    FrProcessPositionQueue();
    UiWindowSavePlace(window, p.record);
}

void DrawPlace(FrameId box, const Place& p, const FrameBuildMsg& b) {
    if (!(b.mask & 1)) return;
    const float r[4] = {0, 0, b.width, b.height};
    const bool focused = FrameHasFocus(box) != 0;
    const uint32_t colour = focused ? kFocused : (b.hotPart ? kHovered : kPlain);
    FrameSetLayerOutline(box, r, &colour, 0, 0, nullptr);
    const FrameId window = FrameGetChild(FrameGetParent(box), p.window);
    if (window) {
        PrefWindowRecord rec{};
        PrefGetWindow(p.record, &rec);
        FramePosition pos{};
        FrameGetPosition(window, &pos);
        const float drift = std::max({std::abs(rec.left - pos.left), std::abs(rec.right - pos.right),
                                      std::abs(rec.top - pos.bottom), std::abs(rec.bottom - pos.top)});
        if (drift > kStoredSlack && (rec.flags & 0x3E)) FrameSetLayerOutline(box, r, &colour, kStoredPattern, 0, nullptr);
    }
    if (!focused) return;
    const float xs[3] = {0, b.width / 2 - kGrip / 2, b.width - kGrip};
    const float ys[3] = {0, b.height / 2 - kGrip / 2, b.height - kGrip};
    for (float x : xs)
        for (float y : ys) {
            if (x == xs[1] && y == ys[1]) continue;
            const float g[4] = {x, y, x + kGrip, y + kGrip};
            FrameSetLayerOutline(box, g, &colour, 0, 0, nullptr);
        }
}

// ---- page ----

constexpr OptRow kRows[] = {{OptRowWide, 4}, {OptRowWide, 2}, {OptRowWide, 3}, {0, 1}};
constexpr float kColumn = 210, kButton = 140;

struct Customize {
    uint32_t firstId;
    FrameId holder;
    struct Row {
        uint32_t window, record;
        PrefWindowRecord copy;
    };
    std::vector<Row> rows;
};

bool AllDefault(const Customize& c) {
    return std::all_of(c.rows.begin(), c.rows.end(), [](const Customize::Row& r) { return PrefIsWindowDefault(r.record); });
}
bool AllCopies(const Customize& c) {
    return std::all_of(c.rows.begin(), c.rows.end(), [](const Customize::Row& r) {
        PrefWindowRecord now{};
        PrefGetWindow(r.record, &now);
        return SameRecord(now, r.copy);
    });
}

void PlaceAll(const Customize& c) {
    for (const Customize::Row& r : c.rows)
        if (const FrameId w = FrameGetChild(c.holder, r.window)) UiWindowApplyPlace(w, r.record);
}

uint32_t WindowListProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgNotifyParent: {
            const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
            if (n.code == CtlNotifyChecked || n.code == CtlNotifyUnchecked)
                PrefSetWindowVisible(n.childId, n.code == CtlNotifyChecked);
            return 0;
        }
        case PrefNotifyWindow: {
            const auto& w = *static_cast<const PrefWindowNotice*>(arg);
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

void BuildPage(FrameId page, Customize& c) {
    UiWindowList list{};
    FrNotify(OptNotifyWindowList, &list, nullptr);
    c.firstId = list.firstPlaceId;
    c.holder = list.holder;
    FrameCreate(page, kButtonStyle, OptCustChildReset, &UiCtlBtn, const_cast<char16_t*>(TextEncodeString(kResetText)),
                nullptr);
    FrameEnable(FrameCreate(page, kButtonStyle, OptCustChildUndo, &UiCtlBtn,
                            const_cast<char16_t*>(TextEncodeString(kUndoText)), nullptr),
                0);
    FrameCreate(page, 0, 2, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(kText2)), nullptr);
    FrameCreate(page, 0, 3, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(kText3)), nullptr);
    FrameSetFont(FrameCreate(page, 0, 4, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(kHeaderText)), nullptr), 8);
    const FrameId view = FrameCreate(page, kViewStyle, OptCustChildList, &UiCtlScrollView, nullptr, nullptr);
    FrameAddHandler(view, &UiCtlPanelBack, 0);
    FrameChildSpec content{0, 0, &WindowListProc, nullptr};
    FrameSendMsg(view, CtlMsgViewSetContent, &content, nullptr);
    FrameId boxes = 0;
    FrameSendMsg(view, CtlMsgViewGetContent, nullptr, &boxes);
    FrameRegisterNotify(boxes, PrefNotifyWindow);
    float y = 0;
    for (uint32_t i = 0; i < list.count && i < UiWindowListMax; ++i) {
        Customize::Row row{list.childIds[i], list.records[i], {}};
        PrefGetWindow(row.record, &row.copy);
        c.rows.push_back(row);
        OptPlaceParam param{row.window, row.record};
        if (c.holder) FrameCreate(c.holder, 0, c.firstId + i, &UiCtlPlaceProc, &param, nullptr);
        if (list.flags[i] & UiWindowNotCustomizable) continue;
        const FrameId window = c.holder ? FrameGetChild(c.holder, row.window) : 0;
        const char16_t* title = window ? FrameGetNonclientText(window) : nullptr;
        const FrameId check = FrameCreate(boxes, kCheckStyle, row.record, &UiCtlBtn,
                                          const_cast<char16_t*>(title ? title : TextEncodeString(0)), nullptr);
        FrameSendMsg(check, CtlMsgBtnSetChecked,
                     (row.copy.flags & PrefWindowVisible) ? reinterpret_cast<void*>(uintptr_t{1}) : nullptr, nullptr);
        FrameSetPosFromTop(check, 0, y);
        y += FrameGetFontHeight(check) + 4;
    }
    FrameEnable(FrameGetChild(page, OptCustChildReset), !AllDefault(c));
    FrameRegisterNotify(page, PrefNotifyWindow);
}

}  // namespace

uint32_t OptPlaceHitPart(float x, float y, float w, float h) {
    struct Grip {
        float gx, gy;
        uint32_t part;
    };
    // Frame coordinates grow upward: the upper corners are at y = h.
    const Grip grips[8] = {{0, h, 4}, {w, h, 5}, {w, 0, 6}, {0, 0, 7}, {w / 2, h, 8}, {w, h / 2, 9}, {w / 2, 0, 10}, {0, h / 2, 11}};
    for (const Grip& g : grips)
        if (std::abs(x - g.gx) <= kGrip / 2 && std::abs(y - g.gy) <= kGrip / 2) return g.part;
    return OptPlacePartMove;
}

uint32_t UiCtlPlaceProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId box = msg->frame;
    auto* p = msg->param ? static_cast<Place*>(*msg->param) : nullptr;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            *static_cast<FrameClassQuery*>(arg)->style |= FrameStyleTopLevel;
            return 0;
        case FrameMsgAttach: {
            if (!msg->param) return 0;
            const auto& param = **static_cast<OptPlaceParam* const*>(arg);
            p = new Place{false, param.windowChild, param.record, 0, {}};
            *msg->param = p;
            PrefGetWindow(p->record, &p->copy);
            FrameRegisterNotify(box, OptNotifyCustomizeClosed);
            FrameRegisterNotify(box, OptNotifyCustomizePage);
            FrameRegisterNotify(box, PrefNotifyWindow);
            Follow(box, *p);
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
            Follow(box, *p);
            return 0;
        case PrefNotifyWindow:
            if (arg && static_cast<const PrefWindowNotice*>(arg)->index == p->record) StartFollowing(box, *p);
            return 0;
        case OptNotifyCustomizeClosed:
            FrameDestroy(box);
            return 0;
        case OptNotifyCustomizePage:
            FrameEnable(box, arg && *static_cast<const uint32_t*>(arg));
            return 0;
        case FrameMsgBuildLayers:
            DrawPlace(box, *p, *static_cast<const FrameBuildMsg*>(arg));
            return FrameCallBase(msg, arg, out);
        case FrameMsgHitOuter: {
            const auto& h = *static_cast<const FrameHitMsg*>(arg);
            if (h.answer) *h.answer = OptPlaceHitPart(h.x, h.y, h.width, h.height);
            return 1;
        }
        case FrameMsgKeyDown: {
            const uint32_t key = static_cast<const FrKeyMsg*>(arg)->code;
            if (key >= kKeyDown && key <= kKeyUp) {
                Nudge(box, *p, key);
                return 0;
            }
            return FrameCallBase(msg, arg, out);
        }
        case FrameMsgFocus:
            FrameInvalidate(box);
            return FrameCallBase(msg, arg, out);
        case FrameMsgPartsChanged: {
            const auto& parts = *static_cast<const FrPartsMsg*>(arg);
            FrameSetFocus(box);
            if ((parts.word & 1) && parts.hover == OptPlacePartMove) {
                PrefWindowRecord back = p->copy;
                back.flags = (back.flags & ~PrefWindowVisible) | (PrefGetWindowVisible(p->record) ? 1u : 0u);
                PrefSetWindow(p->record, back);
            }
            p->hot = parts.hover;
            FrameInvalidateLayers(box, 1);
            return FrameCallBase(msg, arg, out);
        }
        case FrameMsgMoved: {
            if (p->following) return FrameCallBase(msg, arg, out);
            const FrameId window = FrameGetChild(FrameGetParent(box), p->window);
            if (window) {
                const auto& m = *static_cast<const FrameMovedMsg*>(arg);
                uint32_t minimum[2] = {0, 0};
                FrameGetMinSize(minimum, window);
                FramePosition pos{};
                FrameGetPosition(box, &pos);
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
            Follow(box, *p);
            if (const FrameId window = FrameGetChild(FrameGetParent(box), p->window)) UiWindowSavePlace(window, p->record);
            return FrameCallBase(msg, arg, out);
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}

uint32_t DlgCustomizeProc(const FrameMsg* msg, void* arg, void* out) {
    auto* c = msg->param ? static_cast<Customize*>(*msg->param) : nullptr;
    const FrameId page = msg->frame;
    switch (msg->msg) {
        case FrameMsgAttach:
            if (!msg->param) return 0;
            c = new Customize{};
            *msg->param = c;
            BuildPage(page, *c);
            return 0;
        case FrameMsgDetach:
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
            if (std::none_of(c->rows.begin(), c->rows.end(), [&](const Customize::Row& r) { return r.record == index; }))
                return 0;
            FrameEnable(FrameGetChild(page, OptCustChildReset), !AllDefault(*c));
            FrameEnable(FrameGetChild(page, OptCustChildUndo), !AllCopies(*c));
            return 0;
        }
        case FrameMsgSized: {
            // The texts and buttons in a right-hand column, the window list beside them.
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            const float column = std::min(std::max(kColumn, s.width / 3), s.width);
            OptLayoutRows(page, kRows, 1, s.width, s.height, 0, 0);
            float header[2];
            OptMeasureRows(page, kRows, 1, s.width, header);
            const float below = s.height - header[1];
            FrameSetRect(FrameGetChild(page, OptCustChildList), 0, 0, s.width - column, below);
            for (uint32_t i = 1; i < 4; ++i) {
                float rows[2];
                OptMeasureRows(page, kRows + 1, i - 1, column, rows);
                const FrameId a = FrameGetChild(page, kRows[i].label == OptRowWide ? kRows[i].control : kRows[i].label);
                const float y = below - rows[1];
                if (kRows[i].label == OptRowWide) {
                    FrameSetRect(a, s.width - column, y - 32, column, 32);
                } else {
                    FrameSetRect(a, s.width - column, y - 32, kButton, 32);
                    FrameSetRect(FrameGetChild(page, kRows[i].control), s.width - column, y - 72, kButton, 32);
                }
            }
            return 0;
        }
        case FrameMsgNotifyParent: {
            const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
            if (n.code != CtlNotifyClick) return 0;
            if (n.childId == OptCustChildReset) {
                for (auto r = c->rows.rbegin(); r != c->rows.rend(); ++r) PrefResetWindow(r->record);
                PlaceAll(*c);
                FrameEnable(FrameGetChild(page, OptCustChildReset), 0);
            } else if (n.childId == OptCustChildUndo) {
                for (const Customize::Row& r : c->rows) PrefSetWindow(r.record, r.copy);
                PlaceAll(*c);
                FrameEnable(FrameGetChild(page, OptCustChildUndo), 0);
            }
            return 0;
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}
