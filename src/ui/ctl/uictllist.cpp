/*
 * Gives the engine's drop list, list, scroll bar, view and page controls their game look. Most
 * procedures name an engine control as their base in the class query, answer the paint, margin and
 * metric messages they restyle, and leave the rest to FrameCallBase. They also refer to one
 * another: the drop list opens UiCtlDropListPopup, which sits on UiCtlList; lists and views take
 * UiCtlScroll for their bars; a page takes UiCtlPageBack and UiCtlTabBtn. The arrow images are
 * shared by the scroll bars, made on first use and released with the last frame.
 */
#include "ui/ctl/uictllist.h"

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctllist/ctllist.h"
#include "frame/ctlpage/ctlpage.h"
#include "frame/ctlscroll/ctlscroll.h"
#include "frame/ctlview/ctlview.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "ui/ctl/uictlart.h"
#include "ui/pregame/uiart.h"

namespace {

constexpr uint32_t kDropOpen = 134715, kDropEnabled = 134713, kDropDisabled = 300838, kDropPopup = 134714;
constexpr uint32_t kListHoverArt = 134700;
constexpr uint32_t kScrollV = 134723, kScrollH = 134724, kTrackV = 134725, kTrackH = 134726, kThumbV = 134727,
                   kThumbH = 134728;
constexpr uint32_t kPaintTrack = 3, kPaintThumb = 4;
constexpr uint32_t kPageBack = 134720, kTabOn = 134721, kTabOff = 134722;
constexpr uint32_t kWhite = 0xFFFFFFFF, kLight = 0xFFF0F0F0, kGrey = 0xFFA0A0A0, kGold = 0xFFFFEAB8;

// Arrow images, 0 for vertical and 1 for horizontal bars; ScrollPart indexes with the same order
// in which UiCtlScroll fills them.
UiCtlClassList g_scrollLists[2];



// The face art (32 high, its arrow at the right end) covers the whole frame: the margins
// keep the text inside its border and off the arrow. The paint record gives the client
// rectangle, so the face is that grown by the margins.
void DropFace(FrameId frame, const FramePaintMsg& p) {
    // Open wins over the enabled state: a list that is open shows the open face without being
    // asked whether it is enabled.
    const uint32_t file = CtlDropListIsOpen(frame) ? kDropOpen : FrameIsEnabled(frame) ? kDropEnabled : kDropDisabled;
    float o[4], c[4];
    FrameGetOuterRect(o, frame);
    FrameGetClientRect(c, frame);
    // With an outer rectangle of 0, 0, 120, 32 and a client and paint rectangle of 14, 9, 84, 21,
    // the differences are 14, 9, 36 and 11, and the face comes out as 0, 0, 120, 32 again. Only
    // differences of the two queried rectangles are used, so the paint rectangle may have another
    // origin.
    const float face[4] = {p.rect[0] - (c[0] - o[0]), p.rect[1] - (c[1] - o[1]), p.rect[2] + (o[2] - c[2]),
                           p.rect[3] + (o[3] - c[3])};
    UiCtlNineGrid(frame, face, file, 128, 32, p.value1);
    if (FrameIsMouseOver(frame)) {
        const float r[4] = {face[0] + 3, face[1] + 3, face[2] - 3, face[3] - 3};
        // The highlight lies 3 inside the face on each side, so a face 6 or less in width or
        // height has no room for it and gets none.
        if (r[2] > r[0] && r[3] > r[1]) {
            const uint32_t size[2] = {32, 32}, pos[2] = {0, 0};
            FrameSetLayerTextureFile(frame, r, UiArtName(kListHoverArt), size, pos, size, 14, 0x100000, p.value1, nullptr);
        }
    }
}

bool Horizontal(const FrameMsg* msg) { return (msg->style & CtlScrollStyleHorizontal) != 0; }

uint32_t PressedPart(FrameId frame) {
    // Stays 0 if the control writes no answer.
    uint32_t part = 0;
    FrameSendMsg(frame, CtlMsgScrollPressed, nullptr, &part);
    return part;
}

void ScrollPart(const FrameMsg* msg, const FramePaintMsg& p) {
    const FrameId frame = msg->frame;
    const uint32_t h = Horizontal(msg) ? 1 : 0;
    switch (p.value0) {
        case CtlScrollPartMaxArrow:
        case CtlScrollPartMinArrow: {
            // An arrow is drawn pressed only if the control reports that very part as pressed, so
            // the other arrow keeps its normal cell.
            const uint32_t cell = UiCtlScrollArrowCell(p.value0, PressedPart(frame) == p.value0);
            FrameSetLayerImageCell(frame, p.rect, g_scrollLists[h].list, cell, p.value1, nullptr);
            break;
        }
        // The engine paints its whole track as one part (3) and the thumb as 4; its
        // hit-test parts 3 to 5 do not apply here.
        case kPaintTrack:
            UiCtlTextureRect(frame, p.rect, h ? kTrackH : kTrackV, 16, 16, 0, 0, 16, 16, p.value1);
            break;
        case kPaintThumb:
            UiCtlNineGrid(frame, p.rect, h ? kThumbH : kThumbV, 16, 16, p.value1);
            break;
        default:
            break;
    }
}

// A tab is a button whose check state marks the selected page; both its art and its margins depend
// on this.
bool TabSelected(FrameId frame) { return UiCtlQueryFlag(frame, CtlMsgBtnIsChecked); }

}  // namespace

