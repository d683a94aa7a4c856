/*
 * Reads and writes tagged sub-chunk headers and the little-endian values inside them. The form
 * decides whether a header is one byte or five, and the readers advance the caller's cursor past
 * it to the payload. A writer of a length form appends a header, then the payload, then has the
 * length patched from the array's growth.
 */
#include "map/chunk/mschunk.h"

#include <cstring>

#include "base/core/edassert.h"

namespace {
bool HasLength(MapDataForm form) { return form == MapFormRaw || form == MapFormBloated; }

uint32_t PeekU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

// The cursor moves past the header even when the tag differs, so a caller that wants to try
// another tag must restore pos itself. On a mismatch the length is not written.
bool MsChunkReadTag(MapDataForm form, MsCursor& c, uint32_t tag, uint32_t* length) {
    ED_ASSERT(tag < 256);
    if (!HasLength(form)) {
        ED_ASSERT(length == nullptr);
        if (!c.Has(1)) return false;
        return c.base[c.pos++] == tag;
    }
    if (!c.Has(5)) return false;
    const uint8_t* p = c.Here();
    c.pos += 5;
    if (p[0] != tag) return false;
    const uint32_t n = PeekU32(p + 1);
    if (length) *length = n;
    // The sum is 64-bit and cannot wrap. With pos 5 and end 20, a length of 15 passes and 16
    // fails.
    return c.pos + n <= c.end;
}

bool MsChunkReadAny(MapDataForm form, MsCursor& c, uint32_t* tag, uint32_t* length) {
    if (!HasLength(form)) {
        if (!c.Has(1)) return false;
        *tag = c.base[c.pos++];
        return true;
    }
    if (!c.Has(5)) return false;
    const uint8_t* p = c.Here();
    c.pos += 5;
    *tag = p[0];
    const uint32_t n = PeekU32(p + 1);
    if (length) *length = n;
    return c.pos + n <= c.end;
}

// May leave pos beyond end; Has() then refuses further reads.
bool MsChunkSkip(MapDataForm form, MsCursor& c) {
    ED_ASSERT(HasLength(form));
    if (!c.Has(5)) return false;
    const uint32_t n = PeekU32(c.Here() + 1);
    c.pos += 5 + uint64_t(n);
    return c.pos <= c.end;
}

void MsChunkWriteBegin(MapDataForm form, uint32_t tag, uint32_t length, uint32_t* lengthOffset, TArray<uint8_t>* out) {
    ED_ASSERT(tag < 256);
    if (!HasLength(form)) {
        MsWriteU8(out, static_cast<uint8_t>(tag));
        return;
    }
    // Taken before the tag is appended: with 10 bytes in the array the tag lands at 10 and the
    // length at 11.
    if (lengthOffset) *lengthOffset = out->Count() + 1;
    MsWriteU8(out, static_cast<uint8_t>(tag));
    MsWriteU32(out, length);
}

// Call before appending anything that follows the payload. Offset 11 and a count of 40 give 40 -
// 11 - 4 = 25.
void MsChunkWriteEnd(MapDataForm form, uint32_t lengthOffset, TArray<uint8_t>* out) {
    ED_ASSERT(HasLength(form));
    ED_ASSERT(uint64_t(lengthOffset) + 4 <= out->Count());
    const uint32_t n = out->Count() - lengthOffset - 4;
    uint8_t* p = out->Data() + lengthOffset;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(n >> (8 * i));
}

uint8_t MsReadU8(MsCursor& c) { return c.base[c.pos++]; }

uint16_t MsReadU16(MsCursor& c) {
    const uint8_t* p = c.Here();
    c.pos += 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t MsReadU32(MsCursor& c) {
    const uint32_t v = PeekU32(c.Here());
    c.pos += 4;
    return v;
}

float MsReadF32(MsCursor& c) {
    const uint32_t bits = MsReadU32(c);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void MsWriteU8(TArray<uint8_t>* out, uint8_t v) { out->Add(v); }

void MsWriteU16(TArray<uint8_t>* out, uint16_t v) {
    uint8_t* p = out->AddSpace(2);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void MsWriteU32(TArray<uint8_t>* out, uint32_t v) {
    uint8_t* p = out->AddSpace(4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void MsWriteF32(TArray<uint8_t>* out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    MsWriteU32(out, bits);
}
