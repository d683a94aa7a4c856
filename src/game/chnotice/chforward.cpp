// Notices that carry only the message's values, the values handed on to the agent
// views, the party client and the preference store, and the topic's records.
#include <iterator>

#include "base/diag/log.h"
#include "client/notify/uinotify.h"
#include "client/pref/pref.h"
#include "game/agent/agent.h"
#include "game/char/chcontext.h"
#include "game/char/chquery.h"
#include "game/chmsg/chneighbours.h"
#include "game/chmsg/chtopic.h"
#include "game/chnotice/chnotice.h"
#include "game/host/viewops.h"

namespace {

// Message 122 is dropped when its flags carry this bit.
constexpr uint32_t kTimedNoticeBit = 0x10000000;
constexpr uint32_t kHeroLevel = 20;
constexpr uint32_t kHeroFlagGroup = 0x2;

// The cast through int16_t keeps the sign: for 0x0005FFFE, Low16 gives -2 and High16 gives 5.
int32_t Low16(uint32_t w) { return int16_t(w & 0xFFFF); }
int32_t High16(uint32_t w) { return int16_t(w >> 16); }

// Hands the message's words to the character view (or another view by operation).
void Forward(uint32_t operation, AgentId agent, std::initializer_list<uint32_t> words) {
    // The operation is passed on unchanged here, so callers add AvCharOpMessage themselves; the
    // overload below takes the bare message number and adds it. Mixing up the two sends the words
    // to another operation. The words live only for the duration of the call.
    GameViews().charUpdate(operation, agent, std::data(words), uint32_t(words.size()));
}

void Forward(uint32_t msg, AgentId agent, const uint32_t* words, uint32_t count) {
    GameViews().charUpdate(AvCharOpMessage + msg, agent, words, count);
}

// 120: each group as a hero pool record (hero id, agent, level, values 1 to 5, flags,
// then look and name words left 0).
void HeroList(ChRecord& r) {
    const uint32_t value = r.U32() & 0xFF;
    const uint32_t groups = r.U32();
    // The test must come before the loop, because records has room for 32 groups. The reader stays
    // Ok on this path, so ChCliNoticeApply adds no second line to the log.
    if (groups > 32) {
        LogPrintfA(2, "ChCliOnHeroList: %u groups above 32, dropped", groups);
        return;
    }
    // Zeroed as a whole because the message fills only some words: the agent (word 1), value 2
    // (word 4), value 5 (word 7) and the words after the flags stay 0.
    uint32_t records[32][ChCliHeroRecordWords] = {};
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t* h = records[g];
        h[0] = r.U32() & 0xFFFF;
        h[2] = kHeroLevel;
        h[3] = r.U32() & 0xFF;
        h[5] = r.U32();
        h[6] = r.U32();
        h[8] = (r.U32() & 0xFF) ? kHeroFlagGroup : 0;
    }
    // The records lie on this stack frame, so a receiver has to copy whatever it keeps beyond the
    // post.
    const ChCliHeroListNotice n{value, groups, groups ? &records[0][0] : nullptr};
    ChPost(UiNotifyHeroList, &n);
}

// The kind decides both the notice code and the payload's shape: three words, one, two, or a null
// payload for kinds 3 to 5. A kind above 5 posts nothing and logs nothing.
void Notice131(AgentId agent, uint32_t kind, uint32_t b) {
    switch (kind) {
    case 0: {
        // The two flags keep their bit positions, so b = 3 gives {agent, 1, 2} and the last word
        // is 0 or 2.
        const uint32_t payload[3] = {agent, b & 1, b & 2};
        ChPost(UiNotifyAgentKind0, payload);
        break;
    }
    case 1: {
        const uint32_t payload[1] = {agent};
        ChPost(UiNotifyAgentKind1, payload);
        break;
    }
    case 2: {
        const uint32_t payload[2] = {agent, b};
        ChPost(UiNotifyAgentKind2, payload);
        break;
    }
    case 3:
        ChPost(UiNotifyAgentKind3, nullptr);
        break;
    case 4:
        ChPost(UiNotifyAgentKind4, nullptr);
        break;
    case 5:
        ChPost(UiNotifyAgentKind5, nullptr);
        break;
    default:
        break;
    }
}