uint32_t UiCtlScrollArrowCell(uint32_t part, bool pressed) {
    // Part 1 uses the odd cells, any other part the even ones, and pressing adds 2: part 1 goes
    // from cell 1 to 3, the other arrow from 0 to 2.
    if (part == 1) return pressed ? 3 : 1;
    return pressed ? 2 : 0;
}

uint32_t UiCtlDropList(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDropListProc;
            return 0;
        case FrameMsgPaint: {
            const auto& p = *static_cast<const FramePaintMsg*>(arg);
            // Only layer value 0 is the face; other values are painted by the engine's drop list.
            if (p.value0 != 0) break;
            DropFace(frame, p);
            return 0;
        }
        case FrameMsgEnable:
        case 29:  // hover changed
            // The face depends on the enabled state and on the mouse being over it, so either
            // change needs a repaint. The message still goes on to the base.
            FrameInvalidate(frame);
            break;
        case FrameMsgMargins:
            UiCtlSetMargins(out, 14, 9, 36, 11);
            return 0;
        case CtlMsgDropPopup: {
            ED_ASSERT(out);
            *static_cast<CtlDropPopup*>(out) = {&UiCtlDropListPopup, 4, -4, 5, -5};
            break;
        }
        case CtlMsgDropDrawText:
            // The drop list has one text message for both states, so the colour is chosen here
            // from the enabled state.
            UiCtlDrawTextRecord(frame, arg, FrameIsEnabled(frame) ? kWhite : kGrey, 4, 0x10);
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

// Replaces just the background and margins of UiCtlList; rows, text colours and scroll bars come
// from there, since unanswered messages go down to it.
uint32_t UiCtlDropListPopup(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &UiCtlList;
            return 0;
        case FrameMsgPaint: {
            const auto& p = *static_cast<const FramePaintMsg*>(arg);
            // Value 1 must reach UiCtlList, which paints its own art for it.
            if (p.value0 != 0) break;
            UiCtlNineGrid(msg->frame, p.rect, kDropPopup, 32, 32, p.value1);
            return 0;
        }
        case FrameMsgMargins:
            UiCtlSetMargins(out, 4, 4, 4, 2);
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlList(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlListProc;
            return 0;
        case FrameMsgPaint: {
            const auto& p = *static_cast<const FramePaintMsg*>(arg);
            if (p.value0 != 1) break;
            // The art reaches beyond the given rectangle, by 3 on the left, 5 on the right and 1
            // above and below: 10, 20, 110, 36 becomes 7, 19, 115, 37.
            const float r[4] = {p.rect[0] - 3, p.rect[1] - 1, p.rect[2] + 5, p.rect[3] + 1};
            UiArtDraw(frame, r, 4, 1, 0, nullptr);
            return 0;
        }
        case CtlListMsgMetrics:
            // The record also names UiCtlScroll as the procedure for the list's scroll bar, which
            // is how the bar gets the same look.
            ED_ASSERT(out);
            *static_cast<CtlListMetrics*>(out) = {&UiCtlScroll, 4, 2, 4, 2, 2, 2};
            return 0;
        // The three text messages differ only in colour: light for normal, grey for off and gold
        // for selected rows.
        case CtlListMsgDrawText:
            UiCtlDrawTextRecord(frame, arg, kLight, 0x10, 0);
            return 0;
        case CtlListMsgDrawTextOff:
            UiCtlDrawTextRecord(frame, arg, kGrey, 0x10, 0);
            return 0;
        case CtlListMsgDrawTextSel:
            UiCtlDrawTextRecord(frame, arg, kGold, 0x10, 0);
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlScroll(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlScrollProc;
            return 0;
        case FrameMsgFirstUse:
            // Both lists are made together, whichever direction the first bar has, because later
            // bars of the other direction do not make them again.
            g_scrollLists[0].Make(kScrollV, 16, 16, 64, 16, 4);
            g_scrollLists[1].Make(kScrollH, 16, 16, 64, 16, 4);
            break;
        case FrameMsgLastFrame:
            // Pairs with the first use above; painting an arrow relies on the lists made there.
            for (auto& l : g_scrollLists) l.Release();
            break;
        case FrameMsgPaint: {
            const auto& p = *static_cast<const FramePaintMsg*>(arg);
            if (p.value0 == 0) break;
            // Every non-zero part is consumed here, even one that ScrollPart has no art for, so
            // the engine's own look never shows through for it.
            ScrollPart(msg, p);
            return 0;
        }
        case CtlMsgScrollMetrics: {
            auto* m = static_cast<float*>(out);
            // The same 16 by 16 as the arrow cells and the track and thumb art.
            m[0] = 16, m[1] = 16;
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlScrollView(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlViewProc;
            return 0;
        case CtlMsgViewSkin:
            *static_cast<FrameProc*>(out) = &UiCtlScroll;
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlPage(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlPageProc;
            return 0;
        case FrameMsgMargins:
            UiCtlSetMargins(out, 0, 0, 0, 0);
            return 0;
        case CtlMsgPageMetrics:
            // Both branches assign the whole record, so nothing from an earlier answer survives in
            // it when the tab row is switched off.
            ED_ASSERT(out);
            // The engine asks with 1 while its tab row is hidden: then no row and no art; a shown
            // row gets the game's tabs. Answered the other way round the shown row is 0 high and
            // its labels straddle the control's upper edge.
            if (!arg) {
                *static_cast<CtlPageMetrics*>(out) = {&UiCtlPageBack, &UiCtlTabBtn, 8, 0, -2, 26, 0};
            } else {
                *static_cast<CtlPageMetrics*>(out) = {};
            }
            return 1;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlPageBack(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgBuildLayers: {
            const auto& m = *static_cast<const FrameBuildMsg*>(arg);
            // Draws only when bit 0 of the mask is set; the base handler still gets the message,
            // so other layers are built as usual.
            if (m.mask & 1) UiCtlNineGrid(msg->frame, m.frameRect, kPageBack, 32, 32, 0);
            break;
        }
        case FrameMsgMargins:
            UiCtlSetMargins(out, 8, 8, 8, 12);
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiCtlTabBtn(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgPaint:
            // Swallowed on purpose of the look: the tab's face is built as a layer below, and the
            // base button's painting must not cover it.
            return 0;
        case FrameMsgBuildLayers: {
            const auto& m = *static_cast<const FrameBuildMsg*>(arg);
            if (m.mask & 1) UiCtlNineGrid(frame, m.frameRect, TabSelected(frame) ? kTabOn : kTabOff, 32, 32, 0);
            break;
        }
        case FrameMsgMargins:
            // The second and fourth margins add up to 16 in both states, 4 + 12 and 2 + 14, so
            // selecting a tab moves its label by 2 without changing the height left for it.
            if (TabSelected(frame)) {
                UiCtlSetMargins(out, 16, 4, 16, 12);
            } else {
                UiCtlSetMargins(out, 16, 2, 16, 14);
            }
            return 0;
        case CtlMsgBtnDrawText:
            UiCtlDrawTextRecord(frame, arg, FrameIsEnabled(frame) ? kWhite : kGrey, 0x40, 0);
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
