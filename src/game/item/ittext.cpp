// Item texts: the stored lines of an item or lines built for another amount, the
// inscription and PvP notes appended to descriptions, and the texts of the PvP item
// and upgrade rows.
#include <string>

#include "base/core/edassert.h"
#include "game/item/item_internal.h"
#include "text/item/constitem.h"
#include "text/item/constitempvp.h"
#include "text/item/itemkind.h"
#include "text/item/itemmod.h"
#include "text/text/text.h"

using namespace ItemClient;

namespace {

constexpr TextStringId kInscriptionText = 2503;
constexpr TextStringId kPvpNoteText = 77462;
constexpr uint32_t kPvpNoteFlag = 0x40000000;

// Built texts live until the next call, as the name builder's own do.
std::u16string g_text, g_description, g_extended;

// The description followed by one more text, or that text alone.
const char16_t* Append(const char16_t* description, const char16_t* more) {
    // The description can be the buffer of g_extended itself when Extend appends twice. TextConcat
    // has read it by the time the assignment replaces the string.
    g_extended = description && *description ? TextConcat(description, more) : more;
    return g_extended.c_str();
}

// The inscription comes first and the PvP note after it; flags 0x14 ask for both. If neither
// applies, the pointer passed in is returned unchanged, so the result may lie in the item, in
// g_description or in g_extended.
const char16_t* Extend(const CItem* item, uint32_t flags, const char16_t* description) {
    if ((flags & 0x4) && item->hasInscription)
        description = Append(description, TextEncodeStringArgs(kInscriptionText, TextParamStr1, item->inscription.c_str()));
    if ((flags & 0x10) && (item->info.flags & kPvpNoteFlag)) description = Append(description, TextEncodeString(kPvpNoteText));
    return description;
}

// Flag 0x2 chooses the first line over the second, and only the chosen one is built, along with
// the description. The amount is fixed at 1. The pointers handed out belong to the name builder
// and are not copied, unlike the item texts that go through ItCliBuildTexts.
const char16_t* BuildPvp(const char16_t* name, uint32_t type, uint32_t flags, uint32_t itemFlags, uint32_t extra,
                         uint32_t count, const uint32_t* modifiers, const char16_t** text, const char16_t** description) {
    ItCliContext* c = ItCliGetContext();
    const ItemNameInput input{name, 1, type, extra, flags, itemFlags, 0, 0, count, count ? modifiers : nullptr};
    const char16_t *t1 = nullptr, *t2 = nullptr, *t3 = nullptr;
    ItemNameBuild(&c->names, input, (flags & 0x2) ? &t1 : nullptr, (flags & 0x2) ? nullptr : &t2, &t3);
    if (text) *text = (flags & 0x2) ? t1 : t2;
    if (description) *description = t3;
    return t3;
}

}  // namespace

void ItCliGetItemText(ItemId id, uint32_t flags, uint32_t amount, uint32_t extra, const char16_t** text,
                      const char16_t** description) {
    CItem* item = ItCliItemDetails(id);
    const bool first = (flags & 0x2) != 0;
    const char16_t* line = nullptr;
    const char16_t* desc = nullptr;
    // The stored lines serve only when every low flag except 0x2 is set and no amount is given:
    // 0xFF takes line1 and 0xFD takes line2. Flags 0xFB lack 0x4 and force a build.
    if ((flags & 0xFD) == 0xFD && amount == 0) {
        line = first ? item->line1.c_str() : item->line2.c_str();
        desc = item->line3.c_str();
    } else {
        // An amount of 0 stands for the item's own quantity.
        ItCliBuildTexts(ItCliGetContext(), item, flags, amount ? amount : item->quantity, extra,
                        first ? &g_text : nullptr, first ? nullptr : &g_text, &g_description);
        line = g_text.c_str();
        desc = g_description.c_str();
    }
    if (text) *text = line;
    // The stored line3 does not contain the appended notes, so they are added on both paths.
    if (description) *description = Extend(item, flags, desc);
}

