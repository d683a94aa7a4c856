/*
 * One Drop per control holds the items, and CtlDropListProc splits messages between EngineMsg, for
 * input, layout and painting, and ControlMsg, for the control's own range. Whether the list is
 * open is not stored: it is open while child 0 exists, so Open, Close and Place all look that
 * child up. Popup rows are added in item order, which makes a row number and an item index the
 * same thing. Keys, typing, popup rows and the select message all change the selection through
 * Choose. A notification can end in the frame's destruction, and the Drop is deleted when it
 * detaches.
 */
#include "frame/ctldroplist/ctldroplist.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctllist/ctllist.h"
#include "frame/ctlsource/ctlsource.h"
#include "frame/font/frfont.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/start/frstart.h"
#include "frame/text/frtext.h"
#include "frame/timer/frtimer.h"

namespace {

constexpr uint32_t kEnter = 20, kSpace = 21, kDown = 28, kLeft = 29, kRight = 30, kUp = 31, kPadEnter = 105;
constexpr uint32_t kPopupStyle = 0x100 | FrameStyleTopLevel | FrameStylePopup;
// Capacity of the typed buffer in UTF-16 units; item texts are compared through a copy of the same
// size whose last unit stays zero.
constexpr uint32_t kTypeAheadLength = 32;
constexpr float kTypeAheadSeconds = 1;
// Layer number of the text; its bit in a build mask is 1 << 6, or 64.
constexpr uint32_t kTextLayer = 6;

// Held by pointer in Drop::items, so an item's address stays the same while the vector grows or
// Sort swaps entries.
struct Item {
    CtlSourceText text;
    uint32_t value = 0;
    bool selectable = true;
    // Null until the decoding has finished; callers then skip the item or treat its text as empty.
    const char16_t* Decoded() const { return text.IsDecoded() ? text.Shown() : nullptr; }
};

// State of one control, made by Create and deleted on detach. The selection is -1 or an index into
// items, so whatever reorders or empties items has to correct it, as Sort and the clear message
// do.
struct Drop {
    std::vector<std::unique_ptr<Item>> items;
    // Holds typedLength units and no terminator.
    char16_t typed[kTypeAheadLength] = {};
    uint32_t typedLength = 0;
    // Height limit handed to the popup's measuring in Place.
    float maxHeight = 2000;
    int32_t selected = -1;
    CtlDropSortProc sort = nullptr;
    // Client rectangle as x0, y0, x1, y1 from the last sized message; it means nothing until sized
    // is set.
    float client[4] = {0, 0, 0, 0};
    bool sized = false;
};

int32_t Int(void* arg) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(arg)); }
// 0 when the list is closed; Open creates the popup with child id 0 so that it is found here.
FrameId Popup(FrameId frame) { return FrameGetChild(frame, 0); }
int32_t Count(const Drop& d) { return int32_t(d.items.size()); }
void Redraw(FrameId frame) { FrameInvalidate(frame); }

// A caller's comparison; a text not decoded yet is never after nor before another.
bool After(const Drop& d, const Item& a, const Item& b) {
    if (!a.Decoded() || !b.Decoded()) return false;
    return d.sort(a.Decoded(), a.value, b.Decoded(), b.value) != 0;
}

// Quicksort with the middle item as pivot and an explicit stack; each pass shrinks its
// range, so even a comparison that contradicts itself ends.
void Sort(Drop& d) {
    if (!d.sort || d.items.size() < 2) return;
    // The selection is an index, so the item behind it is remembered by address and looked up
    // again after the swaps.
    const Item* kept = d.selected >= 0 ? d.items[size_t(d.selected)].get() : nullptr;
    std::vector<std::pair<int32_t, int32_t>> stack{{0, Count(d) - 1}};
    while (!stack.empty()) {
        const auto [lo, hi] = stack.back();
        stack.pop_back();
        // A pointer to the pivot, not its index: the swaps below may move it to another slot while
        // the item itself stays where it is.
        const Item* pivot = d.items[size_t(lo + (hi - lo) / 2)].get();
        // With values 3, 1, 2 in ascending order the pivot is 1: i stops at 3, j passes 2 and
        // stops at 1, and the swap gives 1, 3, 2 with i = 1 and j = 0. Only the range 1 to 2 is
        // left, and its pass gives 1, 2, 3.
        int32_t i = lo, j = hi;
        while (i <= j) {
            while (i <= hi && After(d, *pivot, *d.items[size_t(i)])) ++i;
            while (j >= lo && After(d, *d.items[size_t(j)], *pivot)) --j;
            // Items equal to the pivot are swapped too, so the order of equal items is not kept.
            if (i <= j) std::swap(d.items[size_t(i++)], d.items[size_t(j--)]);
        }
        // A part is pushed only when it is smaller than lo to hi. If the comparison said yes to
        // everything, i would end at hi + 1 and j at lo - 1, and nothing would be pushed.
        if (lo < j && j < hi) stack.push_back({lo, j});
        if (i < hi && i > lo) stack.push_back({i, hi});
    }
    // The selected item stays selected wherever it went.
    for (int32_t k = 0; kept && k < Count(d); ++k)
        if (d.items[size_t(k)].get() == kept) d.selected = k;
}

