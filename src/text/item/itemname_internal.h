// The item-name builder's shared steps: the state flags, writing and finishing
// lines, qualifiers, refusals, and the modifier catalogue's entry point.
#pragma once
#include <cstdint>

#include "text/item/itemname.h"
#include "text/text/text.h"

namespace item_name {

constexpr uint32_t kNoText = TextStringIdNone;

// Builder state flags.
enum : uint32_t {
    kRarityResolved = 0x1,
    kProfessionAdjective = 0x2,
    kColorName = 0x4,
    kQuantityForm = 0x8,
    kPartType = 0x10,
    kPrefix = 0x20,
    kSuffix = 0x40,
    kNoWalk = 0x80,
    kShowValue = 0x100,
    kMarkup2 = 0x200,
    kQualified = 0x400,
    kKindLine = 0x800,
    kIgnoreParts = 0x1000,
    kAltForms = 0x2000,
};

// The mark a name-part word leaves for the word after it.
enum : uint32_t { kMarkNone = 0, kMarkType = 1, kMarkPrefix = 2, kMarkSuffix = 3, kMarkSkip = 4 };

void FinishLine(ItemNameBuilder* b);

// Makes the text the current line text, on a line with a colour kind; a current
// text still unfinished is finished first.
template <class... A>
void SetCurrent(ItemNameBuilder* b, uint32_t line, uint32_t colorKind, uint32_t id, A... args) {
    if (!b->current.Empty()) FinishLine(b);
    b->line = line;
    b->colorKind = colorKind;
    TextEncodeStringArgsTo(&b->current, id, args...);
}

// A line written and finished at once.
template <class... A>
void WriteLine(ItemNameBuilder* b, uint32_t line, uint32_t colorKind, uint32_t id, A... args) {
    SetCurrent(b, line, colorKind, id, args...);
    FinishLine(b);
}

template <class... A>
void AddQualifier(ItemNameBuilder* b, uint32_t id, A... args) {
    if (!b->qualifier.Empty()) TextAppendStringTo(&b->qualifier, 2475);
    TextAppendStringArgsTo(&b->qualifier, id, args...);
}

// Logs a modifier word the builder cannot use; it writes nothing.
void Refuse(ItemNameBuilder* b, uint32_t word, const char* why);

// One modifier word of a group; index is its position in the list.
void ApplyModifier(ItemNameBuilder* b, const uint32_t* words, uint32_t count, uint32_t index);

}  // namespace item_name
