/*
 * Builds the two child controls of a group header, relays between them and the parent frame, and
 * fades a text while the mouse is over one of its siblings. Header messages arrive through
 * UiCtlInstanceProc, which keeps one GroupHeader per frame. The open state is not stored there: it
 * is read from the expand button on request, so that button holds the only copy here. The shy text
 * keeps a ShyText in its frame's parameter slot from attach to detach and re-evaluates it on hover
 * notifications and when the watched child is set.
 */
#include "ui/ctl/uictlgroup.h"

#include "base/containers/array.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctltextbtn/ctltextbtn.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictlinstance.h"

namespace {

constexpr uint32_t kGroupNameStyle = 0x28000;
constexpr uint32_t kGroupNameColour = 0xFFFFEAB8, kGroupNameHoverColour = 0xFFFFF5DF;
constexpr uint32_t kGroupMsgGetName = 65;
constexpr uint32_t kGroupCodeToggled = 6, kGroupCodeValue = 7;

class GroupHeader : public UiCtlInstance {
public:
    // The range 64 to 67 is closed, so in OnOwnMessage the default case can only be 67, the
    // set-name message. An id added to the range needs its own case there, or its argument would
    // be taken for text.
    static bool IsOwnMessage(uint32_t id) { return id >= UiGroupMsgIsOpen && id <= UiGroupMsgSetName; }
    void OnOwnMessage(uint32_t id, void* param, void* out) {
        const FrameId expand = FrameGetChild(frameId, UiGroupChildExpand);
        const FrameId name = FrameGetChild(frameId, UiGroupChildName);
        switch (id) {
        case UiGroupMsgIsOpen:
            if (out) *static_cast<uint32_t*>(out) = UiCtlQueryFlag(expand, CtlMsgBtnIsChecked) ? 1 : 0;
            break;
        case kGroupMsgGetName: {
            auto* text = static_cast<TArray<char16_t>*>(out);
            const uint32_t length = CtlTextBtnGetLength(name);
            // One unit more than the length leaves room for the terminator: a name of 5 units
            // gives an array of 6.
            text->SetCount(length + 1, true);
            CtlTextBtnGetText(name, text->Data(), length + 1);
            break;
        }
        case UiGroupMsgSetOpen:
            FrameSendMsg(expand, CtlMsgBtnSetChecked, param, nullptr);
            break;
        default:
            CtlTextBtnSetText(name, static_cast<const char16_t*>(param));
            break;
        }
    }
    void OnCreate(void* param) override {
        const uint32_t style = FrameTestStyle(frameId, ~0u);
        const FrameId expand = FrameCreate(frameId, 0, UiGroupChildExpand, &UiCtlBtnExpand, nullptr, u"CheckOpen");
        const FrameId name = FrameCreate(frameId, kGroupNameStyle, UiGroupChildName, &CtlTextBtnProc, nullptr,
                                         u"TxtName");
        // The create parameter points to a pointer to the text, not to the text itself. Either may
        // be null, and the name then stays unset.
        const auto* text = param ? *static_cast<const char16_t* const*>(param) : nullptr;
        if (text) CtlTextBtnSetText(name, text);
        uint32_t colour = kGroupNameColour, hover = kGroupNameHoverColour, format = 16;
        FrameSendMsg(name, CtlMsgTextBtnSetColour, &colour, nullptr);
        FrameSendMsg(name, CtlMsgTextBtnSetHover, &hover, nullptr);
        CtlTextBtnSetFormat(name, format);
        if (style & UiGroupStyleNoMouseName) FrameSetMouseFlags(name, 0, ~0u);
        // A fixed header still creates both children, so the lookups by child id in the other
        // methods keep working; it only hides the button and disables the name.
        if (style & UiGroupStyleFixed) {
            FrameShow(expand, 0);
            FrameEnable(name, 0);
        }
    }
    void OnChildNotify(const FrameNotifyRecord* n) override {
        const uint32_t child = FrameGetChildId(n->frame);
        if (child == UiGroupChildExpand && (n->code == 7 || n->code == 8)) {
            // Codes 7 and 8 of the button are folded into one parent notification, 6, whose
            // argument points to 1 or 0. It points to a local, so the parent must read it during
            // the call.
            uint32_t open = n->code == 7 ? 1 : 0;
            FrameNotifyParent(frameId, kGroupCodeToggled, &open, nullptr);
        } else if (child == UiGroupChildName && n->code == 8) {
            FrameNotifyParent(frameId, kGroupCodeValue, n->arg, nullptr);
        } else if (child == UiGroupChildName && n->code == FrameNotifyMouseDown) {
            // Pressing the name clicks the expand button instead of reporting a toggle itself, so
            // the parent hears of it only through the button's own notification.
            FrameSendMsg(FrameGetChild(frameId, UiGroupChildExpand), CtlMsgBtnClick, nullptr, nullptr);
        }
    }
};

struct ShyText {
    uint32_t watched = 0;  // child id of the sibling; 0 none
    bool hovered = false;
};

bool ShyHovering(FrameId text, uint32_t childId, FrameId hover) {
    const FrameId parent = FrameGetParent(text);
    const FrameId sibling = parent ? FrameGetChild(parent, childId) : 0;
    // A hover on any descendant of the sibling counts too. Without a parent, a sibling or a
    // hovered frame the result is false.
    return sibling && hover && (hover == sibling || FrameIsDescendant(sibling, hover));
}

void ShyApply(FrameId frame, ShyText& s, bool hovering) {
    // Hover notifications may repeat the same state; a fade starts only when it changes, as each
    // starts from a fixed opacity and would otherwise jump back to it.
    if (hovering == s.hovered) return;
    s.hovered = hovering;
    if (hovering) {
        FrameFade(frame, 0, 1.0f, UiShyFaded, UiShyFadeOutSeconds);
    } else {
        FrameFade(frame, 0, UiShyFaded, 1.0f, UiShyFadeInSeconds);
    }
}

}  // namespace

uint32_t UiCtlGroupHeaderProc(const FrameMsg* msg, void* arg, void* out) {
    return UiCtlInstanceProc<GroupHeader>(msg, arg, out);
}

uint32_t UiCtlTextShyProc(const FrameMsg* msg, void* arg, void* out) {
    ShyText* s = msg->param ? static_cast<ShyText*>(*msg->param) : nullptr;
    switch (msg->msg) {
    case FrameMsgClassQuery:
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlTextProc;
        return 0;
    case FrameMsgAttach:
        *msg->param = new ShyText();
        FrameRegisterNotify(msg->frame, FrNotifyHover);
        break;
    case FrameMsgDetach:
        // The state goes before the base handler runs, and the cleared slot makes the null checks
        // above skip any later message.
        delete s;
        *msg->param = nullptr;
        break;
    case FrNotifyHover:
        if (s && arg) ShyApply(msg->frame, *s, ShyHovering(msg->frame, s->watched, static_cast<const FrameId*>(arg)[0]));
        return 0;
    case UiShyMsgWatch:
        if (s) {
            // The argument is the child id itself, not a pointer to it. The current hover frame is
            // then tested at once, so the text need not wait for the next mouse move.
            s->watched = uint32_t(reinterpret_cast<uintptr_t>(arg));
            ShyApply(msg->frame, *s, ShyHovering(msg->frame, s->watched, FrGetHoverFrame()));
        }
        return 0;
    default:
        break;
    }
    return FrameCallBase(msg, arg, out);
}