void Notice151(uint32_t flags, uint32_t flags2, uint32_t first, uint32_t second, uint32_t third) {
    // The entry swaps the last two values: first, third, second.
    const ChCliEntry entry{{4, first, third, second}};
    // Unlike ChCliPostEntryList, second has no say here: first = 0, second = 7, third = 0 posts a
    // count of 0 and no entry, while the two masked flag words still go out.
    const bool any = first || third;
    const ChCliEntryList151Notice n{0, any ? 1u : 0u, any ? &entry : nullptr, flags2 & 3, flags & 3};
    ChPost(UiNotifyEntryList151, &n);
}

// 165 and 168: the character view for a character, the world-object view for kind 2.
void ForwardByKind(uint32_t msg, AgentId agent, const uint32_t* words, uint32_t count) {
    AgentKind kind = 0;
    void* object = nullptr;
    // Without the agent's kind no view can be chosen, so the message is dropped, with a log line
    // for 165 and silently for 168. Agents of a kind other than 1 or 2 are passed over without a
    // line.
    if (!AgGetAgentInfo(agent, &kind, &object)) {
        if (msg == 165) LogPrintfA(2, "ChCliOnAgentEffect165 (agent %u): unknown agent, dropped", agent);
        return;
    }
    if (kind == 1) Forward(msg, agent, words, count);
    if (kind == 2) GameViews().charUpdate(AvObjectOpMessage + msg, agent, words, count);
}

void Words(ChRecord& r, uint32_t* out, uint32_t n) {
    // Reads strictly in record order; out needs room for n words.
    for (uint32_t k = 0; k < n; ++k) out[k] = r.U32();
}

// Messages that keep something; false when the id is none of them.
bool Kept(ChCliNoticeState& s, ChRecord& r) {
    // An id that matches no case reads nothing from the record, which leaves the reader just
    // behind the id for Notice and HandOn to try. A new case must keep to that: once it has read a
    // field, it returns true.
    ChCliContext* c = ChCliGetContext();
    switch (r.Id()) {
    case 91:
        c->message91 = r.U32();
        return true;
    case 103:
        ChCliOnWorldOrigin(s, r.Pos());
        return true;
    case 106:
        ChCliOnFilePreload(s, r.U32());
        return true;
    case 112: {
        // The state is updated before the post, so a receiver that looks at it during the notice
        // finds the new value.
        s.word112 = r.U32() & 0xFF;
        const uint32_t payload[1] = {s.word112};
        ChPost(UiNotifyNotice112, payload);
        return true;
    }
    case 113:
        ChCliOnFlaggedAgent(r.U32());
        return true;
    case 124:
        s.word124 = r.U32();
        return true;
    case 125:
        return true;  // accepted, not kept
    case 148: {
        // Read into a local first: the order in which call arguments are evaluated is not fixed,
        // so two reads inside one call could swap key and value.
        const uint32_t key = r.U32();
        ChCliOnKeyValue(key, r.U32());
        return true;
    }
    case 152: {
        const uint32_t a = r.U32() & 0xFF;
        const ChText text = r.Wstr(128);
        // The text is used only once the reader is still Ok; a refused one comes back as an empty
        // text, which would otherwise pass for a real one.
        if (r.Ok()) ChCliOnEntryListDone(s, a, text);
        return true;
    }
    case 153: {
        uint32_t words[4];
        Words(r, words, 4);
        // Only the first of the four words is a byte field; the other three keep all their bits.
        words[0] &= 0xFF;
        ChCliOnEntryListAdd(s, words);
        return true;
    }
    case 169: {
        const PathPosition p = r.Pos();
        ChCliOnPlaySound(s, p, r.U32());
        return true;
    }
    case 172:
        ChCliOnReset172(s);
        return true;
    case 186: {
        const ChText text = r.Wstr(128);
        // The value is read before the Ok test, in record order, as Wstr moves past its whole
        // field even when it refuses the text.
        const uint32_t value = r.U32();
        if (r.Ok()) ChCliOnTextListAdd(s, text, value);
        return true;
    }
    case 187:
        ChCliOnTextListClear(s);
        return true;
    case 188: {
        const uint32_t id = r.U32(), flags = r.U32();
        const ChText text = r.Wstr(128);
        if (r.Ok()) ChCliOnFlagAdd(s, id, flags, text);
        return true;
    }
    case 189:
        ChCliOnFlagMark(s, r.U32());
        return true;
    case 190: {
        const uint32_t id = r.U32();
        const ChText text = r.Wstr(128);
        if (r.Ok()) ChCliOnFlagText(s, id, text);
        return true;
    }
    case 251: {
        const ChWords words = r.Words(32);
        if (r.Ok()) ChCliOnBitSet251(s, words);
        return true;
    }
    case 252: {
        const uint32_t bit = r.U32(), b = r.U32();
        ChCliOnBit252(s, bit, b, r.U32());
        return true;
    }
    case 253: {
        s.pair253[0] = r.U32();
        s.pair253[1] = r.U32();
        // The payload is the state's own array, not a copy, so the notice shows exactly what was
        // just kept.
        ChPost(UiNotifyPair253, s.pair253);
        return true;
    }
    default:
        return false;
    }
}

