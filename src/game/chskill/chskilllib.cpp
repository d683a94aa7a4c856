// The local player's skill library: the held-skill bit set, copy counts, the first
// word list, and the replacement of one held skill by another (message 215).
#include <cstddef>
#include <cstring>

#include "base/containers/bitarray.h"
#include "base/containers/sorted.h"
#include "base/diag/log.h"
#include "game/chmsg/chmsg.h"
#include "game/chstate/chstate.h"
#include "game/chskill/chskill_internal.h"
#include "game/host/frameops.h"
#include "text/skill/constskill.h"

using namespace chskill;

namespace {

constexpr uint32_t kNoticeCopyAdded = 0x10000051;
constexpr uint32_t kNoticeReplaced = 0x10000054;
constexpr uint32_t kNoticeSetReplaced = 0x1000005F;
constexpr uint32_t kNoticeCopyLeft = 0x10000060;
constexpr uint32_t kMaxWords = 128;
constexpr uint32_t kMaxCopies = 0xFFFF;

#pragma pack(push, 1)
// 212 and 220: id, word count, 128 words.
struct MsgWords {
    uint32_t msg, count, words[kMaxWords];
};
// 215: id, new skill, old skill, copy.
struct MsgReplace {
    uint32_t msg, newSkill, oldSkill, copy;
};
// 221, 222: id, skill, copies; 223: id, skill.
struct MsgCopies {
    uint32_t msg, skill, copies;
};
#pragma pack(pop)
// The records are copied byte for byte out of messages, so their sizes must match exactly: 520
// bytes for the word lists, 16 for a replacement, 12 for the copy messages.
static_assert(sizeof(MsgWords) == 8 + 4 * kMaxWords && sizeof(MsgReplace) == 16 && sizeof(MsgCopies) == 12);

struct CopyNotice {
    uint32_t skill, copy;
    int32_t minusOne;
};
struct CopyLeft {
    uint32_t skill, copy;
};

auto SkillKey = [](const ChCliSkillCopies& c) { return c.skill; };

// Bit skill % 32 of word skill / 32 marks a held skill, so skill 70 is bit 6 of word 2. A skill
// past the last word counts as not held, so the array may be shorter than the skill table.
bool Holds(const ChCliSkillLibrary& lib, uint32_t skill) {
    return skill / 32 < lib.held.Count() && (lib.held[skill / 32] >> (skill % 32) & 1);
}
void SetHeld(ChCliSkillLibrary* lib, uint32_t skill, bool on) { BitArraySetField(&lib->held, skill, 1, on ? 1 : 0); }

// Null when the skill has no entry. The pointer goes into the array, so don't keep it across
// StoreCopies or EraseCopies.
ChCliSkillCopies* FindCopies(ChCliSkillLibrary* lib, uint32_t skill) { return SortedFind(lib->copies, skill, SkillKey); }

// The lower bound is either the skill's own entry or the place where it belongs, which keeps the
// array sorted with one entry per skill. The binary searches depend on that order.
void StoreCopies(ChCliSkillLibrary* lib, uint32_t skill, uint32_t copies) {
    const uint32_t at = SortedLowerBound(lib->copies, skill, SkillKey);
    if (at < lib->copies.Count() && lib->copies[at].skill == skill)
        lib->copies[at].copies = copies;
    else
        ArrayInsertAt(&lib->copies, at, ChCliSkillCopies{skill, copies});
}

void EraseCopies(ChCliSkillLibrary* lib, uint32_t skill) {
    const uint32_t at = SortedLowerBound(lib->copies, skill, SkillKey);
    if (at < lib->copies.Count() && lib->copies[at].skill == skill) lib->copies.DeleteOrdered(at);
}

// The held bit decides first: without it the answer is 0 even if a count entry remains. A held
// skill without an entry has one copy.
uint32_t CopiesOf(const ChCliSkillLibrary& lib, uint32_t skill) {
    if (!Holds(lib, skill)) return 0;
    const ChCliSkillCopies* entry = SortedFind(lib.copies, skill, SkillKey);
    return entry ? entry->copies : 1;
}

bool LibrarySkill(uint32_t skill) { return skill != 0 && skill < ConstSkillCount; }

// The count comes from the message, so it is capped at the 128 words the record really has.
void ReplaceWords(TArray<uint32_t>* list, const MsgWords& m) {
    const uint32_t count = m.count < kMaxWords ? m.count : kMaxWords;
    list->Truncate(0);
    for (uint32_t i = 0; i < count; ++i) list->Add(m.words[i]);
}

// The message words become the bit set as they are, replacing the old set whole. Copy counts are
// not touched here.
void OnHeldSet(ChCliSkillLibrary* lib, const MsgWords& m) {
    ReplaceWords(&lib->held, m);
    // Skill 0 and ids past the table are never held: the library's readers would trip on them.
    bool stray = Holds(*lib, 0);
    SetHeld(lib, 0, false);
    // The last word can reach beyond the table, so each bit from ConstSkillCount up to the end of
    // the array is tested and cleared.
    for (uint32_t skill = ConstSkillCount; skill < 32 * lib->held.Count(); ++skill) {
        stray |= Holds(*lib, skill);
        if (Holds(*lib, skill)) SetHeld(lib, skill, false);
    }
    while (!lib->held.Empty() && *lib->held.Last() == 0) lib->held.Pop();
    if (stray) LogPrintfA(2, "ChCliSkillOnLibrary: skill 0 or ids beyond the table cleared from the held set");
    GameFrame().notify(kNoticeSetReplaced, nullptr);
}

// All checks come before the first change, so a dropped message leaves library and bar as they
// were.
void Replace(ChCliSkillState* state, const MsgReplace& m) {
    ChCliSkillLibrary* lib = &state->library;
    if (!LibrarySkill(m.newSkill) || !LibrarySkill(m.oldSkill) || m.newSkill == m.oldSkill)
        return Drop("ChCliSkillOnReplaceLib", "bad skill pair, new skill", m.newSkill);
    if (static_cast<int32_t>(m.copy) < 0) return Drop("ChCliSkillOnReplaceLib", "negative copy", m.copy);
    if (FindCopies(lib, m.newSkill)) return Drop("ChCliSkillOnReplaceLib", "new skill has copies already", m.newSkill);
    const uint32_t oldCopies = CopiesOf(*lib, m.oldSkill);
    // Copies are numbered from 0, so with 3 held, copy may be 0, 1 or 2. A skill that isn't held
    // has 0 copies, and any copy number is refused.
    if (m.copy >= oldCopies) return Drop("ChCliSkillOnReplaceLib", "copy not held of old skill", m.oldSkill);

    SetHeld(lib, m.newSkill, true);
    ChCliNotifyRecord(kNoticeCopyAdded, CopyNotice{m.newSkill, 0, -1});
    // A count of 2 or more can only have come from an entry, so FindCopies can't return null here.
    // The last copy takes the entry and the held bit with it.
    if (oldCopies >= 2) {
        --FindCopies(lib, m.oldSkill)->copies;
    } else {
        EraseCopies(lib, m.oldSkill);
        SetHeld(lib, m.oldSkill, false);
    }
    ChCliNotifyRecord(kNoticeCopyLeft, CopyLeft{m.oldSkill, m.copy});

    // ChCliSkillReplace on the controlled agent's bar.
    const AgentId agent = ChCliStateControlledAgent();
    if (ChCliSkillBar* bar = FindBar(state, agent)) {
        for (ChCliSkillSlot& slot : bar->slots) {
            if (slot.skill != m.oldSkill) continue;
            // Later copies move down to close the gap. If copy 1 of 0, 1, 2 is replaced, its slot
            // gets the new skill, the slot with copy 2 now holds copy 1, and copy 0 stays.
            if (slot.copy == m.copy)
                slot = {0, 0, 0, m.newSkill, 0};
            else if (slot.copy > m.copy)
                --slot.copy;
        }
        PreloadEffects(m.newSkill);
        PostSlotsChanged(agent);
    }
    ChPostValue(kNoticeReplaced, m.newSkill);
}

}  // namespace

