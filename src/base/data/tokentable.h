// Keyword tables: a fixed set of words mapped to values, matched ASCII case-blind,
// either as a whole string (TokenTableFind) or as a word starting at a cursor in a
// text (TokenTableMatch; among words sharing the hashed prefix the one listed first
// wins). Built once, then read-only and safe to read from any thread. The table keeps
// the rows' text pointers, which must outlive it; its slot array frees itself.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

struct TokenRow {
    const char16_t* text;
    int32_t value;
};

struct TokenSlot {
    const char16_t* text;  // null for an empty slot
    int32_t value;
    uint32_t hash;
    uint32_t length;
};

struct TokenTable {
    TArray<TokenSlot> slots;  // 2 x words rounded up to a power of two: at most half full
    uint32_t prefixLength = 0;  // the shortest word's length; hashes cover this many characters
    uint32_t mask = 0;
};

// Asserts at least one row and no empty word. Duplicates are kept; the first wins.
void TokenTableBuild(TokenTable* table, uint32_t rowCount, const TokenRow* rows);
// 1 and the value when the whole string is a word; otherwise 0 and -1.
int TokenTableFind(const TokenTable* table, const char16_t* string, int32_t* value);
// 1, the value and the cursor past the word when a word begins the text at the
// cursor (no word boundary needed after it); otherwise 0, -1 and the cursor unchanged.
int TokenTableMatch(const TokenTable* table, const char16_t** cursor, int32_t* value);
