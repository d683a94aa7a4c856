/*
 * Routes keyboard and input-method events to frames from one shared state: focus, key map,
 * bindings, character receivers, held keys and a stack of modal frames. A press gathers
 * candidates, Prefer compares them two at a time, and the winner is recorded under the physical
 * code, so that the release reaches the same frame with the same code. Handlers can call back in
 * here, so key records are updated before a message is sent. Frames are marked with FrHookKeys as
 * they enter this state, and FrKeyFrameReleased takes them out again.
 */
#include "frame/key/frkey.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "frame/api/frame_internal.h"
#include "frame/cache/frcache.h"

uint32_t (*FrKeyEscapeHook)() = [] { return 0u; };

namespace {

constexpr uint32_t kRepeatFlag = 0x4000;
constexpr uint32_t kNoKey = FrKeyCount;
constexpr uint32_t kExcludedForFocus = 0x2 | 0x200 | 0x20000;

struct Binding { uint32_t flags; FrameId frame; };
// The code is the one sent with the press; it may be the mapped one and so differ from the
// physical code the record is filed under.
struct Held { uint32_t code, flags; FrameId frame; };
struct Receiver { uint32_t flags; FrameId frame; };
struct Choice { FrameId frame = 0; uint32_t flags = 0; uint32_t code = kNoKey; };

struct KeyGlobals {
    FrameId focus = 0;
    uint32_t map[FrKeyCount];
    std::unordered_map<uint32_t, std::vector<Binding>> bindings;   // by key code
    std::vector<Receiver> receivers;
    // An entry means the physical key is down, even if its list is empty because no frame took the
    // press.
    std::unordered_map<uint32_t, std::vector<Held>> held;          // by physical code
    // Parallel stacks: savedFocus[i] is the focus from just before modal[i] was created, so both
    // are pushed and erased together.
    std::vector<FrameId> modal, savedFocus;
    KeyGlobals() { Reset(); }
    void Reset() {
        focus = 0;
        for (uint32_t i = 0; i < FrKeyCount; ++i) map[i] = i;
        bindings.clear();
        receivers.clear();
        held.clear();
        modal.clear();
        savedFocus.clear();
    }
};

KeyGlobals& K() {
    static KeyGlobals globals;
    return globals;
}

Frame* Alive(FrameId id) { return id && FrameIsValid(id) ? FrameFromId(id) : nullptr; }

bool Excluded(const Frame* f, uint32_t mask) {
    for (; f; f = f->parent)
        if (f->state & mask) return true;
    return false;
}

bool Inside(const Frame* top, const Frame* f) {
    for (; f; f = f->parent)
        if (f == top) return true;
    return false;
}

// The focus frame is accepted even outside the topmost modal frame's subtree; other frames must
// lie inside it, and the modal frame counts as inside itself.
bool Accepts(FrameId id) {
    Frame* f = Alive(id);
    if (!f || Excluded(f, FrameStateExcluded) || !FrameIsEnabledInTree(id)) return false;
    auto& g = K();
    if (id == g.focus || g.modal.empty()) return true;
    Frame* top = Alive(g.modal.back());
    return top && Inside(top, f);
}

// Tells whether b should replace a. The first rule that separates the two decides, and a tie keeps
// a. With k = 50 the focus (flags 0) keeps a key against a plain binding (0x40); with k = 32 the
// binding wins by the FrKeyBound rule.
bool Prefer(const Choice& a, FrameId b, uint32_t bFlags, int32_t k) {
    if (!Accepts(b)) return false;
    if (!a.frame || !Accepts(a.frame)) return true;
    if (k >= 32 && k <= 43 && ((a.flags ^ bFlags) & FrKeyBound)) return bFlags & FrKeyBound;
    if ((a.flags ^ bFlags) & FrKeyPreferred) return bFlags & FrKeyPreferred;
    FrameId focus = K().focus;
    if (a.frame == focus) return false;
    if (b == focus) return true;
    if ((a.flags ^ bFlags) & FrKeyAnyModifiers) return !(bFlags & FrKeyAnyModifiers);
    // Drawn above: a greater depth in the draw cache's frame order.
    return FrCacheGetDepth(b) > FrCacheGetDepth(a.frame);
}

// Compares the low three modifier bits exactly. Codes 0, 1 and 2 demand their own bit without a
// flag: code 2 bound with FrKeyControl wants 2 | 4 = 6.
bool Matches(uint32_t flags, uint32_t code, uint32_t mods) {
    if (flags & FrKeyAnyModifiers) return true;
    uint32_t want = ((flags & FrKeyAlt) || code == 0 ? 1u : 0u) | ((flags & FrKeyControl) || code == 1 ? 2u : 0u) |
                    ((flags & FrKeyShift) || code == 2 ? 4u : 0u);
    return (mods & 7) == want;
}

// The best matching binding of `code` (preference by the physical code k).
Choice Best(uint32_t code, uint32_t mods, int32_t k) {
    Choice best;
    auto it = K().bindings.find(code);
    if (it == K().bindings.end()) return best;
    const std::vector<Binding> list = it->second;
    for (const Binding& b : list) {
        if (!Matches(b.flags, code, mods)) continue;
        if (Prefer(best, b.frame, b.flags, k)) best = {b.frame, b.flags, code};
    }
    return best;
}

void Send(FrameId frame, uint32_t msg, const FrKeyMsg& m) {
    FrKeyMsg copy = m;
    if (Alive(frame)) FrameHandlerSend(frame, msg, &copy, nullptr);
}

// Ends the frame's presses. Records are erased before the first message, as a handler may change
// the held lists. Emptied entries stay, so the physical key still counts as down and a new press
// is ignored until it comes up.
void ReleaseHeld(FrameId frame) {
    std::vector<uint32_t> codes;
    for (auto& [key, list] : K().held) {
        for (auto it = list.begin(); it != list.end();) {
            if (it->frame == frame) {
                codes.push_back(it->code);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (uint32_t code : codes) Send(frame, FrameMsgKeyUp, {code, 0, 0});
}

bool HoldsKey(FrameId frame) {
    for (auto& [key, list] : K().held)
        for (const Held& h : list)
            if (h.frame == frame) return true;
    return false;
}

void SetFocusInternal(FrameId frame) {
    // Marked before the messages: a frame released inside them still gives the focus back.
    if (Frame* f = FrLookupId(frame)) f->hooks |= FrHookKeys;
    FrMoveRole(&K().focus, frame, FrameStateFocus, FrameMsgFocus);
}

}  // namespace

FrameId FrameGetFocus() { return K().focus; }

uint32_t FrameHasFocus(FrameId frame) { return (FrameFromId(frame)->state & FrameStateFocus) ? 1 : 0; }

uint32_t FrameSetFocus(FrameId frame) {
    if (frame && Excluded(FrameFromId(frame), kExcludedForFocus)) return 0;
    SetFocusInternal(frame);
    return 1;
}

void FrameRegisterKey(FrameId frame, uint32_t key, uint32_t flags) {
    FrameFromId(frame)->hooks |= FrHookKeys;
    ED_ASSERT(key < FrKeyCount || (key >= FrKeyActionFirst && key <= FrKeyActionLast));
    flags |= FrKeyBound;
    auto& list = K().bindings[key];
    // An any-modifiers binding of the same frame already covers the new one, so nothing is added.
    for (const Binding& b : list)
        if (b.frame == frame && (b.flags == flags || (b.flags & FrKeyAnyModifiers))) return;
    // The reverse case: separate bindings for Control and Shift give way to the one entry that
    // matches both.
    if (flags & FrKeyAnyModifiers)
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Binding& b) { return b.frame == frame; }),
                   list.end());
    list.push_back({flags, frame});
}

