/*
 * Runs a button and its popup list as two children of one menu frame. A press flips the button's
 * open bit and notifies the menu, which creates the list, pushes its handlers and then asks its
 * own parent for entries; these arrive as add messages while the list stands. An entry's click
 * climbs through the relay to the menu, which reads the entry's value, destroys the list and
 * reports the value. g_menuClosing tells the menu's own closing from a list that went by itself.
 */
#include "ui/ctl/uictldropmenu.h"

#include <unordered_map>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/ctltextbtn/ctltextbtn.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictlinstance.h"
#include "ui/ctl/uictlmenu.h"
#include "ui/ctl/uictlseparator.h"

namespace {

constexpr uint32_t kMenuButtonStyle = 128;
constexpr uint32_t kMenuListStyle = 4136;
constexpr uint32_t kMenuJustClosed = 1;
// The codes overlap, so a code means nothing without its sender: 6 is a refill request from the
// menu, but a close from the button.
constexpr uint32_t kMenuCodeRefill = 6, kMenuCodeChosen = 7;
constexpr uint32_t kButtonCodeOpened = 7, kButtonCodeClosed = 6;
constexpr uint32_t kMenuEntryCodeClick = 6;

// ---- the button ----

class DropMenuButton : public UiCtlInstance {
public:
    uint32_t state = 0;
    uint32_t value = 0;
    uint32_t createWord = 0;

    // The three ids must stay consecutive: this is a range test, and OnOwnMessage takes what is
    // neither highlight nor value for open.
    static bool IsOwnMessage(uint32_t id) { return id >= UiDropButtonMsgHighlight && id <= UiDropButtonMsgOpen; }
    // The argument is the word itself, not a pointer to it. Nothing here notifies the parent, so
    // the menu can correct the open bit while it handles a button notification without starting
    // another.
    void OnOwnMessage(uint32_t id, void* param, void*) {
        const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(param));
        if (id == UiDropButtonMsgValue) {
            if (word != value) {
                value = word;
                FrameInvalidate(frameId);
            }
            return;
        }
        SetBit(id == UiDropButtonMsgHighlight ? UiDropButtonHighlighted : UiDropButtonOpen, word != 0);
    }
    void OnCreate(void* param) override {
        createWord = param ? uint32_t(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(param))) : 0;
        if (FrameTestStyle(frameId, 1024)) FrameSetMouseFlags(frameId, 0, ~0u);
        g_buttons[frameId] = this;
    }
    void OnDestroy() override { g_buttons.erase(frameId); }
    // The look belongs to the class above: it paints kind 1/2 (background open or
    // closed), 4/5 (the value's picture open or closed) and 3 (the hover highlight).
    void OnUpdateLayers(const void* param) override {
        // Mask bits 1, 2 and 4 ask for layers 0, 1 and 2. Painting runs handlers that may destroy
        // the frame, so its validity is tested before each further layer.
        const auto& b = *static_cast<const FrameBuildMsg*>(param);
        const bool open = (state & UiDropButtonOpen) != 0;
        if ((b.mask & 1) && !FrameTestStyle(frameId, 1024))
            FrameSendPaint(frameId, open ? UiDropPaintBackOpen : UiDropPaintBack, 0, b.clientRect, 0, 0);
        if (!FrameIsValid(frameId)) return;
        if (b.mask & 2)
            FrameSendPaint(frameId, open ? UiDropPaintValueOpen : UiDropPaintValue, value, b.clientRect, 1, 0);
        if (!FrameIsValid(frameId)) return;
        if ((b.mask & 4) && !open && ((state & UiDropButtonHighlighted) || FrameIsMouseOver(frameId)))
            FrameSendPaint(frameId, UiDropPaintHighlight, 0, b.clientRect, 2, 0);
    }
    // The notification comes last because the menu may answer by clearing the bit again. From
    // state 0 a press gives 2 and code 7; the next gives 0 and code 6.
    void OnMouseDown(const void* param) override {
        const auto& m = *static_cast<const FrMouseMsg*>(param);
        if (m.button != 0 || !m.inside) return;
        state ^= UiDropButtonOpen;
        FrameInvalidate(frameId);
        FrameNotifyParent(frameId, (state & UiDropButtonOpen) ? kButtonCodeOpened : kButtonCodeClosed, nullptr,
                          nullptr);
    }
    void OnHoverChanged(const void*) override { SetBit(UiDropButtonHighlighted, FrameIsMouseOver(frameId) != 0); }
    // Asks for a square of the shorter offered side, at most 24: 100 by 18 gives 18, 100 by 40
    // gives 24.
    void OnMeasure(const void* param) override {
        const auto& m = *static_cast<const FrameMeasureMsg*>(param);
        float side = m.width < m.height ? m.width : m.height;
        if (side > 24) side = 24;
        if (m.desired) m.desired[0] = m.desired[1] = side;
    }

    static std::unordered_map<FrameId, DropMenuButton*> g_buttons;

