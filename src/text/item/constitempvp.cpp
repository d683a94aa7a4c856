/*
 * Serves the PvP item and upgrade rows, each pointing at its run of modifier words in one shared
 * array. The generated sources hold a first index and a count; checks on them run at compile time,
 * then the builders copy the words into a plain array and turn each first index into a pointer. A
 * reader may walk a list by its count or up to the end word, because the checks prove that both
 * stop at the same place.
 */
#include "text/item/constitempvp.h"

#include <iterator>

#include "text/const/consttable.h"
#include "text/item/constitem_internal.h"
#include "text/item/itemmod.h"

namespace {

struct ModifierWordRow {
    uint32_t word;
};
struct PvpItemSource {
    uint32_t file, name, kind, subkind, profession, value, flags, first, count;
};
struct PvpUpgradeSource {
    uint32_t file, name, kind, value, flags, value2, profession, upgrade, first, count;
};

#include "constgen/pvpitem.inc"
#include "constgen/pvpmod.inc"
#include "constgen/pvpupgrade.inc"

constexpr uint32_t kWordCount = std::size(kPvpModifierWords);
static_assert(std::size(kPvpItemSources) == ConstPvpItemCount);
static_assert(std::size(kPvpUpgradeSources) == ConstPvpUpgradeCount);
static_assert(ListsInPool(kPvpItemSources, kPvpModifierWords));
static_assert(ListsInPool(kPvpUpgradeSources, kPvpModifierWords));

// Each list: count sound modifier words, then the end word.
template <class Row, size_t N>
constexpr bool ListsAreSound(const Row (&rows)[N]) {
    for (const Row& row : rows) {
        // Equality fails too, because the end word at first + count must also lie in the pool:
        // first 10 and count 3 need 14 words. ListsInPool has already bounded both numbers, so the
        // sum can't wrap.
        if (row.first + row.count >= kWordCount) return false;
        for (uint32_t i = 0; i < row.count; ++i) {
            const uint32_t word = kPvpModifierWords[row.first + i].word;
            // ItemModIsSound accepts words from 0xC0000000 up, so they need a test of their own;
            // one inside the count would end the list early for a reader that stops at the end
            // word.
            if (word >= ItemModNotAModifier || !ItemModIsSound(word)) return false;
        }
        if (kPvpModifierWords[row.first + row.count].word != ItemModNotAModifier) return false;
    }
    return true;
}
static_assert(ListsAreSound(kPvpItemSources) && ListsAreSound(kPvpUpgradeSources));

template <class Row, size_t N>
constexpr bool RowZeroEmptyRestForAProfession(const Row (&rows)[N]) {
    // Row 0 stands for no entry, with no file, no modifiers, kind 46 and name 100270. Its
    // profession is left unchecked, as the loop below starts at row 1.
    if (rows[0].file || rows[0].count || rows[0].kind != 46 || rows[0].name != 100270) return false;
    for (size_t i = 1; i < N; ++i)
        if (rows[i].profession < 1 || rows[i].profession > 11) return false;
    return true;
}
static_assert(RowZeroEmptyRestForAProfession(kPvpItemSources));
static_assert(RowZeroEmptyRestForAProfession(kPvpUpgradeSources));

constexpr bool UpgradeIdsUniqueInRange() {
    for (uint32_t i = 1; i < ConstPvpUpgradeCount; ++i) {
        const uint32_t id = kPvpUpgradeSources[i].upgrade;
        if (id < ConstPvpUpgradeIdFirst || id > ConstPvpUpgradeIdLast) return false;
        // Each id is compared with those before it, so each pair of rows is tested once; row 0 is
        // left out.
        for (uint32_t j = 1; j < i; ++j)
            if (kPvpUpgradeSources[j].upgrade == id) return false;
    }
    return true;
}
static_assert(UpgradeIdsUniqueInRange(), "PvP upgrade ids must be unique within 10009..90001");

template <size_t N>
struct Words {
    uint32_t words[N];
};
// The public rows hold uint32_t pointers, while the source is an array of one-member structs, so
// the words are copied into a real uint32_t array that the rows can point into.
constexpr Words<kWordCount> BuildWords() {
    Words<kWordCount> out{};
    for (uint32_t i = 0; i < kWordCount; ++i) out.words[i] = kPvpModifierWords[i].word;
    return out;
}
constexpr Words<kWordCount> kWords = BuildWords();

struct Items {
    PvpItemRow rows[ConstPvpItemCount];
};
constexpr Items BuildItems() {
    Items out{};
    for (uint32_t i = 0; i < ConstPvpItemCount; ++i) {
        const PvpItemSource& s = kPvpItemSources[i];
        // With count 0 the pointer is still usable: it lands directly on the list's end word.
        out.rows[i] = {s.file, s.name, s.kind, s.subkind, s.profession, s.value, s.flags, s.count,
                       kWords.words + s.first};
    }
    return out;
}
constexpr Items kItems = BuildItems();

struct Upgrades {
    PvpUpgradeRow rows[ConstPvpUpgradeCount];
};
constexpr Upgrades BuildUpgrades() {
    Upgrades out{};
    for (uint32_t i = 0; i < ConstPvpUpgradeCount; ++i) {
        const PvpUpgradeSource& s = kPvpUpgradeSources[i];
        out.rows[i] = {s.file, s.name, s.kind, s.value, s.flags, s.value2, s.profession, s.upgrade, s.count,
                       kWords.words + s.first};
    }
    return out;
}
constexpr Upgrades kUpgrades = BuildUpgrades();

}  // namespace

const PvpItemRow* ConstGetPvpItem(uint32_t index) { return &CONST_ROW(kItems.rows, index); }
const PvpUpgradeRow* ConstGetPvpUpgrade(uint32_t index) { return &CONST_ROW(kUpgrades.rows, index); }