// Each request takes a new cookie, by which the decoded message finds the item wherever sorting
// has put it.
void Decode(FrameId frame, Item& item, const char16_t* encoded) {
    item.text.SetEncoded(frame, encoded, CtlNextCookie());
}

void AddItem(FrameId frame, Drop& d, const CtlDropItem* item, bool selectable) {
    ED_ASSERT(item && item->text);
    auto made = std::make_unique<Item>();
    made->value = item->value;
    made->selectable = selectable;
    // The reference stays good after the move below, which hands over the pointer and leaves the
    // Item in place.
    Item& kept = *made;
    d.items.push_back(std::move(made));
    // Requested once the item is in the list, because the decoded message searches the list for
    // the cookie.
    Decode(frame, kept, item->text);
}

// Does nothing while the list is closed or before the first sized message, so it may be called
// after a change of size or height limit without testing either.
void Place(FrameId frame, Drop& d) {
    const FrameId popup = Popup(frame);
    if (!popup || !d.sized) return;
    CtlDropPopup record{};
    // Sent to the drop list itself so that a handler on top can answer; unanswered, the zeros
    // leave the popup flush with the client area.
    FrameSendMsg(frame, CtlMsgDropPopup, nullptr, &record);
    const float* c = d.client;
    float size[2] = {0, 0};
    FrameMeasure(size, popup, c[2] - c[0], d.maxHeight);
    const float h = size[1];
    // Y grows upwards. With client {0, 0, 100, 20}, a height of 60 and zero offsets the popup
    // starts at y -60 and its top touches the client's lower edge; if that point maps below 0, it
    // starts at 20 instead.
    float at[2] = {c[0] + record.xOffset, c[1] - h + record.yBelow};
    float onScreen[2];
    FrameMapPoint(onScreen, frame, at, 0);
    if (onScreen[1] < 0) at[1] = c[3] + record.yAbove;
    // Taking xOffset off the width keeps the right edge at c[2] + widthAdd whatever the offset is.
    FrameSetRect(popup, at[0], at[1], c[2] - c[0] - record.xOffset + record.widthAdd, h);
}

// Handler that Open puts on the popup: it highlights the row under the pointer and leaves
// Drop::selected alone. Moves with a button held are only passed on, since the drop list follows a
// left-button drag in its own pointer case.
uint32_t HoverProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgPointerMoved && !static_cast<const FrMouseMsg*>(arg)->held) {
        const auto* m = static_cast<const FrMouseMsg*>(arg);
        CtlListHit hit{m->x, m->y, -1, -1};
        FrameSendMsg(msg->frame, CtlListMsgHitTest, &hit, nullptr);
        // The row starts at -1, so a point over no row passes -1 on.
        CtlListSelect(msg->frame, hit.row);
    }
    return FrameCallBase(msg, arg, out);
}

