// The account-wide unlocks: flags, PvP upgrades with their data words, skills.
// Records come as the catalogue unpacks them (a word per number, a count word before
// an array or a repeat). Upgrade data is kept compact: a re-sent or removed upgrade
// gives its words back, so a server repeating itself cannot grow the array.
#include <algorithm>
#include <cstring>

#include "base/diag/log.h"
#include "game/account/acctcli.h"
#include "game/account/acctcli_internal.h"
#include "game/host/frameops.h"
#include "game/item/item.h"
#include "text/item/constitempvp.h"

namespace {

// Applies unlock messages to three stores in the client context: account flags, skills and PvP
// upgrades. AcctCliOnUnlockMessage picks the handler by message id, the handler changes the state
// before it notifies, and the getters read that same state. A full upgrade list gathers in
// `pending` and replaces `upgrades` only at its end message, so readers keep the old set until
// then. An upgrade set joins a bit per upgrade, an index sorted by upgrade and one shared word
// array. A set bit must have an index entry, even one with no words.
constexpr uint32_t kFlagWords = 8;
// Limits are in 32-bit words, so 128 words hold 4096 skill bits and the 8 flag words hold 256.
constexpr uint32_t kSkillWords = 128;
constexpr uint32_t kUpgradeWords = 64;

void SetBit(BitArray* set, uint32_t bit, uint32_t value) { BitArraySetField(set, bit, 1, value); }

// A bit past the stored words reads as clear, so a short or empty array needs no special case. Bit
// 70 is bit 6 of word 2.
bool TestBit(const BitArray& set, uint32_t bit) {
    return bit / 32 < set.Count() && (set[bit / 32] >> (bit % 32) & 1);
}

std::vector<AcctUpgradeEntry>::iterator Lower(AcctUpgradeSet& set, uint32_t upgrade) {
    return std::lower_bound(set.index.begin(), set.index.end(), upgrade,
                            [](const AcctUpgradeEntry& e, uint32_t key) { return e.upgrade < key; });
}

// The pointer leads into `index`, so an insert or erase there ends its use.
AcctUpgradeEntry* FindEntry(AcctUpgradeSet& set, uint32_t upgrade) {
    auto it = Lower(set, upgrade);
    return it != set.index.end() && it->upgrade == upgrade ? &*it : nullptr;
}

// Gives an entry's words back to the data array; later entries move down.
void ReleaseWords(AcctUpgradeSet& set, const AcctUpgradeEntry& entry) {
    if (entry.count == 0) return;
    set.data.erase(set.data.begin() + entry.offset, set.data.begin() + entry.offset + entry.count);
    // Ranges do not overlap, so an entry that starts later starts at least `count` words later and
    // the subtraction cannot wrap. With A at 0 (2 words) and B at 2 (3 words), releasing A moves B
    // to 0.
    for (AcctUpgradeEntry& e : set.index)
        if (e.offset > entry.offset) e.offset -= entry.count;
}

void Clear(AcctUpgradeSet& set) {
    set.bits = BitArray();
    set.index.clear();
    set.data.clear();
}

void ReplaceBits(BitArray* set, const uint8_t* record, uint32_t maxWords) {
    uint32_t count = 0;
    std::memcpy(&count, record + 4, 4);
    count = std::min(count, maxWords);
    BitArraySetBytes(set, record + 8, 4 * count);
}

void OnUpgradeSet(const uint8_t* record) {
    struct {
        uint32_t msg, upgrade, quiet, count, words[kUpgradeWords];
    } m;
    std::memcpy(&m, record, sizeof m);
    if (m.upgrade >= ConstPvpUpgradeCount) {
        LogPrintfA(2, "AcctCliOnUpgradeSet: upgrade %u beyond the table, dropped", m.upgrade);
        return;
    }
    AcctUpgradeSet& set = AcctCtx().upgrades;
    SetBit(&set.bits, m.upgrade, 1);
    if (AcctUpgradeEntry* entry = FindEntry(set, m.upgrade); entry && entry->count == m.count) {
        std::copy(m.words, m.words + m.count, set.data.begin() + entry->offset);
    } else {
        if (entry) {
            // Copied because the erase shifts another entry under the pointer. ReleaseWords then
            // adjusts just the entries that stay.
            const AcctUpgradeEntry old = *entry;
            set.index.erase(set.index.begin() + (entry - set.index.data()));
            ReleaseWords(set, old);
        }
        // Taken after the release, so it is the end of the shortened array. Data follows arrival
        // order while the index stays sorted by upgrade.
        const auto offset = static_cast<uint32_t>(set.data.size());
        set.index.insert(Lower(set, m.upgrade), AcctUpgradeEntry{m.upgrade, offset, m.count});
        set.data.insert(set.data.end(), m.words, m.words + m.count);
    }
    // A quiet set still changes the state and only skips the notice.
    if (m.quiet) return;
    AcctUpgradeNotice notice{m.upgrade, nullptr, nullptr, ConstGetPvpUpgrade(m.upgrade)->file};
    // Must follow the store above: with the bit set, the texts come from the words just received
    // and not from the table's modifiers.
    AcctCliGetUnlockData(m.upgrade, 1, &notice.text, &notice.description);
    GameFrame().notify(AcctNotifyUpgradeSet, &notice);
}

void OnUpgradeListEntry(const uint8_t* record) {
    struct {
        uint32_t msg, upgrade, count, words[kUpgradeWords];
    } m;
    std::memcpy(&m, record, sizeof m);
    AcctUpgradeSet& set = AcctCtx().pending;
    // Lookups search the list, so it must arrive in ascending order.
    if (m.upgrade >= ConstPvpUpgradeCount || (!set.index.empty() && set.index.back().upgrade >= m.upgrade)) {
        LogPrintfA(2, "AcctCliOnUpgradeListEntry: upgrade %u out of order or beyond the table, dropped", m.upgrade);
        return;
    }
    SetBit(&set.bits, m.upgrade, 1);
    // Appending keeps the index sorted because the test above refuses duplicates as well: after 5,
    // another 5 or a 3 is dropped and a 9 is taken.
    set.index.push_back(AcctUpgradeEntry{m.upgrade, static_cast<uint32_t>(set.data.size()), m.count});
    set.data.insert(set.data.end(), m.words, m.words + m.count);
}

void OnUpgradeListEnd() {
    AcctCliContext& c = AcctCtx();
    // The list replaces everything, including single sets and clears that reached the live set
    // while it was arriving. An end without entries leaves no upgrades.
    c.upgrades = std::move(c.pending);
    // A moved-from container has no promised contents, so it is emptied before the next list
    // begins.
    Clear(c.pending);
    c.loaded = 1;
    GameFrame().notify(AcctNotifyUpgradesCommitted, nullptr);
}

void OnUpgradeClear(uint32_t upgrade) {
    AcctUpgradeSet& set = AcctCtx().upgrades;
    // An upgrade that is not held, or an id past the stored bits, causes neither a change nor a
    // notice.
    if (!TestBit(set.bits, upgrade)) return;
    SetBit(&set.bits, upgrade, 0);
    if (AcctUpgradeEntry* entry = FindEntry(set, upgrade)) {
        const AcctUpgradeEntry old = *entry;
        set.index.erase(set.index.begin() + (entry - set.index.data()));
        ReleaseWords(set, old);
    }
    AcctNotify(AcctNotifyUpgradeRemoved, {upgrade});
}

}  // namespace