// The flags must equal those given at registration, without FrKeyBound; otherwise nothing is
// removed.
void FrameUnregisterKey(FrameId frame, uint32_t key, uint32_t flags) {
    auto it = K().bindings.find(key);
    if (it == K().bindings.end()) return;
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Binding& b) { return b.frame == frame && (b.flags & ~FrKeyBound) == flags; }),
               list.end());
}

void FrameUnregisterAllKeys(FrameId frame) {
    for (auto& [key, list] : K().bindings)
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Binding& b) { return b.frame == frame; }),
                   list.end());
    FrameClearCharReceiver(frame);
}

void FrameSetCharReceiver(FrameId frame, uint32_t flags) {
    FrameFromId(frame)->hooks |= FrHookKeys;
    // Removing first keeps one record per frame, with the newest flags.
    FrameClearCharReceiver(frame);
    K().receivers.push_back({flags, frame});
}

void FrameClearCharReceiver(FrameId frame) {
    auto& r = K().receivers;
    r.erase(std::remove_if(r.begin(), r.end(), [&](const Receiver& x) { return x.frame == frame; }), r.end());
}

void FrameCaptureKeys(FrameId frame, uint32_t mode) {
    FrameSetCharReceiver(frame, mode);
    FrameSetFocus(frame);
}

