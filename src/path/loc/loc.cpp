/*
 * Turns the compact location records of a map into float records, and loads those into memory.
 * LocBloat walks the source tag by tag and writes the expanded form; LocImport reads that form
 * into the two lists. Both expect the same magic and version first and accept data only when they
 * reach the end tag 255. A failed import frees its component, and a failed bloat cuts its output
 * back.
 */
#include "path/loc/loc.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "map/chunk/mschunk.h"

namespace {
constexpr float kTwoPi = 6.28318530717958647692f;

bool Header(MsCursor& c, const char* op) {
    // The size test comes first and covers both 4-byte reads. On success the cursor stands just
    // past the header.
    if (!c.Has(8) || MsReadU32(c) != kLocMagic || MsReadU32(c) != kLocVersion) {
        LogPrintfA(2, "%s: bad or short header", op);
        return false;
    }
    return true;
}

bool ReadLists(LocationsComponent* loc, MsCursor& c) {
    if (!Header(c, "LocImport")) return false;
    for (;;) {
        uint32_t tag = 0;
        if (!MsChunkReadAny(MapFormBloated, c, &tag)) {
            LogPrintfA(2, "LocImport: the data ends without its end tag");
            return false;
        }
        if (tag == 255) return true;
        // The tag is used below as the index into the two lists, so anything above 1 must stop
        // here.
        if (tag > 1) {
            LogPrintfA(2, "LocImport: unexpected sub-chunk %u", tag);
            return false;
        }
        if (!c.Has(2)) return false;
        const uint32_t count = MsReadU16(c);
        if (!c.Has(uint64_t(count) * sizeof(MapLocation))) {
            LogPrintfA(2, "LocImport: list %u is cut short", tag);
            return false;
        }
        TArray<MapLocation>& list = loc->lists[tag];
        // The records have the same 16-byte layout as MapLocation, so they are copied in one
        // block: a count of 3 takes 48 bytes. A list tag that comes twice appends to the same
        // list.
        if (count) std::memcpy(static_cast<void*>(list.AddSpace(count)), c.Here(), count * sizeof(MapLocation));
        c.pos += count * sizeof(MapLocation);
        list.SetCapacity(list.Count(), list.Count());
    }
}
}  // namespace

// A full turn has 256 steps: code 64 is a quarter turn, and 255 stays just short of a whole one.
float LocDecodeAngle(uint8_t code) { return float(code) * kTwoPi / 256.0f; }
// Scales by slightly less than one: code 32768 becomes 32767.5.
float LocDecodeValue(uint16_t code) { return float(code) * 65535.0f / 65536.0f; }

LocationsComponent* LocCreate() { return new LocationsComponent; }

void LocDestroy(LocationsComponent* loc) {
    ED_ASSERT(loc);
    delete loc;
}

LocationsComponent* LocImport(const void* data, uint32_t size) {
    MsCursor c = MsCursorOver(data, data ? size : 0);
    auto* loc = new LocationsComponent;
    if (!ReadLists(loc, c)) {
        delete loc;
        return nullptr;
    }
    return loc;
}

bool LocBloat(uint32_t size, const void* source, TArray<uint8_t>* out) {
    ED_ASSERT(out);
    MsCursor c = MsCursorOver(source, source ? size : 0);
    // The output may already hold other bytes. Failing cuts back to this length, so only what this
    // call wrote is removed.
    const uint32_t start = out->Count();
    const auto fail = [&](const char* what) {
        LogPrintfA(2, "LocBloat: %s", what);
        out->Truncate(start);
        return false;
    };
    // Nothing has been written yet, so a bad header needs no cutting back.
    if (!Header(c, "LocBloat")) return false;
    MsWriteU32(out, kLocMagic);
    MsWriteU32(out, kLocVersion);
    for (;;) {
        if (!c.Has(1)) return fail("the source ends without its end tag");
        const uint32_t tag = MsReadU8(c);
        if (tag != 0 && tag != 1 && tag != 255) return fail("unexpected sub-chunk");
        uint32_t at = 0;
        MsChunkWriteBegin(MapFormBloated, tag, 0, &at, out);
        // The end tag is written by the call above like the others, but it has no body, so no
        // MsChunkWriteEnd follows.
        if (tag == 255) return true;
        if (!c.Has(2)) return fail("a list has no count");
        const uint16_t count = MsReadU16(c);
        MsWriteU16(out, count);
        for (uint32_t i = 0; i < count; ++i) {
            if (!c.Has(kLocSourceRecord)) return fail("a list is cut short");
            // The source stores the angle before the value and the output has them the other way
            // round. Each record grows from 11 to 16 bytes.
            const float x = MsReadF32(c), y = MsReadF32(c);
            const uint8_t angle = MsReadU8(c);
            const uint16_t value = MsReadU16(c);
            MsWriteF32(out, x);
            MsWriteF32(out, y);
            MsWriteF32(out, LocDecodeValue(value));
            MsWriteF32(out, LocDecodeAngle(angle));
        }
        MsChunkWriteEnd(MapFormBloated, at, out);
    }
}
