// The feat lists (messages 401 and 402) and the observable-match list (411 and 412)
// with their requests, and the reset of every list the mission context keeps.
#include <cstring>
#include <iterator>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/time/time.h"
#include "client/catalog/catalog.h"
#include "game/host/frameops.h"
#include "game/mission/mscli_internal.h"

// Collects server records into lists and tells listeners when a list is whole, not at each record.
// Feat entries go straight into their group, and the group's complete flag makes the next 401
// start it afresh. Matches are gathered in a separate vector that replaces the readable one in a
// single step on 412. Both sit in the mission context's MsListsState, and a pointer from a getter
// dies when its entry or list is replaced. The two list requests answer from what is held while it
// is recent and send a record otherwise.
void MsTourneyInstallRoutes();
void MsNoticeInstallRoutes();

namespace {

constexpr uint32_t kFeatsComplete = 0x10000084;
constexpr uint32_t kMatchList = 0x1000010C;

#pragma pack(push, 1)
// 401: category, value A, sub-key, index, value B, text, name count, the names.
struct MsgFeat {
    uint32_t msg, category, valueA, subKey, index, valueB;
    char16_t text[64];
    uint32_t nameCount;
    char16_t names[8][20];
};
struct MsgTeam {
    uint32_t flags, byte2, bytes3[5], value16, lastByte;
    char16_t name[48];
};
// 411: match id, values 1 to 5, team count, the teams.
struct MsgMatch {
    uint32_t msg, id, value1, value2, value3, value4, value5, teamCount;
    MsgTeam teams[2];
};
#pragma pack(pop)
static_assert(sizeof(MsgFeat) == 24 + 128 + 4 + 320 && sizeof(MsgTeam) == 36 + 96);
static_assert(sizeof(MsgMatch) == 32 + 2 * 132);

template <class T>
T FeatRead(const void* record) {
    T value{};
    std::memcpy(&value, record, sizeof value);
    return value;
}

MsListsState& FeatLists() { return MsCliGet()->lists; }
void FeatNotify(uint32_t code, const void* payload = nullptr) { GameFrame().notify(code, payload); }
// Category 2 with sub-key 5 gives 0x20005. The mask keeps a sub-key above 0xFFFF from spilling
// into the category half.
uint32_t Key(uint32_t category, uint32_t subKey) { return (category << 16) | (subKey & 0xFFFF); }

// Stops at a zero or at units - 1, so a field filled without a terminator yields at most 63 units
// of a 64-unit text and 19 of a 20-unit name.
std::u16string Terminated(const char16_t* text, uint32_t units) {
    uint32_t n = 0;
    while (n + 1 < units && text[n]) ++n;
    return std::u16string(text, n);
}

uint32_t OnFeat(const void* record, void*) {
    const auto m = FeatRead<MsgFeat>(record);
    MsListsState& s = FeatLists();
    const uint32_t key = Key(m.category, m.subKey);
    auto it = s.feats.find(key);
    if (it == s.feats.end()) {
        if (s.feats.size() >= MsFeatGroupLimit) {
            LogPrintfA(2, "MsCliOnFeat: more than %u feat groups, message dropped", MsFeatGroupLimit);
            return 1;
        }
        it = s.feats.emplace(key, MsFeatGroup{}).first;
        it->second.category = m.category;
        it->second.subKey = m.subKey;
    }
    MsFeatGroup& g = it->second;
    // A complete group belongs to an earlier answer, so the first 401 after a 402 empties it.
    // Otherwise old entries past the end of a shorter new list would remain.
    if (g.complete) {
        g.entries.clear();
        g.complete = false;
    }
    auto e = std::make_unique<MsFeatEntry>();
    e->category = m.category, e->valueA = m.valueA, e->subKey = m.subKey, e->index = m.index, e->valueB = m.valueB;
    e->nameCount = m.nameCount < 8 ? m.nameCount : 8;
    // One buffer: the text and the names, each terminated; pointers are set once it is whole.
    std::u16string& b = e->buffer;
    b = Terminated(m.text, 64);
    b.push_back(0);
    // Offsets are kept instead of pointers because an append may reallocate the buffer. With text
    // AB and name C the buffer is A, B, 0, C, 0 and the name's offset is 3.
    size_t offsets[8] = {};
    for (uint32_t k = 0; k < e->nameCount; ++k) {
        offsets[k] = b.size();
        b += Terminated(m.names[k], 20);
        b.push_back(0);
    }
    // The entry is on the heap and its string does not change again, so these pointers survive the
    // move of the unique_ptr into the group.
    e->text = b.data();
    for (uint32_t k = 0; k < 8; ++k) e->names[k] = k < e->nameCount ? b.data() + offsets[k] : nullptr;
    if (g.entries.size() <= m.index) g.entries.resize(m.index + 1);
    g.entries[m.index] = std::move(e);  // an older entry at the index is freed
    return 1;
}

uint32_t OnFeatsComplete(const void* record, void*) {
    const auto m = FeatRead<MsgFeat>(record);
    auto it = FeatLists().feats.find(Key(m.category, m.valueA));  // 402: category, sub-key
    if (it == FeatLists().feats.end()) return 1;
    MsFeatGroup& g = it->second;
    // A group still marked complete has had no 401 since its last 402, so this answer is an empty
    // list and the old entries go.
    if (g.complete) g.entries.clear();
    g.complete = true;
    g.completedAt = TimeGetMs();
    const uint32_t payload[2] = {g.category, g.subKey};
    FeatNotify(kFeatsComplete, payload);
    return 1;
}

uint32_t OnMatch(const void* record, void*) {
    const auto m = FeatRead<MsgMatch>(record);
    MsListsState& s = FeatLists();
    if (s.gathering.size() >= MsMatchLimit) {
        LogPrintfA(2, "MsCliOnMatch: more than %u gathered matches, message dropped", MsMatchLimit);
        return 1;
    }
    auto r = std::make_unique<MsMatch>();
    *r = MsMatch{m.id, m.value1, m.value2, m.value3, m.value4, m.value5, m.teamCount < 2 ? m.teamCount : 2, {}, {}};
    size_t offsets[2] = {};
    for (uint32_t k = 0; k < r->teamCount; ++k) {
        const MsgTeam& t = m.teams[k];
        MsMatchTeam& out = r->teams[k];
        // The two low bits of flags become separate fields: 2 gives flag0 = 0 and flag1 = 1. The
        // name stays null until the shared buffer is whole.
        out = {t.byte2, t.flags & 1, (t.flags >> 1) & 1, {}, t.value16, t.lastByte, nullptr};
        std::copy(std::begin(t.bytes3), std::end(t.bytes3), out.bytes3);
        offsets[k] = r->names.size();
        r->names += Terminated(t.name, 48);
        r->names.push_back(0);
    }
    for (uint32_t k = 0; k < r->teamCount; ++k) r->teams[k].name = r->names.data() + offsets[k];
    s.gathering.push_back(std::move(r));
    return 1;
}

uint32_t OnMatchCommit(const void*, void*) {
    MsListsState& s = FeatLists();
    // The index holds raw pointers into the old list, so it is emptied before the assignment below
    // frees those matches.
    s.matchById.clear();
    s.matches = std::move(s.gathering);
    s.gathering.clear();
    for (const auto& r : s.matches) s.matchById.emplace(r->id, r.get());  // the first of an id is found
    FeatNotify(kMatchList);
    return 1;
}

const CatRoute kFeatRoutes[] = {
    {401, &OnFeat}, {402, &OnFeatsComplete}, {411, &OnMatch}, {412, &OnMatchCommit},
};

}  // namespace