void FrameReleaseKeys(FrameId frame) { FrameClearCharReceiver(frame); }

void FrKeySetMap(uint32_t count, const uint32_t* table) {
    ED_ASSERT(count == FrKeyCount && table);
    std::copy(table, table + FrKeyCount, K().map);
    // Sent after the copy, so a listener that reads the map gets the new one.
    FrNotifyDispatch(FrNotifyKeyMap, nullptr, nullptr);
}

void FrKeyGetMap(uint32_t count, uint32_t* table) {
    ED_ASSERT(count == FrKeyCount && table);
    std::copy(K().map, K().map + FrKeyCount, table);
}

// The caller starts *position at 0 and calls until 0 comes back. With the key at entries 3 and 7,
// the calls give index 3 (position 4), index 7 (position 8), then 0 with *index unchanged.
uint32_t FrKeyMapFindNext(uint32_t key, uint32_t* position, uint32_t* index) {
    for (; *position < FrKeyCount; ++*position) {
        if (K().map[*position] == key) {
            *index = (*position)++;
            return 1;
        }
    }
    return 0;
}

void FrKeyOnDown(uint32_t n, uint32_t flags, uint32_t modifiers) {
    auto& g = K();
    // Asked on repeats too. A consumed press leaves no held entry, so its release is ignored.
    if (n == FrKeyEscape && FrKeyEscapeHook()) return;
    const bool repeat = flags & kRepeatFlag;
    if (!repeat) {
        if (g.held.count(n)) return;
        // Marks the key as down even if no frame takes it; the check above then drops a second
        // press.
        g.held[n];
    }
    ED_ASSERT(n < FrKeyCount);
    const int32_t k = int32_t(n);
    Choice choice;
    if (g.focus) choice = {g.focus, 0, n};
    Choice best = Best(n, modifiers, k);
    if (best.frame && Prefer(choice, best.frame, best.flags, k)) choice = best;
    // The map adds candidates and does not remove those bound to n itself. With map[50] = 200, a
    // frame that bound 200 gets code 200, while the focus would get 50.
    uint32_t d = g.map[n];
    // A key the map sends to another key or to a game action reaches the frames that bound that code.
    if (d != n && (d < FrKeyCount || (d >= FrKeyActionFirst && d <= FrKeyActionLast))) {
        Choice mapped = Best(d, modifiers, k);
        if (mapped.frame && Prefer(choice, mapped.frame, mapped.flags, k)) choice = mapped;
    }
    if (!choice.frame || !Accepts(choice.frame)) return;
    // Repeats reach the focus frame freely, other frames only through a binding with FrKeyRepeats.
    if (repeat && choice.frame != g.focus && !(choice.flags & FrKeyRepeats)) return;
    if (!repeat) {
        // Recorded before the message, so a frame released by its own handler is found here. The
        // release uses this code even if the map changes meanwhile.
        g.held[n].push_back({choice.code, choice.flags, choice.frame});
        FrameFromId(choice.frame)->hooks |= FrHookKeys;
    }
    Send(choice.frame, FrameMsgKeyDown, {choice.code, repeat ? 1u : 0u, modifiers});
}

void FrKeyOnUp(uint32_t n, uint32_t flags, uint32_t modifiers) {
    auto& g = K();
    auto it = g.held.find(n);
    if (it == g.held.end()) return;
    // Moved out before sending, so handlers can change the held lists without disturbing the loop.
    // Acceptance is not checked again: a disabled or covered frame still gets the release of a
    // press it holds.
    std::vector<Held> records = std::move(it->second);
    g.held.erase(it);
    for (const Held& h : records) Send(h.frame, FrameMsgKeyUp, {h.code, (flags & kRepeatFlag) ? 1u : 0u, modifiers});
}

