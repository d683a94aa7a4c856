// The zones data chunk: ZnImport reads the Bloated form, ZnBloat turns the source
// form into it (computing every zone's coverage mask). Both are bounded readers of
// outside data: a violation logs one level-2 line and refuses the chunk.
#include <cmath>
#include <cstring>

#include "base/core/str.h"
#include "base/diag/log.h"
#include "map/chunk/mschunk.h"
#include "map/zones/zncluster.h"
#include "map/zones/zones_internal.h"

namespace {
// A zone above this is logged and skipped while the import goes on, unlike a structural fault,
// which refuses the chunk.
constexpr uint32_t kMaxImportVertices = 100;
// Source zones above this could never be imported and would only cost the bloat time.
constexpr uint32_t kMaxBloatVertices = 4096;
// Ids index the definition table: data may not make it grow past this.
constexpr uint32_t kMaxDefinitionId = 65535;
constexpr float kMaxCoordinate = 1.0e7f;

bool Refuse(const char* op, const char* why) {
    LogPrintfA(2, "%s: %s", op, why);
    return false;
}

// A sub-chunk's payload as a cursor of its own.
bool OpenSub(MapDataForm form, MsCursor& c, uint32_t tag, MsCursor* sub, const char* op, const char* what) {
    uint32_t length = 0;
    if (!MsChunkReadTag(form, c, tag, &length)) return Refuse(op, what);
    *sub = {c.base, c.pos, c.pos + length};
    c.pos += length;
    return true;
}

// NaN, infinities and magnitudes above 1e7 fail; 1e7 itself passes.
bool Finite(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }

// ---- import ----

struct ImportState {
    Zones* z;
    // Walks a run of null-terminated names in which an empty name counts as the end. The names
    // array points into that run, so the caller's buffer has to last until the import returns.
    const char16_t* nameCursor;
    TArray<const char16_t*> names{64};  // every model name taken, in order
};

constexpr const char* kImport = "ZnImport";

// A record is id, n entries and m models, then the arrays column by column. An entry takes 25
// bytes (six 4-byte columns and the 1-byte kind) and a model 8, so n = 2 and m = 3 need 74 bytes
// after the 12-byte head.
bool ReadDefinition(ImportState* s, MsCursor& c) {
    if (!c.Has(12)) return Refuse(kImport, "definition record runs past its sub-chunk");
    const uint32_t id = MsReadU32(c), n = MsReadU32(c), m = MsReadU32(c);
    // The 64-bit products cannot wrap, and passing this test bounds n and m by the data before
    // arrays are sized from them.
    if (!c.Has(25ull * n + 8ull * m)) return Refuse(kImport, "definition arrays run past their sub-chunk");
    if (id > kMaxDefinitionId) return Refuse(kImport, "definition id out of range");
    // Id 0 may repeat: it is not looked up here, and ImportZones skips zones that name it.
    if (id && ZnDefFind(&s->z->defs, id)) return Refuse(kImport, "duplicate definition id");
    const uint8_t* p = c.Here();
    // Copying bytes matters: after the n kind bytes the next columns can start at an address that
    // is not a multiple of 4.
    auto u32s = [&](uint32_t count) {
        TArray<uint32_t> a(count ? count : 1);
        a.SetCount(count, false);
        std::memcpy(a.Data(), p, 4ull * count);
        p += 4ull * count;
        return a;
    };
    auto f32s = [&](uint32_t count) {
        TArray<float> a(count ? count : 1);
        a.SetCount(count, false);
        std::memcpy(a.Data(), p, 4ull * count);
        p += 4ull * count;
        return a;
    };
    const TArray<uint32_t> sizeClasses = u32s(n);
    const TArray<float> radii = f32s(n), clearances = f32s(n), densities = f32s(n), variations = f32s(n);
    TArray<uint8_t> kinds(n ? n : 1);
    kinds.SetCount(n, false);
    std::memcpy(kinds.Data(), p, n);
    p += n;
    const TArray<uint32_t> modelCounts = u32s(n);
    const TArray<float> weights = f32s(m);
    const TArray<uint32_t> flags = u32s(m);
    c.pos += 25ull * n + 8ull * m;
    // Summed in 64 bits so that huge counts cannot wrap round to m.
    uint64_t sum = 0;
    for (uint32_t e = 0; e < n; ++e) {
        sum += modelCounts[e];
        // Written as a negated range so that NaN fails too.
        if (!(variations[e] >= 0.0f && variations[e] <= 0.5f))
            return Refuse(kImport, "scale variation outside [0, 0.5]");
        if (kinds[e] > 4) return Refuse(kImport, "distribution kind above 4");
        if (!Finite(radii[e]) || !Finite(clearances[e]) || !std::isfinite(densities[e]))
            return Refuse(kImport, "entry radius, clearance or density not finite");
    }
    if (sum != m) return Refuse(kImport, "model counts disagree with the model total");
    TArray<char16_t> packed(256);
    for (uint32_t i = 0; i < m; ++i) {
        // Each definition takes the next m names, so the order of the definitions decides which
        // names they get. The copies lie back to back with their terminators: "a" and "bc" fill 5
        // units.
        const char16_t* name = s->nameCursor;
        if (!name || !*name) return Refuse(kImport, "dependency list holds fewer names than the definitions take");
        const uint32_t length = StrLen(name);
        s->nameCursor += length + 1;
        std::memcpy(packed.AddSpace(length + 1), name, 2ull * (length + 1));
        s->names.Add(name);
    }
    ZnDefSource src{id,
                    nullptr,
                    n,
                    sizeClasses.Data(),
                    radii.Data(),
                    clearances.Data(),
                    densities.Data(),
                    variations.Data(),
                    kinds.Data(),
                    modelCounts.Data(),
                    weights.Data(),
                    packed.Data(),
                    flags.Data()};
    ZnDefCreate(&s->z->defs, src);
    return true;
}

bool ImportHeader(ImportState*, MsCursor& c) {
    if (!c.Has(8)) return Refuse(kImport, "data shorter than its header");
    if (MsReadU32(c) != ZnDataMagic) return Refuse(kImport, "bad magic");
    if (MsReadU32(c) != ZnDataVersion) return Refuse(kImport, "version is not 10");
    return true;
}

bool ImportDefinitions(ImportState* s, MsCursor& c) {
    MsCursor sub;
    if (!OpenSub(MapFormBloated, c, 1, &sub, kImport, "definitions sub-chunk missing or cut")) return false;
    if (!sub.Has(4)) return Refuse(kImport, "definition count missing");
    const uint32_t count = MsReadU32(sub);
    // The smallest record has 12 bytes, so an impossible count is refused before the loop starts.
    if (uint64_t(count) * 12 > sub.Left()) return Refuse(kImport, "definition count larger than its sub-chunk");
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadDefinition(s, sub)) return false;
    return true;
}