// Creates the popup, fills it and places it. The list must be closed, so callers test Popup first.
// The parent is not notified here; the key and press cases do that themselves.
void Open(FrameId frame, Drop& d) {
    ED_ASSERT(!Popup(frame));
    CtlDropPopup record{};
    FrameSendMsg(frame, CtlMsgDropPopup, nullptr, &record);
    const FrameId popup = FrameCreate(frame, kPopupStyle, 0, record.proc ? record.proc : &CtlDropPopupProc, nullptr,
                                      nullptr);
    // Without a popup there is nothing to fill, and the list counts as closed.
    if (!FrameIsValid(popup)) return;
    FrameAddHandler(popup, &HoverProc, 0);
    const bool alt = FrameTestStyle(frame, CtlDropListStyleAltRows);
    for (const auto& item : d.items) {
        CtlListCell cell{};
        cell.flags = CtlListCellValue | CtlListCellText;
        cell.value = (alt ? CtlListValueAltStyle : 0) | (item->selectable ? 0 : CtlListValueUnselectable);
        const std::u16string source = item->text.Source();
        // The cell holds only a pointer into source, which therefore has to live until the row is
        // added. The row gets the encoded text, so it does not depend on this item being decoded
        // already.
        cell.text = source.c_str();
        CtlListAddRow(popup, &cell);
    }
    if (d.selected >= 0) CtlListSelect(popup, d.selected);
    // Keys stay captured while the popup exists; Close and the destroyed notification release
    // them.
    if (FrameTestStyle(frame, CtlDropListStyleTypeAhead)) FrameCaptureKeys(frame, 0);
    // Placed after the rows are added, since the popup is measured with its contents.
    Place(frame, d);
    Redraw(frame);
}

// May be called when the list is already closed. Destroying the popup comes back to EngineMsg as a
// child notification, and that is where the parent is told of the closing.
void Close(FrameId frame) {
    if (const FrameId popup = Popup(frame)) FrameDestroy(popup);
    if (FrameTestStyle(frame, CtlDropListStyleTypeAhead)) FrameReleaseKeys(frame);
}

// Stores a new selection: redraws, notifies 6 and highlights it in an open popup.
void Choose(FrameId frame, Drop& d, int32_t index, bool notify) {
    // Choosing the current item again neither redraws nor notifies.
    if (index == d.selected) return;
    // Stored before the parent is told, so a parent that asks for the selection in its handler
    // gets the new index.
    d.selected = index;
    Redraw(frame);
    if (notify) FrameNotifyParent(frame, CtlNotifyDropSelection, reinterpret_cast<void*>(intptr_t{index}), nullptr);
    // The parent's handler may have destroyed the frame, and d with it; from here on only frame
    // and index are used.
    if (FrameIsValid(frame))
        if (const FrameId popup = Popup(frame)) CtlListSelect(popup, index);
}

// Folds one unit at a time under the current C locale; both sides of a comparison go through it,
// so B and b match.
char16_t Fold(char16_t c) { return char16_t(std::towlower(wint_t(c))); }

// Adds the key to the typed buffer and selects the first item from the top that begins with it.
// With Apple, Bat, Bar, typing B and A selects index 1, and a following R moves on to index 2.
void TypeAhead(FrameId frame, Drop& d, uint32_t code) {
    // Key codes are taken as characters, except for the space key, whose code is 21. A full buffer
    // ignores further keys.
    if (d.typedLength < kTypeAheadLength) d.typed[d.typedLength++] = code == kSpace ? u' ' : char16_t(code);
    for (int32_t i = 0; i < Count(d); ++i) {
        // Zero-filled, so a text that is shorter than what was typed, or not decoded yet, fails to
        // match at its end.
        char16_t text[kTypeAheadLength] = {};
        if (const char16_t* shown = d.items[size_t(i)]->Decoded())
            std::char_traits<char16_t>::copy(text, shown,
                                             std::min<size_t>(std::char_traits<char16_t>::length(shown),
                                                              kTypeAheadLength - 1));
        bool match = true;
        for (uint32_t k = 0; k < d.typedLength && match; ++k) match = Fold(text[k]) == Fold(d.typed[k]);
        if (match) {
            Choose(frame, d, i, true);
            break;
        }
    }
    // The buffer empties a second after the last key, not the first.
    FrameKillTimer(frame, 0);
    FrameSetTimer(frame, 0, kTypeAheadSeconds);
}