const char16_t* ItCliGetItemDescription(ItemId id, uint32_t flags, uint32_t amount) {
    CItem* item = ItCliItemDetails(id);
    // The stored line is used only when both low flags are set and no amount is given. Flags 2
    // alone also ask for the first line but have it built anew.
    if ((flags & 3) == 3 && amount == 0) return item->line1.c_str();
    const bool first = (flags & 0x2) != 0;
    ItCliBuildTexts(ItCliGetContext(), item, flags, amount ? amount : item->quantity, 0, first ? &g_text : nullptr,
                    first ? nullptr : &g_text, nullptr);
    return g_text.c_str();
}

const char16_t* ItCliGetItemDescriptionText(ItemId id, uint32_t flags, uint32_t extra) {
    CItem* item = ItCliItemDetails(id);
    const char16_t* desc = item->line3.c_str();
    // Flags 0x2, 0x8 and 0x10 do not force a build: 0xE5 is enough for the stored description,
    // while 0xE1 is not. Extend tests 0x10 on its own afterwards.
    if (extra != 0 || (flags & 0xE5) != 0xE5) {
        ItCliBuildTexts(ItCliGetContext(), item, flags, item->quantity, extra, nullptr, nullptr, &g_description);
        desc = g_description.c_str();
    }
    return Extend(item, flags, desc);
}

void ItCliGetPvpItemText(uint32_t row, uint32_t flags, const char16_t** text, const char16_t** description) {
    ED_ASSERT(row < ConstPvpItemCount);
    const PvpItemRow* r = ConstGetPvpItem(row);
    // Bit 0 of the row's flags is removed before the builder sees them, so 0x5 arrives as 0x4.
    BuildPvp(TextEncodeString(r->name), r->kind, flags, r->flags & ~1u, 0, r->modifierCount, r->modifiers, text,
             description);
}

void ItCliGetPvpUpgradeText(uint32_t row, uint32_t flags, uint32_t extra, const uint32_t* modifiers,
                            const char16_t** text, const char16_t** description) {
    ED_ASSERT(row < ConstPvpUpgradeCount);
    const PvpUpgradeRow* r = ConstGetPvpUpgrade(row);
    // The caller's modifier words count as in the account unlocks: `extra` of them.
    constexpr uint32_t kUpgradeType = 8;
    // With null modifiers the count becomes 0, but extra itself still reaches the builder.
    BuildPvp(TextEncodeString(r->name), kUpgradeType, flags, r->flags, extra, modifiers ? extra : 0, modifiers, text,
             description);
}

// Looks for modifier 633 and falls back on modifier 1. With 1 followed by 633, the values of 633
// are returned with result 1. With only 1 present, its values are filled in but the result is 0.
// With neither, the outputs keep 51 and 0. A caller must therefore not take a result of 0 to mean
// that the outputs are at their defaults.
uint32_t ItCliGetPvpItemMod633(uint32_t row, uint32_t* argument, uint32_t* lowByte) {
    ED_ASSERT(row < ConstPvpItemCount);
    const PvpItemRow* r = ConstGetPvpItem(row);
    *argument = 51;
    *lowByte = 0;
    for (uint32_t k = 0; k < r->modifierCount; ++k) {
        const uint32_t w = r->modifiers[k];
        const uint32_t mod = ItemModId(w);
        if (mod != 633 && mod != 1) continue;
        *argument = ItemModValue(w);
        *lowByte = ItemModByte(w);
        if (mod == 633) return 1;
    }
    return 0;
}

const char16_t* ItCliFormatAmount(uint32_t amount, bool shortForm) { return ItemFormatAmount(amount, shortForm); }

const char16_t* ItCliGetItemTypeName(uint32_t type) {
    // The check on the unsigned value comes before the cast, so no negative index can reach the
    // table.
    ED_ASSERT_MSG(type < ConstItemTypeCount, "ItCliGetItemTypeName: type beyond the table");
    return TextEncodeString(ConstGetItemType(static_cast<int32_t>(type))->name);
}