bool ImportTextures(ImportState* s, MsCursor& c) {
    MsCursor sub;
    if (!OpenSub(MapFormBloated, c, 2, &sub, kImport, "texture sub-chunk missing or cut")) return false;
    if (!sub.Has(1)) return Refuse(kImport, "texture count missing");
    const uint32_t t = MsReadU8(sub);
    if (t == 0) return true;
    // Name indices take 4 bytes a texture and size codes half a byte, rounded up: three textures
    // need 12 + 2 = 14 bytes.
    if (!sub.Has(4ull * t + (t + 1) / 2)) return Refuse(kImport, "texture count larger than its sub-chunk");
    TArray<const char16_t*> names(t);
    TArray<uint32_t> sizes(2 * t);
    for (uint32_t i = 0; i < t; ++i) {
        const uint32_t index = MsReadU32(sub);
        // Indexes the names gathered over all the definitions, so ImportDefinitions must have run
        // first.
        if (index >= s->names.Count()) return Refuse(kImport, "texture name index beyond the names taken");
        names.Add(s->names[index]);
    }
    const uint8_t* codes = sub.Here();
    for (uint32_t i = 0; i < t; ++i) {
        // Even textures use the low half of a byte, odd ones the high half. The code gives two
        // sides, the first equal to or double the second: 0 is 8 x 8, 3 is 32 x 16, 15 is 2048 x
        // 1024.
        const uint32_t k = (codes[i / 2] >> (4 * (i % 2))) & 15;
        sizes.Add(8u << ((k + 1) / 2));
        sizes.Add(8u << (k / 2));
    }
    ZnTextureRegister(&s->z->registry, t, names.Data(), reinterpret_cast<const uint32_t(*)[2]>(sizes.Data()));
    return true;
}

