/*
 * Keeps the known pets in a list sorted by agent id and tells the windows about changes.
 * ChCliPetOnMessage reads the message id from the first word, copies the record into the matching
 * packed layout and changes the list, and a notice follows each change made there. ChCliPetGet and
 * ChCliPetEnum hand out records that borrow from that list. The sort order must hold throughout,
 * because the lookups by agent are binary searches.
 */
#include "game/chpet/chpet.h"

#include "base/containers/sorted.h"
#include "base/diag/log.h"
#include "game/chmsg/chmsg.h"
#include "game/chstate/chstate.h"

namespace {

constexpr uint32_t kPetNoticeAdded = 0x10000049;
constexpr uint32_t kNoticeRemoved = 0x1000004A;
constexpr uint32_t kPetNoticeBehaviour = 0x1000004B;
constexpr uint32_t kPetNoticeSecondAgent = 0x1000004C;
constexpr uint32_t kNoticeRenamed = 0x100000AA;
constexpr uint32_t kNameUnits = 32;

#pragma pack(push, 1)
// 179: id, pet, owner, name, value a, value b, AI mode.
struct MsgAdd {
    uint32_t msg, pet, owner;
    char16_t name[kNameUnits];
    uint32_t a, b, mode;
};
// 180: id, pet.
struct MsgAgent {
    uint32_t msg, pet;
};
// 181: id, pet, name.
struct MsgRename {
    uint32_t msg, pet;
    char16_t name[kNameUnits];
};
// 98 and 99: id, agent, word.
struct MsgAgentWord {
    uint32_t msg, agent, value;
};
#pragma pack(pop)
// The layouts must match the records byte for byte: 32 name units take 64 bytes, so MsgAdd is 12 +
// 64 + 12 = 88 and MsgRename is 8 + 64 = 72.
static_assert(sizeof(MsgAdd) == 88 && sizeof(MsgAgent) == 8 && sizeof(MsgRename) == 72 && sizeof(MsgAgentWord) == 12);

struct AgentWord {
    uint32_t agent, value;
};

auto PetKey = [](const ChCliPetEntry& e) { return e.pet; };

// The unpacker terminates every text; the bound keeps a hand-made record safe too.
std::u16string Name(const char16_t (&units)[kNameUnits]) {
    // A name that fills all 32 units without a terminator is taken whole.
    uint32_t n = 0;
    while (n < kNameUnits && units[n]) ++n;
    return std::u16string(units, n);
}

void Add(ChCliPetState* state, const MsgAdd& m) {
    // One search serves both as the duplicate test and as the insert position that keeps the list
    // sorted.
    const uint32_t at = SortedLowerBound(state->pets, m.pet, PetKey);
    if (at < state->pets.Count() && state->pets[at].pet == m.pet) {
        // A pet already held keeps its old data, and no notice is posted.
        LogPrintfA(2, "PetAdd (agent %d, aiMode %d): Pet already added", m.pet, m.mode);
        return;
    }
    ChCliPetEntry entry;
    entry.pet = m.pet;
    entry.owner = m.owner;
    entry.name = Name(m.name);
    entry.valueA = m.a;
    entry.valueB = m.b;
    entry.aiMode = m.mode;
    ArrayInsertAt(&state->pets, at, std::move(entry));
    // Posted after the insert, so a listener can already look the pet up.
    ChCliNotifyRecord(kPetNoticeAdded, AgentWord{m.pet, m.mode});
}

// Reports a miss by false and leaves the logging to the caller: message 180 logs it,
// ChCliPetRemoveAgent passes over it.
bool Remove(ChCliPetState* state, AgentId pet) {
    const uint32_t at = SortedLowerBound(state->pets, pet, PetKey);
    if (at >= state->pets.Count() || state->pets[at].pet != pet) return false;
    state->pets.DeleteOrdered(at);
    ChPostValue(kNoticeRemoved, pet);
    return true;
}

void Rename(ChCliPetState* state, const MsgRename& m) {
    ChCliPetEntry* entry = SortedFind(state->pets, m.pet, PetKey);
    if (!entry) {
        LogPrintfA(2, "PetRename (agent %d): Pet data not reported", m.pet);
        return;
    }
    entry->name = Name(m.name);
    // Carries only the pet's id; listeners read the new name from the list.
    ChPostValue(kNoticeRenamed, m.pet);
}

// The name pointer borrows the entry's string. A rename or removal ends it, and so can any insert
// or delete that moves entries, since short strings are stored inside the object.
void CopyOut(const ChCliPetEntry& e, ChCliPetRecord* out) {
    *out = {e.pet, e.owner, e.name.c_str(), e.valueA, e.valueB, e.aiMode, e.secondAgent};
}

}  // namespace

uint32_t ChCliPetOnMessage(ChCliPetState* state, const void* record) {
    switch (ChCliRead<uint32_t>(record)) {
    case 179: Add(state, ChCliRead<MsgAdd>(record)); break;
    case 180: {
        const auto m = ChCliRead<MsgAgent>(record);
        if (!Remove(state, m.pet)) LogPrintfA(2, "PetRemove (agent %d): Pet not added", m.pet);
        break;
    }
    case 181: Rename(state, ChCliRead<MsgRename>(record)); break;
    case 98: {  // ChCliPetSetBehaviour
        const auto m = ChCliRead<MsgAgentWord>(record);
        // An agent that is not in the list is skipped without a log line or a notice.
        if (ChCliPetEntry* entry = SortedFind(state->pets, m.agent, PetKey)) {
            entry->aiMode = m.value;
            ChCliNotifyRecord(kPetNoticeBehaviour, AgentWord{m.agent, m.value});
        }
        break;
    }
    case 99: {  // ChCliPetSetWord6
        const auto m = ChCliRead<MsgAgentWord>(record);
        if (ChCliPetEntry* entry = SortedFind(state->pets, m.agent, PetKey)) {
            entry->secondAgent = m.value;
            ChCliNotifyRecord(kPetNoticeSecondAgent, AgentWord{m.agent, m.value});
        }
        break;
    }
    default: break;
    }
    // Returned for every message, including ids not handled here and changes that were refused.
    return 1;
}

// On a miss the out record is left as it was.
uint32_t ChCliPetGet(const ChCliPetState* state, AgentId agent, ChCliPetRecord* out) {
    const ChCliPetEntry* entry = SortedFind(state->pets, agent, PetKey);
    if (!entry) return 0;
    CopyOut(*entry, out);
    return 1;
}

// The iterator is an index starting at 0. Removing an entry already passed shifts the rest down,
// so the walk then skips one.
uint32_t ChCliPetEnum(const ChCliPetState* state, uint32_t* iterator, ChCliPetRecord* out) {
    if (*iterator >= state->pets.Count()) return 0;
    CopyOut(state->pets[(*iterator)++], out);
    return 1;
}

void ChCliPetRemoveAgent(ChCliPetState* state, AgentId agent) { Remove(state, agent); }

// Unlike Remove, this posts no notice for the pets it drops.
void ChCliPetClear(ChCliPetState* state) { state->pets.Truncate(0); }
