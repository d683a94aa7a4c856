/*
 * Builds an item's name and its description lines as encoded text from its flags, kind and
 * modifier words. ItemNameBuild resets the builder, then runs HeaderLines, Walk and TrailerLines
 * in that order and composes the results last, because Compose depends on builder flags set along
 * the way. FinishLine moves the text in current to one of three line buffers, adding colour and
 * qualifier. A word that is refused is logged and counted, and the build goes on without stopping.
 */
#include "text/item/itemname.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "text/item/itemkind.h"
#include "text/item/itemmod.h"
#include "text/item/itemname_internal.h"

namespace item_name {

namespace {

// Markup text ids of the line colour kinds; kind 2 is the item's rarity colour,
// resolved before use.
constexpr uint32_t kLineMarkup[9] = {2366, 2363, kNoText, 2364, 2370, 2368, 2371, 65820, 71727};
// Text id put between two pieces of one line buffer, and between the buffers when the description
// is joined.
constexpr uint32_t kSeparator = 2;

// The order of the tests decides when several flags are set: 0x10 wins over the rest. The result
// is never 2, which has no markup of its own, so FinishLine's assert holds after resolving.
uint32_t RarityColorKind(uint32_t itemFlags) {
    if (itemFlags & 0x10) return (itemFlags & 0x10000000) ? 7 : 6;
    if (itemFlags & 0x400000) return 4;
    if (itemFlags & 0x20000) return 5;
    return 3;
}

uint32_t RarityMarkup(const ItemNameBuilder& b) {
    if (b.itemFlags & 0x10) return (b.itemFlags & 0x10000000) ? 65820 : 2371;
    if (b.itemFlags & 0x20000) return 2368;
    if (b.itemFlags & 0x400000) return 2370;
    // The flag is set by FinishLine once a line has taken the rarity colour, so the answer is
    // final only after the lines are finished.
    return (b.flags & kRarityResolved) ? 2367 : 2365;
}

// Writes the lines that precede the modifiers' own and scans for the requirement ahead of Walk, so
// that it is known during the whole walk wherever its word stands in the list.
void HeaderLines(ItemNameBuilder* b, const ItemNameInput& in) {
    const uint32_t itemFlags = in.itemFlags, kind = in.kind;
    if ((in.buildFlags & ItemBuildShowValue) && in.showValue) b->flags |= kShowValue;
    if (in.buildFlags & ItemBuildUseLine) b->flags |= kKindLine;
    if (itemFlags & 0x800000) WriteLine(b, 1, 2, 2453);
    if ((itemFlags & 0x8000000) && !(itemFlags & 0x4000000)) WriteLine(b, 2, 2, 55327);
    if ((itemFlags & 0x2) && kind != 0 && (itemFlags & 0x4000)) WriteLine(b, 2, 1, 70534);
    if (in.buildFlags & ItemBuildKindLine) {
        uint32_t text = kNoText;
        switch (kind) {
            case 0:
            case 17: text = 2461; break;
            case 8: text = 2454; break;
            case 11:
                if (!(itemFlags & 0x20100)) text = (itemFlags & 0x20) ? 2458 : 2457;
                break;
            case 21: text = 2460; break;
            default: break;
        }
        if (text != kNoText) WriteLine(b, 0, 1, text);
    }
    // ItemNameBuild then skips Walk for this kind, but the requirement scan below still runs.
    if (kind == 17) b->flags |= kNoWalk;
    if ((itemFlags & 0x200000) && kind != 5) WriteLine(b, 2, 0, kind == 32 ? 2451 : 2452);
    for (uint32_t i = 0; i < in.modifierCount; ++i) {
        const uint32_t word = in.modifiers[i];
        if (word >= ItemModNotAModifier || ItemModId(word) != 633) continue;
        // Attribute 51 is let through besides 0..50, as it equals the reset value that names no
        // attribute; 52 is refused and leaves an earlier requirement standing. With several good
        // words the last one wins.
        if (ItemModValue(word) > ItemModAttributeLast + 1) {
            Refuse(b, word, "requirement attribute out of range");
            continue;
        }
        b->requirementValue = ItemModByte(word);
        b->requirementAttribute = ItemModValue(word);
    }
}

void Walk(ItemNameBuilder* b, const ItemNameInput& in) {
    for (uint32_t i = 0; i < in.modifierCount; ++i) {
        const uint32_t word = in.modifiers[i];
        // Such a word is passed over without ending the walk, and its group-end bit is not looked
        // at.
        if (word >= ItemModNotAModifier) continue;
        if (!(word & ItemModSkip)) {
            // A part mark holds for the one word after the part word only.
            b->mark = b->nextMark;
            // Cleared before the call and not after it, so that a mark set during the call
            // survives for the next word.
            b->nextMark = kMarkNone;
            ApplyModifier(b, in.modifiers, in.modifierCount, i);
            // Updated after the call, so that during it lastId still holds the previous applied
            // modifier, or 0 at the start of a group.
            b->lastId = ItemModId(word);
        }
        // Outside the skip test, because a skipped word can still end its group. Marks and last id
        // are cleared so that nothing carries into the next group.
        if (word & ItemModGroupEnd) {
            FinishLine(b);
            b->mark = b->nextMark = kMarkNone;
            b->lastId = 0;
        }
    }
}

void TrailerLines(ItemNameBuilder* b, const ItemNameInput& in) {
    // Kind 20 is left out here; ItemNameBuild uses its pluralQuantity as the count in the name
    // instead.
    if ((in.buildFlags & ItemBuildPlural) && in.pluralQuantity && in.kind != 3 && in.kind != 20 &&
        (in.itemFlags & 0x1)) {
        // The product needs 64 bits: 70000 * 70000 is 4900000000, which is capped at 4294967295
        // where 32 bits would wrap to 605032704.
        const uint64_t total = uint64_t(in.quantity) * in.pluralQuantity;
        const uint32_t amount = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
        WriteLine(b, 2, 0, 2442, TextParamSeg1, TextEncodeString(2393), TextParamSeg2, ItemFormatAmount(amount, true));
    }
    if (b->flags & kShowValue)
        WriteLine(b, 2, 8, 2442, TextParamSeg1, TextEncodeString(71728), TextParamSeg2,
                  ItemFormatAmount(in.showValue, true));
    if (b->flags & kKindLine) {
        uint32_t text = kNoText;
        switch (in.kind) {
            case 0:
            case 17: text = 2462; break;
            case 8: text = 2455; break;
            case 10: text = 2456; break;
            case 14: text = 2459; break;
            case 31: text = 2463; break;
            case 33: text = 771; break;
            case 34: text = 770; break;
            default: break;
        }
        if (text != kNoText) WriteLine(b, 2, 0, text);
    }
    // The description is joined from the line buffers alone, so text still waiting in current has
    // to be moved there now.
    FinishLine(b);
}

const char16_t* Compose(const ItemNameBuilder& b, uint32_t n) {
    const char16_t* name = b.baseName;
    // Returns early, so the base name, count, colour and value mark play no part in this name.
    if (b.kind == 8 && b.partText != kNoText) return TextEncodeStringArgs(56261, TextParamSeg1, TextEncodeString(b.partText));
    const bool hasP = !b.prefix.Empty(), hasS = !b.suffix.Empty();
    const char16_t* p = hasP ? b.prefix.Data() : nullptr;
    const char16_t* s = hasS ? b.suffix.Data() : nullptr;
    // Added to a text id to reach its alternative form, and used just where there is a suffix:
    // prefix and suffix with a count above 1 give 2359 or 2360.
    const uint32_t alt = (b.flags & kAltForms) ? 1 : 0;
    const char16_t* result;
    if (n > 1 || (b.flags & kQuantityForm)) {
        if (hasP && hasS)
            result = TextEncodeStringArgs(2359 + alt, TextParamNum1, n, TextParamSeg1, name, TextParamSeg2, p,
                                          TextParamSeg3, s);
        else if (hasP)
            result = TextEncodeStringArgs(2358, TextParamNum1, n, TextParamSeg1, name, TextParamSeg2, p);
        else if (hasS)
            result = TextEncodeStringArgs(2361 + alt, TextParamNum1, n, TextParamSeg1, name, TextParamSeg2, s);
        else
            result = TextEncodeStringArgs(2357, TextParamNum1, n, TextParamSeg1, name);
    } else {
        if (hasP && hasS)
            result = TextEncodeStringArgs(2353 + alt, TextParamSeg1, name, TextParamSeg2, p, TextParamSeg3, s);
        else if (hasP)
            result = TextEncodeStringArgs(2352, TextParamSeg1, name, TextParamSeg2, p);
        else if (hasS)
            result = TextEncodeStringArgs(2355 + alt, TextParamSeg1, name, TextParamSeg2, s);
        else
            result = name;
    }
    // Colour is applied before the value mark is appended, so 71729 stays outside the coloured
    // text.
    if (b.flags & kColorName) result = TextEncodeStringArgs(RarityMarkup(b), TextParamSeg1, result);
    if (b.flags & kShowValue) result = TextAppendString(result, 71729);
    return result;
}

}  // namespace

void FinishLine(ItemNameBuilder* b) {
    // With no text the qualifier and colour kind are left as they are, to be used by the next line
    // that has some.
    if (b->current.Empty()) return;
    ED_ASSERT(b->line <= 2);
    TArray<char16_t>& line = b->lines[b->line];
    if (!line.Empty()) TextAppendStringTo(&line, kSeparator);
    // Kind 2 has no markup, so it is replaced by the item's real colour kind: item flags 0x20000
    // give kind 5 and markup 2368. The flag tells RarityMarkup that this happened.
    if (b->colorKind == 2) {
        b->flags |= kRarityResolved;
        b->colorKind = RarityColorKind(b->itemFlags);
    }
    ED_ASSERT(b->colorKind <= 8 && kLineMarkup[b->colorKind] != kNoText);
    if (b->flags & kColorName)
        TextAppendStringArgsTo(&line, kLineMarkup[b->colorKind], TextParamSeg1, b->current.Data());
    else
        TextConcatTo(&line, b->current.Data());
    if (!b->qualifier.Empty()) {
        if (b->flags & kColorName) {
            const uint32_t markup = (b->flags & kMarkup2) && (b->flags & kQualified) ? 2369 : 2366;
            const char16_t* q = TextEncodeStringArgs(2472, TextParamSeg1, b->qualifier.Data());
            TextAppendStringArgsTo(&line, markup, TextParamSeg1, q);
        } else {
            TextAppendStringArgsTo(&line, 2472, TextParamSeg1, b->qualifier.Data());
        }
        // A qualifier belongs to one line, so it goes together with its flag; kMarkup2 stays set
        // for the whole build.
        b->qualifier.Truncate(0);
        b->flags &= ~kQualified;
    }
    b->current.Truncate(0);
}

// Logs and counts a word but stops nothing; the caller must skip the word itself. ItemNameBuild
// returns the count, so 0 means that no word was refused.
void Refuse(ItemNameBuilder* b, uint32_t word, const char* why) {
    LogPrintfA(2, "ItemNameBuild: modifier %u (word %#x) refused: %s", ItemModId(word), word, why);
    ++b->refused;
}

}  // namespace item_name