bool ImportZones(ImportState* s, MsCursor& c) {
    MsCursor sub;
    if (!OpenSub(MapFormBloated, c, 3, &sub, kImport, "zones sub-chunk missing or cut")) return false;
    if (!sub.Has(4)) return Refuse(kImport, "zone count missing");
    const uint32_t count = MsReadU32(sub);
    // 33 is a record with no vertices: 13 bytes up to the vertex count and 20 for the mask offset
    // and rectangle.
    if (uint64_t(count) * 33 > sub.Left()) return Refuse(kImport, "zone count larger than its sub-chunk");
    TArray<Vec2> vertices(128);
    for (uint32_t i = 0; i < count; ++i) {
        if (!sub.Has(13)) return Refuse(kImport, "zone record runs past its sub-chunk");
        const uint32_t id = MsReadU32(sub), seed = MsReadU8(sub);
        const float level = MsReadF32(sub);
        const uint32_t v = MsReadU32(sub);
        // Comes before the vertex limit, so that stepping over an oversized zone stays inside the
        // sub-chunk.
        if (!sub.Has(8ull * v + 20)) return Refuse(kImport, "zone vertices run past their sub-chunk");
        if (v > kMaxImportVertices) {
            LogPrintfA(2, "Zone vertex count exceeded 100");
            sub.pos += 8ull * v + 20;
            continue;
        }
        vertices.Truncate(0);
        // A bad vertex does not stop the read: the rest of the record is consumed first, so the
        // skips below leave the cursor on the next one.
        bool finite = true;
        for (uint32_t k = 0; k < v; ++k) {
            const float x = MsReadF32(sub), y = MsReadF32(sub);
            finite = finite && Finite(x) && Finite(y);
            vertices.Add({x, y});
        }
        const uint32_t maskOffset = MsReadU32(sub);
        int32_t rect[4];
        for (int32_t& r : rect) r = static_cast<int32_t>(MsReadU32(sub));
        if (v < 3) {
            LogPrintfA(2, "%s: zone %u has %u vertices; skipped", kImport, i, v);
            continue;
        }
        if (id == 0) {
            LogPrintfA(2, "%s: zone %u names no definition; skipped", kImport, i);
            continue;
        }
        if (!finite) {
            LogPrintfA(2, "%s: zone %u has a vertex out of range; skipped", kImport, i);
            continue;
        }
        // Id 0 merely dropped the zone above; a nonzero id without a definition refuses the whole
        // chunk.
        ZoneDef* def = ZnDefFind(&s->z->defs, id);
        if (!def) return Refuse(kImport, "zone names a definition id that does not exist");
        // A mask byte covers 4 columns, so the width must divide by 4. It is taken in 64 bits
        // because the difference of two int32 corners can overflow.
        if (rect[0] > rect[2] || rect[1] > rect[3] || (int64_t(rect[2]) - rect[0]) % 4)
            return Refuse(kImport, "zone mask rectangle malformed");
        // The level is rounded to a whole number. The mask offset goes in as read, since the bytes
        // to hold it against arrive with ImportMasks.
        IZones::Zone* zone = ZnZoneCreate(s->z, def, v, vertices.Data(), seed, std::nearbyint(level), maskOffset, rect);
        ZnZoneInsertPartition(s->z, zone);
    }
    ZnZoneTrimArrays(&s->z->pop.shapes);
    return true;
}

bool ImportMasks(ImportState* s, MsCursor& c) {
    MsCursor sub;
    if (!OpenSub(MapFormBloated, c, 4, &sub, kImport, "mask sub-chunk missing or cut")) return false;
    TArray<uint8_t>& masks = s->z->pop.shapes.masks;
    masks.SetCapacity(static_cast<uint32_t>(sub.Left()), 0);
    masks.SetCount(static_cast<uint32_t>(sub.Left()), false);
    if (sub.Left()) std::memcpy(masks.Data(), sub.Here(), sub.Left());
    // Coverage reads a zone's whole rectangle: it must lie inside the mask bytes.
    for (const IZones::Zone* zone : s->z->pop.zones) {
        const int32_t* r = zone->maskRect;
        // ImportZones has checked the corner order, so neither difference is negative. A rectangle
        // 0, 0, 8, 3 takes 3 rows of 2 bytes; at offset 10 it needs at least 16 mask bytes.
        const uint64_t bytes = uint64_t(int64_t(r[3]) - r[1]) * uint64_t((int64_t(r[2]) - r[0]) / 4);
        if (uint64_t(zone->maskOffset) + bytes > masks.Count())
            return Refuse(kImport, "zone mask lies outside the mask bytes");
    }
    return true;
}

bool ImportEnd(ImportState*, MsCursor& c) {
    uint32_t length = 0;
    if (!MsChunkReadTag(MapFormBloated, c, 255, &length)) return Refuse(kImport, "end sub-chunk missing or cut");
    return true;
}

// ---- bloat ----

constexpr const char* kBloat = "ZnBloat";

// The zones in z are scratch, made to get their masks computed. ids[i] belongs to pop.zones[i], so
// an id is added just when a zone is created.
struct BloatState {
    Zones* z;
    TArray<uint8_t>* out;
    TArray<uint32_t> ids{64};
};

