/*
 * Stores glyphs in one array whose first mask + 1 slots are home slots, with displaced entries
 * appended behind and linked by index. The first insert allocates the home slots from the mask, so
 * the size must be set before it.
 */
#include "image/font/fnthash.h"

#include <bit>

#include "base/core/edassert.h"

void FntHashSetSize(FntHash* table, uint32_t count) {
    ED_ASSERT(count > 0 && count <= 0x10000);
    table->mask = std::has_single_bit(count) ? count - 1 : std::bit_ceil(count) - 1;
}

void FntHashInsert(FntHash* table, uint32_t code, const FntGlyph* glyph) {
    const uint16_t key = static_cast<uint16_t>(code);
    ED_ASSERT(key != 0);
    if (table->slots.Empty()) table->slots.SetCount(table->mask + 1, true);
    const uint32_t home = key & table->mask;
    if (table->slots[home].key != 0) {
        // The newcomer takes the home slot and the old occupant moves to the end with its own link
        // intact. With mask 127, inserting 161 after 33 moves 33 to slot 128. The copy comes first
        // because adding may move the array. A repeated code hides the earlier entry.
        const FntHashSlot moved = table->slots[home];
        const uint32_t index = table->slots.Add(moved) - 1;
        table->slots[home].next = index;
    }
    table->slots[home].glyph = *glyph;
    table->slots[home].key = key;
}

FntHashSlot* FntHashFind(FntHash* table, uint32_t code) {
    const uint16_t key = static_cast<uint16_t>(code);
    if (key == 0 || table->slots.Empty()) return nullptr;
    uint32_t index = key & table->mask;
    for (;;) {
        FntHashSlot* slot = &table->slots[index];
        if (slot->key == key) return slot;
        // Overflow slots start at mask + 1, so index 0 is free to mean the end.
        if (slot->next == 0) return nullptr;
        index = slot->next;
    }
}

FntHashSlot* FntHashNext(FntHash* table, FntHashSlot* previous, uint32_t* code) {
    uint32_t index = previous ? static_cast<uint32_t>(previous - table->slots.Data()) + 1 : 0;
    for (; index < table->slots.Count(); ++index) {
        FntHashSlot* slot = &table->slots[index];
        if (slot->key != 0) {
            if (code) *code = slot->key;
            return slot;
        }
    }
    return nullptr;
}

void FntHashClear(FntHash* table) { table->slots.SetCapacity(0, 0); }