bool AcctCliOnUnlockMessage(uint32_t id, const uint8_t* record) {
    AcctCliContext& c = AcctCtx();
    uint32_t w[5] = {};
    // Copies just the fields used below: 20 bytes for 24, 8 for 29, 4 for 17 to 19. For other ids
    // w stays zero.
    std::memcpy(w, record + 4, id == 24 ? 20 : id == 29 ? 8 : id == 17 || id == 18 || id == 19 ? 4 : 0);
    switch (id) {
    case 17:
        SetBit(&c.flags, w[0], 0);
        AcctNotify(AcctNotifyFlagCleared, {w[0]});
        return true;
    case 18: OnUpgradeClear(w[0]); return true;
    case 19:
        SetBit(&c.skills, w[0], 0);
        AcctNotify(AcctNotifySkillCleared, {w[0]});
        return true;
    case 24:
        SetBit(&c.flags, w[0], 1);
        if (!w[4]) AcctNotify(AcctNotifyFlagSet, {w[0], w[1], w[2], w[3]});
        return true;
    case 25:
        ReplaceBits(&c.flags, record, kFlagWords);
        GameFrame().notify(AcctNotifyFlagsReplaced, nullptr);
        return true;
    case 26: OnUpgradeSet(record); return true;
    case 27: OnUpgradeListEntry(record); return true;
    case 28: OnUpgradeListEnd(); return true;
    case 29:
        SetBit(&c.skills, w[0], 1);
        if (!w[1]) AcctNotify(AcctNotifySkillSet, {w[0], w[1]});
        return true;
    case 30:
        ReplaceBits(&c.skills, record, kSkillWords);
        GameFrame().notify(AcctNotifySkillsReplaced, nullptr);
        return true;
    default: return false;
    }
}

void AcctCliDropPendingUpgrades() { Clear(AcctCtx().pending); }

const BitArray& AcctCliGetUpgradeUnlockBits() { return AcctCtx().upgrades.bits; }
const BitArray& AcctCliGetSkillUnlockBits() { return AcctCtx().skills; }
const BitArray& AcctCliGetUnlockFlags() { return AcctCtx().flags; }
uint32_t AcctCliUpgradeUnlocksLoaded() { return AcctCtx().loaded; }

uint32_t AcctCliUpgradeDataWords() {
    const AcctCliContext& c = AcctCtx();
    return static_cast<uint32_t>(c.upgrades.data.size() + c.pending.data.size());
}

// The pointer leads into the shared array, so it holds only until the next upgrade set, clear or
// list end. An upgrade without words gives null and a count of 0, the same as one not unlocked.
const uint32_t* AcctCliGetUpgradeWords(uint32_t upgrade, uint32_t* count) {
    AcctUpgradeSet& set = AcctCtx().upgrades;
    const AcctUpgradeEntry* entry = TestBit(set.bits, upgrade) ? FindEntry(set, upgrade) : nullptr;
    *count = entry ? entry->count : 0;
    return entry && entry->count ? set.data.data() + entry->offset : nullptr;
}

void AcctCliGetUnlockData(uint32_t upgrade, uint32_t flags, const char16_t** text, const char16_t** description) {
    ED_ASSERT_MSG(text && description, "AcctCliGetUnlockData: null output");
    *text = nullptr;
    *description = nullptr;
    AcctUpgradeSet& set = AcctCtx().upgrades;
    if (!TestBit(set.bits, upgrade)) {
        // A locked upgrade is described with the table's own modifiers.
        const PvpUpgradeRow* row = ConstGetPvpUpgrade(upgrade);
        ItCliGetPvpUpgradeText(upgrade, flags, row->modifierCount, row->modifiers, text, description);
        return;
    }
    const AcctUpgradeEntry* entry = FindEntry(set, upgrade);
    ED_ASSERT_MSG(entry, "AcctCliGetUnlockData: unlocked upgrade without data");
    ItCliGetPvpUpgradeText(upgrade, flags, entry->count, set.data.data() + entry->offset, text, description);
}
