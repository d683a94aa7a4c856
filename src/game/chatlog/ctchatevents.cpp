// The chat events the connection layer posts from the authentication server, turned
// into chat lines. Sizes and texts come from outside: every read is bounded by the
// event's size and every name passes the whisper-name check.
#include <cstring>
#include <string>

#include "base/diag/log.h"
#include "client/acctcmd/gcacctcmd.h"
#include "client/conn/gcevent.h"
#include "client/login/gclogin.h"
#include "client/param/param.h"
#include "client/pref/pref.h"
#include "game/char/chquery.h"
#include "game/chatedit/ctchatedit.h"
#include "game/chatlog/ctchatlog.h"
#include "game/comm/commcli.h"
#include "game/friend/friend.h"
#include "game/host/frameops.h"
#include "game/host/socialops.h"
#include "game/trade/trdcli.h"
#include "text/text/text.h"

namespace {

constexpr uint32_t kNameUnits = 20;
constexpr uint32_t kTextUnits = 512;
constexpr uint32_t kWhisperHead = 44;  // {u32 value, sender name[20]}, then the text
constexpr uint32_t kNoteTextOffset = 20;
constexpr uint32_t kResultTextOffset = 44;
constexpr uint32_t kSwitchLoginFlag = 31;
constexpr uint32_t kNotifyStore = 0x10000144;

constexpr TextStringId kWhisperText = 1645;
constexpr TextStringId kWhisperToText = 1917;
constexpr TextStringId kWhisperNoteText = 1925;
constexpr TextStringId kNoteAddedText = 1891;
constexpr TextStringId kResultText = 1890;
constexpr TextStringId kNotesWaitingText = 1892;
constexpr TextStringId kNotesFullText = 1926;
constexpr uint32_t kNotesFull = 30;

// At most `units` units of text starting at byte `offset`, ending at its 0 or the event's end.
std::u16string TextAt(const GcEventView& event, uint32_t offset, uint32_t units) {
    std::u16string text;
    const auto* bytes = static_cast<const uint8_t*>(event.data);
    // Asking for two whole bytes keeps an odd size from being overrun: with 47 bytes and offset
    // 44, one unit is read and the last byte is ignored.
    for (uint32_t at = offset; at + 2 <= event.size && text.size() < units; at += 2) {
        char16_t c;
        // Copied bytewise because the event data need not be aligned for char16_t.
        std::memcpy(&c, bytes + at, 2);
        if (!c) break;
        text.push_back(c);
    }
    return text;
}

// Has no bound check of its own. The caller must first have made sure, through Short, that offset
// + 4 bytes are there.
uint32_t WordAt(const GcEventView& event, uint32_t offset) {
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t*>(event.data) + offset, 4);
    return word;
}

// True means that the event is too small and has been logged, so the caller must stop before it
// reads anything.
bool Short(const GcEventView& event, uint32_t needed, const char* operation) {
    if (event.size >= needed) return false;
    LogPrintfA(2, "%s: event %u of %u bytes dropped", operation, event.code, event.size);
    return true;
}

bool FromParty(const char16_t* sender) {
    const uint32_t player = ChCliFindPlayerByName(sender);
    // Player number 0 stands for a name that was not found, so it is not looked up in the party.
    return player != 0 && GameSocial().partyFindMember(player);
}

bool FromFriend(const char16_t* sender) {
    const FriendEntry* entry = FriendFindCharacter(sender);
    if (!entry) return false;
    // The first two kinds are enough by themselves; the third counts only while the sender is also
    // the trade partner by name.
    return entry->kind == FriendKindFriend || entry->kind == FriendKindClient3 ||
           (entry->kind == FriendKindClient4 && TrdCliIsPartnerName(sender));
}

// All checks come before the first effect: a whisper that is dropped makes no sound, adds no
// partner and shows no line.
void OnWhisper(const GcEventView& event) {
    // Needs 46 bytes, which is the head and at least one text unit.
    if (Short(event, kWhisperHead + 2, "CtChatLogOnWhisper")) return;
    // A name that fills all 20 units without a 0 comes out 20 long, and the check below refuses
    // it.
    const std::u16string sender = TextAt(event, 4, kNameUnits);
    if (!CtIsWhisperNameValid(sender.c_str(), kNameUnits)) {
        LogPrintfA(2, "CtChatLogOnWhisper: sender name outside the name rules dropped");
        return;
    }
    if (FriendIsIgnored(sender.c_str())) return;
    // With the filter on, the sender has to be in the party or count as a friend.
    if (PrefGetFlag(CtFlagWhisperFilter) && !FromParty(sender.c_str()) && !FromFriend(sender.c_str())) return;
    // The limit is what remains after the head: an event of 64 bytes holds at most 10 units.
    const std::u16string text = TextAt(event, kWhisperHead, (event.size - kWhisperHead) / 2);
    CtChatLogAlert(sender.c_str());
    CtChatEditAddPartner(sender.c_str());
    CommCliShowText(CtChannelWhisper,
                    TextEncodeStringArgs(kWhisperText, TextParamStr1, sender.c_str(), TextParamStr2, text.c_str()));
}

