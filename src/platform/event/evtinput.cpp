// Input records to events, the conversion state behind them, and the dispatched
// input state that handlers query.
#include "platform/event/evtinput.h"

#include <cmath>

#include "base/containers/bitarray.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/mem.h"
#include "platform/event/evt.h"
#include "platform/event/evt_internal.h"
#include "platform/event/evtinput_internal.h"
#include "platform/input/imeinput.h"
#include "platform/input/osinput.h"

namespace {

// One past the last button, 4. Move events put it in the button field because no button changed.
constexpr uint32_t kNoButton = 5;

// The state as of the last record converted. It can run ahead of g_seen within a pump, since an
// event is queued here first and dispatched later. Positions are fractions of the window size,
// with y growing upwards.
struct Conversion {
    BitArray keys{64};
    uint32_t modifiers = 0;
    // One bit per button code: buttons 0 and 2 held give 5.
    uint32_t held = 0;
    uint32_t holders = 0;  // buttons that asked for relative mode
    float x = 0;
    float y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t imeCode = 0;
    uint32_t imeFlags = 0;
};

// Filled only by EvtInputTrack, from the payloads of dispatched events and never from g_conv. A
// handler therefore sees the state that fits its event, even when later records have already been
// converted.
struct Dispatched {
    BitArray keys{64};
    uint32_t modifiers = 0;
    uint32_t held = 0;
    float x = 0;
    float y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

Conversion g_conv;
Dispatched g_seen;

// An id beyond the stored words reads as up. Deactivated relies on this when it cuts the array to
// nothing instead of clearing each bit.
bool BitSet(const BitArray& keys, uint32_t id) {
    return id / 32 < keys.Count() && ((keys[id / 32] >> (id % 32)) & 1);
}
void SetBit(BitArray* keys, uint32_t id, bool on) { BitArraySetField(keys, id, 1, on ? 1 : 0); }

// The lowest key ids double as bit numbers in the modifier mask. Other keys give 0, so KeyDown and
// KeyUp can apply the result without testing the key first.
uint32_t ModifierBit(uint32_t id) { return id <= OsKeyShift ? 1u << id : 0; }

// With a width of 800, x 200 becomes 0.25. Until a window size record has arrived the width is 0,
// and the result is 0 instead of a division by zero.
float PosX(int32_t x) { return g_conv.width ? static_cast<float>(x) / static_cast<float>(g_conv.width) : 0.0f; }
// The y axis is flipped: with a height of 600, row 0 gives 1.0 and row 150 gives 0.75.
float PosY(int32_t y) {
    return g_conv.height ? 1.0f - static_cast<float>(y) / static_cast<float>(g_conv.height) : 0.0f;
}

void Push(EvtQueue* posted, uint32_t type, uint32_t size, const void* payload) {
    posted->Push(type, size, payload);
}
void PushWord(EvtQueue* posted, uint32_t type, uint32_t word) { Push(posted, type, 4, &word); }
// The held mask is a parameter because CaptureLost reports 0 while g_conv.held still has bits set.
// The modifiers are those at conversion time.
void PushMouse(EvtQueue* posted, uint32_t type, uint32_t button, uint32_t flags, float x, float y,
               uint32_t held) {
    const EvtMousePayload payload = {button, flags, x, y, held, g_conv.modifiers};
    Push(posted, type, sizeof payload, &payload);
}
void PushKey(EvtQueue* posted, uint32_t type, uint32_t key, uint32_t flags, uint32_t modifiers) {
    const EvtKeyPayload payload = {key, flags, modifiers};
    Push(posted, type, sizeof payload, &payload);
}

// A variable event of an input-method block: `head` bytes, optionally the size of
// what follows as one more word, then `extra` bytes from byte `from`. The block is freed.
void PushBlock(EvtQueue* posted, uint32_t type, void* block, uint32_t head, bool sizeWord, uint64_t extra) {
    ED_ASSERT_MSG(block, "Input record without its block");
    // The sum is 64 bits wide because extra comes from length words inside the block and must not
    // wrap before the checks. A head of 32, a size word and 10 further bytes make 46, while the
    // block itself needs only 42.
    const uint64_t size = head + (sizeWord ? 4 : 0) + extra;
    ED_ASSERT_MSG(head + extra <= MemSize(block), "Input block shorter than its head says");
    // The queue treats an oversized payload as fatal, so such a block is dropped here with a log
    // line. Both branches go on to free it.
    if (size > EvtMaxPayload) {
        LogPrintfA(2, "EvtPumpInput: input-method block of %llu bytes dropped",
                   static_cast<unsigned long long>(size));
    } else {
        TArray<uint8_t> payload;
        uint8_t* out = payload.AddSpace(static_cast<uint32_t>(size));
        MemCopy(out, block, head);
        if (sizeWord) {
            const auto word = static_cast<uint32_t>(extra);
            MemCopy(out + head, &word, 4);
        }
        // Counting back from the end finds the right place with or without the size word: with a
        // head of 32, the data starts at 36 or at 32.
        MemCopy(out + size - extra, static_cast<uint8_t*>(block) + head, extra);
        Push(posted, type, static_cast<uint32_t>(size), payload.Data());
    }
    MemFree(block);
}

// The index counts 4-byte words, so index 7 reads bytes 28 to 31.
uint32_t BlockWord(const void* block, uint32_t index) {
    uint32_t word;
    MemCopy(&word, static_cast<const uint8_t*>(block) + 4 * index, 4);
    return word;
}

// The mask changes before the event is queued, so pressing a modifier already reports its own bit.
// A repeated press of a held key is queued again.
void KeyDown(EvtQueue* posted, uint32_t key, uint32_t flags) {
    SetBit(&g_conv.keys, key, true);
    g_conv.modifiers |= ModifierBit(key);
    PushKey(posted, EvtTypeKeyDown, key, flags, g_conv.modifiers);
}

// A release without a known press is dropped, which also absorbs the late releases of keys that
// Deactivated has already let go. The mask changes first, so a modifier's release no longer
// carries its bit.
void KeyUp(EvtQueue* posted, uint32_t key, uint32_t flags) {
    if (!BitSet(g_conv.keys, key)) {
        // The system reports Print Screen only on release.
        if (key != OsKeyPrintScreen) return;
        // Makes up the missing press, so handlers still get a down and up pair.
        KeyDown(posted, key, 0);
    }
    SetBit(&g_conv.keys, key, false);
    g_conv.modifiers &= ~ModifierBit(key);
    PushKey(posted, EvtTypeKeyUp, key, flags, g_conv.modifiers);
}

// Ends the mode for all holders at once. The event's word is 1 here and 0 when
// EvtBeginRelativeMouse starts the mode.
void EndRelative(EvtQueue* posted) {
    g_conv.holders = 0;
    OsInputEndRelativeMouse();
    PushWord(posted, EvtTypeRelativeMouse, 1);
}

void ButtonDown(EvtQueue* posted, const OsInputRecord& r) {
    const uint32_t bit = 1u << r.code;
    if (g_conv.held & bit) return;
    if (g_conv.holders) {
        // Infinity equals no window position, so while it stands the next absolute move cannot be
        // discarded as unchanged by MouseMove. The button event carries it too.
        g_conv.x = INFINITY;
    } else {
        g_conv.x = PosX(r.x);
        g_conv.y = PosY(r.y);
    }
    g_conv.held |= bit;
    PushMouse(posted, EvtTypeButtonDown, r.code, r.flags, g_conv.x, g_conv.y, g_conv.held);
}

// A release of a button not known to be held is dropped, such as one that arrives after
// CaptureLost has already reported it.
void ButtonUp(EvtQueue* posted, const OsInputRecord& r) {
    const uint32_t bit = 1u << r.code;
    if (!(g_conv.held & bit)) return;
    if (g_conv.holders & bit) {
        g_conv.holders &= ~bit;
        // The system leaves relative mode only when the last button that asked for it is released.
        if (!g_conv.holders) OsInputEndRelativeMouse();
        PushWord(posted, EvtTypeRelativeMouse, 1);
    } else {
        g_conv.x = PosX(r.x);
        g_conv.y = PosY(r.y);
    }
    // Cleared before queuing, so the event's mask no longer includes the released button, whereas
    // ButtonDown's mask includes the pressed one.
    g_conv.held &= ~bit;
    PushMouse(posted, EvtTypeButtonUp, r.code, 0, g_conv.x, g_conv.y, g_conv.held);
}

void MouseMove(EvtQueue* posted, const OsInputRecord& r) {
    // In relative mode the record holds a displacement, so it is scaled without the offset of
    // PosY. In an 800 by 600 window, 8 and 6 become 0.01 and -0.01. The stored position stays as
    // it was.
    if (g_conv.holders) {
        const float dx = g_conv.width ? static_cast<float>(r.x) / static_cast<float>(g_conv.width) : 0.0f;
        const float dy = g_conv.height ? -static_cast<float>(r.y) / static_cast<float>(g_conv.height) : 0.0f;
        PushMouse(posted, EvtTypeMouseRelative, kNoButton, 0, dx, dy, g_conv.held);
        return;
    }
    const float x = PosX(r.x), y = PosY(r.y);
    // Exact comparison is enough: the same pixel and window size produce the same floats.
    if (x == g_conv.x && y == g_conv.y) return;
    g_conv.x = x;
    g_conv.y = y;
    PushMouse(posted, EvtTypeMouseMove, kNoButton, 0, x, y, g_conv.held);
}

void CaptureLost(EvtQueue* posted) {
    // Relative mode ends first, so its end event precedes the releases queued below.
    if (g_conv.holders) EndRelative(posted);
    for (uint32_t button = 0; button < OsButtonCount; ++button) {
        if (g_conv.held & (1u << button))
            PushMouse(posted, EvtTypeButtonUp, button, 0, g_conv.x, g_conv.y, 0);
    }
    // Cleared only after the loop, which still needs the bits to find the buttons to release.
    g_conv.held = 0;
}

// Nothing may stay held while the window is away.
void Deactivated(EvtQueue* posted) {
    // The releases go out in ascending id order and all carry modifiers 0, even while another
    // modifier's release is still to come.
    for (uint32_t key = 0; key <= OsKeyIdMax; ++key)
        if (BitSet(g_conv.keys, key)) PushKey(posted, EvtTypeKeyUp, key, 0, 0);
    g_conv.keys.Truncate(0);
    g_conv.modifiers = 0;
}

// One record may give no event, one or several. For the kinds with a block, r.data is used up
// here, as PushBlock frees it.
void Convert(EvtQueue* posted, const OsInputRecord& r) {
    switch (r.kind) {
        case OsInputChar:
        case OsInputImeChar: {
            const EvtCharPayload payload = {static_cast<uint16_t>(r.code), 0, r.flags, g_conv.modifiers};
            Push(posted, r.kind == OsInputChar ? EvtTypeChar : EvtTypeImeChar, sizeof payload, &payload);
            break;
        }
        case OsInputDevice8000: Push(posted, EvtTypeDevice8000, 0, nullptr); break;
        case OsInputDevice8001: Push(posted, EvtTypeDevice8001, 0, nullptr); break;
        case OsInputCandidateOpen:
        case OsInputCandidateChange: {
            const uint32_t type = r.kind == OsInputCandidateOpen ? EvtTypeCandidateOpen : EvtTypeCandidateChange;
            // The last word of the 32-byte head gives the number of bytes that follow it.
            PushBlock(posted, type, r.data, 32, false, BlockWord(r.data, 7));
            break;
        }
        case OsInputCandidateClose: Push(posted, EvtTypeCandidateClose, 0, nullptr); break;
        case OsInputImeState: {
            // Stored at conversion, so EvtGetImeMode can already show this mode before the event
            // is dispatched.
            g_conv.imeCode = r.code;
            g_conv.imeFlags = r.flags;
            const EvtImeState payload = {r.x, r.code, r.flags};
            Push(posted, EvtTypeImeState, sizeof payload, &payload);
            break;
        }
        case OsInputReading: PushBlock(posted, EvtTypeReading, r.data, 16, false, BlockWord(r.data, 3)); break;
        case OsInputReadingClose: Push(posted, EvtTypeReadingClose, 0, nullptr); break;
        case OsInputTextSelection: {
            const EvtImeState payload = {r.x, r.code, r.flags};
            Push(posted, EvtTypeTextSelection, sizeof payload, &payload);
            break;
        }
        case OsInputComposition: {
            // Two lengths follow each other in the head, and widening before the addition keeps
            // the sum from wrapping. Lengths 20 and 12 give 32 extra bytes and a payload of 32 + 4
            // + 32 = 68.
            const uint64_t extra = uint64_t{BlockWord(r.data, 6)} + BlockWord(r.data, 7);
            PushBlock(posted, EvtTypeComposition, r.data, 32, true, extra);
            break;
        }
        case OsInputKeyDown:
            ED_ASSERT_MSG(r.code <= OsKeyIdMax, "Key id out of range");
            KeyDown(posted, r.code, r.flags);
            break;
        case OsInputKeyUp:
            ED_ASSERT_MSG(r.code <= OsKeyIdMax, "Key id out of range");
            KeyUp(posted, r.code, r.flags);
            break;
        case OsInputFocusLost: Push(posted, EvtTypeFocusLost, 0, nullptr); break;
        case OsInputButtonDown: ButtonDown(posted, r); break;
        case OsInputMouseLeave: Push(posted, EvtTypeMouseLeave, 0, nullptr); break;
        case OsInputMouseMove: MouseMove(posted, r); break;
        case OsInputButtonUp: ButtonUp(posted, r); break;
        case OsInputCaptureLost: CaptureLost(posted); break;
        case OsInputWheel:
            // In relative mode there is no window position to report, so the wheel is ignored.
            if (g_conv.holders) break;
            g_conv.x = PosX(r.x);
            g_conv.y = PosY(r.y);
            PushMouse(posted, EvtTypeWheel, r.code, 0, g_conv.x, g_conv.y, g_conv.held);
            break;
        case OsInputWindowMove: {
            const int32_t payload[2] = {r.x, r.y};
            Push(posted, EvtTypeWindowMove, sizeof payload, payload);
            break;
        }
        case OsInputAppActivate: PushWord(posted, EvtTypeAppActivate, r.code ? 1 : 0); break;
        case OsInputWindowActivate:
            // Only losing activation matters here; gaining it queues nothing.
            if (!r.code) Deactivated(posted);
            break;
        case OsInputFocusGained: Push(posted, EvtTypeFocusGained, 0, nullptr); break;
        case OsInputWindowSize: {
            // Stored at once, so mouse records later in the same pump are scaled by the new size.
            g_conv.width = r.x;
            g_conv.height = r.y;
            const int32_t payload[2] = {r.x, r.y};
            Push(posted, EvtTypeWindowSize, sizeof payload, payload);
            break;
        }
        default:
            break;  // device changes, timers
    }
}

// Dispatched events come also from recordings: their fields are checked, not trusted.
void TrackKey(uint32_t type, uint32_t size, const void* payload) {
    if (size != sizeof(EvtKeyPayload)) return;
    EvtKeyPayload key;
    MemCopy(&key, payload, sizeof key);
    if (key.key > OsKeyIdMax) {
        LOG_ONCE_A(2, "EvtTrackInput: key id %u out of range", key.key);
        return;
    }
    SetBit(&g_seen.keys, key.key, type == EvtTypeKeyDown);
    // Other bits in a recorded mask are discarded.
    g_seen.modifiers = key.modifiers & (EvtModAlt | EvtModCtrl | EvtModShift);
}

}  // namespace

// Messages are pumped first and the records they left are converted afterwards. A quit stops the
// pumping, but records already gathered are still converted.
void EvtInputPump(EvtQueue* posted) {
    uint32_t quit = 0;
    while (!quit && OsInputPumpMessage(&quit)) {
    }
    OsInputRecord record = {};
    while (OsInputGetNext(&record)) Convert(posted, record);
    // Must come last: a shut-down record closes the queue, and anything pushed after it would be
    // refused.
    if (quit) Push(posted, EvtTypeShutdown, 0, nullptr);
}

// A payload of the wrong size leaves the state unchanged. Relative moves are not followed, so the
// last absolute position stays.
void EvtInputTrack(uint32_t type, uint32_t size, const void* payload) {
    switch (type) {
        case EvtTypeKeyDown:
        case EvtTypeKeyUp:
            TrackKey(type, size, payload);
            break;
        case EvtTypeButtonDown:
        case EvtTypeMouseMove:
        case EvtTypeButtonUp:
        case EvtTypeWheel: {
            if (size != sizeof(EvtMousePayload)) return;
            EvtMousePayload mouse;
            MemCopy(&mouse, payload, sizeof mouse);
            g_seen.x = mouse.x;
            g_seen.y = mouse.y;
            // Keeps one bit for each existing button, whatever a recording contains.
            g_seen.held = mouse.held & ((1u << OsButtonCount) - 1);
            break;
        }
        case EvtTypeWindowSize: {
            if (size != 8) return;
            int32_t wh[2];
            MemCopy(wh, payload, sizeof wh);
            g_seen.width = wh[0];
            g_seen.height = wh[1];
            break;
        }
        default:
            break;
    }
}

void EvtInputResetForTest() {
    g_conv = {};
    g_seen = {};
}

bool EvtIsKeyDown(uint32_t keyId) {
    ED_ASSERT_MSG(keyId <= OsKeyIdMax, "Key id out of range");
    return BitSet(g_seen.keys, keyId);
}

// Asks the system at the time of the call, as g_seen keeps no toggle state.
bool EvtIsKeyToggled(uint32_t keyId) {
    ED_ASSERT_MSG(keyId <= OsKeyIdMax, "Key id out of range");
    return OsInputIsKeyToggled(keyId);
}

bool EvtIsButtonDown(uint32_t button) {
    ED_ASSERT_MSG(button < OsButtonCount, "Mouse button out of range");
    return (g_seen.held >> button) & 1;
}

uint32_t EvtGetModifiers() { return g_seen.modifiers; }

// The position is a fraction of the window, y upwards; x is infinite after a button press in
// relative mode.
void EvtGetMousePos(float* x, float* y) {
    ED_ASSERT(x && y);
    *x = g_seen.x;
    *y = g_seen.y;
}

void EvtGetWindowSize(int32_t* width, int32_t* height) {
    ED_ASSERT(width && height);
    *width = g_seen.width;
    *height = g_seen.height;
}

uint32_t EvtGetImeMode() { return g_conv.imeCode; }
uint32_t EvtGetImeModeFlags() { return g_conv.imeFlags; }
// Takes over code and flags but not x, and queues no event. The next state record from the system
// overwrites it.
void EvtSetImeMode(const EvtImeState& state) {
    g_conv.imeCode = state.code;
    g_conv.imeFlags = state.flags;
}

void EvtBeginRelativeMouse(uint32_t button) {
    if (EvtIsPlayback()) return;
    ED_ASSERT_MSG(g_seen.held != 0, "Relative mouse mode without a held button");
    ED_ASSERT_MSG(button < OsButtonCount, "Mouse button out of range");
    const uint32_t bit = 1u << button;
    // g_seen may lag behind: if the button's release has already been converted, no later record
    // would end the mode, so it is not started.
    if (!(g_conv.held & bit)) return;
    if (!OsInputBeginRelativeMouse()) return;
    g_conv.holders |= bit;
    PushWord(&EvtCurrentContext()->posted, EvtTypeRelativeMouse, 0);
}
