/*
 * Walks a message record field by field, copies texts into owned storage and posts notices to the
 * interface. The texts and lists that ChRecord returns point into the record or the reader itself,
 * so they last no longer than those. A field that fails clears ok_ for good, and callers test Ok
 * before using what they read. The notice helpers all end in the frame table's notify.
 */
#include "game/chmsg/chmsg.h"

#include "base/diag/log.h"
#include "game/host/frameops.h"

ChText ChRecord::Wstr(uint32_t units) {
    const auto* text = reinterpret_cast<const char16_t*>(p_ + at_);
    at_ += 2 * units;
    if (!ok_) return {empty_, 0};
    // Units may lie unaligned in a record built by hand; the unpacker's never are.
    uint32_t n = 0;
    for (; n < units; ++n) {
        char16_t c;
        std::memcpy(&c, text + n, 2);
        if (!c) break;
    }
    // Reaching n == units means no terminator was found. A misaligned address is refused too,
    // since callers receive a plain char16_t pointer.
    if (n == units || reinterpret_cast<uintptr_t>(text) % alignof(char16_t)) {
        ok_ = false;
        return {empty_, 0};
    }
    return {text, n};
}

ChWords ChRecord::List(uint32_t max, uint32_t bytes) {
    const uint32_t count = U32();
    const uint8_t* data = p_ + at_;
    // The array takes its full width whatever the count says, so with max 16 the next field starts
    // 64 bytes on.
    at_ += max * bytes;
    if (count > max) ok_ = false;
    if (!ok_) return {data, 0};
    return {data, count};
}

uint32_t ChTextLength(const char16_t* text, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

void ChOwnedText::Set(const char16_t* text, uint32_t length) {
    // The copy is finished before the swap, so text may point into this object's own block.
    TArray<char16_t> copy(8);
    copy.SetCapacity(length + 1, length + 1);
    if (length) TArray<char16_t>::CopyElements(copy.Data(), text, length);
    copy[length] = 0;
    chars_.Swap(copy);
}

void ChOwnedText::Set(const char16_t* text) { Set(text ? text : u"", text ? ChTextLength(text, 0xFFFFFFFFu) : 0); }

bool ChOwnedText::Equals(const char16_t* text, uint32_t length) const {
    // A text never set equals nothing, not even an empty text.
    return IsSet() && Length() == length && (length == 0 || MemCmp(chars_.Data(), text, 2 * size_t{length}) == 0);
}

void ChPost(uint32_t code, const void* payload) { GameFrame().notify(code, payload); }

void ChPostValue(uint32_t code, uint32_t value) {
    GameFrame().notify(code, reinterpret_cast<const void*>(uintptr_t{value}));
}

void ChCliPostEntryList(uint32_t code, uint32_t a, uint32_t b, uint32_t c) {
    const ChCliEntry entry{{4, a, b, c}};
    const bool any = a || b || c;
    const ChCliEntryListNotice notice{0, any ? 1u : 0u, any ? &entry : nullptr};
    ChPost(code, &notice);
}

void ChWordsAssign(TArray<uint32_t>& set, ChWords words) {
    set.Truncate(0);
    ChWordsAppend(set, words);
}

void ChWordsAppend(TArray<uint32_t>& list, ChWords words) {
    uint32_t* out = list.AddSpace(words.count);
    if (words.count) MemCopy(out, words.data, 4 * size_t{words.count});
}

void ChBitSet(TArray<uint32_t>& set, uint32_t n) {
    // For n = 37 this asks for two words and sets bit 5 of the second.
    set.SetCount(n / 32 + 1, true);
    set[n / 32] |= 1u << (n % 32);
}

void ChLogIndexRefused(const char* operation, uint32_t index, uint32_t bound) {
    LogPrintfA(2, "%s (index %u): index beyond %u, dropped", operation, index, bound - 1);
}
