// The party requests with their local checks, and the result texts: a request that
// fails a check shows its result code at once and never reaches the server.
#include <cstring>
#include <iterator>

#include "base/core/edassert.h"
#include "game/mission/mscli.h"
#include "game/mission/mslists.h"
#include "game/party/py_internal.h"
#include "text/mission/constmission.h"
#include "text/text/text.h"

using namespace PartyClient;

namespace {

constexpr uint32_t kNone = TextStringIdNone;
// The same text as result code 42, used for codes and indices that have no text of their own.
constexpr uint32_t kFallback = 2599;

// Text ids of result codes 0..79 (none: codes 2, 33, 40, 41).
constexpr uint32_t kResultText[PyResultCodeCount] = {
    59896, 63117, kNone, 2582,  2583,  2584,  62668, 55090, 55091, 2585,   // 0..9
    2587,  2588,  2589,  62670, 2590,  2591,  59836, 59837, 61676, 59897,  // 10..19
    64065, 64066, 64067, 61677, 59898, 59838, 59899, 61678, 59900, 64903,  // 20..29
    68607, 80958, 2592,  kNone, 2593,  2594,  2595,  2596,  2597,  2598,   // 30..39
    kNone, kNone, 2599,  2600,  75274, 77637, 2601,  2602,  2603,  2604,   // 40..49
    2605,  2606,  2607,  2608,  2609,  2610,  2611,  2612,  2613,  2614,   // 50..59
    2615,  57807, 57808, 2616,  51802, 2617,  51803, 2618,  57809, 2619,   // 60..69
    82876, 83575, 83576, 85987, 88098, 88099, 89153, 89154, 89155, 89156,  // 70..79
};
constexpr uint32_t kBattleText[PyBattleTextCount] = {33746, 2620, 2621, 2622, 2623, 2624, 2625, 51804};

// The current map's row words, or null outside an instance.
const uint32_t* MapWords() {
    const uint32_t map = MsCliGetMapId();
    return map < ConstMissionCount ? reinterpret_cast<const uint32_t*>(ConstGetMission(map)) : nullptr;
}

// Some texts have gaps to fill. Codes 46 and 47 take two numbers from the map row, and 68 takes a
// difference: row[7] of 8 and row[8] of 3 give 5. Without a row these fall through to the plain
// text. Code 70 inserts another text and needs no row.
const char16_t* ResultText(uint32_t code) {
    const uint32_t id = PyCliResultTextId(code);
    const uint32_t* row = MapWords();
    if ((code == 46 || code == 47) && row) return TextEncodeStringArgs(id, TextParamNum1, row[12], TextParamNum2, row[13]);
    if (code == 68 && row) return TextEncodeStringArgs(id, TextParamNum1, row[7] - row[8]);
    if (code == 70) return TextEncodeStringArgs(id, TextParamSeg1, TextEncodeString(82779));
    return TextEncodeString(id);
}

// Shows code 2 while a request is pending, else the gate code unless it is 80.
bool Gate(uint32_t code) {
    // A pending request outranks the caller's own code, even a refusal. On false the result has
    // already been shown, so the caller just returns.
    if (Get()->flags & FlagsPending) code = PyResultPending;
    if (code == PyResultAccepted) return true;
    PyCliShowResult(0x10000116, code);
    return false;
}

// Used as the last check: callers test their own state first, so a non-leader in the wrong state
// is told that the action is not allowed.
uint32_t LeaderGate() { return (Get()->flags & FlagLeader) ? PyResultAccepted : PyResultLeaderOnly; }

Party* Own(const char* operation) {
    Party* p = Get()->own;
    ED_ASSERT_MSG(p != nullptr, operation);
    return p;
}

bool OnList(const std::vector<Party*>& list, uint32_t party) {
    for (const Party* p : list)
        if (p->id == party) return true;
    return false;
}

// Common end of both join calls. It needs a started party, no tournament state and a stored entry;
// only then does leadership matter.
void Join(uint32_t index, const char16_t* text) {
    Context* c = Get();
    uint32_t code = PyResultAccepted;
    // Index 0 is never joinable, which lets PyCliJoinTournamentBattle pass 0 for "nothing found".
    const bool entry = index != 0 && index < c->battles.size() && c->battles[index];
    if (!(c->flags & FlagStarted) || c->tournamentState != 0 || !entry)
        code = PyResultNotAllowed;
    else if (!(c->flags & FlagLeader))
        code = PyResultLeaderOnly;
    if (!Gate(code)) return;
    struct {
        uint32_t msg, index;
        char16_t text[64];
    } m{168, index, {}};
    // Stops at 63 units, so the zeroed last unit always ends the text. A null text is sent as an
    // empty one.
    for (uint32_t k = 0; text && k < 63 && text[k]; ++k) m.text[k] = text[k];
    SendRecord(&m, sizeof m);
    // Blocks further gated requests until a battle reply (481 to 483) or a tournament state (471)
    // clears it.
    c->flags |= FlagBattlePending;
}

}  // namespace