namespace chskill {

// Messages 212, 215 and 220 have layouts of their own and return from the first switch; the rest
// share MsgCopies.
void OnLibraryMessage(ChCliSkillState* state, uint32_t msg, const void* record) {
    ChCliSkillLibrary* lib = &state->library;
    switch (msg) {
    case 212: return ReplaceWords(&lib->firstWords, ChCliRead<MsgWords>(record));
    case 215: return Replace(state, ChCliRead<MsgReplace>(record));
    case 220: return OnHeldSet(lib, ChCliRead<MsgWords>(record));
    default: break;
    }
    // 223 carries no copy count.
    MsgCopies m{};
    // For 223 just the first 8 bytes are read, as its record ends there. The count stays 0 from
    // the initializer and passes the limit below.
    std::memcpy(&m, record, msg == 223 ? offsetof(MsgCopies, copies) : sizeof m);
    if (!LibrarySkill(m.skill)) return Drop("ChCliSkillOnLibrary", "skill id outside 1..3409", m.skill);
    // A copy number travels in 16 bits beside its skill; a larger count would also
    // make message 223 announce billions of departures.
    if (m.copies > kMaxCopies) return Drop("ChCliSkillOnLibrary", "copies beyond 65535 for skill", m.skill);
    switch (msg) {
    case 221:
        if (!m.copies) return Drop("ChCliSkillOnLibAdd", "copies 0 for skill", m.skill);
        SetHeld(lib, m.skill, true);
        StoreCopies(lib, m.skill, m.copies);
        // The number of the newest copy is one less than the count: 3 copies give copy 2.
        return ChCliNotifyRecord(kNoticeCopyAdded, CopyNotice{m.skill, m.copies - 1, -1});
    case 222:
        // A count of 0 clears the bit, and 1 needs no entry because CopiesOf assumes it. No notice
        // is sent from here, unlike 221 and 223.
        SetHeld(lib, m.skill, m.copies != 0);
        if (m.copies > 1)
            StoreCopies(lib, m.skill, m.copies);
        else
            EraseCopies(lib, m.skill);
        return;
    case 223: {
        const ChCliSkillCopies* entry = FindCopies(lib, m.skill);
        // The count must be read before EraseCopies removes the entry it comes from.
        const uint32_t copies = entry ? entry->copies : 1;
        SetHeld(lib, m.skill, false);
        EraseCopies(lib, m.skill);
        // Copies leave from the highest number down, so 3 copies announce 2, 1, 0.
        for (uint32_t i = copies; i-- > 0;) ChCliNotifyRecord(kNoticeCopyLeft, CopyLeft{m.skill, i});
        return;
    }
    default: return;
    }
}

}  // namespace chskill