// Whether the key was consumed.
bool Key(FrameId frame, Drop& d, uint32_t code) {
    const bool open = Popup(frame) != 0;
    switch (code) {
        case FrKeyEscape:
        case kEnter:
        case kPadEnter:
            // Escape and Enter do the same: a selection made while open stays. On a closed list
            // they are not consumed and go on to the base.
            if (open) Close(frame);
            return open;
        case kDown:
        case kRight:
            if (!open) {
                // The press that opens the list does not move the selection; the next one does.
                Open(frame, d);
                FrameNotifyParent(frame, CtlNotifyDropOpened, nullptr, nullptr);
            } else if (Count(d)) {
                // With nothing selected, -1 + 1 gives the first item. On the last item the index
                // stays the same and Choose returns early.
                Choose(frame, d, std::min(d.selected + 1, Count(d) - 1), true);
            }
            return true;
        case kLeft:
        case kUp:
            if (!open) return false;
            // With nothing selected, going up starts at the last item; at index 0 it stays there.
            if (Count(d)) Choose(frame, d, d.selected < 0 ? Count(d) - 1 : std::max(d.selected - 1, 0), true);
            return true;
        default:
            // With type-ahead on and the list open, the remaining keys are all consumed and do not
            // reach the base.
            if (!open || !FrameTestStyle(frame, CtlDropListStyleTypeAhead)) return false;
            TypeAhead(frame, d, code);
            return true;
    }
}

// Shared by a click in the popup and a press released over it. A row that is not selectable leaves
// the selection as it was but still closes the list.
void PopupRowChosen(FrameId frame, Drop& d, int32_t row) {
    if (row >= 0 && row < Count(d) && d.items[size_t(row)]->selectable) Choose(frame, d, row, true);
    // Choose may have notified a parent that destroyed the frame.
    if (FrameIsValid(frame)) Close(frame);
}

// Sizes the control for its widest decoded item, not the selected one, so choosing another item
// does not change the width. With a font height of 12 and texts 40 and 75 wide it asks for 75 by
// 12.
void Measure(FrameId frame, const Drop& d, const FrameMeasureMsg& m) {
    const float fh = FrameGetFontHeight(frame);
    float widest = fh;
    for (const auto& item : d.items) {
        // Such an item is counted later: the message that brings its text also asks for a new
        // layout.
        if (!item->Decoded()) continue;
        const float area[4] = {0, 0, 1e6f, 1e6f};
        float size[2];
        FrameMeasureText(size, frame, item->Decoded(), -1, area, FrTextSingleLine, -1, 0, nullptr);
        widest = std::max(widest, size[0]);
    }
    m.desired[0] = widest;
    m.desired[1] = fh;
}

void Create(const FrameMsg* msg, const char16_t* texts) {
    auto* d = new Drop;
    *msg->param = d;
    FrameRegisterNotify(msg->frame, FrNotifyLanguage);
    // Steps over each text and its terminator. For A, 0, B, C, 0, 0 it visits offsets 0 and 2 and
    // stops at the empty text at offset 5; null adds nothing.
    for (const char16_t* t = texts; t && *t; t += std::char_traits<char16_t>::length(t) + 1) {
        const CtlDropItem item{t, 0};
        AddItem(msg->frame, *d, &item, true);
    }
    // Set directly, so the parent gets no selection notification for it.
    if (!d->items.empty()) d->selected = 0;
}