// Codes past the table and codes without a text both give the fallback. Code 2, for example, is
// kNone in the table and yields 2599, while code 3 yields 2582.
uint32_t PyCliResultTextId(uint32_t code) {
    const uint32_t id = code < PyResultCodeCount ? kResultText[code] : kNone;
    return id == kNone ? kFallback : id;
}

uint32_t PyCliBattleTextId(uint32_t index) { return index < PyBattleTextCount ? kBattleText[index] : kFallback; }

// Reports a result twice from one encoded text: to the listeners of the given notification and as
// a chat line.
void PyCliShowResult(uint32_t notification, uint32_t code) {
    struct {
        uint32_t code;
        const char16_t* text;
    } payload{code, ResultText(code)};
    NotifyRecord(notification, &payload);
    PyShowChatLine(payload.text);
}

// Refused when already started; PyCliRequestStop is the mirror case. Both wait on
// FlagStartPending, which messages 438, 439 and 440 clear.
void PyCliRequestStart() {
    const uint32_t code = (Get()->flags & FlagStarted) ? PyResultNotAllowed : LeaderGate();
    if (!Gate(code)) return;
    Send({156});
    Get()->flags |= FlagStartPending;
}

void PyCliRequestStop() {
    const uint32_t code = !(Get()->flags & FlagStarted) ? PyResultNotAllowed : LeaderGate();
    if (!Gate(code)) return;
    Send({157});
    Get()->flags |= FlagStartPending;
}

void PyCliRequestEnter() {
    Context* c = Get();
    // Does not go through Gate: leadership is not required, a pending start does not block it, and
    // the refusal shown is "not allowed" instead of "pending".
    if (c->flags & (FlagEnterPending | FlagBattlePending)) {
        PyCliShowResult(0x10000116, PyResultNotAllowed);
        return;
    }
    Own("PyCliRequestEnter: no own party");
    Send({167});
    c->flags |= FlagEnterPending;
}

void PyCliJoinBattle(uint32_t index, const char16_t* text) { Join(index, text); }

void PyCliJoinTournamentBattle(uint32_t tournament) {
    const Context* c = Get();
    uint32_t index = 0;
    for (const auto& e : c->battles)
        if (e && e->tournament == tournament) {
            // The first match wins. If none is found, index stays 0 and Join shows the refusal.
            index = e->index;
            break;
        }
    Join(index, u"");
}

void PyCliRequestBattle(uint32_t map, uint32_t value, uint32_t choice) {
    const uint32_t code = Get()->tournamentState != 0 ? PyResultNotAllowed : LeaderGate();
    if (!Gate(code)) return;
    // Without a map the shorter message 169 carries just the choice. Numbers are cut to the width
    // sent, so a choice of 258 goes out as 2.
    if (map == PyMapNone)
        Send({169, choice & 0xFF});
    else
        Send({170, map & 0xFFFF, value, choice & 0xFF});
    Get()->flags |= FlagBattlePending;
}

void PyCliRequestBattleChoice(uint32_t choice) { PyCliRequestBattle(PyMapNone, 0, choice); }

void PyCliRequestBattleReady() {
    Context* c = Get();
    const uint32_t need = FlagReadyEnabled | FlagLeader;
    // Returns silently where the other battle requests show a result. Both needed flags must be
    // set, hence the comparison with need instead of a test for any bit.
    if ((c->flags & need) != need || (c->flags & FlagsPending) || c->tournamentState != 0) return;
    Send({171});
    c->flags |= FlagBattlePending;
}

void PyCliSetFlag4(bool on) {
    Own("PyCliSetFlag4: no own party");
    Send({159, on ? 1u : 0u});
    Context* c = Get();
    // Changed at once without waiting for an answer; message 444 can still set it differently.
    c->flags = on ? c->flags | Flag4 : c->flags & ~Flag4;
}

