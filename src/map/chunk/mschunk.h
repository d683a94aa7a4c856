// Tagged sub-chunks inside a map component's chunk: {u8 tag; u32 length} in the
// Raw and Bloated forms, the tag byte alone in the Stripped form. Readers work on a
// cursor held as offsets, so a reader that ran past the end (a failed skip, a
// length that overruns) leaves a representable position rather than a wild pointer.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "map/data/maprecord.h"

struct MsCursor {
    const uint8_t* base = nullptr;
    uint64_t pos = 0;  // may lie past end after a failed read
    uint64_t end = 0;

    uint64_t Left() const { return pos < end ? end - pos : 0; }
    bool Has(uint64_t n) const { return pos <= end && end - pos >= n; }
    const uint8_t* Here() const { return base + pos; }  // only while pos <= end
};

inline MsCursor MsCursorOver(const void* data, uint64_t size) {
    return {static_cast<const uint8_t*>(data), 0, size};
}

// Reads a header that must carry the expected tag. In the Stripped form the length
// must not be asked for. The length is stored even when the payload overruns the end.
bool MsChunkReadTag(MapDataForm form, MsCursor& c, uint32_t tag, uint32_t* length = nullptr);
// Reads the next header whatever its tag.
bool MsChunkReadAny(MapDataForm form, MsCursor& c, uint32_t* tag, uint32_t* length = nullptr);
// Passes over a whole sub-chunk (not in the Stripped form).
bool MsChunkSkip(MapDataForm form, MsCursor& c);
// Appends a header; lengthOffset receives where the length lies (not in Stripped form).
void MsChunkWriteBegin(MapDataForm form, uint32_t tag, uint32_t length, uint32_t* lengthOffset, TArray<uint8_t>* out);
// Patches the length with the bytes appended since the length field.
void MsChunkWriteEnd(MapDataForm form, uint32_t lengthOffset, TArray<uint8_t>* out);

// Little-endian helpers for the component readers; the caller checks Has() first.
uint16_t MsReadU16(MsCursor& c);
uint32_t MsReadU32(MsCursor& c);
float MsReadF32(MsCursor& c);
uint8_t MsReadU8(MsCursor& c);
void MsWriteU8(TArray<uint8_t>* out, uint8_t v);
void MsWriteU16(TArray<uint8_t>* out, uint16_t v);
void MsWriteU32(TArray<uint8_t>* out, uint32_t v);
void MsWriteF32(TArray<uint8_t>* out, float v);
