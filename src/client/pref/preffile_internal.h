// Bounded reading and writing of little-endian bytes for the preference block and
// its upgrade steps, and the window entry both share.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/containers/array.h"
#include "client/pref/pref.h"

// Reads within [cursor, end); a read that does not fit fails and moves nothing.
struct PrefCursor {
    const uint8_t* cursor;
    const uint8_t* end;

    uint32_t Left() const { return static_cast<uint32_t>(end - cursor); }
    bool Take(uint32_t n, const uint8_t** out) {
        if (Left() < n) return false;
        *out = cursor;
        cursor += n;
        return true;
    }
    bool U8(uint32_t* out) {
        if (Left() < 1) return false;
        *out = *cursor++;
        return true;
    }
    bool U16(uint32_t* out) {
        if (Left() < 2) return false;
        *out = uint32_t{cursor[0]} | uint32_t{cursor[1]} << 8;
        cursor += 2;
        return true;
    }
};

inline void PrefPutU8(TArray<uint8_t>* out, uint32_t v) { out->Add(static_cast<uint8_t>(v)); }
inline void PrefPutU16(TArray<uint8_t>* out, uint32_t v) {
    out->Add(static_cast<uint8_t>(v));
    out->Add(static_cast<uint8_t>(v >> 8));
}
inline void PrefPutBytes(TArray<uint8_t>* out, const uint8_t* bytes, uint32_t n) {
    if (n) std::memcpy(out->AddSpace(n), bytes, n);
}
inline void PrefPatchU16(TArray<uint8_t>* out, uint32_t at, uint32_t v) {
    (*out)[at] = static_cast<uint8_t>(v);
    (*out)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Window entry flags.
constexpr uint32_t PrefEntryVisible = 0x01;
constexpr uint32_t PrefEntryShortH = 0x20;
constexpr uint32_t PrefEntryShortV = 0x40;
// Bytes of an entry with these flags.
inline uint32_t PrefEntrySize(uint32_t flags) {
    return 1 + ((flags & PrefEntryShortH) ? 2 : 4) + ((flags & PrefEntryShortV) ? 2 : 4);
}
void PrefWriteWindowEntry(const PrefWindowRecord& record, TArray<uint8_t>* out);
bool PrefReadWindowEntry(PrefCursor* in, PrefWindowRecord* out);