void MsListsInstallRoutes() {
    CatGameRoutesInstall(kFeatRoutes, uint32_t(std::size(kFeatRoutes)));
    MsTourneyInstallRoutes();
    MsManifestInstallRoutes();
    MsNoticeInstallRoutes();
}

// Besides freeing the lists this drops matchRequested, so the next MsCliRequestMatchList sends at
// once.
void MsListsClear(MsListsState* s) { *s = MsListsState{}; }

// Null stands for an unknown group, an index past the end, or a slot whose 401 has not come yet.
// The complete flag is not checked, so a list still arriving can be read in part.
const MsFeatEntry* MsCliGetFeat(uint32_t category, uint32_t subKey, uint32_t index) {
    auto it = FeatLists().feats.find(Key(category, subKey));
    if (it == FeatLists().feats.end() || index >= it->second.entries.size()) return nullptr;
    return it->second.entries[index].get();
}

void MsCliRequestFeats(uint32_t category, uint32_t subKey) {
    auto it = FeatLists().feats.find(Key(category, subKey));
    // Unsigned subtraction stays right when the ms counter wraps. A list completed at 1000 is
    // reused up to 60999 and requested again from 61000.
    if (it != FeatLists().feats.end() && it->second.complete && TimeGetMs() - it->second.completedAt < MsFeatFreshMs) {
        const uint32_t payload[2] = {category, subKey};
        FeatNotify(kFeatsComplete, payload);
        return;
    }
    const uint32_t m[3] = {144, category & 0xFFFF, subKey & 0xFF};
    MsCliSendRecord(m, sizeof m);
}

const MsMatch* MsCliGetMatch(uint32_t n) { return n < FeatLists().matches.size() ? FeatLists().matches[n].get() : nullptr; }

const MsMatch* MsCliFindMatch(uint32_t id) {
    auto it = FeatLists().matchById.find(id);
    return it == FeatLists().matchById.end() ? nullptr : it->second;
}

uint32_t MsCliGetMatchCount() { return uint32_t(FeatLists().matches.size()); }

void MsCliObserveMatch(uint32_t id) {
    ED_ASSERT_MSG(MsCliFindMatch(id) != nullptr, "MsCliObserveMatch: the match is not listed");
    const uint32_t m[2] = {145, id};
    MsCliSendRecord(m, sizeof m);
}

void MsCliRequestMatchList() {
    MsListsState& s = FeatLists();
    const uint32_t now = TimeGetMs();
    // The age counts from the sending of the request, not from its answer. The separate flag is
    // needed because a matchRequestAt of 0 is also a possible time.
    if (s.matchRequested && now - s.matchRequestAt < MsMatchListRefreshMs) {
        FeatNotify(kMatchList);
        return;
    }
    const uint32_t id = 147;
    MsCliSendRecord(&id, sizeof id);
    s.matchRequested = true;
    s.matchRequestAt = now;
}