void OnResult(const GcEventView& event) {
    // Covers the two words and both text fields, which the fixed offsets below rely on.
    if (Short(event, sizeof(GcTextsPayload), "CtChatLogOnResult")) return;
    const uint32_t result = WordAt(event, 0), number = WordAt(event, 4);
    const std::u16string first = TextAt(event, 8, kTextUnits - 1);
    // The first field starts at 8 and takes 1024 bytes, so this one starts at 1032. Stopping at
    // 511 units keeps an unterminated first text from running on into the second.
    const std::u16string second = TextAt(event, 8 + 2 * kTextUnits, kTextUnits - 1);
    const TextStringId id = CommText(result);
    // A result without a text ends here, so the actions in the switch are skipped as well.
    if (id == 0) return;
    switch (result) {
    case 118:
        CommCliShowText(CtChannelNotice, TextEncodeStringArgs(kWhisperToText, TextParamStr1, first.c_str()));
        // Leaves the switch with a break, so the general line for the result follows the one shown
        // above.
        CtChatEditAddPartner(first.c_str());
        break;
    // The name has not been checked at this point; CtChatEditAddPartner applies the name rules
    // itself.
    case 2: CtChatEditAddPartner(first.c_str()); break;
    // Returns instead of breaking, so this result shows no line.
    case 123: GcCmdLogin(nullptr, nullptr, nullptr, nullptr, ParamGetFlag(kSwitchLoginFlag)); return;
    case 231: {
        const uint32_t record[3] = {0, 0, 1};
        GameFrame().notify(kNotifyStore, record);
        break;
    }
    default: break;
    }
    CommCliShowText(CtChannelNotice, TextEncodeStringArgs(id, TextParamNum1, number, TextParamStr1, first.c_str(),
                                                          TextParamStr2, second.c_str()));
}

void OnNoteAdded(const GcEventView& event) {
    if (Short(event, 16, "CtChatLogOnNote")) return;
    GcNote note;
    if (!GcGetNote(static_cast<const uint8_t*>(event.data), &note)) return;
    char16_t name[kNameUnits];
    std::memcpy(name, reinterpret_cast<const uint8_t*>(&note) + kNoteTextOffset, sizeof name);
    // The 20 units copied from the note may lack a terminator, so the last one is overwritten with
    // 0. That leaves at most 19 characters.
    name[kNameUnits - 1] = 0;
    CommCliShowText(CtChannelNotice, TextEncodeStringArgs(kNoteAddedText, TextParamStr1, name));
}

void OnCodedText(const GcEventView& event) {
    if (Short(event, 4, "CtChatLogOnCodedText")) return;
    const uint32_t result = WordAt(event, 0);
    // Result 0 has a fixed text. Other results go through CommText, where an id of 0 means that
    // nothing is shown.
    const TextStringId id = result ? CommText(result) : kResultText;
    if (id == 0) return;
    const std::u16string text = TextAt(event, kResultTextOffset, kTextUnits - 1);
    CommCliShowText(CtChannelNotice, TextEncodeStringArgs(id, TextParamStr1, text.c_str()));
}

}  // namespace

// Called for each connection event the log's handler could read; codes not listed are ignored.
void CtChatLogOnConnEvent(const GcEventView& event) {
    switch (event.code) {
    case GcEvtText: OnWhisper(event); break;
    case GcEvtTexts: OnResult(event); break;
    case 47:
        // The size test must stand first, since WordAt reads four bytes without looking. A first
        // word of 0 shows nothing.
        if (!Short(event, 4, "CtChatLogOnWhisperNote") && WordAt(event, 0))
            CommCliShowText(CtChannelWhisperNote, TextEncodeString(kWhisperNoteText));
        break;
    case GcEvtNoteAdded: OnNoteAdded(event); break;
    case 49: OnCodedText(event); break;
    case GcEvtNoteCount:
        if (Short(event, 4, "CtChatLogOnNoteCount")) break;
        CommCliShowText(CtChannelNotice, TextEncodeStringArgs(kNotesWaitingText, TextParamNum1, WordAt(event, 0)));
        // The count line is shown in either case and this one is added to it: 29 notes give one
        // line, 30 give two.
        if (WordAt(event, 0) >= kNotesFull) CommCliShowText(CtChannelNotice, TextEncodeString(kNotesFullText));
        break;
    default: break;
    }
}
