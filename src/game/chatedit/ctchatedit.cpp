/*
 * Keeps the chat input state in one function-local object, apart from the windows that show it.
 * CtChatEditInit has to run before a line is loaded, since it stores the first texts and registers
 * the event handler. Partners and history are deques with opposite ends in use: a new partner
 * enters at the front, a new sent line at the back. Changes to the partner list and certain
 * connection events lead to CtChatEditRecompute, which reads the partners back through CtPartners.
 */
#include "game/chatedit/ctchatedit.h"

#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "base/core/str.h"
#include "base/diag/log.h"
#include "client/conn/gcevent.h"
#include "game/chatedit/ctchatedit_internal.h"
#include "platform/event/evt.h"
#include "text/rules/namerules.h"

namespace {

struct Saved {
    // Unset is different from empty: Load is fatal on an unset text, while an empty one is
    // returned as just its 0.
    std::optional<std::u16string> text;
    uint32_t value = 0;
};

struct EditState {
    Saved line, target;
    std::deque<std::u16string> history;  // oldest first
    // The cursor: a gap position 0..size (before line g), or at rest.
    std::optional<size_t> cursor;
    std::deque<std::u16string> partners;  // most recent first
};

EditState& S() {
    static EditState state;
    return state;
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }

void Save(Saved& saved, const char16_t* text, uint32_t value) {
    ED_ASSERT_MSG(text, "CtChatEditSave: null text");
    saved.text = std::u16string(text);
    saved.value = value;
}

void Load(const Saved& saved, TArray<char16_t>* out, uint32_t* value) {
    ED_ASSERT_MSG(saved.text, "CtChatEditLoad: no text stored");
    out->Truncate(0);
    for (char16_t c : *saved.text) out->Add(c);
    out->Add(0);
    *value = saved.value;
}

void OnEvent(const EvtDispatchInfo* info, const void* payload) {
    GcEventView event;
    if (GcEventRead(info, payload, &event)) CtChatEditOnConnEvent(event);
}

}  // namespace

void CtChatEditShutdown() {
    EditState& s = S();
    s.partners.clear();
    s.history.clear();
    s.cursor.reset();
    s.line = Saved();
    s.target = Saved();
    CtCandidatesClear();
    // Comes after the partners are cleared, so an enabled candidate list is rebuilt without them.
    CtChatEditRecompute();
    EvtUnregisterHandler(EvtTypePost, &OnEvent);
}

void CtChatEditInit() {
    // Starting with a shutdown takes out an earlier handler, so a second Init does not leave two
    // registered.
    CtChatEditShutdown();
    EvtRegisterHandler(EvtTypePost, &OnEvent, 0);
    S().line = Saved{std::u16string(), 0};
    S().target = Saved{std::u16string(), 0};
    CtCandidatesClear();
}

void CtChatEditSaveLine(const char16_t* text, uint32_t value) { Save(S().line, text, value); }
void CtChatEditSaveTarget(const char16_t* text, uint32_t value) { Save(S().target, text, value); }
void CtChatEditLoadLine(TArray<char16_t>* out, uint32_t* value) { Load(S().line, out, value); }
void CtChatEditLoadTarget(TArray<char16_t>* out, uint32_t* value) { Load(S().target, out, value); }

uint32_t CtIsWhisperNameValid(const char16_t* name, uint32_t capacity) {
    if (!name) return 0;
    uint32_t length = 0;
    while (length < capacity && name[length]) ++length;
    // A length equal to the capacity means that no terminator was found. With capacity 20, a name
    // of 19 characters passes and one of 20 is refused.
    if (length == 0 || length >= capacity || length >= CtPartnerCompareChars) return 0;
    for (uint32_t script = 0; script < GmNameScriptCount; ++script) {
        char16_t checked[CtPartnerCompareChars];
        uint32_t flags = 0, remaining = 0;
        GmNameValidate(checked, name, CtPartnerCompareChars, script, &flags, &remaining);
        // One script that accepts the name is enough, and just these two flags count against it.
        if (!(flags & (GmNameBadChar | GmNameTooLong))) return 1;
    }
    return 0;
}