void CopyOut(TArray<uint8_t>* out, const uint8_t* p, uint64_t n) {
    if (n) std::memcpy(out->AddSpace(static_cast<uint32_t>(n)), p, n);
}

bool BloatHeader(BloatState* s, MsCursor& c) {
    // The source form keeps its version in one byte, hence 5; the Bloated header written below has
    // 4 bytes for it, hence the 8 in ImportHeader.
    if (!c.Has(5)) return Refuse(kBloat, "data shorter than its header");
    if (MsReadU32(c) != ZnDataMagic) return Refuse(kBloat, "bad magic");
    if (MsReadU8(c) != ZnDataVersion) return Refuse(kBloat, "version is not 10");
    MsWriteU32(s->out, ZnDataMagic);
    MsWriteU32(s->out, ZnDataVersion);
    return true;
}

// A source record has a name after its id, which is dropped. The arrays are copied as they stand;
// ReadDefinition checks their ranges on import.
bool BloatDefinitions(BloatState* s, MsCursor& c) {
    if (!MsChunkReadTag(MapFormStripped, c, 1)) return Refuse(kBloat, "definitions tag missing");
    if (!c.Has(4)) return Refuse(kBloat, "definition count missing");
    const uint32_t count = MsReadU32(c);
    uint32_t lengthAt = 0;
    // The length is not known until the names have been dropped, so lengthAt keeps its place for
    // MsChunkWriteEnd.
    MsChunkWriteBegin(MapFormBloated, 1, 0, &lengthAt, s->out);
    MsWriteU32(s->out, count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!c.Has(4)) return Refuse(kBloat, "definition record cut");
        const uint32_t id = MsReadU32(c);
        // Steps over 16-bit units up to and including the terminator; a name without one ends in a
        // refusal at the end of the data.
        for (;;) {
            if (!c.Has(2)) return Refuse(kBloat, "definition name runs past the data");
            if (MsReadU16(c) == 0) break;
        }
        if (!c.Has(8)) return Refuse(kBloat, "definition record cut");
        const uint32_t n = MsReadU32(c), m = MsReadU32(c);
        const uint64_t bytes = 25ull * n + 8ull * m;
        if (!c.Has(bytes)) return Refuse(kBloat, "definition arrays run past the data");
        MsWriteU32(s->out, id);
        MsWriteU32(s->out, n);
        MsWriteU32(s->out, m);
        CopyOut(s->out, c.Here(), bytes);
        c.pos += bytes;
    }
    MsChunkWriteEnd(MapFormBloated, lengthAt, s->out);
    return true;
}

bool CopySub(BloatState* s, MsCursor& c, uint32_t tag, const char* what) {
    const uint64_t start = c.pos;
    uint32_t length = 0;
    if (!MsChunkReadTag(MapFormBloated, c, tag, &length)) return Refuse(kBloat, what);
    // The sub-chunk is alike in both forms, so it is copied with its 5-byte head. That is why
    // start is taken before the tag is read.
    CopyOut(s->out, c.base + start, 5ull + length);
    c.pos += length;
    return true;
}

bool BloatTextures(BloatState* s, MsCursor& c) { return CopySub(s, c, 2, "texture sub-chunk missing or cut"); }

