/*
 * Builds an open-addressed hash table of words and looks them up as a whole string or at a cursor
 * in running text. A lookup in running text cannot know where the word ends, so every hash covers
 * just the length of the shortest word, and a full comparison settles the rest. Rows are inserted
 * in list order and never removed, so a probe meets the earlier of two words with equal hashes
 * first.
 */
#include "base/data/tokentable.h"

#include "base/core/edassert.h"
#include "base/core/str.h"

namespace {

// The power of two lets a mask replace the modulo: 5 words need at least 10 slots and get 16.
uint32_t SlotCountFor(uint32_t words) {
    uint32_t count = 1;
    while (count < 2 * words) count <<= 1;
    return count;
}

// Probes from the hash's home slot until an empty slot; the table is at most half
// full, so one always ends the walk.
template <class Pred>
const TokenSlot* Probe(const TokenTable* table, uint32_t hash, Pred matches) {
    const TokenSlot* slots = table->slots.Data();
    for (uint32_t i = hash & table->mask;; i = (i + 1) & table->mask) {
        const TokenSlot& slot = slots[i];
        if (!slot.text) return nullptr;
        // Words that share the prefix share the hash, so equal hashes alone prove nothing.
        if (slot.hash == hash && matches(slot)) return &slot;
    }
}

}  // namespace

void TokenTableBuild(TokenTable* table, uint32_t rowCount, const TokenRow* rows) {
    ED_ASSERT(table && rows);
    // The upper bound keeps the doubling in SlotCountFor within 32 bits.
    ED_ASSERT(rowCount > 0 && rowCount <= 0x10000000);
    uint32_t prefix = UINT32_MAX;
    for (uint32_t i = 0; i < rowCount; ++i) {
        ED_ASSERT(rows[i].text);
        const uint32_t length = StrLen(rows[i].text);
        if (length < prefix) prefix = length;
    }
    ED_ASSERT(prefix >= 1);
    table->prefixLength = prefix;
    const uint32_t count = SlotCountFor(rowCount);
    table->slots.SetCapacity(count, 0);
    // Each slot must start with a null text, which the insertion below and Probe both take as
    // empty.
    table->slots.SetCount(count, true);
    table->mask = count - 1;
    for (uint32_t i = 0; i < rowCount; ++i) {
        const uint32_t hash = StrHashI(rows[i].text, prefix);
        uint32_t at = hash & table->mask;
        while (table->slots[at].text) at = (at + 1) & table->mask;
        table->slots[at] = TokenSlot{rows[i].text, rows[i].value, hash, StrLen(rows[i].text)};
    }
}

int TokenTableFind(const TokenTable* table, const char16_t* string, int32_t* value) {
    ED_ASSERT(table && string && value && table->slots.Count());
    const TokenSlot* slot = Probe(table, StrHashI(string, table->prefixLength), [string](const TokenSlot& s) {
        return StrCmpIN(s.text, string, StrNoLimit) == 0;
    });
    *value = slot ? slot->value : -1;
    return slot != nullptr;
}

// With "in" listed before "int", the text "integer" matches "in" and the cursor moves by 2; the
// longer word must be listed first to win. A word's own value may be -1, so the result tells a
// match, not the value.
int TokenTableMatch(const TokenTable* table, const char16_t** cursor, int32_t* value) {
    ED_ASSERT(table && cursor && *cursor && value && table->slots.Count());
    const char16_t* text = *cursor;
    // StrCmpIN stops at the text's terminator, so a word longer than the rest never matches.
    const TokenSlot* slot = Probe(table, StrHashI(text, table->prefixLength), [text](const TokenSlot& s) {
        return StrCmpIN(s.text, text, s.length) == 0;
    });
    *value = slot ? slot->value : -1;
    if (slot) *cursor = text + slot->length;
    return slot != nullptr;
}