// Notices of the message's values alone; false when the id is none of them.
bool Notice(ChRecord& r) {
    // Eight words are enough for the largest read in this switch, the five of message 151.
    uint32_t w[8];
    switch (r.Id()) {
    case 69:
        Words(r, w, 2), ChPost(UiNotifyCineScriptEvent21, w);
        return true;
    case 70:
        Words(r, w, 3), ChPost(UiNotifyNotice70, w);
        return true;
    case 71: {
        Words(r, w, 2);
        const PathPosition p = r.Pos();
        // The payload is made of words, so the coordinates travel as raw float bits and a receiver
        // has to turn them back.
        const uint32_t payload[6] = {w[0], w[1], ChWordOf(p.x), ChWordOf(p.y), p.plane, 0};
        ChPost(UiNotifyNotice71, payload);
        return true;
    }
    case 107: {
        const uint32_t a = r.U32() & 0xFF, b = r.U32();
        // The byte goes out twice, scaled and raw: a = 5 gives the bits of 1.0 in the second word
        // and 5 in the third.
        const uint32_t payload[3] = {b, ChWordOf(float(a) * 0.2f), a};
        ChPost(UiNotifyNotice107, payload);
        return true;
    }
    case 108: {
        Words(r, w, 3);
        // The message's second and third words change places, so {1, 2, 3} becomes the entry {4,
        // 1, 3, 2}.
        ChCliPostEntryList(UiNotifyEntryList108, w[0], w[2], w[1]);
        return true;
    }
    case 120:
        HeroList(r);
        return true;
    case 122: {
        const uint32_t flags = r.U32();
        const ChText text = r.Wstr(8);
        const uint32_t a = r.U32(), b = r.U32(), c = r.U32();
        if (!r.Ok()) return true;
        if (flags & kTimedNoticeBit) {
            LogPrintfA(2, "ChCliOnTimedNotice (flags 0x%x): flag 0x10000000 is not the server's, dropped", flags);
            return true;
        }
        // The time is turned into thousandths with half a unit added: a = 3 becomes 3500. In the
        // notice b comes before it, although the message carries a first.
        const ChCliTimedNotice n{flags, text.data, b, a * 1000 + 500, c};
        ChPost(UiNotifyTimedNotice, &n);
        return true;
    }
    case 123:
        Words(r, w, 1), ChPost(UiNotifyNotice123, w);
        return true;
    case 126: {
        const uint32_t a = r.U32() & 0xFF;
        const ChText text = r.Wstr(128);
        const uint32_t b = r.U32(), c = r.U32();
        if (r.Ok()) ChCliOnNotify126({a, text.data, b, c});
        return true;
    }
    case 130: {
        const AgentId agent = r.U32();
        const uint32_t bit = r.U32() & 0xFFFF;
        // The held bit is asked for at the moment of posting, so it reflects the skill state as it
        // is then, not anything the message says.
        const uint32_t payload[3] = {agent, bit, ChCliNeighbours().skillHeld(bit) ? 1u : 0u};
        ChPost(UiNotifySkillBit, payload);
        return true;
    }
    case 131: {
        const AgentId agent = r.U32();
        const uint32_t kind = r.U32() & 0xFF;
        Notice131(agent, kind, r.U32());
        return true;
    }
    case 146: {
        const uint32_t a = r.U32() & 0xFFFF, b = r.U32();
        const ChWords words = r.Words(16);
        if (!r.Ok()) return true;
        // Two halves for each of at most 16 words. A larger count has already cleared Ok and
        // returned above, so the loop stays within the array.
        int32_t pairs[32];
        for (uint32_t i = 0; i < words.count; ++i)
            pairs[2 * i] = Low16(words.At(i)), pairs[2 * i + 1] = High16(words.At(i));
        const ChCliPairsNotice n{a, b, words.count, words.count ? pairs : nullptr};
        ChPost(UiNotifyPairs146, &n);
        return true;
    }
    case 147: {
        const uint32_t word = r.U32();
        // Braced initialisers run from left to right and word is already read, so the last element
        // takes the record's next field. The halves are sign-extended: 0xFFFE arrives as
        // 0xFFFFFFFE.
        const uint32_t payload[3] = {uint32_t(Low16(word)), uint32_t(High16(word)), r.U32()};
        ChPost(UiNotifyPair147, payload);
        return true;
    }
    case 151:
        Words(r, w, 5), Notice151(w[0], w[1], w[2], w[3], w[4]);
        return true;
    case 159: {
        const AgentId agent = r.U32();
        const ChText name = r.Wstr(32);
        const uint32_t value = r.U32() & 0xFF;
        const ChText text = r.Wstr(122);
        const ChCliAgentNamedTextNotice n{agent, name.data, text.data, 0, value};
        // The notice holds pointers into the record, so it is posted only when both texts were
        // terminated, and a receiver must copy the texts it keeps.
        if (r.Ok()) ChPost(UiNotifyAgentNamedText, &n);
        return true;
    }
    case 166: {
        const AgentId agent = r.U32();
        const ChText text = r.Wstr(122);
        const ChCliAgentTextNotice n{agent, text.data, 0, 0};
        if (r.Ok()) ChPost(UiNotifyAgentText, &n);
        return true;
    }
    case 185: {
        // Nothing is read from the record; the payload is the same each time.
        const uint32_t payload[3] = {0, 0, 1};
        ChPost(UiNotifyAcctPromotionWarning, payload);
        return true;
    }
    case 254: {
        const ChText text = r.Wstr(32);
        const ChCliValueTextNotice n{r.U32() & 0xFF, text.data};
        if (r.Ok()) ChPost(UiNotifyNotice254, &n);
        return true;
    }
    default:
        return false;
    }
}

