/*
 * Three frame procedures that skin engine buttons by answering paint, margin and measure messages
 * themselves and leaving clicks and state to their base. UiCtlBtn sits on the engine button,
 * UiCtlBtnExpand on UiCtlBtn, and UiCtlUrl on the engine's text button. Pressed, checked and
 * enabled are not stored here but queried from the frame whenever they are needed, so drawing
 * follows the engine's state. The shared state is the two class image lists, which have to be made
 * at first use before any paint reads them. A link button keeps just its index, in the frame's own
 * parameter slot.
 */
#include "ui/ctl/uictlbtn.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctltextbtn/ctltextbtn.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "text/text/text.h"
#include "ui/ctl/uictlart.h"
#include "ui/pregame/uiart.h"

namespace {

constexpr uint32_t kCheckArt = 134699, kHoverArt = 134700, kExpandArt = 193142;
constexpr uint32_t kEnabledText = 0xFFFFFFFF, kGreyText = 0xFFA0A0A0;

// Shared by all buttons of a class, so no single button may release them.
UiCtlClassList g_checkList, g_expandList;

// {address table entry, text id} of the 26 links.
constexpr UiCtlUrlLink kLinks[UiCtlUrlLinkCount] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};

bool Checked(FrameId frame) { return UiCtlQueryFlag(frame, CtlMsgBtnIsChecked); }
bool Pressed(FrameId frame) { return UiCtlQueryFlag(frame, CtlMsgBtnIsPressed); }
bool Disabled(FrameId frame) { return !FrameIsEnabled(frame); }

void DrawFace(const FrameMsg* msg, const FramePaintMsg& p) {
    const FrameId frame = msg->frame;
    if (!(msg->style & UiCtlBtnStyleFace)) return;
    // The attached bit is the engine's own mark in the flag word and is taken off before the face
    // is chosen.
    const uint32_t flags = msg->flags & ~FrameHandlerAttached;
    // Checked counts as down, so a toggle that is on keeps the pressed face after the mouse button
    // is released.
    const uint32_t file = UiCtlBtnFaceFile(msg->style, flags, Disabled(frame), Pressed(frame) || Checked(frame));
    UiCtlNineGrid(frame, p.rect, file, 32, 32, p.value1);
    // The hover picture is added after the face and to the same layer, in any state the face
    // shows.
    if (FrameIsMouseOver(frame)) {
        const uint32_t size[2] = {32, 32}, pos[2] = {0, 0};
        FrameSetLayerTextureFile(frame, p.rect, UiArtName(kHoverArt), size, pos, size, 14, 0x100000, p.value1,
                                 nullptr);
    }
}

// When the button is down, the margins shift the label without changing their sums, so the room
// for it stays the same. The large face goes from {10, 11, 10, 9} to {11, 10, 9, 10}, one unit
// right and one down; the small one goes from {6, 5, 8, 6} to {6, 4, 8, 7}, down only.
void Margins(const FrameMsg* msg, float* m) {
    const bool small = msg->flags & UiCtlBtnSmall;
    const bool down = Pressed(msg->frame) || Checked(msg->frame);
    if (small) {
        const float base[4] = {6, 5, 8, 6}, add[4] = {0, -1, 0, 1};
        for (int i = 0; i < 4; ++i) m[i] = base[i] + (down ? add[i] : 0);
    } else {
        const float base[4] = {10, 11, 10, 9}, add[4] = {1, -1, -1, 1};
        for (int i = 0; i < 4; ++i) m[i] = base[i] + (down ? add[i] : 0);
    }
}

// The slot holds the index itself cast to a pointer, which must never be dereferenced. Without a
// slot the answer is link 0.
uint32_t LinkIndex(const FrameMsg* msg) {
    return msg->param ? uint32_t(reinterpret_cast<uintptr_t>(*msg->param)) : 0;
}