void FrKeyOnChar(const void* payload, uint32_t size) {
    if (size < 12) return;
    uint32_t words[3];
    std::memcpy(words, payload, 12);
    auto& g = K();
    Choice best;
    for (const Receiver& r : std::vector<Receiver>(g.receivers))
        if (Prefer(best, r.frame, r.flags, -1)) best = {r.frame, r.flags, 0};
    if (best.frame) {
        // A chosen receiver ends the search even when the character is dropped for its flags word;
        // the focus does not get it instead.
        if (words[1] == 0 || (best.flags & FrCharWithFlags)) FrameHandlerSend(best.frame, FrameMsgChar, words, nullptr);
        return;
    }
    // The focus must hold a key, so a character typed by a press that went to another frame does
    // not also land here, unless the focus holds some other key.
    if (g.focus && Accepts(g.focus) && HoldsKey(g.focus)) FrameHandlerSend(g.focus, FrameMsgChar, words, nullptr);
}

void FrKeyOnPostedChar(const void* payload, uint32_t size) {
    if (size < 12) return;
    uint32_t words[3];
    std::memcpy(words, payload, 12);
    if (K().focus && Accepts(K().focus)) FrameHandlerSend(K().focus, FrameMsgChar, words, nullptr);
}

namespace {

// Events may come from a playback file: every count is checked against the bytes.
uint32_t ImeWord(const void* payload, uint32_t index) {
    uint32_t w;
    std::memcpy(&w, static_cast<const uint8_t*>(payload) + 4 * index, 4);
    return w;
}

// The strings after a head of `headWords` words, copied with terminators of our own: a
// reader that walks as many strings as the head counts (at most 20) stays inside.
bool ImeBlock(const void* payload, uint32_t size, uint32_t headWords, std::vector<char16_t>* strings) {
    if (size < headWords * 4) return false;
    const uint32_t bytes = size - headWords * 4;
    // Room for the worst case: with no string bytes, 20 empty strings use 20 terminators and one
    // unit is left.
    strings->assign(bytes / 2 + 21, u'\0');
    std::memcpy(strings->data(), static_cast<const uint8_t*>(payload) + headWords * 4, bytes / 2 * 2);
    return true;
}

void ImeComposition(FrameId focus, const void* payload, uint32_t size) {
    constexpr uint32_t kHead = 36;
    if (size < kHead) return;
    const uint32_t runs = ImeWord(payload, 5), textBytes = ImeWord(payload, 6);
    // Summed in 64 bits because the count comes from the event: 1431655766 clauses of 12 bytes
    // would wrap to 8 in 32 bits and pass the check. With 10 text bytes and 2 clauses, 36 + 10 +
    // 24 = 70 bytes are needed.
    const uint64_t need = uint64_t{kHead} + textBytes + uint64_t{runs} * sizeof(FrImeClause);
    if (need > size || (textBytes & 1)) {
        LogPrintfA(2, "FrKeyOnIme: composition of %u text bytes and %u clauses does not fit %u bytes", textBytes, runs,
                   size);
        return;
    }
    const auto* base = static_cast<const uint8_t*>(payload) + kHead;
    std::vector<char16_t> text(textBytes / 2 + 1, u'\0');
    std::memcpy(text.data(), base, textBytes);
    // Copied into an array of their own: after 10 text bytes the clauses start at offset 46, which
    // is not aligned for words.
    std::vector<FrImeClause> clauses(runs);
    if (runs) std::memcpy(clauses.data(), base + textBytes, runs * sizeof(FrImeClause));
    FrImeCompositionMsg msg{};
    for (uint32_t i = 0; i < 5; ++i) msg.words[i] = ImeWord(payload, i);
    msg.text = text.data();
    msg.textCount = textBytes / 2;
    msg.clauses = runs ? clauses.data() : nullptr;
    msg.clauseCount = runs;
    FrameHandlerSend(focus, FrameMsgImeComposition, &msg, nullptr);
}

}  // namespace

