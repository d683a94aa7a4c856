/*
 * Keeps a frame's title and key texts and turns pointer work on its title, borders and close part
 * into moves, resizes and closing. Texts are decoded through a callback that may come later, so a
 * pending request is cancelled before its slot goes away. On the pointer side
 * FrNonclientPointerFrame picks the one current frame, a press stores the starting point and size,
 * moves are computed from those, and the release ends the drag or closes the frame. Shared state
 * is one NcGlobals, and part and cursor changes are passed on only when something differs.
 */
#include "frame/nonclient/frnonclient.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame/content/frcontent.h"
#include "base/core/edassert.h"
#include "frame/api/frame_internal.h"
#include "frame/content/frcontent.h"
#include "frame/cursor/frcursor.h"
#include "frame/rect/frrect.h"
#include "text/strings/textdecode.h"

namespace {

// One text and its decoding. The slot's address is the callback's user pointer, so it must not
// move or be freed while pending is true.
struct TextSlot {
    FrameId frame = 0;
    std::u16string encoded;
    std::u16string display;
    bool decoded = false;
    bool pending = false;
};

struct TextRec {
    FrameId frame;
    TextSlot title, key;
};

struct NcGlobals {
    // Held by pointer so that inserting or erasing in the sorted list moves the pointers and
    // leaves the slots where they are.
    std::vector<std::unique_ptr<TextRec>> texts;   // sorted by frame
    FrameId frame = 0;
    uint32_t pressed = 0, hover = 0;
    uint32_t override = 0;
    float press[2] = {0, 0};
    float pos0[2] = {0, 0};
    // Outer size at the press; 0 marks an open extent that an edge drag along the other axis must
    // keep.
    float w0 = 0, h0 = 0;
    bool started = false;
};

NcGlobals& N() {
    static NcGlobals globals;
    return globals;
}

void OnDecoded(void* user, const char16_t* text) {
    auto* slot = static_cast<TextSlot*>(user);
    // Cleared first: the request is answered, and a later Cancel must not try to withdraw it.
    slot->pending = false;
    slot->display = text ? text : u"";
    slot->decoded = true;
    // The frame draws its title and key text in its layers: they are built again.
    if (FrameIsValid(slot->frame)) FrameInvalidate(slot->frame);
}

void Cancel(TextSlot* slot) {
    if (slot->pending) TextDecodeCancel(&OnDecoded, slot);
    slot->pending = false;
}

void Decode(TextSlot* slot) {
    Cancel(slot);
    slot->decoded = false;
    slot->display.clear();
    if (slot->encoded.empty()) return;
    // Set before the request. Set afterwards, it would overwrite the false left by an immediate
    // OnDecoded.
    slot->pending = true;
    // The callback may come at once, inside the request.
    TextDecodeRequest(slot->encoded.c_str(), &OnDecoded, slot);
}

// Gives the first record not below the frame, which is also where a new one belongs. Callers must
// still compare the frame and check for the end.
std::vector<std::unique_ptr<TextRec>>::iterator Find(FrameId frame) {
    auto& v = N().texts;
    return std::lower_bound(v.begin(), v.end(), frame,
                            [](const std::unique_ptr<TextRec>& r, FrameId f) { return r->frame < f; });
}

TextRec* Record(FrameId frame, bool make) {
    auto it = Find(frame);
    if (it != N().texts.end() && (*it)->frame == frame) return it->get();
    if (!make) return nullptr;
    FrameFromId(frame)->hooks |= FrHookNonclient;
    auto rec = std::make_unique<TextRec>();
    rec->frame = rec->title.frame = rec->key.frame = frame;
    return N().texts.insert(it, std::move(rec))->get();
}

void SetText(FrameId frame, const char16_t* encoded, TextSlot TextRec::*which) {
    ED_ASSERT(encoded != nullptr);
    FrameFromId(frame);
    TextSlot* slot = &(Record(frame, true)->*which);
    slot->encoded = encoded;
    Decode(slot);
}

// Gives an empty text until decoding has finished. The pointer leads into the slot and is good
// only until the text is decoded again or the record goes.
const char16_t* GetText(FrameId frame, TextSlot TextRec::*which) {
    FrameFromId(frame);
    TextRec* rec = Record(frame, false);
    if (!rec || !(rec->*which).decoded) return u"";
    return (rec->*which).display.c_str();
}

// Relies on the eight edge and corner constants lying in one unbroken range, with the top left
// corner first and the left edge last.
bool Resize(uint32_t part) { return part >= FrPartCornerTopLeft && part <= FrPartLeft; }

void SetOverride(uint32_t part) {
    auto& g = N();
    uint32_t cursor = FrNonclientPartCursor(part);
    if (cursor == g.override) return;
    g.override = cursor;
    FrCursorSetOverride(cursor);
}

// Tells `to` (the non-client frame, or the one just let go) of the parts' change.
void ReportTo(FrameId to, uint32_t pressed, uint32_t hover, uint32_t word) {
    auto& g = N();
    if (pressed == g.pressed && hover == g.hover) return;
    uint32_t changed = 0;
    // One bit for the part left and one for the part entered: pressed going from 0 to 3 gives 1 |
    // 8 = 9.
    if (pressed != g.pressed) changed |= (1u << g.pressed) | (1u << pressed);
    if (hover != g.hover) changed |= (1u << g.hover) | (1u << hover);
    // Stored before the message, so a handler that asks FrNonclientGetParts already sees the new
    // parts.
    g.pressed = pressed;
    g.hover = hover;
    if (!to || !FrameIsValid(to)) return;
    FrPartsMsg msg{word, changed, pressed, hover};
    FrameHandlerSend(to, FrameMsgPartsChanged, &msg, nullptr);
}

void Report(uint32_t pressed, uint32_t hover, uint32_t word) { ReportTo(N().frame, pressed, hover, word); }

// The drag starts once the pointer has gone more than 4 units from the press.
bool Started(FrameId frame, float dx, float dy, uint32_t state, uint32_t msg) {
    auto& g = N();
    if (g.started) return true;
    // Compares squares: (4, 0) gives 16 and does not start the drag, (3, 3) gives 18 and does.
    if (dx * dx + dy * dy <= 16) return false;
    g.started = true;
    FrameChangeState(frame, state, 0, 0);
    if (FrameIsValid(frame)) FrameHandlerSend(frame, msg, nullptr, nullptr);
    return FrameIsValid(frame) != 0;
}

// Works from the size and position at the press, not from the last move, so clamping at a limit
// adds up no error. dy grows upwards, while the position set at the end is measured from the top.
void ResizeTo(FrameId frame, uint32_t part, float dx, float dy) {
    auto& g = N();
    float w = g.w0, h = g.h0;
    switch (part) {
    case FrPartCornerTopLeft: w = g.w0 - dx; h = g.h0 + dy; break;
    case FrPartCornerTopRight: w = g.w0 + dx; h = g.h0 + dy; break;
    case FrPartCornerBottomRight: w = g.w0 + dx; h = g.h0 - dy; break;
    case FrPartCornerBottomLeft: w = g.w0 - dx; h = g.h0 - dy; break;
    case FrPartTop: h = g.h0 + dy; break;
    case FrPartRight: w = g.w0 + dx; break;
    case FrPartBottom: h = g.h0 - dy; break;
    case FrPartLeft: w = g.w0 - dx; break;
    default: break;
    }
    uint32_t minSize[2];
    FrameGetMinSize(minSize, frame);
    const uint16_t* maxSize = FrameFromId(frame)->maxSize;
    // A limit of 0 means none. The maximum is applied last and wins if it is below the minimum.
    auto limit = [](float v, uint32_t lo, uint32_t hi) {
        v = std::max(v, FrNonclientMinExtent);
        if (lo) v = std::max(v, float(lo));
        if (hi) v = std::min(v, float(hi));
        return v;
    };
    // An edge drag leaves the other axis as it was, open extents included.
    bool horizontal = part != FrPartTop && part != FrPartBottom;
    bool vertical = part != FrPartRight && part != FrPartLeft;
    if (horizontal) w = limit(w, minSize[0], maxSize[0]);
    if (vertical) h = limit(h, minSize[1], maxSize[1]);
    // With the left edge at 100, width 200 and dx = 30, the width becomes 170 and x = 100 - (170 -
    // 200) = 130, so the right edge stays at 300. Using the clamped width keeps it there at a
    // limit too.
    float x = g.pos0[0], y = g.pos0[1];
    // Top-left placement: a moved left or top edge carries the position with it.
    if (part == FrPartCornerTopLeft || part == FrPartCornerBottomLeft || part == FrPartLeft) x = g.pos0[0] - (w - g.w0);
    if (part == FrPartCornerTopLeft || part == FrPartCornerTopRight || part == FrPartTop) y = g.pos0[1] + (g.h0 - h);
    FrameSetPosFromTop(frame, x, y);
    FrameSetSize(frame, w, h);
}

}  // namespace

