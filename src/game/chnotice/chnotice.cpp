// The kept lists and values of the character notices and their getters.
#include "game/chnotice/chnotice.h"

#include <algorithm>
#include <cstddef>

#include "base/diag/log.h"
#include "client/download/dnapi.h"
#include "client/notify/uinotify.h"
#include "game/char/chcontext.h"
#include "game/host/soundops.h"
#include "text/skill/constskill.h"

namespace {

constexpr uint32_t kPreloadFlags = DnFlagTop | DnFlagNoDeps;  // 0x14
constexpr uint32_t kSound3dFlags = 1;
constexpr float kAltitudeRadius = 1.0f;

// Binary search over the half-open range lo to hi; the list must be sorted ascending by the key.
// Returns the first position whose key is not below the wanted one, or Count() when there is none.
// With keys 3, 7, 9 and key 7, mid is 1 and hi becomes 1, then mid is 0 and lo becomes 1, so the
// result is 1.
template <class T, class Key>
uint32_t Lower(const TArray<T>& t, uint32_t key, Key key_of) {
    uint32_t lo = 0, hi = t.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (key_of(t[mid]) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Gives the place where the id is or would be inserted, so callers must check the bound and then
// the id itself.
uint32_t FlagAt(const ChCliNoticeState& s, uint32_t id) {
    return Lower(s.flags, id, [](const ChCliFlagEntry& e) { return e.id; });
}

// The pointer aims into the list's own storage, so it must not be kept across an add or a reset.
ChCliFlagEntry* FindFlag(ChCliNoticeState& s, uint32_t id) {
    const uint32_t at = FlagAt(s, id);
    return at < s.flags.Count() && s.flags[at].id == id ? &s.flags[at] : nullptr;
}

// Inserts the key into a sorted word list; false when present.
bool InsertSorted(TArray<uint32_t>& list, uint32_t key) {
    const uint32_t at = Lower(list, key, [](uint32_t w) { return w; });
    if (at < list.Count() && list[at] == key) return false;
    const uint32_t count = list.Count();
    // Adding grows the list by one slot so the tail can shift up. Inserting 7 into 3, 9 gives at =
    // 1 and count = 2: the list becomes 3, 9, 7, then 3, 9, 9, then 3, 7, 9. When the key belongs
    // at the end, nothing is moved.
    list.Add(key);
    list.MoveElements(at + 1, at, count - at);
    list[at] = key;
    return true;
}

// The stops must come before the list is emptied, since the handles kept here are what the sounds
// are stopped by.
void StopSounds(ChCliNoticeState& s) {
    for (GameSoundId h : s.sounds) GameSound().stop(h, ChCliSoundFadeMs);
    s.sounds.SetCapacity(0, 0);
}

}  // namespace

void ChCliOnWorldOrigin(ChCliNoticeState& s, PathPosition p) {
    // Stored before the post because the payload points at the kept value itself.
    s.origin = p;
    ChPost(UiNotifyWorldOrigin, &s.origin);
}

bool ChCliOnFilePreload(ChCliNoticeState& s, uint32_t fileId) {
    const uint32_t at = Lower(s.preload, fileId, [](uint32_t w) { return w; });
    // A repeat is turned away before the bound is tested, so asking again with a full list logs
    // nothing.
    if (at < s.preload.Count() && s.preload[at] == fileId) return false;
    if (s.preload.Count() >= ChCliPreloadMax) {
        LogPrintfA(2, "ChCliOnFilePreload (file %u): %u files already asked for, dropped", fileId, ChCliPreloadMax);
        return false;
    }
    // The result can be ignored: the search above has already ruled out a duplicate.
    InsertSorted(s.preload, fileId);
    DnRequestFiles(1, &fileId, kPreloadFlags);
    return true;
}

// This list lives in the character context, not in the notice state, so ChCliNoticeReset leaves it
// alone. False means either a full list or an agent already flagged, and no notice goes out in
// either case.
bool ChCliOnFlaggedAgent(AgentId agent) {
    TArray<AgentId>& list = ChCliGetContext()->flaggedAgents;
    if (list.Count() >= ChCliFlaggedAgentMax) {
        LogPrintfA(2, "ChCliOnFlaggedAgent (agent %u): %u agents flagged, dropped", agent, ChCliFlaggedAgentMax);
        return false;
    }
    if (!InsertSorted(list, agent)) return false;
    const uint32_t payload[1] = {agent};
    ChPost(UiNotifyAgentFlagged, payload);
    return true;
}

// Pairs stay in arrival order, hence the linear search. A known key is updated even when the list
// is full; only a new key can be dropped. The notice is posted for an unchanged value too.
bool ChCliOnKeyValue(uint32_t key, uint32_t value) {
    TArray<ChCliKeyValue>& list = ChCliGetContext()->keyValues;
    ChCliKeyValue* found =
        std::find_if(list.begin(), list.end(), [key](const ChCliKeyValue& p) { return p.key == key; });
    if (found != list.end()) {
        found->value = value;
    } else if (list.Count() >= ChCliKeyValueMax) {
        LogPrintfA(2, "ChCliOnKeyValue (key %u): %u pairs held, dropped", key, ChCliKeyValueMax);
        return false;
    } else {
        list.Add({key, value});
    }
    const uint32_t payload[2] = {key, value};
    ChPost(UiNotifyKeyValue, payload);
    return true;
}

// Collects silently; the windows hear of the entries only when ChCliOnEntryListDone posts them
// together.
bool ChCliOnEntryListAdd(ChCliNoticeState& s, const uint32_t (&words)[4]) {
    if (s.entries.Count() >= ChCliEntryListMax) {
        LogPrintfA(2, "ChCliOnEntryListAdd: %u entries collected, dropped", ChCliEntryListMax);
        return false;
    }
    s.entries.Add({{words[0], words[1], words[2], words[3], 0, 0, 0, 0}});
    return true;
}

void ChCliOnEntryListDone(ChCliNoticeState& s, uint32_t a, ChText text) {
    // The notice borrows the list's storage, so the post must come before the list is emptied, and
    // a listener that needs the entries later must copy them. An empty list is sent as count 0
    // with a null pointer.
    const ChCliEntryListDoneNotice n{text.data, s.entries.Count(), s.entries.Count() ? s.entries.Data() : nullptr, a};
    ChPost(UiNotifyEntryListDone, &n);
    s.entries.SetCapacity(0, 0);
}

bool ChCliOnPlaySound(ChCliNoticeState& s, PathPosition p, uint32_t fileId) {
    // A long stay outlives its oldest sounds: the oldest makes room for the new one.
    if (s.sounds.Count() >= ChCliSoundMax) {
        GameSound().stop(s.sounds[0], ChCliSoundFadeMs);
        // The ordered delete keeps the handles in the order they were started, so index 0 stays
        // the oldest.
        s.sounds.DeleteOrdered(0);
    }
    const float z = GameMap().altitudeAt(p, kAltitudeRadius);
    const GameSoundId sound = GameSound().create3d(fileId, kSound3dFlags, p.x, p.y, z);
    // A sound that could not be created leaves no handle to stop later; the function still reports
    // true.
    if (sound != GameSoundNone) s.sounds.Add(sound);
    return true;
}

// Drops only the texts, the flag entries and the context's last sent position; the other lists and
// values stay. The post comes last, so a listener that enumerates finds the lists already empty.
void ChCliOnReset172(ChCliNoticeState& s) {
    s.texts.SetCapacity(0, 0);
    s.flags.SetCapacity(0, 0);
    ChCliGetContext()->lastSent = PathPositionNone();
    ChPost(UiNotifyCharReset, nullptr);
}

bool ChCliOnTextListAdd(ChCliNoticeState& s, ChText text, uint32_t value) {
    if (s.texts.Count() >= ChCliTextListMax) {
        LogPrintfA(2, "ChCliOnTextListAdd: %u texts held, dropped", ChCliTextListMax);
        return false;
    }
    s.texts.Add(ChCliTextListEntry{});
    // The entry is filled in place, so the notice's text pointer refers to the kept copy and not
    // to the caller's text.
    ChCliTextListEntry& e = *s.texts.Last();
    e.value = value;
    e.text.Set(text);
    const ChCliTextNotice n{e.text.Get(), value};
    ChPost(UiNotifyTextListAdded, &n);
    return true;
}

void ChCliOnTextListClear(ChCliNoticeState& s) {
    s.texts.SetCapacity(0, 0);
    ChPost(UiNotifyTextListCleared, nullptr);
}

// An id already held is refused and keeps its old text and flags; changes go through
// ChCliOnFlagMark and ChCliOnFlagText.
bool ChCliOnFlagAdd(ChCliNoticeState& s, uint32_t id, uint32_t flags, ChText text) {
    const uint32_t at = FlagAt(s, id);
    if (at < s.flags.Count() && s.flags[at].id == id) return false;
    if (s.flags.Count() >= ChCliFlagEntryMax) {
        LogPrintfA(2, "ChCliOnFlagAdd (id %u): %u entries held, dropped", id, ChCliFlagEntryMax);
        return false;
    }
    const uint32_t count = s.flags.Count();
    // One default entry at the end makes room to shift the tail up, which keeps the list sorted by
    // id for FindFlag.
    s.flags.Add(ChCliFlagEntry{});
    s.flags.MoveElements(at + 1, at, count - at);
    ChCliFlagEntry& e = s.flags[at];
    // After a shift this slot is the former place of another entry, so it starts again from
    // defaults before its fields are set.
    e = ChCliFlagEntry{};
    e.id = id;
    e.flags = flags;
    e.text.Set(text);
    const ChCliFlagEntryNotice n{id, e.text.Get(), flags};
    ChPost(UiNotifyFlagEntryAdded, &n);
    return true;
}

bool ChCliOnFlagMark(ChCliNoticeState& s, uint32_t id) {
    ChCliFlagEntry* e = FindFlag(s, id);
    if (!e) return false;
    // Only the mark bit is added: flags 0x5 become 0x7. Marking twice changes nothing but posts
    // again.
    e->flags |= ChCliFlagEntryMarked;
    const uint32_t payload[1] = {id};
    ChPost(UiNotifyFlagEntryMarked, payload);
    return true;
}

bool ChCliOnFlagText(ChCliNoticeState& s, uint32_t id, ChText text) {
    ChCliFlagEntry* e = FindFlag(s, id);
    if (!e) return false;
    e->text.Set(text);
    // The notice carries only the id; the new text is read through ChCliFindFlagEntry.
    const uint32_t payload[1] = {id};
    ChPost(UiNotifyFlagEntryText, payload);
    return true;
}

void ChCliOnBitSet251(ChCliNoticeState& s, ChWords words) { ChWordsAssign(s.bits251, words); }

void ChCliOnBit252(ChCliNoticeState& s, uint32_t bit, uint32_t b, uint32_t c) {
    // Keeps the low 16 bits, so 0x10005 sets bit 5 and the index can't exceed 65535.
    bit &= 0xFFFF;
    ChBitSet(s.bits251, bit);
    const ChCliEntry entry{{4, b, 0, c}};
    const ChCliEntryListNotice n{0, 1, &entry};
    ChPost(UiNotifyBit252, &n);
}

void ChCliOnNotify126(const ChCliNotice126& record) { ChPost(UiNotifyNotice126, &record); }

void ChCliGetWorldOrigin(const ChCliNoticeState& s, PathPosition* out) { *out = s.origin; }

// The iterator is a plain index that starts at 0, and the text handed out belongs to the kept
// entry.
uint32_t ChCliEnumTextList(const ChCliNoticeState& s, uint32_t* iterator, ChCliTextNotice* out) {
    if (*iterator >= s.texts.Count()) {
        *out = {nullptr, 0};
        return 0;
    }
    const ChCliTextListEntry& e = s.texts[(*iterator)++];
    *out = {e.text.GetOrEmpty(), e.value};
    return 1;
}

// Ids come out ascending, with 0xFFFFFFFF as the end mark. An insert during a walk can repeat an
// id: after 3 and 7 the iterator is 2, and adding 5 moves 7 to that index.
uint32_t ChCliEnumFlags(const ChCliNoticeState& s, uint32_t* iterator) {
    return *iterator < s.flags.Count() ? s.flags[(*iterator)++].id : 0xFFFFFFFF;
}

const ChCliFlagEntry* ChCliFindFlagEntry(const ChCliNoticeState& s, uint32_t id) {
    // The cast only lets the const lookup share FindFlag; nothing is written and the result is
    // const again.
    return FindFlag(const_cast<ChCliNoticeState&>(s), id);
}

AgentId ChCliEnumFlaggedAgents(uint32_t* iterator) {
    const TArray<AgentId>& list = ChCliGetContext()->flaggedAgents;
    return *iterator < list.Count() ? list[(*iterator)++] : 0;
}

// A stored value of 0 looks the same as a missing key.
uint32_t ChCliGetKeyValue(uint32_t key) {
    for (const ChCliKeyValue& p : ChCliGetContext()->keyValues)
        if (p.key == key) return p.value;
    return 0;
}

const TArray<uint32_t>* ChCliGetBitSet251(const ChCliNoticeState& s) { return &s.bits251; }

// The enumeration keys are the row's chapter word (byte 8) and its profession (byte
// 40); byte 51 holds 1 for a skill that may stand in a template.
static_assert(offsetof(SkillRow, chapter) == 8 && offsetof(SkillRow, profession) == 40);
static_assert(offsetof(SkillRow, value18) == 51);

// Start with the iterator at 0; the search begins one above it, so skill id 0 is never returned.
// When nothing is left, both the iterator and the out value keep what they had.
uint32_t ChCliEnumSkillsOf(uint32_t chapter, uint32_t profession, uint32_t* iterator, uint32_t* skill) {
    if (*iterator >= ConstSkillCount) return 0;  // also keeps the step below from wrapping
    for (SkillId id = *iterator + 1; id < ConstSkillCount; ++id) {
        const SkillRow* row = ConstGetSkill(id);
        if (row->value18 == 1 && row->chapter == chapter && row->profession == profession) {
            *iterator = *skill = id;
            return 1;
        }
    }
    return 0;
}

// Posts no notice, and leaves the flagged agents and key/value pairs of the character context
// untouched.
void ChCliNoticeReset(ChCliNoticeState& s) {
    s.origin = PathPositionNone();
    s.entries.SetCapacity(0, 0);
    s.texts.SetCapacity(0, 0);
    s.flags.SetCapacity(0, 0);
    s.preload.SetCapacity(0, 0);
    s.word112 = s.word124 = 0;
    StopSounds(s);
    s.pair253[0] = s.pair253[1] = 0;
    // The 251 set stays for the next server.
}