void SetLink(const FrameMsg* msg, uint32_t index) {
    // Looked up first, so that an index out of range stops at the assertion before the slot is
    // changed.
    const UiCtlUrlLink link = UiCtlUrlGetLink(index);
    *msg->param = reinterpret_cast<void*>(uintptr_t{index});
    // Slot and label change together; otherwise the text shown would not match the page that a
    // click opens.
    CtlTextBtnSetText(msg->frame, TextEncodeString(link.textId));
}

}  // namespace

// Disabled outranks pressed, and pressed outranks checked: a checked box gives 2, the same box
// held down 3, and once disabled 4 whatever the press.
uint32_t UiCtlBtnCheckCell(bool disabled, bool pressed, bool checked) {
    if (disabled) return checked ? 4 : 5;
    if (pressed) return checked ? 3 : 1;
    return checked ? 2 : 0;
}

uint32_t UiCtlBtnFaceFile(uint32_t style, uint32_t flags, bool disabled, bool down) {
    // The small face is decided first, so the style has no influence on it.
    if (flags & UiCtlBtnSmall) return disabled ? 134707 : down ? 134708 : 134709;
    // Both bits are required: a style with 0x1000 alone gets the ordinary faces. The disabled face
    // is the same for both kinds.
    const bool enterPlain = (style & 0x101000) == 0x101000;
    if (disabled) return 134703;
    if (down) return enterPlain ? 195338 : 134704;
    return enterPlain ? 134702 : 134705;
}

UiCtlUrlLink UiCtlUrlGetLink(uint32_t index) {
    ED_ASSERT_MSG(index < UiCtlUrlLinkCount, "UiCtlUrl: link index out of range");
    return kLinks[index];
}