private:
    void SetBit(uint32_t bit, bool on) {
        const uint32_t next = on ? (state | bit) : (state & ~bit);
        if (next == state) return;
        state = next;
        FrameInvalidate(frameId);
    }
};
std::unordered_map<FrameId, DropMenuButton*> DropMenuButton::g_buttons;

// ---- the menu ----

uint32_t MenuGetFlags(const FrameMsg* msg) {
    // The slot holds the flags themselves as a pointer-sized word. Without a slot this reads 0,
    // and MenuSetFlags drops what it is given.
    return msg->param ? uint32_t(reinterpret_cast<uintptr_t>(*msg->param)) : 0;
}
void MenuSetFlags(const FrameMsg* msg, uint32_t flags) {
    if (msg->param) *msg->param = reinterpret_cast<void*>(uintptr_t{flags});
}

// The count serves as the next child's id. Separators count too, so entry, separator, entry get 0,
// 1 and 2.
uint32_t MenuChildCount(FrameId list) {
    uint32_t count = 0;
    for (FrameId c = FrameGetRelative(list, FrRelCreatedFirst, 0); c; c = FrameGetRelative(list, FrRelCreatedNext, c))
        ++count;
    return count;
}

FrameId MenuList(FrameId menu) { return FrameGetChild(menu, UiDropMenuChildList); }
FrameId MenuButton(FrameId menu) { return FrameGetChild(menu, UiDropMenuChildButton); }

void MenuSendButtonOpen(FrameId menu, uint32_t open) {
    FrameSendMsg(MenuButton(menu), UiDropButtonMsgOpen, reinterpret_cast<void*>(uintptr_t{open}), nullptr);
}

// The menu closing its own list: that is no loss of the mouse.
FrameId g_menuClosing = 0;

// The button shows the list closed too: after a choice, one click opens it again.
void MenuCloseList(FrameId menu) {
    const FrameId list = MenuList(menu);
    if (!list) return;
    // The mark is saved and put back, not zeroed, so that a close nested in another keeps the
    // outer mark. It is set before FrameDestroy because the destroyed notification is judged by
    // it.
    const FrameId outer = g_menuClosing;
    g_menuClosing = menu;
    FrameDestroy(list);
    g_menuClosing = outer;
    // Destroying the list runs handlers that may take the menu with it.
    if (FrameIsValid(menu)) MenuSendButtonOpen(menu, 0);
}

// Pushed on the list: an entry's click goes up to the menu with the entry.
uint32_t MenuListRelay(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgNotifyParent) {
        const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
        // Only direct children of the list count. The click is sent anew from the list because the
        // menu sorts notifications by child id; the entry's frame id travels as the argument word.
        if (n.code == kMenuEntryCodeClick && FrameGetParent(n.frame) == msg->frame) {
            FrameNotifyParent(msg->frame, kMenuEntryCodeClick, reinterpret_cast<void*>(uintptr_t{n.frame}), nullptr);
            return 0;
        }
    }
    return FrameCallBase(msg, arg, out);
}

// Works only while the list is open; otherwise the entry is dropped. The value is kept as the
// entry's user data, where the click handling finds it.
void MenuAdd(FrameId menu, const UiDropMenuEntry& e, bool disabled) {
    const FrameId list = MenuList(menu);
    if (!list) return;
    // Used only for an entry without its own procedure, whose param is then ignored. This and the
    // spec live on the stack, so they are good only during the message.
    UiCtlDropMenuEntryParam entryParam{0, nullptr, nullptr, nullptr};
    FrameChildSpec spec{0, MenuChildCount(list), e.proc ? e.proc : &UiCtlDropMenuEntryProc,
                        e.proc ? e.param : &entryParam};
    FrameId entry = 0;
    FrameSendMsg(list, CtlMsgListAdd, &spec, &entry);
    if (!entry) return;
    FrameSetUserData(entry, e.value);
    if (disabled) FrameEnable(entry, 0);
}

void MenuButtonNotify(FrameId menu, uint32_t flags, uint32_t code) {
    if (code == kButtonCodeClosed) {
        MenuCloseList(menu);
        return;
    }
    if (code != kButtonCodeOpened) return;
    if (flags & kMenuJustClosed) {
        // The click that took the mouse from the list lands here: it only closes.
        MenuSendButtonOpen(menu, 0);
        return;
    }
    ED_ASSERT_MSG(!MenuList(menu), "UiCtlDropMenu: the list is open already");
    const FrameId list = FrameCreate(menu, kMenuListStyle, UiDropMenuChildList, &CtlFrameListProc, nullptr, nullptr);
    // Both handlers go on before the parent is asked for entries, so the first entry already lands
    // in a finished list.
    FrameAddHandler(list, &UiCtlTip, 0);
    FrameAddHandler(list, &MenuListRelay, 0);
    FrameNotifyParent(menu, kMenuCodeRefill, nullptr, nullptr);
}

}  // namespace