// Works in two passes: the first creates the usable zones, the second writes them with the mask
// offsets and rectangles they were given. An unusable zone is left out, while a cut record refuses
// the chunk.
bool BloatZones(BloatState* s, MsCursor& c) {
    if (!MsChunkReadTag(MapFormStripped, c, 3)) return Refuse(kBloat, "zones tag missing");
    if (!c.Has(4)) return Refuse(kBloat, "zone count missing");
    const uint32_t count = MsReadU32(c);
    TArray<Vec2> vertices(128);
    for (uint32_t i = 0; i < count; ++i) {
        if (!c.Has(11)) return Refuse(kBloat, "zone record cut");
        const uint32_t id = MsReadU32(c), seed = MsReadU8(c), altitude = MsReadU16(c), v = MsReadU32(c);
        if (!c.Has(8ull * v)) return Refuse(kBloat, "zone vertices run past the data");
        vertices.Truncate(0);
        bool finite = true;
        for (uint32_t k = 0; k < v; ++k) {
            const float x = MsReadF32(c), y = MsReadF32(c);
            finite = finite && Finite(x) && Finite(y);
            // An oversized zone is read to its end but not kept, which brings the cursor to the
            // next record without growing the array.
            if (v <= kMaxBloatVertices) vertices.Add({x, y});
        }
        if (v < 3 || v > kMaxBloatVertices || !finite) {
            LogPrintfA(2, "%s: zone %u (%u vertices) cannot be converted; left out", kBloat, i, v);
            continue;
        }
        // The 16 bits span 50000 units in 65536 steps: 0 gives -25000, 32768 gives 0 and 65535
        // about 24999.24.
        const float level = static_cast<float>(altitude) * 0.762939453125f - 25000.0f;
        // Offset -1 and no rectangle stand for a mask still to be computed. No definition is
        // passed either; the id waits in ids for the second pass.
        ZnZoneCreate(s->z, nullptr, v, vertices.Data(), seed, level, -1, nullptr);
        s->ids.Add(id);
    }
    ZnZoneTrimArrays(&s->z->pop.shapes);
    uint32_t lengthAt = 0;
    MsChunkWriteBegin(MapFormBloated, 3, 0, &lengthAt, s->out);
    // Writes the number of zones kept, which is below the source's count when some were left out.
    MsWriteU32(s->out, s->z->pop.zones.Count());
    const TArray<Vec2>& all = s->z->pop.shapes.vertices;
    for (uint32_t i = 0; i < s->z->pop.zones.Count(); ++i) {
        const IZones::Zone* zone = s->z->pop.zones[i];
        MsWriteU32(s->out, s->ids[i]);
        MsWriteU8(s->out, static_cast<uint8_t>(zone->seed));
        MsWriteF32(s->out, zone->level);
        MsWriteU32(s->out, zone->vertexCount);
        for (uint32_t k = 0; k < zone->vertexCount; ++k) {
            MsWriteF32(s->out, all[zone->firstVertex + k].x);
            MsWriteF32(s->out, all[zone->firstVertex + k].y);
        }
        MsWriteU32(s->out, zone->maskOffset);
        for (int32_t r : zone->maskRect) MsWriteU32(s->out, static_cast<uint32_t>(r));
    }
    MsChunkWriteEnd(MapFormBloated, lengthAt, s->out);
    return true;
}

// Must follow BloatZones, whose zones fill the masks. The source has no such sub-chunk, so the
// cursor stays put, and the size is known at once, so no closing call is needed.
bool BloatMasks(BloatState* s, MsCursor&) {
    const TArray<uint8_t>& masks = s->z->pop.shapes.masks;
    MsChunkWriteBegin(MapFormBloated, 4, masks.Count(), nullptr, s->out);
    CopyOut(s->out, masks.Data(), masks.Count());
    return true;
}

bool BloatEnd(BloatState* s, MsCursor& c) { return CopySub(s, c, 255, "end sub-chunk missing or cut"); }
}  // namespace

// The steps share one cursor and run in the order of the sub-chunks; the first refusal frees the
// zones and returns null. Later steps lean on earlier ones: textures on the names taken, zones on
// the definitions, masks on the zones.
Zones* ZnImport(const MapRect& rect, uint32_t mapWord, uint32_t size, const void* data, const char16_t* names) {
    ED_ASSERT_MSG(data || size == 0, "ZnImport: size without data");
    ImportState s{ZnAllocate(rect, mapWord, true), names, {}};
    MsCursor c = MsCursorOver(data, size);
    using Step = bool (*)(ImportState*, MsCursor&);
    static constexpr Step kSteps[] = {&ImportHeader, &ImportDefinitions, &ImportTextures,
                                      &ImportZones,  &ImportMasks,       &ImportEnd};
    for (Step step : kSteps) {
        if (!step(&s, c)) {
            ZnFree(s.z);
            return nullptr;
        }
    }
    // Reached after the last step has passed, so a refused chunk loads no models and populates
    // nothing.
    ZnBuildClusterModels(s.z);
    ZnRepopulateAll(s.z);
    return s.z;
}

// The scratch zones are freed on both outcomes. A refusal midway leaves what earlier steps
// appended in out, so on false the caller has to discard it.
bool ZnBloat(const MapRect& rect, uint32_t mapWord, uint32_t size, const void* data, TArray<uint8_t>* out) {
    ED_ASSERT_MSG(out, "ZnBloat: no output");
    ED_ASSERT_MSG(data || size == 0, "ZnBloat: size without data");
    BloatState s{ZnAllocate(rect, mapWord, false), out, {}};
    MsCursor c = MsCursorOver(data, size);
    using Step = bool (*)(BloatState*, MsCursor&);
    static constexpr Step kSteps[] = {&BloatHeader, &BloatDefinitions, &BloatTextures,
                                      &BloatZones,  &BloatMasks,       &BloatEnd};
    bool ok = true;
    for (Step step : kSteps) {
        if (!step(&s, c)) {
            ok = false;
            break;
        }
    }
    ZnFree(s.z);
    return ok;
}
