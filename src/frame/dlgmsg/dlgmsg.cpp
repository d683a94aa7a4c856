/*
 * Runs a modal message box built from child controls: an optional icon, a scroll view holding the
 * text, a row of one to three buttons and an optional check box. DlgMsgProc makes the children on
 * attach, adds skins once the box is created, and measures and places them on request. Child
 * notifications are turned into the box's own codes for its parent, after which a button or link
 * also destroys the box unless its style says to stay. Messages to the box change texts, check
 * state and icon. The icon list is shared by all boxes and held in one global handle.
 */
#include "frame/dlgmsg/dlgmsg.h"

#include <algorithm>
#include <vector>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlimg/ctlimg.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/ctlview/ctlview.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/margins/frmargins.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "platform/event/evt.h"
#include "platform/event/evttypes.h"

namespace {

constexpr uint32_t kIconStyles = DlgMsgStyleIcon2 | DlgMsgStyleIcon1 | DlgMsgStyleIcon0;
constexpr uint32_t kViewStyle = 0x8300;
constexpr uint32_t kCheckStyle = 0x2300;
constexpr float kButtonWidth = 120, kIcon = 56, kIconGap = 10, kTopGap = 10, kRightGap = 20;

// A handle of its own, duplicated from the caller's; null until a list is set and after release.
HFrameImageList g_icons = nullptr;
bool g_shutdownHandler = false;

struct ButtonSpec {
    uint32_t id;
    uint32_t style;
};

std::vector<ButtonSpec> ButtonSet(uint32_t s) {
    const bool a = s & DlgMsgStyleButtonsA, b = s & DlgMsgStyleButtonsB, c = s & DlgMsgStyleButtonsC,
               d = s & DlgMsgStyleButtonsD;
    // C with A comes first, whatever B and D are. Otherwise B and D together give two buttons, or
    // three with A, and anything else falls back to a single one: B alone gives Button2, C alone
    // Button5.
    if (c && a) return {{DlgMsgButton5, 0x89300}, {DlgMsgButton2, 0x88B00}};
    if (!(d && b)) return {{c ? DlgMsgButton5 : DlgMsgButton2, 0x89B00}};
    if (a) return {{DlgMsgButton6, 0x89300}, {DlgMsgButton4, 0x88300}, {DlgMsgButton2, 0x88B00}};
    return {{DlgMsgButton6, 0x89300}, {DlgMsgButton4, 0x88B00}};
}

// Buttons in placing order, right to left.
constexpr uint32_t kPlaceOrder[4] = {DlgMsgButton2, DlgMsgButton5, DlgMsgButton4, DlgMsgButton6};

uint32_t IconCell(uint32_t style) {
    // The higher icon wins when several bits are set; Icon0 needs no test because it is what
    // remains.
    if (style & DlgMsgStyleIcon2) return 2;
    return (style & DlgMsgStyleIcon1) ? 1 : 0;
}

FrameId TextControl(FrameId box) {
    // The text control is not a direct child of the box but the content of its scroll view, so it
    // is reached through the view.
    const FrameId view = FrameGetChild(box, DlgMsgText);
    return view ? CtlViewGetContent(view) : 0;
}

void Redraw(FrameId box) {
    FrameInvalidate(box);
    // New text or a new image can change the size the box wants, so its placement is invalidated
    // along with its picture.
    FrameInvalidatePosition(box);
}

void SetIcon(FrameId icon) {
    // Without a list the icon child stays in place but gets no image. This runs only while a box
    // is created, so a list set later does not reach open boxes.
    if (!g_icons) return;
    CtlImgRecord record{};
    float cell[2];
    FrImageListGetCellSize(cell, g_icons);
    // The style bits that pick the cell are the box's, not the icon's own; the call also fills the
    // view size and origin in the record.
    record.material = FrImageListGetCell(g_icons, IconCell(FrameTestStyle(FrameGetParent(icon), ~0u)),
                                         record.viewSize, record.viewOrigin);
    record.naturalSize[0] = cell[0];
    record.naturalSize[1] = cell[1];
    FrameSendMsg(icon, CtlMsgImgSet, &record, nullptr);
    // The cell's material is held only for the send, and this function's handle is closed
    // afterwards.
    HandleCloseSafe(record.material);
}

void Create(FrameId box, uint32_t style, const char16_t* text) {
    if (style & kIconStyles) FrameCreate(box, 0, DlgMsgIcon, &CtlImgProc, nullptr, nullptr);
    FrameChildSpec content{0, 0, &CtlTextMlProc, nullptr};
    FrameCreate(box, kViewStyle, DlgMsgText, &CtlViewProc, &content, nullptr);
    for (const ButtonSpec& b : ButtonSet(style)) FrameCreate(box, b.style, b.id, &CtlBtnProc, nullptr, nullptr);
    if (style & DlgMsgStyleCheck) FrameCreate(box, kCheckStyle, DlgMsgCheck, &CtlBtnProc, nullptr, nullptr);
    // Needs the view made above, since the text control is looked up through it. A null text
    // leaves the control as created.
    if (text) CtlTextMlSetText(TextControl(box), text);
    if (const FrameId icon = FrameGetChild(box, DlgMsgIcon)) SetIcon(icon);
}

void AddSkins(FrameId box) {
    // Zeroed first, so if no handler answers the message both procedures stay null and nothing is
    // added.
    DlgMsgSkins skins{};
    FrameSendMsg(box, DlgMsgMsgSkins, nullptr, &skins);
    for (uint32_t id = DlgMsgButton2; id <= DlgMsgButton6; ++id) {
        const FrameId child = FrameGetChild(box, id);
        if (child && skins.button) FrameAddHandler(child, skins.button, 0);
    }
    if (const FrameId view = FrameGetChild(box, DlgMsgText); view && skins.text)
        FrameAddHandler(view, skins.text, 0);
}

void Report(FrameId box, uint32_t code, uintptr_t arg) {
    FrameNotifyParent(box, code, reinterpret_cast<void*>(arg), nullptr);
    // The parent may have destroyed the box while handling the notification, so it is checked
    // again before its style is read.
    if (FrameIsValid(box) && !FrameTestStyle(box, DlgMsgStyleStay)) FrameDestroy(box);
}

void ChildNotified(FrameId box, const FrameNotifyRecord& n) {
    switch (n.childId) {
        case DlgMsgText:
            // A link closes the box just as a button does, and its argument is passed on to the
            // parent.
            if (n.code == CtlNotifyTextMlLink) Report(box, DlgMsgNotifyLink, reinterpret_cast<uintptr_t>(n.arg));
            break;
        case DlgMsgCheck:
            // Reports 1 for checked and 0 for unchecked, and leaves the box open.
            if (n.code == CtlNotifyChecked || n.code == CtlNotifyUnchecked)
                FrameNotifyParent(box, DlgMsgNotifyChecked,
                                  reinterpret_cast<void*>(uintptr_t{n.code == CtlNotifyChecked}), nullptr);
            break;
        case DlgMsgButton2:
        case DlgMsgButton4:
        case DlgMsgButton5:
        case DlgMsgButton6: {
            // Indexed by child id; the zero entries are ids that the cases above do not let
            // through.
            static constexpr uint32_t kCodes[7] = {0, 0, DlgMsgNotifyButton2, 0, DlgMsgNotifyButton4,
                                                   DlgMsgNotifyButton5, DlgMsgNotifyButton6};
            if (n.code == CtlNotifyClick) Report(box, kCodes[n.childId], 0);
            break;
        }
        default:
            break;
    }
}

void Layout(FrameId box, float W, float H) {
    // The order is left, bottom, right, top with y upward. Each button takes its width off the
    // right end: at 120 wide in a box of 400, the first covers 280 to 400 and the next 160 to 280.
    float r[4] = {0, 0, W, H};
    float tallest = 0;
    for (uint32_t id : kPlaceOrder) {
        const FrameId b = FrameGetChild(box, id);
        if (!b) continue;
        MarginsSize size{4, kButtonWidth, 0, 0, 0, 0, 0};
        MarginsPlace(b, MarginsConsumeX | MarginsRight | MarginsBottom, r, &size);
        // MarginsPlace writes the height it used back into `size`; the tallest button sets the
        // height of the row.
        tallest = std::max(tallest, size.height);
    }
    // The buttons used up width along the whole rectangle, so it is restored and the row is cut
    // off the bottom instead.
    r[0] = r[1] = 0;
    r[2] = W;
    r[3] = H;
    MarginsApply(MarginsBottom, r, tallest);
    const FrameId icon = FrameGetChild(box, DlgMsgIcon);
    if (icon) {
        MarginsSize size{1 | 8, kIcon, kIcon, 0, 0, 0, 0};
        // Placed before the top gap is taken, so the icon touches the top edge while the text
        // starts 10 lower. Icon and gap move the left edge to 66. Measure adds up the same
        // distances, so a change here must be made there too.
        MarginsPlace(icon, MarginsConsumeX | MarginsTop | MarginsLeft, r, &size);
        MarginsApply(MarginsLeft, r, kIconGap);
    }
    float gap = 14;
    if (const FrameId check = FrameGetChild(box, DlgMsgCheck)) {
        MarginsApply(MarginsBottom, r, 10);
        MarginsPlace(check, MarginsConsumeY | MarginsLeft | MarginsBottom, r, nullptr);
        gap = 16;
    }
    MarginsApply(MarginsBottom, r, gap);
    MarginsApply(MarginsTop, r, kTopGap);
    if (icon) MarginsApply(MarginsRight, r, kRightGap);
    if (const FrameId view = FrameGetChild(box, DlgMsgText))
        MarginsPlace(view, MarginsConsumeY | MarginsTop | MarginsLeft, r, nullptr);
}

void Measure(FrameId box, const FrameMeasureMsg& m) {
    const bool icon = FrameGetChild(box, DlgMsgIcon) != 0;
    // The width the text may wrap in, not the final width: 360 or 560, plus 40 with an icon. With
    // an icon the normal box leaves 400 - 66 - 20 = 314 for the text.
    const float base = (FrameTestStyle(box, DlgMsgStyleWide) ? 560.0f : 360.0f) + (icon ? 40.0f : 0.0f);
    float rowWidth = 0, rowHeight = 0, size[2];
    for (uint32_t id : kPlaceOrder) {
        const FrameId b = FrameGetChild(box, id);
        if (!b) continue;
        FrameMeasure(size, b, 0, 0);
        rowWidth += std::max(size[0], kButtonWidth);
        rowHeight = std::max(rowHeight, size[1]);
    }
    float checkWidth = 0, checkBlock = 14;
    if (const FrameId check = FrameGetChild(box, DlgMsgCheck)) {
        FrameMeasure(size, check, 0, 0);
        checkWidth = size[0];
        checkBlock = 10 + size[1] + 16;
    }
    const float iconColumn = icon ? kIcon + kIconGap : 0, rightGap = icon ? kRightGap : 0;
    float text[2] = {0, 0};
    if (const FrameId view = FrameGetChild(box, DlgMsgText)) {
        // A height of 0 means no limit, so a limited height is kept at 1 or more; 0 would lift the
        // limit. With 100 given, a 30 high row and no check box, 100 - 30 - 14 - 10 leaves 46.
        const float height = m.height > 0 ? std::max(m.height - rowHeight - checkBlock - kTopGap, 1.0f) : 0;
        FrameMeasure(text, view, std::max(base - iconColumn - rightGap, 1.0f), height);
    }
    // The box shrinks to its widest part, then the minimum applies. An icon, text of 200 by 40 and
    // one 120 by 30 button need 286 by 100, which becomes 330 by 130.
    const float width = std::max({rowWidth, checkWidth, text[0] + rightGap + iconColumn});
    const float height = std::max(icon ? kIcon : 0.0f, kTopGap + text[1]) + checkBlock + rowHeight;
    m.desired[0] = std::max(width, 330.0f);
    m.desired[1] = std::max(height, 130.0f);
}

void SetButtonText(FrameId box, uint32_t id, const char16_t* text) {
    ED_ASSERT(text);
    // A button absent from this box is skipped. The check box is a button control as well, so its
    // text also goes through here.
    if (const FrameId b = FrameGetChild(box, id)) CtlBtnSetText(b, text);
    Redraw(box);
}

uint32_t ControlMsg(const FrameMsg* msg, void* arg, void* out) {
    const FrameId box = msg->frame;
    const auto text = static_cast<const char16_t*>(arg);
    switch (msg->msg) {
        case DlgMsgMsgIsChecked:
            ED_ASSERT(msg->style & DlgMsgStyleCheck);
            ED_ASSERT(out);
            *static_cast<uint32_t*>(out) = CtlQueryMsg66(FrameGetChild(box, DlgMsgCheck));
            return 0;
        case DlgMsgMsgSetText:
            CtlTextMlSetText(TextControl(box), text);
            Redraw(box);
            return 0;
        case DlgMsgMsgSetLiteral:
            CtlTextMlSetLiteral(TextControl(box), text);
            Redraw(box);
            return 0;
        case DlgMsgMsgButton2Text: SetButtonText(box, DlgMsgButton2, text); return 0;
        case DlgMsgMsgButton4Text: SetButtonText(box, DlgMsgButton4, text); return 0;
        case DlgMsgMsgButton5Text: SetButtonText(box, DlgMsgButton5, text); return 0;
        case DlgMsgMsgButton6Text: SetButtonText(box, DlgMsgButton6, text); return 0;
        case DlgMsgMsgCheckText: SetButtonText(box, DlgMsgCheck, text); return 0;
        case DlgMsgMsgSetChecked:
            ED_ASSERT(msg->style & DlgMsgStyleCheck);
            // The argument goes on unchanged, so it means what the button control's own message
            // takes.
            FrameSendMsg(FrameGetChild(box, DlgMsgCheck), CtlMsgBtnSetChecked, arg, nullptr);
            return 0;
        case DlgMsgMsgSetImage:
            if (const FrameId icon = FrameGetChild(box, DlgMsgIcon)) {
                // The caller supplies the same CtlImgRecord that SetIcon builds; a box without an
                // icon ignores the message.
                FrameSendMsg(icon, CtlMsgImgSet, arg, nullptr);
                Redraw(box);
            }
            return 0;
        default:
            return FrameCallBase(msg, arg, out);
    }
}

void OnShutdown(const EvtDispatchInfo*, const void*) { DlgMsgReleaseIconList(); }

}  // namespace