// A non-leader's call is ignored, but a leader must name a party on the join-request list. The
// list is not changed here: the party stays on it until the server sends 453 or 454.
void PyCliJoinReplyA(uint32_t party) {
    Own("PyCliJoinReplyA: no own party");
    if (!PyCliIsLeader()) return;
    ED_ASSERT_MSG(OnList(Get()->joinRequests, party), "PyCliJoinReplyA: party not on the join-request list");
    Send({160, party});
}
void PyCliJoinReplyB(uint32_t party) {
    Own("PyCliJoinReplyB: no own party");
    if (!PyCliIsLeader()) return;
    ED_ASSERT_MSG(OnList(Get()->joinRequests, party), "PyCliJoinReplyB: party not on the join-request list");
    Send({162, party});
}
// As with the join replies, the party leaves its list only when the server sends 452 or 455.
void PyCliWithdrawInvitation(uint32_t party) {
    Own("PyCliWithdrawInvitation: no own party");
    if (!PyCliIsLeader()) return;
    ED_ASSERT_MSG(OnList(Get()->invitations, party), "PyCliWithdrawInvitation: party not on the invitation list");
    Send({161, party});
}
void PyCliInviteKind1(uint32_t id) {
    Own("PyCliInviteKind1: no own party");
    if (PyCliIsLeader()) Send({163, id & 0xFFFF});
}
void PyCliInviteKind2(uint32_t id) {
    Own("PyCliInviteKind2: no own party");
    if (PyCliIsLeader()) Send({164, id & 0xFFFF});
}
void PyCliInviteByName(const char16_t* name) {
    Own("PyCliInviteByName: no own party");
    if (!PyCliIsLeader()) return;
    struct {
        uint32_t msg;
        char16_t name[20];
    } m{165, {}};
    // At most 19 units are copied, leaving the last one zero as the end mark.
    for (uint32_t k = 0; name && k < 19 && name[k]; ++k) m.name[k] = name[k];
    SendRecord(&m, sizeof m);
}
void PyCliLeave() {
    const Party* p = Own("PyCliLeave: no own party");
    // Henchmen and heroes count too: one player with one hero makes 2 and may leave, while a
    // player alone sends nothing.
    if (p->members.size() + p->henchmen.size() + p->heroes.size() >= 2) Send({166});
}
void PyCliKickPlayer(uint32_t player) {
    Own("PyCliKickPlayer: no own party");
    if (PyCliIsLeader()) Send({172, player & 0xFFFF});
}
void PyCliKickKind9(uint32_t id) {
    Own("PyCliKickKind9: no own party");
    if (PyCliIsLeader()) Send({173, id & 0xFFFF});
}
void PyCliSend179(uint32_t value) {
    Own("PyCliSend179: no own party");
    Send({179, value & 0xFF});
}
// The key must point to 16 readable bytes, copied unchanged. The value is cut to its low byte.
void PyCliTravelToKey(const uint8_t key[16], uint32_t value) {
    struct {
        uint32_t msg;
        uint8_t key[16];
        uint32_t value;
    } m{180, {}, value & 0xFF};
    std::memcpy(m.key, key, 16);
    SendRecord(&m, sizeof m);
}
void PyCliTravelToMap(uint32_t map, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    Send({181, map & 0xFFFF, a & 0xFF, b & 0xFFFF, c & 0xFF, d & 0xFF});
}
void PyCliTravelToOutpost(uint32_t value) { Send({182, value & 0xFF}); }

// Null for an index past the end as well as for an empty slot. The entry belongs to the context
// and goes away when its slot is replaced or cleared, so the pointer should not be kept.
const PyCliBattleEntry* PyCliGetBattleEntry(uint32_t index) {
    const Context* c = Get();
    return index < c->battles.size() ? c->battles[index].get() : nullptr;
}

// Steps through the entries that may be shown. Start with a cursor of 0 and pass the same one
// again until null comes back.
const PyCliBattleEntry* PyCliNextBattleEntry(uint32_t* cursor) {
    const Context* c = Get();
    while (*cursor < c->battles.size()) {
        // The cursor moves on before any check, so skipped entries are not looked at again and the
        // next call resumes behind the returned one.
        const PyCliBattleEntry* e = c->battles[(*cursor)++].get();
        if (!e) continue;
        const bool hasTournament = e->tournament != 0 && MsCliGetTournament(e->tournament);
        // An entry naming a tournament that is not known is left out whatever its type.
        if (e->tournament != 0 && !hasTournament) continue;
        const uint32_t value = hasTournament ? MsCliGetTournamentPartyValue(e->tournament) : 0;
        // The party value decides for three types: type 6 is listed while it is 0, types 7 and 8
        // only with a known tournament and a value other than 0. With no tournament the value
        // counts as 0, so type 6 passes and type 7 is skipped. Other types pass either way.
        if (e->type == 6 && value != 0) continue;
        if ((e->type == 7 || e->type == 8) && (!hasTournament || value == 0)) continue;
        return e;
    }
    return nullptr;
}
