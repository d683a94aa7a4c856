/*
 * Opens, fills, places and closes the options window. OptWindowOnAction toggles it: an open window
 * is destroyed, otherwise one is created with style bits that tell how it was opened. Its
 * procedure then runs WinBuild on attach, which adds the pages, picks one and restores the saved
 * place. Later sizing goes through WinLayout, and the end of a move or resize through
 * WinSavePlace. The style travels with each message, so the only state held here is the remembered
 * page.
 */
#include "ui/options/optwindow.h"

#include <algorithm>

#include "base/core/product.h"
#include "client/pref/pref.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/ctlpage/ctlpage.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctlview/ctlview.h"
#include "frame/form/frform.h"
#include "frame/key/frkey.h"
#include "frame/margins/frmargins.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "text/keys/constkey.h"
#include "text/text/text.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictllist.h"
#include "ui/options/optcustomize.h"
#include "ui/options/optgeneral.h"
#include "ui/options/optgraphics.h"
#include "ui/options/optkey.h"
#include "ui/options/optnotify.h"
#include "ui/options/optsound.h"

namespace {

constexpr uint32_t kWinTitleText = 1345, kWinVersionText = 1346;
// Indexed by page number, so the order must follow the OptPage enum; the ids do not ascend in that
// order.
constexpr uint32_t kWinTabTexts[OptPageCount] = {38697, 38700, 38701, 38699, 38698};
constexpr uint32_t kWinVersionFormat = 16, kWinPagesStyle = 0x8000, kWinViewStyle = 0x8000;
// Marks a record that holds a saved place. Bit 0 is kept apart for visibility, so both 12 and 13
// count as saved, while a zeroed record leads to the default size.
constexpr uint32_t kWinRecordFlags = 12;
constexpr uint32_t kWinVersionPlace = MarginsConsumeY | MarginsLeft | MarginsBottom;
constexpr uint32_t kWinRestoreAnchors = FramePosLeft | FramePosTop;
constexpr float kWinDefaultSize[2] = {560, 720}, kWinDefaultMargin = 20;

// Outlives the window, so the next plain opening can return to the same page.
uint32_t g_winPage = 0;

// Pregame and in-game windows keep separate records, so moving one does not disturb the other's
// place.
uint32_t WinRecord(uint32_t style) { return (style & OptStylePregame) ? OptWindowRecordPregame : OptWindowRecord; }

// Null means that the page is not offered under this style; WinBuild then hides its tab.
FrameProc WinPageProc(uint32_t page, uint32_t style) {
    switch (page) {
        case OptPageGeneral: return &DlgOptGeneralProc;
        case OptPageGraphics: return &DlgOptGrProc;
        case OptPageSound: return &DlgOptSoundProc;
        case OptPageKeys: return (style & OptStylePregame) ? nullptr : &DlgKeyProc;
        default: return (style & OptStylePregame) ? nullptr : &DlgCustomizeProc;
    }
}

void WinBuild(FrameId window, uint32_t style) {
    const char16_t* version = TextEncodeStringArgs(kWinVersionText, TextParamNum1, GetBuildId(), TextParamStr1,
                                                   GetProductShortCode());
    const FrameId line = FrameCreate(window, 0, OptWindowChildVersion, &CtlTextProc, const_cast<char16_t*>(version), nullptr);
    FrameSendMsg(line, CtlMsgTextSetFlags, reinterpret_cast<void*>(uintptr_t{kWinVersionFormat}), nullptr);
    const FrameId pages = FrameCreate(window, kWinPagesStyle, OptWindowChildPages, &UiCtlPage, nullptr, nullptr);
    for (uint32_t page = 0; page < OptPageCount; ++page) {
        const FrameProc proc = WinPageProc(page, style);
        void* tab = const_cast<char16_t*>(TextEncodeString(kWinTabTexts[page]));
        if (!proc) {
            // An unavailable page is still added under its own number before its tab is hidden, so
            // the loop treats page numbers alike in every style.
            CtlPageAdd(pages, tab, 0, int32_t(page), nullptr, nullptr);
            FrameSendMsg(pages, CtlMsgPageHideTab, reinterpret_cast<void*>(uintptr_t{page}), nullptr);
            continue;
        }
        // Relies on the enum order: the pages from OptPageKeys on are put in directly, without a
        // scroll view around them.
        if (page >= OptPageKeys) {
            CtlPageAdd(pages, tab, 0, int32_t(page), proc, nullptr);
            continue;
        }
        // The first three scroll: the page is the one item of a frame list.
        const FrameId view = CtlPageAdd(pages, tab, kWinViewStyle, int32_t(page), &UiCtlScrollView, nullptr);
        // The view is first given a frame list as its content and then asked for that list's id.
        // The page can be added only after both steps, because it goes into the list and not into
        // the view.
        FrameChildSpec content{0, 0, &CtlFrameListProc, nullptr};
        FrameSendMsg(view, CtlMsgViewSetContent, &content, nullptr);
        FrameId list = 0;
        FrameSendMsg(view, CtlMsgViewGetContent, nullptr, &list);
        CtlFrameListAdd(list, 0, 0, proc, nullptr);
    }
    // A customize opening goes straight to its page and ignores the remembered one. Otherwise the
    // remembered page is queried first, since it may be hidden here: page 3 chosen in game has no
    // procedure on the pregame screens.
    if (style & OptStyleCustomize) {
        FrameSendMsg(pages, CtlMsgPageSelect, reinterpret_cast<void*>(uintptr_t{OptPageCustomize}), nullptr);
    } else if (CtlQueryMsg70(pages, int32_t(g_winPage))) {
        FrameSendMsg(pages, CtlMsgPageSelect, reinterpret_cast<void*>(uintptr_t{g_winPage}), nullptr);
    }
    PrefWindowRecord record{};
    PrefGetWindow(WinRecord(style), &record);
    float parent[4];
    FrameGetOuterRect(parent, FrameGetParent(window));
    const float pw = parent[2] - parent[0], ph = parent[3] - parent[1];
    if ((record.flags & ~1u) == kWinRecordFlags) {
        // Distances from the parent's left and upper edges. A place saved under another
        // interface size (or screen) may lie partly off this one: it is moved, and shrunk
        // when it must be, to lie inside.
        float left = record.left, right = record.right, upper = record.bottom, lower = record.top;
        // In a parent 800 wide, a saved span of 600 to 1100 keeps its width of 500 and moves to
        // 300 to 800. The size is limited first, so the upper bound pw - w cannot fall below zero.
        // A parent without a size skips this step, as clamping to it would shrink the window to
        // nothing.
        if (pw > 0 && ph > 0) {
            const float w = std::clamp(right - left, 0.0f, pw), h = std::clamp(lower - upper, 0.0f, ph);
            left = std::clamp(left, 0.0f, pw - w);
            upper = std::clamp(upper, 0.0f, ph - h);
            right = left + w;
            lower = upper + h;
        }
        // Both vertical values are distances down from the parent's upper edge, so lower is the
        // larger number, and it comes before upper here.
        FrameSetPosition(window, FramePosition{kWinRestoreAnchors, left, lower, right, upper});
        return;
    }
    // No place saved yet: the window's own size, centred in its parent and kept a margin
    // inside it, so its border and tabs are on the screen.
    const float w = std::max(0.0f, std::min(kWinDefaultSize[0], pw - 2 * kWinDefaultMargin));
    // A parent smaller than the two margins together would give a negative size, which the outer
    // max raises to zero.
    const float h = std::max(0.0f, std::min(kWinDefaultSize[1], ph - 2 * kWinDefaultMargin));
    // In a parent of 800 by 600 the height is cut from 720 to 560 and the width stays 560, which
    // puts the window at 120, 20.
    FrameSetRect(window, (pw - w) / 2, (ph - h) / 2, w, h);
}

// Stores the place as WinBuild reads it back. Rectangles have their upper edge at index 3, so
// vertical distances are taken from parent[3]: with a parent from 0 to 768 and a window from 100
// to 700, the stored pair is 68 and 668.
void WinSavePlace(FrameId window, uint32_t style) {
    float parent[4], rect[4];
    FrameGetOuterRect(parent, FrameGetParent(window));
    FrameGetOuterRect(rect, window);
    const uint32_t index = WinRecord(style);
    // The visibility bit is read back from the record and written again, so that saving a place
    // does not change it.
    const PrefWindowRecord record{kWinRecordFlags | (PrefGetWindowVisible(index) ? 1u : 0u), rect[0] - parent[0],
                                  parent[3] - rect[3], rect[2] - parent[0], parent[3] - rect[1]};
    PrefSetWindow(index, record);
}

// The version line along the bottom-left edge, the pages over the rest.
void WinLayout(FrameId window, float width, float height) {
    float rect[4] = {0, 0, width, height};
    // Must come before the pages are placed: it takes the version line's strip out of rect, and
    // the pages get what remains.
    MarginsPlace(FrameGetChild(window, OptWindowChildVersion), kWinVersionPlace, rect, nullptr);
    FrameSetRect(FrameGetChild(window, OptWindowChildPages), rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
}

}  // namespace

uint32_t OptWindowRememberedPage() { return g_winPage; }
void OptWindowResetRememberedPage() { g_winPage = 0; }

uint32_t OptionsWindowProc(const FrameMsg* msg, void* arg, void*) {
    switch (msg->msg) {
        case FrameMsgAttach:
            WinBuild(msg->frame, msg->style);
            return 0;
        case FrameMsgNotifyParent: {
            const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
            // The version line decodes after the window was laid out, measuring nothing then.
            if (n.childId == OptWindowChildVersion && n.code == CtlNotifyTextDecoded) {
                float client[4];
                FrameGetClientRect(client, msg->frame);
                WinLayout(msg->frame, client[2] - client[0], client[3] - client[1]);
                return 0;
            }
            if (n.childId != OptWindowChildPages || n.code != CtlNotifyPageSelected) return 0;
            const auto page = uint32_t(reinterpret_cast<uintptr_t>(n.arg));
            // A window opened for customizing leaves the remembered page alone, even when the
            // player goes on to other tabs in it.
            if (!(msg->style & OptStyleCustomize)) g_winPage = page;
            // Sent on each page selection, with 0 when the page is another one. The payload is the
            // address of a local, so a listener must read it during the call.
            uint32_t isCustomize = page == OptPageCustomize ? 1 : 0;
            FrNotify(OptNotifyCustomizePage, &isCustomize, nullptr);
            return 0;
        }
        case FrameMsgSized: {
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            WinLayout(msg->frame, s.width, s.height);
            return 0;
        }
        // The place is saved once the move or resize has ended; the size messages on the way only
        // lay out the children.
        case FrameMsgMoveEnded:
        case FrameMsgResizeEnded:
            WinSavePlace(msg->frame, msg->style);
            return 0;
        default:
            return 0;
    }
}

FrameId OptWindowOnAction(FrameId root, uint32_t action, bool pregame) {
    if (action != OptActionOptions && action != OptActionOptionsCustomize) return 0;
    // Tested before the pregame check below, so either action closes an open window on any screen.
    // Child 0 of the root must therefore be kept for this window.
    if (const FrameId open = FrameGetChild(root, 0)) {
        FrameDestroy(open);
        return 0;
    }
    if (pregame && action == OptActionOptionsCustomize) return 0;
    // The result is 32 for a plain opening, 32 + 1024 = 1056 for pregame and 32 + 2048 = 2080 for
    // customize; the last two bits are not combined here.
    uint32_t style = OptStyleInGame;
    if (pregame) style |= OptStylePregame;
    else if (action == OptActionOptionsCustomize) style |= OptStyleCustomize;
    const FrameId window = FrameCreate(root, style, 0, &OptionsWindowProc, nullptr, nullptr);
    FrameAddHandler(window, &UiCtlDlg, OptDlgFlags);
    FrameSetNonclientText(window, TextEncodeString(kWinTitleText));
    uint32_t map[FrKeyCount];
    FrKeyGetMap(FrKeyCount, map);
    // Shows the first key, in index order, that is bound to the plain options action, even when
    // the customize action opened the window. With no such key, no key text is set.
    for (uint32_t k = 0; k < FrKeyCount; ++k)
        if (map[k] == OptActionOptions) {
            FrameSetNonclientKeyText(window, ConstGetKeyName(k));
            break;
        }
    FrameGetForm(window, u"UiOptions");
    return window;
}