using namespace item_name;

void ItemNameInit(ItemNameBuilder* builder) {
    for (TArray<char16_t>* a : {&builder->qualifier, &builder->prefix, &builder->suffix})
        a->SetGrowStep(16);
    for (TArray<char16_t>* a : {&builder->current, &builder->lines[0], &builder->lines[1], &builder->lines[2],
                                &builder->description})
        a->SetGrowStep(32);
}

uint32_t ItemNameBuild(ItemNameBuilder* b, const ItemNameInput& in, const char16_t** name, const char16_t** singular,
                       const char16_t** description) {
    ED_ASSERT(b && in.baseName);
    ED_ASSERT(in.modifierCount == 0 || in.modifiers);
    // 1. Reset.
    b->baseName = in.baseName;
    b->itemFlags = in.itemFlags;
    // One past the last attribute, so it names none until HeaderLines finds a requirement word.
    b->requirementAttribute = 51;
    b->requirementValue = 0;
    b->colorKind = 1;
    b->profession = 14;
    b->flags = 0;
    b->partText = kNoText;
    b->kind = in.kind;
    b->interpolation = in.interpolation;
    b->element = 0;
    b->elementSeen = false;
    b->second = 0;
    b->line = 2;
    b->mark = b->nextMark = kMarkNone;
    b->lastId = 0;
    b->storedQ = b->storedV = 0;
    b->refused = 0;
    // Clearing these lets a builder be reused, but the previous description points into them, so a
    // caller must be done with it before building again.
    for (TArray<char16_t>* a : {&b->qualifier, &b->prefix, &b->current, &b->lines[0], &b->lines[1], &b->lines[2],
                                &b->suffix, &b->description})
        a->Truncate(0);
    // 2. Build flags.
    if (in.buildFlags & ItemBuildColorName) b->flags |= kColorName;
    if (in.buildFlags & ItemBuildMarkup2) b->flags |= kMarkup2;
    if (in.buildFlags & ItemBuildQuantity) b->flags |= kQuantityForm;
    if (in.buildFlags & ItemBuildNoParts) b->flags |= kIgnoreParts;
    // 3 to 5.
    HeaderLines(b, in);
    if (!(b->flags & kNoWalk)) Walk(b, in);
    TrailerLines(b, in);
    // 6. Outputs.
    if (name) *name = Compose(*b, in.kind == 20 ? in.pluralQuantity : in.quantity);
    // Count 1 selects the form without a number, unless kQuantityForm is set, which keeps the
    // number here too.
    if (singular) *singular = Compose(*b, 1);
    if (description) {
        // Lines come out in buffer order 0, 1, 2, whatever order they were written in. Empty ones
        // are skipped, so with 0 and 2 filled there is just one separator; with none filled the
        // caller gets null.
        for (const TArray<char16_t>& line : b->lines) {
            if (line.Empty()) continue;
            if (!b->description.Empty()) TextAppendStringTo(&b->description, kSeparator);
            TextConcatTo(&b->description, line.Data());
        }
        *description = b->description.Empty() ? nullptr : b->description.Data();
    }
    return b->refused;
}