uint32_t ControlMsg(const FrameMsg* msg, Drop& d, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case CtlMsgDropAdd:
        case CtlMsgDropAddDisabled:
            AddItem(frame, d, static_cast<const CtlDropItem*>(arg), msg->msg == CtlMsgDropAdd);
            return 0;
        case CtlMsgDropClear:
            // Closed first, while the popup's rows still match the items.
            Close(frame);
            d.items.clear();
            d.selected = -1;
            Redraw(frame);
            // The desired width comes from the items, so it has to be measured again.
            FrameInvalidatePosition(frame);
            return 0;
        case CtlMsgDropClose:
            Close(frame);
            return 0;
        case CtlMsgDropCount:
            if (out) *static_cast<uint32_t*>(out) = uint32_t(Count(d));
            return 0;
        case CtlMsgDropSelected:
            if (out) *static_cast<int32_t*>(out) = d.selected;
            return 0;
        case CtlMsgDropGetText: {
            auto* t = static_cast<CtlDropText*>(arg);
            ED_ASSERT(t && t->index >= 0 && t->index < Count(d));
            if (!t->buffer || !t->length) return 0;
            const char16_t* shown = d.items[size_t(t->index)]->Decoded();
            // One unit is kept for the terminator: with length 4, Hello is returned as Hel. A text
            // not decoded yet is returned as an empty string.
            const size_t n = shown ? std::min<size_t>(std::char_traits<char16_t>::length(shown), t->length - 1) : 0;
            if (n) std::memcpy(t->buffer, shown, n * 2);
            t->buffer[n] = 0;
            return 0;
        }
        case CtlMsgDropGetValue: {
            auto* v = static_cast<CtlDropValue*>(arg);
            // Here -1 does not stand for the last item, as it does when selecting or setting a
            // value.
            ED_ASSERT(v && v->index >= 0 && v->index < Count(d));
            v->value = d.items[size_t(v->index)]->value;
            return 0;
        }
        case CtlMsgDropOpen:
            // Opening by message sends no opened notification, unlike opening by key or press.
            if (!Popup(frame)) Open(frame, d);
            return 0;
        case CtlMsgDropMaxHeight:
            ED_ASSERT(arg);
            d.maxHeight = *static_cast<const float*>(arg);
            // An open popup is measured again under the new limit.
            Place(frame, d);
            return 0;
        case CtlMsgDropSelect: {
            int32_t index = Int(arg);
            // With five items -1 becomes 4, so this message cannot clear the selection.
            if (index == -1) index = Count(d) - 1;
            if (index < 0) return 0;   // the last of no items
            ED_ASSERT(index < Count(d));
            Choose(frame, d, index, false);
            return 0;
        }
        case CtlMsgDropSort:
            d.sort = reinterpret_cast<CtlDropSortProc>(arg);
            // A null comparison keeps the present order and stops later sorting. The selected
            // index may change without a notification, since the selected item is still the same
            // one.
            Sort(d);
            Redraw(frame);
            return 0;
        case CtlMsgDropSetValue: {
            auto* v = static_cast<const CtlDropValue*>(arg);
            ED_ASSERT(v);
            const int32_t index = v->index == -1 ? Count(d) - 1 : v->index;
            ED_ASSERT(index >= 0 && index < Count(d));
            d.items[size_t(index)]->value = v->value;
            return 0;
        }
        // BuildLayers sends this to the frame's top handler, so a handler above can change or
        // replace the drawing before the record arrives here.
        case CtlMsgDropDrawText:
            FrameSetLayerTextFromRecord(frame, static_cast<const FrameDrawTextMsg*>(arg));
            return 0;
        default:
            return FrameCallBase(msg, arg, out);
    }
}

