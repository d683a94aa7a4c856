/*
 * Answers questions about item kinds from one fixed table indexed by kind, and returns the text
 * ids and amount texts used for item names. Position and flag queries accept a kind of 46 or above
 * and treat it as having no position and no flags, whereas the name and row lookups need 0..45.
 * Code matching and upgrade fitting both rest on the table's flag word, so a changed flag there
 * changes their answers.
 */
#include "text/item/itemkind.h"

#include <iterator>

#include "base/core/edassert.h"
#include "text/const/consttable.h"
#include "text/item/constitem_internal.h"
#include "text/text/text.h"

namespace {

#include "constgen/itemlinetext.inc"
#include "constgen/itemnamepart.inc"

constexpr uint32_t kItemKindNone = TextStringIdNone;

// Every value is given.
constexpr ItemKindRow kKinds[ItemKindCount] = {
    {2, 37284, 0x2, 0},           {0, kItemKindNone, 0, 1024},          {0, 37285, 0x2000000, 489},
    {9, kItemKindNone, 0, 0},             {5, 37287, 0x2, 386},         {0, 37288, 0x2200000, 489},
    {0, kItemKindNone, 0x800, 1024},      {2, 37289, 0x2, 386},         {9, 37290, 0x1000000, 0},
    {9, 37291, 0x1080000, 0},     {9, 37292, 0x1080000, 0},     {9, 37293, 0x80000, 0},
    {1, 37294, 0, 849},           {6, 37295, 0x2, 386},         {9, kItemKindNone, 0, 0},
    {0, 37297, 0x2200000, 489},   {4, 37308, 0x2, 386},         {9, 37309, 0, 0},
    {9, 37310, 0x1080000, 0},     {3, 37311, 0x2, 386},         {9, 37312, 0x80000, 0},
    {9, 37313, 0, 0},             {0, 37314, 0x2000000, 869},   {9, kItemKindNone, 0, 0},
    {1, 37316, 0, 849},           {2, kItemKindNone, 0, 1024},          {0, 37317, 0x2200000, 485},
    {0, 37318, 0x2000000, 489},   {0, 37319, 0, 1024},          {9, 37320, 0x1000000, 0},
    {9, 37322, 0x80000, 0},       {9, 37379, 0x1080000, 0},     {0, 37380, 0x2200000, 489},
    {9, kItemKindNone, 0x1000000, 0},     {9, 37381, 0x1000000, 0},     {0, 37382, 0x2200000, 489},
    {0, 37383, 0x2000000, 489},   {9, 37395, 0, 1024},          {9, 37384, 0, 1024},
    {9, 37403, 0, 1024},          {9, 37397, 0, 1024},          {9, 56061, 0, 1024},
    {0, 57908, 0, 1024},          {9, 69414, 0x1000000, 0},     {7, 89031, 0x2, 2},
    {8, 89032, 0x2, 2},
};

constexpr bool NamePartsAsGiven() {
    uint32_t set = 0;
    // The total guards against a changed generated table. It also means that 290 of the 549 parts
    // have no text, so callers must expect TextStringIdNone.
    for (const TextIdRow& row : kItemNameParts) set += row.text != kItemKindNone;
    return set == 259;
}
static_assert(std::size(kItemNameParts) == ItemNamePartCount && NamePartsAsGiven());
static_assert(std::size(kItemLineTexts) == ItemLineTextCount);

// The kind flag bit each matching code selects.
struct CodeBit {
    uint32_t code, bit;
};
constexpr CodeBit kCodeBits[] = {{0, 1}, {37, 5}, {38, 3}, {39, 4}, {40, 0}, {41, 2}};

constexpr uint32_t kUpgradeInscription = 0x4000000, kUpgradePrefix = 0x10000, kUpgradeSuffix = 0x100000;

// A kind past the table reads as having no flags, so callers need no bound check of their own.
uint32_t KindFlags(uint32_t kind) { return kind < ItemKindCount ? kKinds[kind].flags : 0; }

uint32_t SignedIndex(int32_t index, uint32_t count, const char* file, int line) {
    if (index >= static_cast<int32_t>(count)) EdAssert("", file, line);
    return static_cast<uint32_t>(index);
}

}  // namespace

uint32_t ItemKindPosition(uint32_t kind) { return kind < ItemKindCount ? kKinds[kind].position : ItemPositionNone; }

uint32_t ItemKindBit(uint32_t kind) {
    const uint32_t position = ItemKindPosition(kind);
    // Position 9 means none and must not become bit 9: kind 0 at position 2 gives 4, while kind 3
    // at position 9 gives 0.
    return position == ItemPositionNone ? 0 : 1u << position;
}

uint32_t ItemKindName(uint32_t kind) { return CONST_ROW(kKinds, kind).name; }
const ItemKindRow* ItemKindGet(uint32_t kind) { return &CONST_ROW(kKinds, kind); }

uint32_t ItemKindMatchesCode(uint32_t code, uint32_t kind) {
    // Codes share the number range of kinds, so a code equal to the kind matches whatever flags
    // the kind has.
    if (code == kind) return 1;
    // Code 0 looks at flag bit 1, so it matches kind 7 (flags 0x2) but not kind 12 (flags 0).
    for (const CodeBit& cb : kCodeBits)
        if (cb.code == code) return (KindFlags(kind) >> cb.bit) & 1;
    return 0;
}

bool ItemUpgradeFits(uint32_t upgradeFlags, uint32_t kind, uint32_t itemFlags, bool strict) {
    // The three type bits are kept together so that a case matches just when one of them is set
    // alone; 0x110000, prefix and suffix at once, falls to the default.
    const uint32_t which = upgradeFlags & (kUpgradeInscription | kUpgradePrefix | kUpgradeSuffix);
    const uint32_t kindFlags = KindFlags(kind);
    switch (which) {
        case kUpgradeInscription:
            return (itemFlags & 0x8000000) && (kindFlags & (1u << 6));
        case kUpgradePrefix:
            // The masked compare wants 0x2 and 0x40 set and 0x400 clear: under strict, item flags
            // 0x42 are turned down here but 0x442 are not.
            if ((itemFlags & 0x4000) || (strict && (itemFlags & 0x442) == 0x42)) return false;
            return kindFlags & (1u << 7);
        case kUpgradeSuffix:
            if ((itemFlags & 0x8000) || (strict && (kindFlags & 0x200) && !(itemFlags & 0x400))) return false;
            return kindFlags & (1u << 8);
        default:
            return false;  // none, or more than one kind of upgrade
    }
}

uint32_t ConstGetItemNamePart(int32_t index) {
    return kItemNameParts[SignedIndex(index, ItemNamePartCount, ED_FILE, __LINE__)].text;
}
uint32_t ConstGetItemLineText(int32_t index) {
    return kItemLineTexts[SignedIndex(index, ItemLineTextCount, ED_FILE, __LINE__)].text;
}

const char16_t* ItemFormatAmount(uint32_t amount, bool shortForm) {
    const uint32_t thousands = amount / 1000, units = amount % 1000;
    // This test must come first: amount 0 also has units 0 and would otherwise be written as 0
    // thousands. 12034 splits into 12 and 34, the one case where shortForm matters.
    if (amount < 1000) return TextEncodeStringArgs(2498, TextParamNum1, amount);
    if (units == 0) return TextEncodeStringArgs(2499, TextParamNum1, thousands);
    return TextEncodeStringArgs(shortForm ? 2500 : 2501, TextParamNum1, thousands, TextParamNum2, units);
}
