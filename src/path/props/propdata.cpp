// The "Props" chunk: the reader of the Bloated form (PrImport) and the bloat writer
// that expands the Stripped source (quantised angles and scales, point offsets) and
// adds the path source data derived from the placed models' collision outlines.
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "map/chunk/mschunk.h"
#include "path/props/propcoll.h"
#include "path/props/props_internal.h"

namespace {
// A full turn is cut into 256 steps, so byte 64 is a quarter turn and 255 stops one step short of
// wrapping to 0.
constexpr float kAngleStep = 6.2831855f / 256.0f;
constexpr float kScaleMin = 0.0078125f;
// Byte 0 gives the smallest scale, 0.0078125, and byte 255 ends one step below 2. Byte 128 gives
// 0.99609375 + 0.0078125 = 1.00390625, so a scale of exactly 1 cannot be stored.
constexpr float kScaleStep = (2.0f - kScaleMin) / 256.0f;

bool ImportFail(const char* step, const char* what) {
    LogPrintfA(2, "PrImport: %s: %s", step, what);
    return false;
}

bool Header(MsCursor& c, const char* op) {
    if (!c.Has(5)) return LogPrintfA(2, "%s: header: short data", op), false;
    const uint32_t magic = MsReadU32(c);
    const uint8_t version = MsReadU8(c);
    if (magic != kPropsMagic || (version != kPropsVersion && version != kPropsVersionAlt))
        return LogPrintfA(2, "%s: header: magic %08x version %u not accepted", op, magic, version), false;
    return true;
}

// A Bloated sub-chunk of the tag whose payload lies inside the data: its own cursor.
bool SubChunk(MsCursor& c, uint32_t tag, MsCursor* sub) {
    uint32_t length = 0;
    if (!MsChunkReadTag(MapFormBloated, c, tag, &length) || !c.Has(length)) return false;
    *sub = MsCursorOver(c.Here(), length);
    // The cursor moves past the whole payload, however little of it the step goes on to read. On a
    // failure it may already stand behind the tag.
    c.pos += length;
    return true;
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// State handed from step to step. names holds, per model file index, the offset of its name in
// deps; ReadPlacements fills it and ReadTextureNames looks names up in it.
struct Reader {
    PropsComponent* props;
    MsCursor c;
    const char16_t* deps;
    TArray<uint32_t> names{64};
    bool keep;
};

bool ReadPlacements(Reader& r) {
    MsCursor s;
    if (!SubChunk(r.c, 0, &s) || !s.Has(2)) return ImportFail("placements", "missing or short");
    const uint32_t n = MsReadU16(s);
    if (n == 0) return true;
    // A lower bound only, since points follow each placement; the loop therefore checks again for
    // each record.
    if (!s.Has(uint64_t(n) * kPropPlacementSize)) return ImportFail("placements", "fewer than announced");
    PrDepsIndex(r.deps, &r.names);
    r.props->props.Resize(r.props->props.Count() + n, r.props->props.Count());
    for (uint32_t i = 0; i < n; ++i) {
        if (!s.Has(kPropPlacementSize)) return ImportFail("placements", "short placement");
        const PropPlacementView v = PrReadPlacement(s.Here());
        s.pos += kPropPlacementSize;
        if (v.modelFile >= r.names.Count()) return ImportFail("placements", "model file index beyond the list");
        // Values the models and the partition take only in range.
        if (!Finite(v.position) || !Finite(v.forward) || !Finite(v.up) || !(v.scale > 0 && v.scale < 10000) ||
            !(v.radius >= 0 && std::isfinite(v.radius)))
            return ImportFail("placements", "a placement's position, vectors, scale or radius is out of range");
        if (!s.Has(8ull * v.pointCount)) return ImportFail("placements", "short path points");
        IProps::Prop* prop = PrPropCreate(r.props, i, r.deps + r.names[v.modelFile], v);
        r.props->props.Add(prop);
        if (v.pointCount) {
            prop->pathPointCount = v.pointCount;
            // All props share one flat point array and keep a start and a count: with 3 points on
            // the first prop and 2 on the second, the starts are 0 and 3.
            prop->firstPathPoint = r.props->pathPoints.Count();
            for (uint32_t k = 0; k < v.pointCount; ++k) {
                const float x = MsReadF32(s), y = MsReadF32(s);
                r.props->pathPoints.Add(PropPoint{x, y});
            }
        }
    }
    return true;
}

// Sub-chunks 1 to 3: a u32 count of fixed records, kept only when asked.
template <class T>
bool ReadKept(Reader& r, uint32_t tag, const char* step, TArray<T>* into) {
    MsCursor s;
    if (!SubChunk(r.c, tag, &s) || !s.Has(4)) return ImportFail(step, "missing or short");
    const uint32_t count = MsReadU32(s);
    // The product is taken in 64 bits: 0x20000000 records of 8 bytes would wrap to 0 in 32 bits
    // and pass.
    if (!s.Has(uint64_t(count) * sizeof(T))) return ImportFail(step, "fewer records than announced");
    // The size checks run even when the records are dropped. When kept, the bytes are copied as
    // they stand, so T must have exactly the file's record layout.
    if (r.keep) {
        into->SetCount(count, false);
        if (count) std::memcpy(static_cast<void*>(into->Data()), s.Here(), size_t(count) * sizeof(T));
    }
    return true;
}

bool ReadSources(Reader& r) { return ReadKept(r, 1, "path source points", &r.props->sourcePoints); }
bool ReadOwners(Reader& r) { return ReadKept(r, 2, "plane owners", &r.props->planeOwners); }
bool ReadLines(Reader& r) { return ReadKept(r, 3, "portal lines", &r.props->portalLines); }

bool ReadKeys(Reader& r) {
    MsCursor s;
    if (!SubChunk(r.c, 4, &s) || !s.Has(2)) return ImportFail("keys", "missing or short");
    const uint32_t count = MsReadU16(s);
    if (!s.Has(uint64_t(count) * 4)) return ImportFail("keys", "fewer keys than announced");
    if (!PrAddKeys(r.props, s.Here(), count)) return ImportFail("keys", "a key names a prop that does not exist");
    return true;
}

bool ReadTextureNames(Reader& r) {
    const MsCursor before = r.c;
    MsCursor s;
    if (!SubChunk(r.c, 6, &s)) {
        // With the chunk absent, the cursor goes back so that ReadEnd sees the same bytes. A chunk
        // 6 longer than the data also lands here, and then ReadEnd fails on its tag.
        r.c = before;
        return true;
    }
    if (!s.Has(3)) return ImportFail("texture names", "short");
    if (MsReadU8(s) != 0) return ImportFail("texture names", "first byte is not 0");
    const uint32_t count = MsReadU16(s);
    for (uint32_t i = 0; i < count; ++i) {
        if (!s.Has(4)) return ImportFail("texture names", "short entry");
        const uint32_t index = MsReadU16(s), name = MsReadU16(s);
        if (index >= r.props->props.Count() || !r.props->props[index])
            return ImportFail("texture names", "an entry names a prop that does not exist");
        IProps::Prop* prop = r.props->props[index];
        // A second entry for the same prop replaces the first, so the old name is released before
        // the new one is stored.
        MemFree(prop->textureName);
        // A name index beyond the list is not an error, unlike a prop index: it leaves the prop
        // without a texture name.
        prop->textureName = name < r.names.Count() ? StrDup(r.deps + r.names[name]) : nullptr;
    }
    return true;
}

bool ReadEnd(Reader& r) {
    MsCursor s;
    if (!SubChunk(r.c, 255, &s)) return ImportFail("end", "missing");
    return true;
}

// ---- the bloat writer ----

bool BloatFail(const char* step, const char* what) {
    LogPrintfA(2, "PrBloat: %s: %s", step, what);
    return false;
}

// Goes through memcpy because the record's floats are unaligned, for instance at offsets 14 and
// 38.
void PutF32(uint8_t* at, float v) { std::memcpy(at, &v, 4); }
void PutVec(uint8_t* at, const Vec3& v) {
    PutF32(at, v.x), PutF32(at + 4, v.y), PutF32(at + 8, v.z);
}

// WritePlacements fills points, owners and lines; the three steps after it write them out. Without
// placements they stay empty and their chunks are still written, with a count of 0.
struct Writer {
    MsCursor c;
    const char16_t* deps;
    MsProgress* progress;
    TArray<uint8_t>* out;
    TArray<PathSourcePoint> points{10};
    TArray<uint16_t> owners{128};
    TArray<float> lines{32};
};

bool WriteHeader(Writer& w) {
    if (!Header(w.c, "PrBloat")) return false;
    MsWriteU32(w.out, kPropsMagic);
    MsWriteU8(w.out, kPropsVersion);
    return true;
}

// The Stripped read asks for no payload length, so each step must consume exactly its own bytes or
// the next step will not find its tag.
bool WritePlacements(Writer& w) {
    if (!MsChunkReadTag(MapFormStripped, w.c, 0) || !w.c.Has(2)) return BloatFail("placements", "missing");
    uint32_t lengthAt = 0;
    MsChunkWriteBegin(MapFormBloated, 0, 0, &lengthAt, w.out);
    const uint32_t n = MsReadU16(w.c);
    MsWriteU16(w.out, uint16_t(n));
    if (n) {
        if (!w.c.Has(uint64_t(n) * 20)) return BloatFail("placements", "fewer than announced");
        const uint32_t first = w.out->Count();
        w.out->Resize(first + n * kPropPlacementSize, first);
        for (uint32_t i = 0; i < n; ++i) {
            if (!w.c.Has(20)) return BloatFail("placements", "short placement");
            const uint8_t* src = w.c.Here();
            w.c.pos += 20;
            const uint8_t count = src[19];
            // p points into the output buffer, which may move when it grows, so all writes through
            // p come before the points are appended.
            uint8_t* p = w.out->AddSpace(kPropPlacementSize);
            // Bytes 42 to 45 stay zero in this loop; they are the radius, which PrCollisionBuild
            // writes later.
            std::memset(p, 0, kPropPlacementSize);
            std::memcpy(p, src, 14);  // model file index and position
            const float a = float(src[14]) * kAngleStep, b = float(src[15]) * kAngleStep,
                        g = float(src[16]) * kAngleStep;
            const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sg = std::sin(g),
                        cg = std::cos(g);
            // The two vectors are perpendicular and of unit length, and the third angle only rolls
            // the second one about the first. Bytes 0, 0, 0 give (0, 0, -1) and (0, 1, 0); raising
            // the middle byte to 64 turns the first to (-1, 0, 0).
            PutVec(p + 14, Vec3{-ca * sb, -sa, -ca * cb});
            PutVec(p + 26, Vec3{sg * cb - sa * sb * cg, ca * cg, -sb * sg - sa * cb * cg});
            PutF32(p + 38, float(src[17]) * kScaleStep + kScaleMin);
            p[46] = src[18];
            p[47] = count;
            if (!w.c.Has(4ull * count)) return BloatFail("placements", "short point offsets");
            float x, y;
            std::memcpy(&x, src + 2, 4);
            std::memcpy(&y, src + 6, 4);
            for (uint32_t k = 0; k < count; ++k) {
                // Signed whole-unit offsets from the placement's own x and y: the word 0xFFFE is
                // -2, so with x at 100.5 the point lies at 98.5.
                const int16_t dx = int16_t(MsReadU16(w.c)), dy = int16_t(MsReadU16(w.c));
                MsWriteF32(w.out, x + float(dx));
                MsWriteF32(w.out, y + float(dy));
            }
        }
        TArray<float> triples(96);
        // Runs once over all placements, because planes and portals are numbered across the map.
        // The address is taken only now, when the block has stopped growing.
        if (!PrCollisionBuild(n, w.out->Count() - first, w.out->Data() + first, w.deps, w.progress, &w.points,
                              &w.owners, &triples))
            return BloatFail("placements", "the collision build failed");
        // Drops z: two triples, 6 floats, become 4 floats in lines, which WriteLines counts as 2
        // records.
        for (uint32_t k = 0; k + 2 < triples.Count(); k += 3) {
            w.lines.Add(triples[k]);
            w.lines.Add(triples[k + 1]);
        }
    }
    MsChunkWriteEnd(MapFormBloated, lengthAt, w.out);
    return true;
}

// The payload size is known beforehand, so no length is filled in afterwards: 3 plane owners take
// 4 + 3 * 2 = 10 bytes.
template <class T>
void WriteRecords(Writer& w, uint32_t tag, uint32_t count, const T* data, uint32_t recordSize) {
    MsChunkWriteBegin(MapFormBloated, tag, 4 + count * recordSize, nullptr, w.out);
    MsWriteU32(w.out, count);
    if (count) std::memcpy(w.out->AddSpace(count * recordSize), data, size_t(count) * recordSize);
}

bool WriteSources(Writer& w) {
    WriteRecords(w, 1, w.points.Count(), w.points.Data(), sizeof(PathSourcePoint));
    return true;
}
bool WriteOwners(Writer& w) {
    WriteRecords(w, 2, w.owners.Count(), w.owners.Data(), 2);
    return true;
}
bool WriteLines(Writer& w) {
    WriteRecords(w, 3, w.lines.Count() / 2, w.lines.Data(), 8);
    return true;
}

// Keys are copied byte for byte without being matched against the placements; ReadKeys does that
// on import.
bool WriteKeys(Writer& w) {
    if (!MsChunkReadTag(MapFormStripped, w.c, 4) || !w.c.Has(2)) return BloatFail("keys", "missing");
    const uint32_t count = MsReadU16(w.c);
    if (!w.c.Has(uint64_t(count) * 4)) return BloatFail("keys", "fewer keys than announced");
    MsChunkWriteBegin(MapFormBloated, 4, 2 + 4 * count, nullptr, w.out);
    MsWriteU16(w.out, uint16_t(count));
    std::memcpy(w.out->AddSpace(4 * count), w.c.Here(), 4 * count);
    w.c.pos += 4 * count;
    return true;
}

bool WriteTextureNames(Writer& w) {
    const MsCursor before = w.c;
    if (!MsChunkReadTag(MapFormStripped, w.c, 6)) {
        w.c = before;
        return true;
    }
    if (!w.c.Has(3)) return BloatFail("texture names", "short");
    if (MsReadU8(w.c) != 0) return BloatFail("texture names", "first byte is not 0");
    const uint32_t count = MsReadU16(w.c);
    if (!w.c.Has(uint64_t(count) * 4)) return BloatFail("texture names", "fewer entries than announced");
    MsChunkWriteBegin(MapFormBloated, 6, 3 + 4 * count, nullptr, w.out);
    MsWriteU8(w.out, 0);
    MsWriteU16(w.out, uint16_t(count));
    std::memcpy(w.out->AddSpace(4 * count), w.c.Here(), 4 * count);
    w.c.pos += 4 * count;
    return true;
}

bool WriteEnd(Writer& w) {
    if (!MsChunkReadTag(MapFormStripped, w.c, 255)) return BloatFail("end", "missing");
    MsChunkWriteBegin(MapFormBloated, 255, 0, nullptr, w.out);
    return true;
}
}  // namespace

PropsComponent* PrImport(const MapRect& rect, const void* data, uint32_t size, const char16_t* deps,
                         uint32_t keepPathData) {
    ED_ASSERT(data && size);
    Reader r{PrCreate(rect), MsCursorOver(data, size), deps, TArray<uint32_t>(64), keepPathData != 0};
    // The order is that of the chunks in the data, and also a dependency: keys and texture names
    // refer to props that ReadPlacements makes.
    constexpr bool (*kSteps[])(Reader&) = {ReadPlacements, ReadSources, ReadOwners,       ReadLines,
                                           ReadKeys,       ReadTextureNames, ReadEnd};
    bool ok = Header(r.c, "PrImport");
    // The first failure short-circuits the remaining steps. The half-filled component is then
    // destroyed; on success it passes to the caller.
    for (auto step : kSteps) ok = ok && step(r);
    if (ok) return r.props;
    PrDestroy(r.props);
    return nullptr;
}

bool PrBloat(const void* data, uint32_t size, const char16_t* deps, MsProgress* progress, TArray<uint8_t>* out) {
    ED_ASSERT(data && size && out);
    // Output is appended to whatever out already holds, so a failure cuts back to this count and
    // not to zero.
    const uint32_t start = out->Count();
    Writer w{MsCursorOver(data, size), deps, progress, out};
    constexpr bool (*kSteps[])(Writer&) = {WriteHeader, WritePlacements,  WriteSources, WriteOwners,
                                           WriteLines,  WriteKeys, WriteTextureNames, WriteEnd};
    for (auto step : kSteps)
        if (!step(w)) {
            out->Truncate(start);  // nothing half-written stays
            return false;
        }
    return true;
}