uint32_t ChCliSkillLibEnum(const ChCliSkillState* state, uint32_t* iterator, uint32_t* copies) {
    const ChCliSkillLibrary& lib = state->library;
    const uint32_t from = *iterator;
    // The search begins at the iterator's own bit: from 70 gives word 2 with the bits below 6
    // masked off.
    const int32_t found =
        from / 32 < lib.held.Count() ? BitArrayFindSet(lib.held, from / 32, ~0u << (from % 32)) : -1;
    // This covers both no bit found and bit 0, since 0 is the end mark for callers. The iterator
    // is left as it was.
    if (found <= 0) {
        *copies = 0;
        return 0;
    }
    const uint32_t skill = static_cast<uint32_t>(found);
    *copies = CopiesOf(lib, skill);
    *iterator = skill + 1;
    return skill;
}

uint32_t ChCliSkillLibCopies(const ChCliSkillState* state, uint32_t skill) { return CopiesOf(state->library, skill); }

bool ChCliSkillLibHolds(const ChCliSkillState* state, uint32_t skill) { return Holds(state->library, skill); }

void ChCliSkillLibClear(ChCliSkillState* state) {
    state->library.firstWords.Truncate(0);
    state->library.held.Truncate(0);
    state->library.copies.Truncate(0);
}