// The messages of the frame engine; true when consumed.
bool EngineMsg(const FrameMsg* msg, Drop& d, void* arg, uint32_t* result) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgPaint: {
            const auto* p = static_cast<const FramePaintMsg*>(arg);
            if (p->value0 != 0) return false;
            const float* r = p->rect;
            float outer[4];
            FrameGetOuterRect(outer, frame);
            // The button is as wide as the frame is high. For rect {0, 0, 100, 20} and an outer
            // height of 20 it covers x 80 to 100, and the face covers 0 to 80.
            const float side = outer[3] - outer[1];
            const float button[4] = {r[2] - side, r[1], r[2], r[3]}, face[4] = {r[0], r[1], r[2] - side, r[3]};
            FrPaintSolidRect(frame, p->value1, button, Popup(frame) ? CtlDropOpenColour : CtlDropButtonColour);
            FrPaintSolidRect(frame, p->value1, face, CtlDropFaceColour);
            return true;
        }
        case FrameMsgBuildLayers: {
            const auto& b = *static_cast<const FrameBuildMsg*>(arg);
            const Item* item = d.selected >= 0 ? d.items[size_t(d.selected)].get() : nullptr;
            if ((b.mask & (1u << kTextLayer)) && item && item->Decoded()) {
                // The text layer is clipped to the client area, so the text starts there: from the
                // frame's own corner it would begin under a skin's left margin and lose its head.
                FrameSendDrawTextMsg(frame, CtlMsgDropDrawText, item->Decoded(), uint32_t(-1), b.clientRect,
                                     FrTextMiddle | FrTextSingleLine, 0, 0, nullptr, nullptr);
            }
            return false;
        }
        case FrameMsgKeyDown:
            // A key that Key does not want goes on to the base, which walks focus on Tab.
            if (!Key(frame, d, static_cast<const FrKeyMsg*>(arg)->code)) return false;
            *result = 1;
            return true;
        case FrameMsgFocus:
            if (*static_cast<const uint32_t*>(arg) == 0) Close(frame);
            Redraw(frame);
            return false;
        case FrameMsgButtonDown:
            if (static_cast<const FrMouseMsg*>(arg)->button != 0) return false;
            if (Popup(frame)) {
                Close(frame);
            } else {
                Open(frame, d);
                FrameNotifyParent(frame, CtlNotifyDropOpened, nullptr, nullptr);
            }
            // Not consumed, because the base takes focus on a left press with style 0x400, the
            // same bit that turns type-ahead on.
            return false;
        case FrameMsgPointerMoved:
        case FrameMsgButtonUp: {
            const auto& m = *static_cast<const FrMouseMsg*>(arg);
            const FrameId popup = Popup(frame);
            // A move carries a mask of held buttons and a release a button number, so the left
            // button is bit 0 in one and the value 0 in the other.
            const bool first = msg->msg == FrameMsgPointerMoved ? (m.held & 1) : m.button == 0;
            if (!popup || !first) return false;
            const float at[2] = {m.x, m.y};
            float inside[2];
            // The message gives the point in the drop list's coordinates, while the hit test works
            // in the popup's.
            FrameMapPoint(inside, frame, at, popup);
            CtlListHit hit{inside[0], inside[1], -1, -1};
            FrameSendMsg(popup, CtlListMsgHitTest, &hit, nullptr);
            // Dragging only highlights; the release chooses. A release over no row, as after a
            // plain click on the control, leaves the popup open.
            if (msg->msg == FrameMsgPointerMoved) CtlListSelect(popup, hit.row);
            else if (hit.row >= 0) PopupRowChosen(frame, d, hit.row);
            return false;
        }
        case FrameMsgNotifyParent: {
            const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
            // Only the current popup is listened to, except when it reports its destruction: Popup
            // may no longer find it then, so child id 0 is enough.
            if (n.childId != 0 || n.frame != Popup(frame)) {
                if (n.code != FrameNotifyDestroyed || n.childId != 0) return false;
            }
            if (n.code == FrameNotifyDestroyed) {
                // Needed here as well as in Close, for a popup destroyed in another way.
                if (FrameTestStyle(frame, CtlDropListStyleTypeAhead)) FrameReleaseKeys(frame);
                FrameNotifyParent(frame, CtlNotifyDropClosed, nullptr, nullptr);
            }
            if (n.code == FrameNotifyDestroyed || n.code == FrameNotifyCreated) {
                Redraw(frame);
                FrameInvalidatePosition(frame);
            }
            if (n.code == CtlNotifyListClicked || n.code == CtlNotifyListClicked2)
                PopupRowChosen(frame, d, static_cast<const CtlListClick*>(n.arg)->row);
            return false;
        }
        case FrameMsgEnable:
            if (!reinterpret_cast<uintptr_t>(arg)) Close(frame);
            return false;
        case FrameMsgSized: {
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            const float c[4] = {s.x0, s.y0, s.x1, s.y1};
            std::copy(c, c + 4, d.client);
            d.sized = true;
            Place(frame, d);
            return false;
        }
        case FrameMsgMeasure:
            Measure(frame, d, *static_cast<const FrameMeasureMsg*>(arg));
            return true;
        case FrameMsgFontChanged:
            Redraw(frame);
            FrameInvalidatePosition(frame);
            return false;
        case FrameMsgTextDecoded: {
            const auto* decoded = static_cast<const FrameTextDecoded*>(arg);
            for (auto& item : d.items) {
                if (item->text.Cookie() != decoded->cookie) continue;
                ED_ASSERT(!item->text.IsDecoded());
                item->text.Accept(*decoded);
                // The new text can now be compared. Sorting may put a different item in this slot,
                // so item is not used after it and the loop ends below.
                Sort(d);
                Redraw(frame);
                FrameInvalidatePosition(frame);
                // A parent that sized the list from its items measured it without this
                // text: tell it the size it wants has changed.
                FrameUpdatePosition(frame);
                break;
            }
            return true;
        }
        case FrameMsgTimer:
            // Resetting the length is enough, as characters beyond it are not read.
            if (static_cast<const FrameTimerMsg*>(arg)->id == 0) d.typedLength = 0;
            return false;
        case FrNotifyLanguage:
            // Each item keeps its encoded source for this. The old text's cookie is replaced, so a
            // late answer to the earlier request matches no item.
            for (auto& item : d.items)
                if (!item->text.Empty()) Decode(frame, *item, item->text.Source().c_str());
            return false;
        default:
            return false;
    }
}

}  // namespace