uint32_t DlgMsgProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId box = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery: {
            auto* q = static_cast<FrameClassQuery*>(arg);
            q->baseProc = &CtlDefGroupProc;
            *q->style |= FrameStyleModal | FrameStyleTopLevel;
            return 0;
        }
        case FrameMsgAttach:
            // The argument points at the create parameter, which is itself the text pointer, hence
            // the double indirection.
            Create(box, msg->style, *static_cast<const char16_t* const*>(arg));
            break;
        case FrameMsgCreated:
            AddSkins(box);
            break;
        case FrameMsgNotifyParent:
            ChildNotified(box, *static_cast<const FrameNotifyRecord*>(arg));
            break;
        case FrameMsgSized: {
            const auto* s = static_cast<const FrameSizedMsg*>(arg);
            Layout(box, s->width, s->height);
            break;
        }
        case FrameMsgMeasure:
            Measure(box, *static_cast<const FrameMeasureMsg*>(arg));
            // Returns without the base call, so the size written by Measure stands.
            return 0;
        default:
            // The skins message itself is outside the range: it goes to the base like other
            // unhandled messages, and a handler on top of the box can answer it.
            if (msg->msg > DlgMsgMsgSkins && msg->msg <= DlgMsgMsgSetLiteral) return ControlMsg(msg, arg, out);
            break;
    }
    return FrameCallBase(msg, arg, out);
}

void DlgMsgSetIconList(HFrameImageList list) {
    ED_ASSERT(list);
    // Duplicated before the old handle is closed, so setting the list already in use cannot free
    // it in between. The caller keeps its own handle.
    const HFrameImageList kept = HandleDuplicate(list);
    HandleCloseSafe(g_icons);
    g_icons = kept;
    // Only a thread with an event context (the game's) hears the shut-down event.
    PropSet* props = ExeGetThreadProps();
    // Registered once at most. Without an event context the flag stays false, and the next call
    // tries again.
    if (!g_shutdownHandler && props && props != PropSetNone && EvtGetContext()) {
        EvtRegisterHandler(EvtTypeShutdown, &OnShutdown, 0);
        g_shutdownHandler = true;
    }
}

// Lends the handle without duplicating it; it may be null.
HFrameImageList DlgMsgGetIconList() { return g_icons; }

void DlgMsgReleaseIconList() {
    HandleCloseSafe(g_icons);
    // Cleared so that a second release, such as the shut-down event after an explicit call, finds
    // nothing to close, and SetIcon sees that there is no list.
    g_icons = nullptr;
}
