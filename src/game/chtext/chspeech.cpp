// The word lists of text codes, the speech notices, and the topic's message records.
#include <iterator>

#include "base/diag/log.h"
#include "client/notify/uinotify.h"
#include "game/char/chcontext.h"
#include "game/char/chmove.h"
#include "game/chmsg/chtopic.h"
#include "game/chtext/chtext.h"

namespace {

// Message 197 fills this record and PostSpeech clears only valid, so agent can hold an old
// speaker; test valid before using it.
ChCliSpeaker g_speaker{0, 0};

// Copies the speaker as it stands now, so a head has to be built before PostSpeech clears the
// flag.
ChCliSpeechHead Head(uint32_t kind, uint32_t value = 0) { return {kind, g_speaker.agent, value, g_speaker.valid}; }

// Every speech notice consumes the speaker's valid flag.
void PostSpeech(const void* payload) {
    ChPost(UiNotifySpeech, payload);
    // Cleared after the post: one message 197 marks one speech notice, and the next head carries
    // valid 0 unless another 197 comes first.
    g_speaker.valid = 0;
}

// Gives an empty list as a null pointer, so a notice with count 0 never carries a data address.
const uint32_t* Words(const TArray<uint32_t>& list) { return list.Count() ? list.Data() : nullptr; }

void Empty(TArray<uint32_t>& list) { list.Truncate(0); }

void Speech204(ChCliTextState& s, uint32_t kind) {
    if (kind == 10) {
        TArray<ChCliSpeechPair> pairs(64);
        // Splits each code at bit 31: 0x80000005 becomes {5, 1} and 0x00000005 becomes {5, 0}.
        for (uint32_t w : s.list1) pairs.Add({w & 0x7FFFFFFF, w >> 31});
        const ChCliSpeechPairs n{Head(10), pairs.Count(), pairs.Count() ? pairs.Data() : nullptr};
        PostSpeech(&n);
    }
    // Done for every kind, or the words would be taken for part of the next message that uses list
    // 1.
    Empty(s.list1);
}

// Kinds other than 12 and 13 post nothing and so leave the speaker's valid flag for the next
// speech notice. Kind 13 ignores b2 and sends 0 in its place.
void Speech206(uint32_t kind, uint32_t value, uint32_t b1, uint32_t b2) {
    if (kind == 12) {
        const ChCliSpeechValues n{Head(12), {value, b1, b2}};
        PostSpeech(&n);
    } else if (kind == 13) {
        const ChCliSpeechValues n{Head(13), {value, b1, 0}};
        PostSpeech(&n);
    }
}

}  // namespace

bool ChCliAppendWords(ChCliTextState& s, bool list2, ChWords words) {
    TArray<uint32_t>& list = list2 ? s.list2 : s.list1;
    // Words go in all together or not at all: with 1020 in the list, 4 more reach the limit of
    // 1024 and are kept, while 8 are refused and the 1020 stay.
    if (list.Count() + words.count > ChCliWordListMax) {
        LogPrintfA(2, "ChCliOnStringList (%u words): word list %u would pass %u words, dropped", words.count,
                   list2 ? 2 : 1, ChCliWordListMax);
        return false;
    }
    ChWordsAppend(list, words);
    return true;
}

bool ChCliOnListNotify134(ChCliTextState& s, uint32_t a) {
    const bool equal = s.list1.Count() == s.list2.Count();
    if (!equal) {
        LogPrintfA(2, "ChCliOnListNotify134: word lists of %u and %u words, dropped", s.list1.Count(), s.list2.Count());
    } else {
        // A single count serves both pointers, which holds only because the lists were found equal
        // in length. Two empty lists still post, with count 0 and null pointers.
        const ChCliListNotice n{a, s.list1.Count(), Words(s.list1), Words(s.list2)};
        ChPost(UiNotifyWordLists134, &n);
    }
    // Both lists are emptied after a mismatch too, so the next pair starts level instead of
    // inheriting the surplus words.
    Empty(s.list1);
    Empty(s.list2);
    return equal;
}

void ChCliOnSpeaker(AgentId agent) {
    // The turn needs a controlled character; without one the speaker is still recorded for the
    // next notice.
    if (ChCliBase* own = ChCliGetContext()->controlled) ChCliFaceAgent(own, agent);
    g_speaker = {agent, 1};
}