uint32_t UiCtlBtn(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlBtnProc;
            return 0;
        case FrameMsgFirstUse:
            // Six cells of 21 units take 126 of the page's 128, one for each result of
            // UiCtlBtnCheckCell.
            g_checkList.Make(kCheckArt, 21, 21, 128, 32, 6);
            break;
        case FrameMsgLastFrame:
            g_checkList.Release();
            break;
        case FrameMsgPaint: {
            const auto& p = *static_cast<const FramePaintMsg*>(arg);
            // Part 0 is the face and part 1 the check image; other parts go to the base. Part 0
            // returns even when DrawFace drew nothing, so a button without the face style does not
            // fall back to the engine's face.
            if (p.value0 == 0) {
                DrawFace(msg, p);
                return 0;
            }
            if (p.value0 == 1) {
                const uint32_t cell = UiCtlBtnCheckCell(Disabled(frame), Pressed(frame), Checked(frame));
                FrameSetLayerImageCell(frame, p.rect, g_checkList.list, cell, p.value1, nullptr);
                return 0;
            }
            break;
        }
        case FrameMsgMargins:
            // Without the face style the base's margins stand.
            if (!(msg->style & UiCtlBtnStyleFace)) break;
            Margins(msg, static_cast<float*>(out));
            return 0;
        case FrameMsgButtonDown:
        case FrameMsgPointerMoved:
        case FrameMsgButtonUp:
        case FrameMsgKeyDown:
        case FrameMsgKeyUp: {
            // The engine button only redraws on a press; the skins' pressed margins move
            // the label, so the layout is asked again.
            const bool before = Pressed(frame);
            const uint32_t r = FrameCallBase(msg, arg, out);
            // Handling the input can destroy the frame, so it is tested before it is queried
            // again. Layout is asked for only on a real change, not on each pointer move.
            if (FrameIsValid(frame) && Pressed(frame) != before) FrameInvalidatePosition(frame);
            return r;
        }
        case FrameMsgMeasure: {
            const uint32_t r = FrameCallBase(msg, arg, out);
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            // The 120 minimum wins when both flags are set.
            const float least = (msg->flags & UiCtlBtnMin120) ? 120.0f : (msg->flags & UiCtlBtnMin100) ? 100.0f : 0.0f;
            // The base measures first and only the width is raised: with the 100 flag, 80 becomes
            // 100 and 130 stays 130.
            if (m.desired) m.desired[0] = std::max(m.desired[0], least);
            return r;
        }
        case CtlMsgBtnDrawText: {
            const auto* r = static_cast<const FrameDrawTextMsg*>(arg);
            // Grey comes either from the frame being disabled or from bit 0 of the record's
            // value3.
            const uint32_t colour = (Disabled(frame) || (r->value3 & 1)) ? kGreyText : kEnabledText;
            FrameSetLayerText(frame, r->text, int32_t(r->value0), r->rect, r->value1 | 0x40, -1, r->value2, colour,
                              static_cast<const FrTextOutput*>(r->data), r->models, 6);
            return 0;
        }
        case CtlMsgBtnBoxMetrics: {
            auto* box = static_cast<float*>(out);
            box[0] = 18, box[1] = 18, box[2] = 4;
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlBtnExpand(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery: {
            // The query lets a class edit the style, so these buttons are toggles whether or not
            // the creator asked for it.
            auto* q = static_cast<FrameClassQuery*>(arg);
            *q->style |= CtlBtnStyleCheck | CtlBtnStyleOnPress;
            q->baseProc = &UiCtlBtn;
            return 0;
        }
        case FrameMsgFirstUse:
            // Its option word is the texture flags; the operation stays 0.
            g_expandList.Make(kExpandArt, 16, 16, 32, 32, 4, 0, 26);
            break;
        case FrameMsgLastFrame:
            g_expandList.Release();
            break;
        case FrameMsgPaint: {
            const auto& p = *static_cast<const FramePaintMsg*>(arg);
            if (p.value0 == 0) {
                // Checked adds 2 and hover adds 1, so a checked button under the mouse shows cell
                // 3. The four cells match the count given to Make.
                const uint32_t cell = (Checked(frame) ? 2u : 0u) + (FrameIsMouseOver(frame) ? 1u : 0u);
                FrameSetLayerImageCell(frame, p.rect, g_expandList.list, cell, p.value1, nullptr);
            }
            // Returns for other parts too, which keeps UiCtlBtn from drawing its check image as
            // well.
            return 0;
        }
        case FrameMsgMargins: {
            auto* m = static_cast<float*>(out);
            // No margins, in place of those UiCtlBtn would answer for the face style.
            m[0] = m[1] = m[2] = m[3] = 0;
            return 0;
        }
        case FrameMsgCreated:
        case FrameMsgNotifySelf:
        case FrameMsgMoved:
        case FrameMsgSized:
            // Every button gets these as it is made and placed, and neither it nor its
            // bases (UiCtlBtn, CtlBtnProc, CtlDefProc, the solid paint) answer them.
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlUrl(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery: {
            auto* q = static_cast<FrameClassQuery*>(arg);
            q->baseProc = &CtlTextBtnProc;
            q->baseCreateParam = nullptr;  // ours is a link index, not a text
            return 0;
        }
        case FrameMsgAttach: {
            // Here arg points to the create parameter, and that parameter is the index itself cast
            // to a pointer.
            const uintptr_t index = reinterpret_cast<uintptr_t>(*static_cast<void* const*>(arg));
            // Checked at full pointer width before narrowing: on a 64-bit build 0x100000000 would
            // otherwise be cut to 0 and pass as the first link.
            ED_ASSERT_MSG(index < UiCtlUrlLinkCount, "UiCtlUrl: link index out of range");
            SetLink(msg, uint32_t(index));
            return 0;
        }
        case FrameMsgNotifySelf: {
            const auto* n = static_cast<const FrameNotifyRecord*>(arg);
            // The index is not the address entry: index 11 opens entry 4. The notification still
            // goes on to the base afterwards.
            if (n->code == CtlNotifyTextBtnClick) UiOpenUrl(UiCtlUrlGetLink(LinkIndex(msg)).entry);
            break;
        }
        case UiCtlMsgUrlSetLink:
            // Unlike at attach, arg is the index itself and not a pointer to it. The range is
            // checked inside SetLink, through UiCtlUrlGetLink.
            SetLink(msg, uint32_t(reinterpret_cast<uintptr_t>(arg)));
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