uint32_t UiCtlDropMenuButtonProc(const FrameMsg* msg, void* arg, void* out) {
    return UiCtlInstanceProc<DropMenuButton>(msg, arg, out);
}

uint32_t UiCtlDropMenuButtonState(FrameId button) {
    const auto it = DropMenuButton::g_buttons.find(button);
    return it == DropMenuButton::g_buttons.end() ? 0 : it->second->state;
}

uint32_t UiCtlDropMenuProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId menu = msg->frame;
    switch (msg->msg) {
    case FrameMsgAttach: {
        const auto* init = *static_cast<const UiDropMenuInit* const*>(arg);
        ED_ASSERT_MSG(init && init->button, "UiCtlDropMenu: no button procedure");
        FrameCreate(menu, kMenuButtonStyle, UiDropMenuChildButton, init->button, init->buttonParam, nullptr);
        return 0;
    }
    case FrameMsgEnable: {
        const uint32_t on = FrameIsEnabled(menu);
        if (!on) MenuCloseList(menu);
        FrameEnable(MenuButton(menu), on);
        return 0;
    }
    case FrameMsgNotifyParent: {
        const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
        const uint32_t child = FrameGetChildId(n.frame);
        if (child == UiDropMenuChildButton) {
            MenuButtonNotify(menu, MenuGetFlags(msg), n.code);
        } else if (child == UiDropMenuChildList) {
            if (n.code == FrameNotifyDestroyed && g_menuClosing != menu) {
                // The list went (it lost the mouse): a click arriving now must not reopen it.
                MenuSetFlags(msg, MenuGetFlags(msg) | kMenuJustClosed);
                FrameRegisterNotify(menu, FrNotifyFrameBegin);
                MenuSendButtonOpen(menu, 0);
            } else if (n.code == kMenuEntryCodeClick) {
                const FrameId entry = FrameId(reinterpret_cast<uintptr_t>(n.arg));
                // Read before closing, which destroys the entry that holds it. The parent gets a
                // pointer to this local and must copy the value during the notification.
                uint32_t value = entry ? FrameGetUserData(entry) : 0;
                MenuCloseList(menu);
                FrameNotifyParent(menu, kMenuCodeChosen, &value, nullptr);
            }
        }
        return 0;
    }
    case FrameMsgSized: {
        const auto& s = *static_cast<const FrameSizedMsg*>(arg);
        FrameSetRect(MenuButton(menu), 0, 0, s.width, s.height);
        return 0;
    }
    case FrameMsgMeasure: {
        const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
        if (m.desired) FrameMeasure(m.desired, MenuButton(menu), m.width, m.height);
        return 0;
    }
    case FrNotifyFrameBegin:
        // One notice is enough, so the registration ends with the flag.
        MenuSetFlags(msg, MenuGetFlags(msg) & ~kMenuJustClosed);
        FrameUnregisterNotify(menu, FrNotifyFrameBegin);
        return 0;
    case UiDropMenuMsgAdd:
    case UiDropMenuMsgAddDisabled:
        MenuAdd(menu, *static_cast<const UiDropMenuEntry*>(arg), msg->msg == UiDropMenuMsgAddDisabled);
        return 0;
    case UiDropMenuMsgSeparator: {
        const FrameId list = MenuList(menu);
        FrameId line = 0;
        if (list) {
            // The argument is the procedure itself; null picks the standard separator. With no
            // list the answer is frame id 0.
            const auto proc = reinterpret_cast<FrameProc>(arg);
            FrameChildSpec spec{1, MenuChildCount(list), proc ? proc : &UiCtlSeparatorProc, nullptr};
            FrameSendMsg(list, CtlMsgListAdd, &spec, &line);
        }
        if (out) *static_cast<FrameId*>(out) = line;
        return line;
    }
    case UiDropMenuMsgButton:
        if (out) *static_cast<FrameId*>(out) = MenuButton(menu);
        return MenuButton(menu);
    case UiDropMenuMsgRefill:
        // Empties the list without closing it. With no list the parent is still asked, but what it
        // adds is dropped by MenuAdd.
        if (const FrameId list = MenuList(menu)) FrameSendMsg(list, CtlMsgListClear, nullptr, nullptr);
        FrameNotifyParent(menu, kMenuCodeRefill, nullptr, nullptr);
        return 0;
    case UiDropMenuMsgValue:
        FrameSendMsg(MenuButton(menu), UiDropButtonMsgValue, arg, nullptr);
        return 0;
    default:
        return 0;
    }
}