void FrKeyOnIme(uint32_t type, const void* payload, uint32_t size) {
    auto& g = K();
    const FrameId focus = g.focus && Accepts(g.focus) ? g.focus : 0;
    if (!focus) return;
    switch (type) {
        case 10:
        case 12: {
            std::vector<char16_t> strings;
            if (!ImeBlock(payload, size, 8, &strings)) return;
            FrImeBlockMsg msg{};
            for (uint32_t i = 0; i < 8; ++i) msg.words[i] = ImeWord(payload, i);
            // Two counts of at most 10 keep a reader within the 20 strings ImeBlock leaves room
            // for.
            if (msg.words[5] > 10 || msg.words[6] > 10) {
                LogPrintfA(2, "FrKeyOnIme: candidate page of %u with %u shown", msg.words[5], msg.words[6]);
                return;
            }
            msg.strings = strings.data();
            FrameHandlerSend(focus, type == 10 ? FrameMsgImeCandidatesOpened : FrameMsgImeCandidates, &msg, nullptr);
            return;
        }
        case 11: FrameHandlerSend(focus, FrameMsgImeCandidatesClosed, nullptr, nullptr); return;
        case 14: {
            if (size < 12) return;
            uint32_t words[2] = {ImeWord(payload, 1), ImeWord(payload, 2)};
            FrameHandlerSend(focus, FrameMsgImeLanguage, words, nullptr);
            return;
        }
        case 15: {
            std::vector<char16_t> strings;
            if (!ImeBlock(payload, size, 4, &strings)) return;
            FrImeBlockMsg msg{};
            for (uint32_t i = 0; i < 4; ++i) msg.words[i] = ImeWord(payload, i);
            msg.strings = strings.data();
            // Zero in word 1 is reported just like event 16, without the block.
            if (msg.words[1] == 0) {
                FrameHandlerSend(focus, FrameMsgImeReadingClosed, nullptr, nullptr);
            } else {
                FrameHandlerSend(focus, FrameMsgImeReading, &msg, nullptr);
            }
            return;
        }
        case 16: FrameHandlerSend(focus, FrameMsgImeReadingClosed, nullptr, nullptr); return;
        case 17: {
            if (size < 12) return;
            uint32_t words[3] = {ImeWord(payload, 0), ImeWord(payload, 1), ImeWord(payload, 2)};
            FrameHandlerSend(focus, FrameMsgImeSelection, words, nullptr);
            return;
        }
        case 18: ImeComposition(focus, payload, size); return;
        default: return;
    }
}

void FrKeyFrameCreated(FrameId frame, uint32_t style) {
    if (!(style & FrameStyleModal)) return;
    auto& g = K();
    FrameFromId(frame)->hooks |= FrHookKeys;
    // Both stacks are filled before the focus is cleared: the old focus would be lost otherwise,
    // and handlers of the focus message already meet the new modal limit.
    g.modal.push_back(frame);
    g.savedFocus.push_back(g.focus);
    SetFocusInternal(0);
}

void FrKeyFrameReleased(FrameId frame) {
    auto& g = K();
    // Comes before the clean-up, because a handler may bind keys or take a press; what it adds is
    // removed below.
    ReleaseHeld(frame);
    FrameUnregisterAllKeys(frame);
    for (auto& [key, list] : g.held)
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Held& h) { return h.frame == frame; }), list.end());
    if (g.focus == frame) {
        // Cleared directly, so the frame being released gets no focus message.
        g.focus = 0;
        FrameFromId(frame)->state &= ~FrameStateFocus;
    }
    // A modal frame that closes later must not hand the focus back to this id.
    for (FrameId& saved : g.savedFocus)
        if (saved == frame) saved = 0;
    for (size_t i = g.modal.size(); i-- > 0;) {
        if (g.modal[i] != frame) continue;
        FrameId restore = g.savedFocus[i];
        g.modal.erase(g.modal.begin() + ptrdiff_t(i));
        g.savedFocus.erase(g.savedFocus.begin() + ptrdiff_t(i));
        // A saved focus of 0 or one no longer valid leaves the focus as it is.
        if (Alive(restore)) SetFocusInternal(restore);
        break;
    }
}

// Focus and bindings stay in place; Accepts turns them down while the frame is disabled.
void FrKeyFrameDisabled(FrameId frame) { ReleaseHeld(frame); }

void FrKeyFrameHidden(FrameId frame) {
    Frame* focus = Alive(K().focus);
    if (focus && Inside(FrameFromId(frame), focus)) SetFocusInternal(0);
}

void FrKeyReset() { K().Reset(); }