uint32_t FrNonclientPartCursor(uint32_t part) {
    switch (part) {
    case FrPartCornerTopLeft:
    case FrPartCornerBottomRight: return FrCursorSizeFalling;
    case FrPartCornerTopRight:
    case FrPartCornerBottomLeft: return FrCursorSizeRising;
    case FrPartTop:
    case FrPartBottom: return FrCursorSizeVertical;
    case FrPartRight:
    case FrPartLeft: return FrCursorSizeHorizontal;
    default: return FrCursorArrow;
    }
}

void FrameSetNonclientText(FrameId frame, const char16_t* encoded) { SetText(frame, encoded, &TextRec::title); }

void FrameSetNonclientKeyText(FrameId frame, const char16_t* encoded) { SetText(frame, encoded, &TextRec::key); }

const char16_t* FrameGetNonclientText(FrameId frame) { return GetText(frame, &TextRec::title); }

const char16_t* FrameGetNonclientKeyText(FrameId frame) { return GetText(frame, &TextRec::key); }

void FrNonclientRefreshTexts() {
    // Key texts name keys in the player's language too, so both are decoded again.
    for (auto& rec : N().texts) {
        Decode(&rec->title);
        Decode(&rec->key);
    }
}

void FrNonclientGetParts(FrameId frame, uint32_t* pressed, uint32_t* hover) {
    ED_ASSERT(pressed != nullptr && hover != nullptr);
    auto& g = N();
    bool mine = frame && frame == g.frame;
    *pressed = mine ? g.pressed : 0;
    *hover = mine ? g.hover : 0;
}