// Values handed on; false when the id is none of them.
bool HandOn(ChRecord& r) {
    const uint32_t msg = r.Id();
    // Must hold the largest read of this switch, the 18 words of message 135.
    uint32_t w[24];
    switch (msg) {
    case 53: {
        const uint32_t member = r.U32() & 0xFFFF;
        ChCliNeighbours().partySetMark(member, r.U32());
        return true;
    }
    case 54: {
        const AgentId agent = r.U32();
        Words(r, w, 2);
        // The two words are read before this test, but nothing is forwarded for an agent that has
        // no view.
        if (!GameViews().isAgentValid(agent)) {
            LogPrintfA(2, "ChCliOnAgentView54 (agent %u): agent without a view, dropped", agent);
            return true;
        }
        Forward(msg, agent, w, 2);
        return true;
    }
    case 72:
    case 167: {
        const AgentId agent = r.U32();
        Words(r, w, msg == 72 ? 1 : 2);
        for (uint32_t k = 0; k < 2; ++k) w[k] &= 0xFF;
        Forward(msg, agent, w, msg == 72 ? 1 : 2);
        return true;
    }
    case 92: {
        const AgentId agent = r.U32(), agent2 = r.U32(), a = r.U32();
        // The first agent only decides whether the message counts: it must be the controlled one,
        // and the value then goes to the second agent's view. The test for 0 keeps an empty agent
        // field from matching when no agent is controlled.
        if (agent && agent == ChCliGetControlledAgentId()) Forward(AvCharOpMessage + msg, agent2, {a});
        return true;
    }
    case 135:
        // Messages 135 to 137 name no agent, so the view receives agent 0.
        Words(r, w, 18), Forward(msg, 0, w, 18);
        return true;
    case 136:
        Words(r, w, 1), Forward(msg, 0, w, 1);
        return true;
    case 137:
        Words(r, w, 6), Forward(msg, 0, w, 6);
        return true;
    case 162: {
        const PathPosition p = r.Pos();
        const AgentId agent = r.U32();
        const uint32_t first = r.U32() & 0xFFFF, second = r.U32() & 0xFF, third = r.U32() & 0xFF;
        // The position fills four words, the last always 0, so the three values start at word 4.
        // Here the position precedes the agent in the record, while in message 165 it follows.
        Forward(AvCharOpMessage + msg, agent, {ChWordOf(p.x), ChWordOf(p.y), p.plane, 0, first, second, third});
        return true;
    }
    case 165: {
        const AgentId agent = r.U32();
        const PathPosition p = r.Pos();
        const uint32_t a = r.U32(), b = r.U32(), c = r.U32(), d = r.U32() & 0xFF;
        const uint32_t words[8] = {ChWordOf(p.x), ChWordOf(p.y), p.plane, 0, a, b, c, d};
        ForwardByKind(msg, agent, words, 8);
        return true;
    }
    case 168: {
        const AgentId agent = r.U32();
        Words(r, w, 2);
        ForwardByKind(msg, agent, w, 2);
        return true;
    }
    case 170: {
        const AgentId agent = r.U32();
        // The constant 4 is appended to the message's single value, making two words.
        Forward(AvCharOpMessage + msg, agent, {r.U32(), 4});
        return true;
    }
    case 182: {
        // Elements are single bytes here, so the field is 256 bytes wide after its count and
        // bytes.count is a length in bytes.
        const ChWords bytes = r.List(256, 1);
        if (r.Ok()) PrefApplyCharacterBlock(bytes.count, bytes.data);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

void ChCliNoticeApply(ChCliNoticeState& s, const void* record) {
    ChRecord r(record);
    // The three are tried in turn and the first to return true ends the chain. True means the id
    // was recognised, not that the message was acted on.
    if (!Kept(s, r) && !Notice(r) && !HandOn(r)) {
        LogPrintfA(2, "ChCliNoticeApply: message %u is not a notice message, dropped", r.Id());
        return;
    }
    // Reached after the handler has run, so this only reports: the cases with a text or a list
    // test Ok themselves before they act.
    if (!r.Ok()) LogPrintfA(2, "ChCliNoticeApply: message %u breaks its definition, dropped", r.Id());
}

void ChCliNoticeInstall() {
    // An id needs both an entry here and a case in Kept, Notice or HandOn. Without the entry this
    // topic gets no route for it; without the case it arrives and is logged as not a notice
    // message.
    static constexpr uint32_t kIds[] = {53,  54,  69,  70,  71,  72,  91,  92,  103, 106, 107, 108, 112,
                                        113, 120, 122, 123, 124, 125, 126, 130, 131, 135, 136, 137, 146,
                                        147, 148, 151, 152, 153, 159, 162, 165, 166, 167, 168, 169, 170,
                                        172, 182, 185, 186, 187, 188, 189, 190, 251, 252, 253, 254};
    // A newly announced local character starts without flag entries.
    ChCliTopicInstall<ChCliNoticeState, ChCliTopicNotices, &ChCliNoticeApply, &ChCliNoticeReset>(
        kIds, uint32_t(std::size(kIds)), nullptr,
        [](void* s) { static_cast<ChCliNoticeState*>(s)->flags.SetCapacity(0, 0); });
}

// The state belongs to the current character context and is destroyed with it, so the reference
// must not be kept across a change of context.
ChCliNoticeState& ChCliNoticeTopic() { return ChCliTopicOf<ChCliNoticeState, ChCliTopicNotices>(); }

// This and the getters below look the topic up on each call and pass it to the overload that takes
// the state, so they need a current context with the topic installed.
void ChCliGetWorldOrigin(PathPosition* out) { ChCliGetWorldOrigin(ChCliNoticeTopic(), out); }
uint32_t ChCliEnumTextList(uint32_t* iterator, ChCliTextNotice* out) {
    return ChCliEnumTextList(ChCliNoticeTopic(), iterator, out);
}
uint32_t ChCliEnumFlags(uint32_t* iterator) { return ChCliEnumFlags(ChCliNoticeTopic(), iterator); }
const TArray<uint32_t>* ChCliGetBitSet251() { return ChCliGetBitSet251(ChCliNoticeTopic()); }
