// Expands the Stripped terrain chunk into the Bloated one: decodes the heights,
// unpacks the texture tables and derives the intensity from the heights.
#include <cmath>
#include <cstring>
#include <memory>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "map/chunk/mschunk.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trnbitstore.h"
#include "map/terrain/trnheight.h"
#include "map/terrain/trnprogress.h"

namespace {
// What the steps hand on to each other: the header step sets the size and sun angle, the heights
// step the offset.
struct BloatState {
    uint32_t zero;
    uint32_t width, height;
    MapRect rect;
    float sunAngle;
    // An offset and not a pointer, since later steps grow the output and may move its storage.
    uint32_t heightsOffset;
};

// Returns false, so that a step can log and leave in one statement.
bool Fail(const char* step, const char* what) {
    LogPrintfA(2, "TrnDataBloat: %s: %s", step, what);
    return false;
}

bool ReadTag(MsCursor& c, uint32_t tag) { return MsChunkReadTag(MapFormStripped, c, tag); }

// The caller must have checked that n bytes are left.
void Copy(MsCursor& c, uint64_t n, TArray<uint8_t>* out) {
    const uint32_t at = out->Count();
    out->SetCount(at + static_cast<uint32_t>(n), false);
    memcpy(out->Data() + at, c.Here(), n);
    c.pos += n;
}

bool StepMagic(MsCursor& c, TArray<uint8_t>* out, BloatState&) {
    if (!c.Has(8)) return Fail("header", "data too short");
    if (MsReadU32(c) != TrnMagic || MsReadU32(c) != TrnVersion) return Fail("header", "wrong magic or version");
    MsWriteU32(out, TrnMagic);
    MsWriteU32(out, TrnVersion);
    return true;
}

bool StepHeader(MsCursor& c, TArray<uint8_t>* out, BloatState& s) {
    if (!ReadTag(c, 0) || !c.Has(9)) return Fail("header", "missing or short");
    const uint32_t packed = MsReadU32(c);
    const uint8_t sunByte = MsReadU8(c);
    const uint16_t shadow = MsReadU16(c);
    const uint8_t ambientByte = MsReadU8(c), sunTermByte = MsReadU8(c);
    // Bits 6 and 7 must hold 2, and bits 8 to 15 the cell size of 96.
    if (((packed >> 6) & 3) != 2 || ((packed >> 8) & 0xFF) != 96) return Fail("header", "bad chunk or cell size");
    // The top byte holds the chunk count less one: 3 gives 4 chunks, or 128 cells. A side can
    // reach 8192 cells, so the product can exceed TrnMaxCells and is checked next.
    s.width = ((packed >> 24) + 1) * 32;
    s.height = (((packed >> 16) & 0xFF) + 1) * 32;
    if (uint64_t{s.width} * s.height > TrnMaxCells) return Fail("header", "too many cells");
    if (s.rect.maxX - s.rect.minX != static_cast<float>(s.width) * TrnCellSize ||
        s.rect.maxY - s.rect.minY != static_cast<float>(s.height) * TrnCellSize)
        return Fail("header", "size does not match the map rectangle");
    // The angle is in radians: byte 255 gives about 1.577. Merging the two factors could change
    // the last bit of the result.
    float sun = static_cast<float>(sunByte) * 282.74335f;
    sun *= 0.000021872265f;
    s.sunAngle = sun;
    // The 26 bytes are six 4-byte values and one 2-byte value; the size must change with the
    // writes below.
    MsChunkWriteBegin(MapFormBloated, 0, 26, nullptr, out);
    MsWriteU32(out, s.width);
    MsWriteU32(out, s.height);
    MsWriteF32(out, static_cast<float>(packed & 0x3F) * 3072.0f);
    MsWriteF32(out, sun);
    MsWriteU16(out, shadow);
    // Maps a byte to 0..2: 255 gives about 2.
    MsWriteF32(out, static_cast<float>(ambientByte) * 0.007843138f);
    MsWriteF32(out, static_cast<float>(sunTermByte) * 0.007843138f);
    return true;
}

bool StepHeights(MsCursor& c, TArray<uint8_t>* out, BloatState& s) {
    if (!ReadTag(c, 1)) return Fail("heights", "missing");
    // One float per cell. A single 32 x 32 chunk takes 4096 bytes, for which the stream must have
    // at least 128 left, one bit for each of 1024 values.
    const uint64_t bytes = uint64_t{s.width} * s.height * 4;
    // Every block codes 16 values of at least one bit: a stream shorter than that
    // is refused before its output is sized.
    if (c.Left() < bytes / 4096 * 128) return Fail("heights", "stream too short");
    // Room for the sub-chunks whose sizes the header fixes and for the rest of the
    // source copied through, so the output is sized once.
    const uint64_t cells = bytes / 4;
    // The two bytes per cell match the sizes of the index and intensity sub-chunks.
    out->Resize(static_cast<uint32_t>(out->Count() + bytes + cells * 2 + c.Left() + 64), out->Count());
    MsChunkWriteBegin(MapFormBloated, 1, static_cast<uint32_t>(bytes), nullptr, out);
    s.heightsOffset = out->Count();
    out->SetCount(s.heightsOffset + static_cast<uint32_t>(bytes), false);
    uint64_t offset = c.pos;
    if (c.pos > c.end) return Fail("heights", "missing");
    if (!TrnHeightDecodeAll(s.width, s.height, c.base, c.end, &offset,
                            reinterpret_cast<float*>(out->Data() + s.heightsOffset)))
        return Fail("heights", "undecodable height stream");
    // The decoder reports through the offset where it stopped, and the next tag is read from
    // there.
    c.pos = offset;
    return true;
}

// For sub-chunks whose content is the same in both forms; the size comes from the header's
// dimensions, not from the stream.
bool CopyTagged(MsCursor& c, TArray<uint8_t>* out, uint32_t tag, uint64_t size, const char* name) {
    if (!ReadTag(c, tag) || !c.Has(size)) return Fail(name, "missing or short");
    MsChunkWriteBegin(MapFormBloated, tag, static_cast<uint32_t>(size), nullptr, out);
    Copy(c, size, out);
    return true;
}

bool StepIndices(MsCursor& c, TArray<uint8_t>* out, BloatState& s) {
    return CopyTagged(c, out, 2, uint64_t{s.width} * s.height, "texture indices");
}

// Widens a bit-packed table to one byte per value. The source holds an 8-bit count, a 3-bit width
// and then the values. A count of 0 takes one byte and writes no sub-chunk at all.
bool PackedTable(MsCursor& c, TArray<uint8_t>* out, uint32_t tag, const char* name) {
    if (!ReadTag(c, tag) || !c.Has(1)) return Fail(name, "missing or short");
    TrnBitReader r;
    TrnBitReaderStart(&r, c.Here(), c.Here() + c.Left());
    const uint32_t n = TrnBitRead(&r, 8);
    if (n == 0) {
        c.pos += 1;
        return true;
    }
    const uint32_t w = TrnBitRead(&r, 3);
    if (w == 0) return Fail(name, "value width 0");
    // The 18 is the 11 bits of count and width plus 7 to round up: 5 values of 3 bits make 26
    // bits, so 4 bytes.
    if (!c.Has((w * n + 18) / 8)) return Fail(name, "short");
    MsChunkWriteBegin(MapFormBloated, tag, 1 + n, nullptr, out);
    MsWriteU8(out, static_cast<uint8_t>(n));
    for (uint32_t i = 0; i < n; ++i) MsWriteU8(out, static_cast<uint8_t>(TrnBitRead(&r, w)));
    // Rounds up to whole bytes, as the length check did, so the cursor lands on the next tag.
    c.pos += TrnBitBytesConsumed(&r);
    return true;
}

bool StepOrder(MsCursor& c, TArray<uint8_t>* out, BloatState&) { return PackedTable(c, out, 4, "order table"); }
bool StepFlags(MsCursor& c, TArray<uint8_t>* out, BloatState&) { return PackedTable(c, out, 5, "flags table"); }

bool StepCellBits(MsCursor& c, TArray<uint8_t>* out, BloatState& s) {
    // Two bits per cell: 1024 cells take 256 bytes.
    return CopyTagged(c, out, 3, uint64_t{s.width} * s.height / 4, "cell bits");
}

// Reads nothing from the source: it works from the heights already decoded into the output, so it
// must run after the heights step.
bool StepIntensity(MsCursor&, TArray<uint8_t>* out, BloatState& s) {
    const uint64_t cells = uint64_t{s.width} * s.height;
    // A separate buffer, so that growing the output while the intensity is written cannot disturb
    // the heights being read.
    std::unique_ptr<float[]> rows(new float[cells]);
    TrnUntileFloats(s.width, s.height, reinterpret_cast<const float*>(out->Data() + s.heightsOffset), rows.get());
    MsChunkWriteBegin(MapFormBloated, 9, static_cast<uint32_t>(cells), nullptr, out);
    // The direction has no y part; an angle of 0 gives (1, 0, 0).
    const float sun[3] = {std::cos(s.sunAngle), 0, std::sin(s.sunAngle)};
    TrnTexIntensity(s.width, s.height, sun, rows.get(), out);
    return true;
}

bool StepShadows(MsCursor& c, TArray<uint8_t>* out, BloatState& s) {
    // Any other tag would leave a store whose blocks were never written.
    if (!ReadTag(c, 7)) return Fail("shadows", "missing");
    // The blocks vary in length, so the sub-chunk begins with size 0 and MsChunkWriteEnd completes
    // it through this position.
    uint32_t lengthAt = 0;
    MsChunkWriteBegin(MapFormBloated, 7, 0, &lengthAt, out);
    const uint64_t chunks = uint64_t{s.width / 32} * (s.height / 32);
    for (uint64_t i = 0; i < chunks; ++i) {
        if (!c.Has(4)) return Fail("shadows", "short");
        const uint32_t n = MsReadU32(c);
        // Added in 64 bits, since a large n would wrap in 32 and pass the check.
        if (!c.Has(uint64_t{n} + TrnShadowBlockBytes)) return Fail("shadows", "short");
        MsWriteU32(out, n);
        Copy(c, uint64_t{n} + TrnShadowBlockBytes, out);
    }
    MsChunkWriteEnd(MapFormBloated, lengthAt, out);
    return true;
}

bool StepShiny(MsCursor& c, TArray<uint8_t>* out, BloatState&) {
    // This sub-chunk is optional: without its tag the cursor goes back, so that the end step can
    // read the same tag. Tag 3 also marks the cell bits, and only the order of the steps tells the
    // two apart.
    const MsCursor back = c;
    if (!ReadTag(c, 3)) {
        c = back;
        return true;
    }
    if (!c.Has(17)) return Fail("shiny", "short");
    MsChunkWriteBegin(MapFormBloated, 3, 17, nullptr, out);
    Copy(c, 17, out);
    return true;
}

// Bytes after the end tag are not looked at.
bool StepEnd(MsCursor& c, TArray<uint8_t>* out, BloatState&) {
    if (!ReadTag(c, 255)) return Fail("end", "missing");
    MsChunkWriteBegin(MapFormBloated, 255, 0, nullptr, out);
    return true;
}

struct Step {
    bool (*run)(MsCursor&, TArray<uint8_t>*, BloatState&);
    float weight;
};
// The order is that of the sub-chunks in the source, with the intensity step put in after the
// heights it needs. The weights add up to 0.92.
constexpr Step kSteps[] = {
    {StepMagic, 0.04f}, {StepHeader, 0.1f},    {StepHeights, 0.1f},  {StepIndices, 0.1f},
    {StepOrder, 0.1f},  {StepFlags, 0.1f},     {StepCellBits, 0.1f}, {StepIntensity, 0.1f},
    {StepShadows, 0.1f}, {StepShiny, 0.04f},   {StepEnd, 0.04f},
};
}  // namespace

// Runs the steps in order and stops at the first that fails. The output is appended to and not
// cleared, so after a failure it may hold part of a chunk that the caller must not use.
bool TrnDataBloat(const MapRect& rect, uint32_t size, const void* data, MsProgress* progress, TArray<uint8_t>* out) {
    ED_ASSERT(out && (size == 0 || data) && progress);
    BloatState s{0, 0, 0, rect, 0, 0};
    MsCursor c = MsCursorOver(data, size);
    for (const Step& step : kSteps) {
        // Each push is matched by a drop on failure or a done on success, so both ways out close
        // the step's range.
        TrnProgressPush(progress, step.weight);
        if (!step.run(c, out, s)) {
            TrnProgressDrop(progress);
            return false;
        }
        TrnProgressDone(progress);
    }
    return true;
}