bool ChCliOnSpeechText(ChCliTextState& s, uint32_t kind, ChText text) {
    // Word 0 is required below, and count minus 1 would wrap on an empty list. Returning here also
    // leaves the speaker's flag unused.
    if (s.list1.Empty()) {
        LogPrintfA(2, "ChCliOnSpeechText (kind %u): word list 1 is empty, dropped", kind);
        return false;
    }
    // The first word travels apart from the rest: list {7, 20, 21} gives first 7, count 2 and
    // words pointing at 20. With a single word, count is 0 and words is null.
    const ChCliSpeechText n{Head(kind), 1.0f,      s.list1.Count() - 1, s.list1.Count() > 1 ? &s.list1[1] : nullptr,
                            text.data,  s.list1[0]};
    PostSpeech(&n);
    Empty(s.list1);
    return true;
}

const ChCliSpeaker& ChCliGetSpeaker() { return g_speaker; }
// Drops the agent as well as the flag, which PostSpeech does not do. ChCliTextReset leaves the
// speaker alone, so a full clear needs this call too.
void ChCliSpeakerClear() { g_speaker = {0, 0}; }

// Each case reads its fields in record order, since every read moves the reader on. Cases with
// texts or counted words test r.Ok() before using them, and the masks keep only the low 8 or 16
// bits of a number.
void ChCliTextApply(ChCliTextState& s, const void* record) {
    ChRecord r(record);
    const uint32_t msg = r.Id();
    switch (msg) {
    case 49: {
        const ChText text = r.Wstr(32);
        uint32_t words[6];
        for (uint32_t& w : words) w = r.U32();
        if (r.Ok()) ChCliOnDialogOpen(s, text, words);
        break;
    }
    case 50: {
        const ChText text = r.Wstr(32);
        if (r.Ok()) ChCliOnDialogText(s, text);
        break;
    }
    case 51: {
        uint32_t words[6];
        for (uint32_t& w : words) w = r.U32();
        ChCliOnDialogWords(s, words);
        break;
    }
    case 52: {
        const ChText text = r.Wstr(64);
        if (r.Ok()) ChPost(UiNotifyDialogBody, text.data);
        break;
    }
    case 61: {
        const ChText t1 = r.Wstr(8), t2 = r.Wstr(128);
        const uint32_t a = r.U32(), b = r.U32();
        // The notice is filled before the check but posted only if all four reads succeeded. Empty
        // texts turn into null pointers here.
        const ChCliNotice61 n{t1.Empty() ? nullptr : t1.data, t2.Empty() ? nullptr : t2.data, a & 0xFF, -1.0f, b};
        if (r.Ok()) ChPost(UiNotifyNotice61, &n);
        break;
    }
    case 93:
    case 128: {
        const ChText chunk = r.Wstr(122);
        if (r.Ok()) ChCliAppendChunk(s, msg == 128, chunk);
        break;
    }
    case 94:
    case 97: {
        const uint32_t player = r.U32() & 0xFFFF, channel = r.U32() & 0xFF;
        if (msg == 94) ChCliOnPlayerText(s, player, channel);
        if (msg == 97) ChCliOnPlayerText2(s, player, channel);
        break;
    }
    case 95: {
        const AgentId agent = r.U32();
        const uint32_t channel = r.U32() & 0xFF;
        const ChText shortText = r.Wstr(8);
        if (r.Ok()) ChCliOnAgentText(s, agent, channel, shortText);
        break;
    }
    case 96: {
        const uint32_t channel = r.U32() & 0xFF;
        const ChText sender = r.Wstr(32), shortText = r.Wstr(6);
        if (r.Ok()) ChCliOnNamedText(s, channel, sender, shortText);
        break;
    }
    case 129:
        ChCliOnInteract(s, r.U32());
        break;
    case 132:
    case 216:
    case 217:
    case 250: {
        // The word limit depends on the message: 16 for 132 and 250, 8 for 216, 4 for 217.
        // Messages 217 and 250 fill list 2, the others list 1.
        const ChWords words = r.Words(msg == 132 || msg == 250 ? 16 : msg == 216 ? 8 : 4);
        if (r.Ok()) ChCliAppendWords(s, msg == 217 || msg == 250, words);
        break;
    }
    case 225: {
        const uint32_t selector = r.U32() & 0xFF;
        const ChWords words = r.Words(16);
        // Any selector other than 0 means list 2.
        if (r.Ok()) ChCliAppendWords(s, selector != 0, words);
        break;
    }
    case 133: {
        const ChCliListNotice n{r.U32() & 0xFF, s.list1.Count(), Words(s.list1), nullptr};
        ChPost(UiNotifyWordList133, &n);
        Empty(s.list1);
        break;
    }
    case 134:
        ChCliOnListNotify134(s, r.U32() & 0xFF);
        break;
    case 213: {
        // List 2 comes first in this payload, whereas the one of 226 starts with list 1.
        const ChCliListsNotice213 n{s.list2.Count(), Words(s.list2), s.list1.Count(), Words(s.list1)};
        ChPost(UiNotifyWordLists213, &n);
        Empty(s.list1);
        Empty(s.list2);
        break;
    }
    case 214:
        ChPost(UiNotifyNotice214, nullptr);
        break;
    case 226: {
        const ChCliListsNotice226 n{r.U32() & 0xFF, s.list1.Count(), Words(s.list1), s.list2.Count(), Words(s.list2)};
        ChPost(UiNotifyWordLists226, &n);
        Empty(s.list1);
        Empty(s.list2);
        break;
    }
    case 196: {
        const uint32_t kind = r.U32() & 0xFF;
        // Braced initialisers are evaluated left to right, and kind was read in its own statement,
        // so the value is the second field of the record.
        const ChCliSpeechValues n{Head(kind, r.U32()), {}};
        PostSpeech(&n);
        break;
    }
    case 197:
        ChCliOnSpeaker(r.U32());
        break;
    case 198: {
        const uint32_t kind = r.U32() & 0xFF;
        const ChText text = r.Wstr(122);
        if (r.Ok()) ChCliOnSpeechText(s, kind, text);
        break;
    }
    case 199:
    case 207: {
        const uint32_t a = r.U32(), b = r.U32();
        // 199 {kind, value}; 207 {15, a, b}.
        const uint32_t payload[3] = {msg == 199 ? a & 0xFF : 15, msg == 199 ? b : a, b};
        // Neither message goes through PostSpeech, so the speaker's flag survives them. For 199
        // the third payload word merely repeats b.
        ChPost(msg == 199 ? UiNotifySpeechValue : UiNotifySpeech207, payload);
        break;
    }
    case 200: {
        const uint32_t kind = r.U32() & 0xFF, value = r.U32();
        const ChWords words = r.Words(16);
        // Leaves the switch, so the check at the end of the function logs the broken record.
        if (!r.Ok()) break;
        // The size has to match the limit given to r.Words above, because the loop writes
        // words.count entries.
        uint32_t copy[16];
        for (uint32_t i = 0; i < words.count; ++i) copy[i] = words.At(i);
        const ChCliSpeechWords n{Head(kind, value), words.count, words.count ? copy : nullptr};
        PostSpeech(&n);
        break;
    }
    case 201: {
        const uint32_t kind = r.U32() & 0xFF, a = r.U32(), b = r.U32();
        const ChCliSpeechValues n{Head(kind), {a, b, 0}};
        PostSpeech(&n);
        break;
    }
    case 202: {
        const uint32_t kind = r.U32() & 0xFF, value = r.U32() & 0xFF;
        const ChCliSpeechValues n{Head(kind), {value, 0, 0}};
        PostSpeech(&n);
        break;
    }
    case 203: {
        const uint32_t kind = r.U32() & 0xFF, value = r.U32();
        // The value goes into the notice's own field, after the head; the head's value stays 0.
        const ChCliSpeechList n{Head(kind), value, s.list1.Count(), Words(s.list1)};
        PostSpeech(&n);
        Empty(s.list1);
        break;
    }
    case 204:
        Speech204(s, r.U32() & 0xFF);
        break;
    case 205: {
        const uint32_t payload[1] = {r.U32() & 0xFF};
        ChPost(UiNotifySpeech205, payload);
        break;
    }
    case 206: {
        // Three fields are read here and only the last inside the call, because the order in which
        // function arguments are evaluated is not fixed.
        const uint32_t kind = r.U32() & 0xFF, value = r.U32(), b1 = r.U32() & 0xFF;
        Speech206(kind, value, b1, r.U32() & 0xFF);
        break;
    }
    default:
        LogPrintfA(2, "ChCliTextApply: message %u is not a text message, dropped", msg);
        // Returns instead of breaking, so an unknown id is not reported a second time as a broken
        // record.
        return;
    }
    if (!r.Ok()) LogPrintfA(2, "ChCliTextApply: message %u breaks its definition, dropped", msg);
}

void ChCliTextInstall() {
    // Keep this list in step with the switch in ChCliTextApply: an id added here without a case
    // would end in its default branch.
    static constexpr uint32_t kIds[] = {49,  50,  51,  52,  61,  93,  94,  95,  96,  97,  128, 129,
                                        132, 133, 134, 196, 197, 198, 199, 200, 201, 202, 203, 204,
                                        205, 206, 207, 213, 214, 216, 217, 225, 226, 250};
    ChCliTopicInstall<ChCliTextState, ChCliTopicTexts, &ChCliTextApply, &ChCliTextReset>(kIds,
                                                                                         uint32_t(std::size(kIds)));
}

ChCliTextState& ChCliTextTopic() { return ChCliTopicOf<ChCliTextState, ChCliTopicTexts>(); }

const ChCliDialog* ChCliGetDialog() { return ChCliGetDialog(ChCliTextTopic()); }