void FrNonclientPointerFrame(FrameId frame, uint32_t word) {
    auto& g = N();
    if (frame == g.frame) return;
    // The old frame is let go before it hears of it: its handler may close it.
    const FrameId old = g.frame;
    // The lookup also covers frame 0, which means that no frame is current.
    if (Frame* f = FrLookupId(frame)) f->hooks |= FrHookNonclient;
    g.frame = frame;
    g.started = false;
    ReportTo(old, 0, 0, word);
    // A resize cursor must not stay behind when the pointer leaves the frame's border.
    SetOverride(FrPartNone);
}

void FrNonclientPress(uint32_t part, const FrPointer& p) {
    auto& g = N();
    // Only button 0 pressed alone counts.
    if (p.button != 0 || p.held != 1 || !g.frame || !FrameIsValid(g.frame)) return;
    g.press[0] = p.x;
    g.press[1] = p.y;
    g.started = false;
    if (Resize(part)) {
        FramePosition pos;
        FrameGetPosition(g.frame, &pos);
        float outer[4];
        FrameGetOuterRect(outer, g.frame);
        ED_ASSERT_MSG(outer[0] <= outer[2] && outer[1] <= outer[3], "Frame rectangle is inverted");
        FrameGetPosFromTop(g.pos0, g.frame);
        g.w0 = outer[2] - outer[0];
        g.h0 = outer[3] - outer[1];
        // Equal anchors mean the frame's extent on that axis is open. Storing 0 lets ResizeTo hand
        // it back untouched instead of fixing it at the present size.
        if ((part == FrPartTop || part == FrPartBottom) && pos.left == pos.right) g.w0 = 0;
        if ((part == FrPartRight || part == FrPartLeft) && pos.bottom == pos.top) g.h0 = 0;
    } else if (part == FrPartTitle) {
        FrameGetPosFromTop(g.pos0, g.frame);
    }
    // These parts take no press: g.pressed stays as it was and later moves start no drag from
    // them.
    if (part == FrPartNone || part == FrPartClient || part == FrPartOther) return;
    SetOverride(part);
    Report(part, part, p.word);
}