// Class query, attach, detach and margins are dealt with before the object is looked up. Then
// EngineMsg has the first say, ControlMsg takes what is left of the control's own range, and the
// rest goes to the base, as everything does while there is no object.
uint32_t CtlDropListProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach:
            Create(msg, *static_cast<const char16_t* const*>(arg));
            return 0;
        case FrameMsgDetach:
            // The slot is cleared before the delete, so a message that arrives during it finds no
            // object.
            delete CtlTakeObject<Drop>(msg);
            return 0;
        case FrameMsgMargins: {
            auto* m = static_cast<float*>(out);
            m[0] = m[1] = m[3] = 0;
            m[2] = 16;
            return 0;
        }
        default:
            break;
    }
    Drop* d = CtlObject<Drop>(msg);
    if (!d) return FrameCallBase(msg, arg, out);
    uint32_t result = 0;
    if (EngineMsg(msg, *d, arg, &result)) return result;
    if (msg->msg >= FrameMsgFirstUser) return ControlMsg(msg, *d, arg, out);
    return FrameCallBase(msg, arg, out);
}

uint32_t CtlDropPopupProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &CtlListProc;
        return 0;
    }
    if (msg->msg == FrameMsgPaint) {
        const auto* p = static_cast<const FramePaintMsg*>(arg);
        // Only this layer is replaced; other paints stay with the list procedure.
        if (p->value0 == 0) {
            FrPaintSolidRect(msg->frame, p->value1, p->rect, CtlDropPopupColour);
            return 0;
        }
    }
    return FrameCallBase(msg, arg, out);
}

void CtlDropListAddItem(FrameId drop, const char16_t* encoded, uint32_t value) {
    ED_ASSERT(encoded);
    // The record lives on this stack and is read while the message is being handled.
    CtlDropItem item{encoded, value};
    FrameSendMsg(drop, CtlMsgDropAdd, &item, nullptr);
}

void CtlDropListAddDisabledItem(FrameId drop, const char16_t* encoded, uint32_t value) {
    ED_ASSERT(encoded);
    CtlDropItem item{encoded, value};
    FrameSendMsg(drop, CtlMsgDropAddDisabled, &item, nullptr);
}

// A frame that ignores the message counts as having 0 items.
uint32_t CtlQueryArgMsg68(FrameId drop) {
    uint32_t n = 0;
    FrameSendMsg(drop, CtlMsgDropCount, nullptr, &n);
    return n;
}

// The answer is -1 for no selection and also when the frame ignores the message.
int32_t CtlQueryArgMsg70(FrameId drop) {
    int32_t n = -1;
    FrameSendMsg(drop, CtlMsgDropSelected, nullptr, &n);
    return n;
}

bool CtlDropListIsOpen(FrameId drop) {
    ED_ASSERT(FrameIsValid(drop));
    return Popup(drop) != 0;
}

// The length counts the terminator, so at most length - 1 units of text are copied.
void CtlDropListGetItemText(FrameId drop, int32_t index, uint32_t length, char16_t* buffer) {
    CtlDropText t{index, length, buffer};
    FrameSendMsg(drop, CtlMsgDropGetText, &t, nullptr);
}

void CtlDropListOpen(FrameId drop) { FrameSendMsg(drop, CtlMsgDropOpen, nullptr, nullptr); }
void CtlDropListClose(FrameId drop) { FrameSendMsg(drop, CtlMsgDropClose, nullptr, nullptr); }
void CtlSendRefMsg74(FrameId drop, float height) { FrameSendMsg(drop, CtlMsgDropMaxHeight, &height, nullptr); }

// The index must be that of an existing item; 0 is also what a frame that ignores the message
// yields.
uint32_t CtlQueryPairMsg72(FrameId drop, int32_t index) {
    CtlDropValue v{index, 0};
    FrameSendMsg(drop, CtlMsgDropGetValue, &v, nullptr);
    return v.value;
}

void CtlDropListSetItemValue(FrameId drop, int32_t index, uint32_t value) {
    CtlDropValue v{index, value};
    FrameSendMsg(drop, CtlMsgDropSetValue, &v, nullptr);
}
