// Reading the character topic's message records and keeping their texts. A record
// is the id word, then four bytes per number, eight per point, 2N per text of N
// units and 4 + N x E per counted list, as the catalogue unpacks it; the reader walks
// it field by field and notes a field that breaks its definition (an unterminated
// text, a count above its maximum) instead of trusting it. Pure; any thread.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/containers/array.h"
#include "game/host/mapops.h"

// A text inside a record: data is always 0-terminated within its field.
struct ChText {
    const char16_t* data;
    uint32_t length;
    bool Empty() const { return length == 0; }
};

// A counted list inside a record.
struct ChWords {
    const uint8_t* data;  // count elements, unaligned
    uint32_t count;
    uint32_t At(uint32_t i) const {
        uint32_t w;
        std::memcpy(&w, data + 4 * size_t{i}, 4);
        return w;
    }
};

class ChRecord {
public:
    explicit ChRecord(const void* record) : p_(static_cast<const uint8_t*>(record)) { id_ = U32(); }

    uint32_t Id() const { return id_; }
    // False once a field broke its definition; later reads answer zeros.
    bool Ok() const { return ok_; }

    // uint8, uint16, uint32, agentid and tag32 fields: one word each.
    uint32_t U32() {
        uint32_t v;
        std::memcpy(&v, p_ + at_, 4);
        at_ += 4;
        return v;
    }
    float F32() {
        float v;
        std::memcpy(&v, p_ + at_, 4);
        at_ += 4;
        return v;
    }
    // A pos2 followed by its 16-bit plane: {x, y, plane, 0}.
    PathPosition Pos() {
        const float x = F32(), y = F32();
        return {x, y, U32() & 0xFFFF, 0};
    }
    // A wstr of `units` units (terminator included).
    ChText Wstr(uint32_t units);
    // A count of at most `max` elements of 4 bytes and its array.
    ChWords Words(uint32_t max) { return List(max, 4); }
    // The same with elements of `bytes` bytes.
    ChWords List(uint32_t max, uint32_t bytes);

private:
    const uint8_t* p_;
    uint32_t at_ = 0;
    uint32_t id_ = 0;
    bool ok_ = true;
    // Scratch terminator for a text whose field held none.
    char16_t empty_[1] = {0};
};

// An owned UTF-16 text: empty (no block) until set; a set text, the empty one
// included, keeps its terminator, so Get answers "" rather than null once set.
class ChOwnedText {
public:
    bool IsSet() const { return chars_.Count() != 0; }
    // Null when never set.
    const char16_t* Get() const { return IsSet() ? chars_.Data() : nullptr; }
    // "" when never set.
    const char16_t* GetOrEmpty() const { return IsSet() ? chars_.Data() : u""; }
    uint32_t Length() const { return IsSet() ? chars_.Count() - 1 : 0; }
    void Set(const char16_t* text, uint32_t length);
    void Set(ChText t) { Set(t.data, t.length); }
    void Set(const char16_t* text);  // 0-terminated, null = empty
    bool Equals(const char16_t* text, uint32_t length) const;
    void Clear() { chars_.SetCapacity(0, 0); }

private:
    TArray<char16_t> chars_{8};
};

// A float's bits as a payload word.
inline uint32_t ChWordOf(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// ---- word sets and lists the server fills ----
// The set becomes exactly the message's words.
void ChWordsAssign(TArray<uint32_t>& set, ChWords words);
// The message's words after the list's own.
void ChWordsAppend(TArray<uint32_t>& list, ChWords words);
// Sets bit n (bit n % 32 of word n / 32), growing the set with zero words.
void ChBitSet(TArray<uint32_t>& set, uint32_t n);
// Record i of an indexed table, growing it with fresh records; null (with a level-2
// line naming the operation) for an index at or beyond the bound of ours.
template <class T>
T* ChIndexedGrow(TArray<T>& table, uint32_t index, uint32_t bound, const char* operation);

// ---- notices to the interface ----
// Broadcasts a game notification (through the frame engine's table).
void ChPost(uint32_t code, const void* payload);
// A notice whose payload pointer carries a plain 32-bit value.
void ChPostValue(uint32_t code, uint32_t value);
// The entry-list notice form (0x1000014E, and others of the character client):
// {0, n, entries}, n = 1 with one 16-byte entry, or 0 with no entries.
struct ChCliEntry {
    uint32_t words[4];
};
struct ChCliEntryListNotice {
    uint32_t zero;
    uint32_t count;
    const ChCliEntry* entries;
};
static_assert(sizeof(ChCliEntry) == 16);

// Posts the entry-list form for three values: one entry {4, a, b, c}, or none when
// all three are 0.
void ChCliPostEntryList(uint32_t code, uint32_t a, uint32_t b, uint32_t c);

// The length of a 0-terminated text of at most `limit` units (limit when unterminated).
uint32_t ChTextLength(const char16_t* text, uint32_t limit);

void ChLogIndexRefused(const char* operation, uint32_t index, uint32_t bound);

template <class T>
T* ChIndexedGrow(TArray<T>& table, uint32_t index, uint32_t bound, const char* operation) {
    if (index >= bound) {
        ChLogIndexRefused(operation, index, bound);
        return nullptr;
    }
    table.SetCount(index + 1, false);
    return &table[index];
}