void FrNonclientMove(uint32_t part, const FrPointer& p) {
    auto& g = N();
    FrameId frame = g.frame;
    if (!frame || !FrameIsValid(frame)) return;
    if (Resize(g.pressed) || g.pressed == FrPartTitle) {
        float sw, sh;
        FrGetScreenSize(&sw, &sh);
        float dx = (p.x - g.press[0]) * sw, dy = (p.y - g.press[1]) * sh;
        // A pointer without a position has infinite coordinates, and infinity minus infinity is
        // NaN; neither may reach the frame's position.
        if (std::isinf(dx) || std::isinf(dy) || std::isnan(dx) || std::isnan(dy)) return;
        bool resize = Resize(g.pressed);
        if (!Started(frame, dx, dy, resize ? FrameStateResizing : FrameStateMoving,
                     resize ? FrameMsgResizeBegan : FrameMsgMoveBegan))
            return;
        if (resize) ResizeTo(frame, g.pressed, dx, dy);
        else FrameSetPosFromTop(frame, g.pos0[0] + dx, g.pos0[1] - dy);
    } else if (g.pressed == FrPartClose) {
        Report(g.pressed, part, p.word);
    } else {
        SetOverride(part);
        Report(g.pressed, part, p.word);
    }
}

void FrNonclientRelease(uint32_t part, const FrPointer& p) {
    auto& g = N();
    FrameId frame = g.frame;
    if (p.button != 0 || !frame || !FrameIsValid(frame)) return;
    uint32_t pressed = g.pressed;
    // The end message is sent only for a drag that had started, so a plain click on the title
    // sends neither a begin nor an end.
    if (g.started && (Resize(pressed) || pressed == FrPartTitle)) {
        g.started = false;
        bool resize = Resize(pressed);
        FrameChangeState(frame, 0, resize ? FrameStateResizing : FrameStateMoving, 0);
        FrameHandlerSend(frame, resize ? FrameMsgResizeEnded : FrameMsgMoveEnded, nullptr, nullptr);
        if (!FrameIsValid(frame)) return;
    }
    g.started = false;
    // Closing needs both the press and the release on the close part; sliding off before letting
    // go calls it off.
    if (pressed == FrPartClose && part == FrPartClose) {
        FrameClose(frame);
        // After the close the frame may be gone or another one current, and the part state below
        // would then belong to the wrong frame.
        if (!FrameIsValid(frame) || g.frame != frame) return;
    }
    SetOverride(part);
    Report(0, part, p.word);
}

void FrNonclientFrameReleased(FrameId frame) {
    auto& g = N();
    // Mouse routing must run first on a release: its ClearRoles calls FrNonclientPointerFrame(0),
    // which empties g.frame.
    ED_ASSERT_MSG(frame != g.frame, "The non-client frame is destroyed before mouse routing let it go");
    auto it = Find(frame);
    if (it == g.texts.end() || (*it)->frame != frame) return;
    Cancel(&(*it)->title);
    Cancel(&(*it)->key);
    g.texts.erase(it);
}

void FrNonclientReset() {
    auto& g = N();
    // Requests are withdrawn before the assignment below frees the slots they point to.
    for (auto& rec : g.texts) {
        Cancel(&rec->title);
        Cancel(&rec->key);
    }
    g = NcGlobals{};
}