void CtChatEditAddPartner(const char16_t* name) {
    if (!CtIsWhisperNameValid(name, CtPartnerCompareChars)) {
        LogPrintfA(2, "CtChatEditAddPartner: a name outside the name rules refused");
        return;
    }
    auto& partners = S().partners;
    for (auto it = partners.begin(); it != partners.end(); ++it) {
        if (StrCmpN(it->c_str(), name, CtPartnerCompareChars) == 0) {
            // The text is moved out before the erase, which destroys the element and ends the
            // iterator.
            std::u16string found = std::move(*it);
            partners.erase(it);
            partners.push_front(std::move(found));
            return;
        }
    }
    // Room is made before the insert, so the list does not grow past its limit.
    if (partners.size() == CtPartnerCount) partners.pop_back();
    partners.emplace_front(name);
    CtChatEditRecompute();
}

const char16_t* CtChatEditGetLastPartner() {
    return S().partners.empty() ? nullptr : S().partners.front().c_str();
}

const std::deque<std::u16string>& CtPartners() { return S().partners; }

void CtChatEditAddHistory(const char16_t* line) {
    ED_ASSERT_MSG(line, "CtChatEditAddHistory: null line");
    EditState& s = S();
    // Only a repeat of the newest line is skipped: after A, B a second B is not stored, but
    // another A is.
    if (!s.history.empty() && s.history.back() == line) return;
    ED_ASSERT_MSG(*line, "CtChatEditAddHistory: empty line");
    s.history.emplace_back(line);
    if (s.history.size() > CtHistoryLines) {
        s.history.pop_front();
        // Dropping the oldest line shifts the rest down by one, so the cursor moves along to stay
        // at the same gap. At 0 it has nowhere to go.
        if (s.cursor && *s.cursor > 0) --*s.cursor;
    }
}

const char16_t* CtChatEditHistoryBack() {
    EditState& s = S();
    if (!s.cursor) s.cursor = s.history.size();
    if (*s.cursor == 0) return nullptr;
    --*s.cursor;
    return s.history[*s.cursor].c_str();
}

const char16_t* CtChatEditHistoryForward() {
    EditState& s = S();
    if (!s.cursor) s.cursor = s.history.size();
    if (*s.cursor >= s.history.size()) return nullptr;
    // Returns the line after the gap and steps over it, so a Forward right after a Back gives the
    // same line again.
    return s.history[(*s.cursor)++].c_str();
}

void CtChatEditHistoryRest() { S().cursor.reset(); }

void CtCopyPlayerName(char16_t* out, const char16_t* name, uint32_t capacity) {
    ED_ASSERT_MSG(out && name && capacity, "CtCopyPlayerName: null buffer, null name or no capacity");
    uint32_t length = 0;
    // Works word by word. The position i stays behind at the blanks before a word, so they are
    // copied together with it and not at all if the word opens a bracket: "Ann Lee (x)" gives "Ann
    // Lee".
    for (uint32_t i = 0; name[i];) {
        uint32_t word = i;
        while (IsBlank(name[word])) ++word;
        if (!name[word] || name[word] == u'(' || name[word] == u'[') break;
        uint32_t end = word;
        while (name[end] && !IsBlank(name[end])) ++end;
        // One place is kept free for the closing 0.
        for (; i < end && length + 1 < capacity; ++i) out[length++] = name[i];
        if (i < end) break;  // full
    }
    while (length > 0 && IsBlank(out[length - 1])) --length;
    out[length] = 0;
}

void CtChatEditOnConnEvent(const GcEventView& event) {
    if (event.code == GcEvtFriend || event.code == GcEvtNames) CtChatEditRecompute();
}
