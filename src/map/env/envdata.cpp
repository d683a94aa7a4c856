// The environment chunk: magic, version, tables 0-7 of distinct group entries,
// the default record (8), regions (9), tags (11), optional polygons (12), end (255).
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/geom/grid_polygon.h"
#include "map/chunk/mschunk.h"
#include "map/env/envchunk.h"
#include "map/env/environment.h"

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Points into the caller's chunk bytes without copying them, so it holds just as long as that
// buffer.
struct EnvTable {
    const uint8_t* data = nullptr;
    uint32_t count = 0;
};

// State of one read. names and unsafe run in parallel, one element per dependency name, and the
// names point into the caller's list. skySize follows the version and must be set before table 5
// is read.
struct EnvReader {
    MsCursor c;
    std::vector<const char16_t*> names;
    std::vector<bool> unsafe;
    EnvTable tables[8];
    uint32_t skySize = 16;
};

// Returns false so that a check can log and fail in one statement.
bool EnvFail(const char* what) {
    LogPrintfA(2, "EnvReadData: %s", what);
    return false;
}

// A name taken from the data must stay inside the archive or our folders.
bool EnvNameIsSafe(const char16_t* n) {
    // Refuses a leading slash or backslash and a drive prefix such as "c:". The test of n[0] comes
    // before n[1] so that an empty name isn't read past its end.
    if (n[0] == u'/' || n[0] == u'\\' || (n[0] && n[1] == u':')) return false;
    for (const char16_t* p = n; *p; ++p) {
        // Two dots in a row are refused wherever they stand, so "a..b" fails as well as "../a".
        if (p[0] == u'.' && p[1] == u'.') return false;
    }
    return true;
}

void EnvSplitNames(const char16_t* deps, EnvReader* r) {
    r->names.reserve(64);
    if (!deps) return;
    // The list ends at the first empty string. A refused name is kept and marked, which keeps
    // later indices right and fails the chunk only if a record's entry uses it.
    for (const char16_t* p = deps; *p;) {
        r->names.push_back(p);
        r->unsafe.push_back(!EnvNameIsSafe(p));
        while (*p) ++p;
        ++p;
    }
}

// Values are put together byte by byte, low byte first, so entries may start at odd addresses.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float F32(const uint8_t* p) { return std::bit_cast<float>(U32(p)); }
// 128 gives 0.5 and 255 gives 0.996; a full 1 can't be stored.
float Frac(uint8_t b) { return float(b) / 256.0f; }
EnvColor Color(const uint8_t* p) { return {p[0], p[1], p[2]}; }

bool EnvName(const EnvReader& r, uint16_t index, const char16_t** out) {
    // 0xFFFF stands for no texture and counts as success with a null name; an index past the list
    // is an error.
    if (index == 0xFFFF) {
        *out = nullptr;
        return true;
    }
    if (index >= r.names.size()) return EnvFail("name index beyond the dependency names");
    if (r.unsafe[index]) return EnvFail("texture name outside the archive");
    *out = r.names[index];
    return true;
}

bool EnvReadTable(EnvReader* r, uint32_t tag) {
    // Sky entries have 15 or 16 bytes depending on the version; the other sizes are fixed.
    const uint32_t size = tag == 5 ? r->skySize : EnvEntrySizes[tag];
    if (!MsChunkReadTag(MapFormStripped, r->c, tag)) return EnvFail("table tag missing");
    if (!r->c.Has(2)) return EnvFail("table count past the end");
    const uint32_t count = MsReadU16(r->c);
    // The whole table is checked here, so EnvFillSettings needs to test just the index. Three fog
    // entries, for example, need 3 x 19 = 57 bytes.
    if (!r->c.Has(uint64_t(count) * size)) return EnvFail("table past the end");
    r->tables[tag] = {r->c.Here(), count};
    r->c.pos += uint64_t(count) * size;
    return true;
}

// Names stay raw (dependency pointers) until the caller interns them.
bool EnvFillSettings(const EnvReader& r, const uint8_t* record, EnvSettings* s) {
    uint16_t idx[8];
    for (uint32_t i = 0; i < 8; ++i) {
        idx[i] = U16(record + 2 * i);
        // This comes before the first table access. An empty table fails every record, since even
        // index 0 is not below a count of 0.
        if (idx[i] >= r.tables[i].count) return EnvFail("table index beyond its table");
    }
    const uint8_t* e = r.tables[0].data + 10 * idx[0];
    // Repeat runs from 1 for byte 0 to about 15.94 for byte 255.
    s->cloud = {Frac(e[0]), Frac(e[1]), float(U32(e + 2)), 1 + float(e[6]) * 15.0f / 256.0f, Frac(e[7]), nullptr};
    if (!EnvName(r, U16(e + 8), &s->cloud.texture)) return false;
    e = r.tables[1].data + 6 * idx[1];
    s->post = {Frac(e[0]), Frac(e[1]), Frac(e[2]), Color(e + 3)};
    e = r.tables[2].data + 19 * idx[2];
    s->fog = {Color(e), float(U32(e + 3)), float(U32(e + 7)), float(int32_t(U32(e + 11))),
              float(int32_t(U32(e + 15)))};
    e = r.tables[3].data + 8 * idx[3];
    s->light.ambient = Color(e);
    s->light.ambientIntensity = Frac(e[3]);
    s->light.sun = Color(e + 4);
    s->light.sunIntensity = Frac(e[7]);
    e = r.tables[4].data + 2 * idx[4];
    if (!EnvName(r, U16(e), &s->ground)) return false;
    e = r.tables[5].data + r.skySize * idx[5];
    s->sky.horizonSize = Frac(e[0]);
    for (auto& t : s->sky.textures) t = nullptr;
    s->sky.sunTexture = nullptr;
    for (uint32_t i = 0; i < 3; ++i)
        if (!EnvName(r, U16(e + 1 + 2 * i), &s->sky.textures[i])) return false;
    if (!EnvName(r, U16(e + 7), &s->sky.sunTexture)) return false;
    s->sky.hazeFalloff = Frac(e[9]);
    // The stored 0 to 65535 maps to -1 up to just below 1, with 32768 as 0.
    s->sky.scroll1 = float(U16(e + 10)) / 32768.0f - 1;
    s->sky.scroll2 = float(U16(e + 12)) / 32768.0f - 1;
    s->sky.sunSize = Frac(e[14]);
    // With 15-byte entries, e[15] would belong to the next entry or lie past the table, so the
    // offset is 0.
    s->sky.hazeOffset = r.skySize == 16 ? Frac(e[15]) : 0.0f;
    e = r.tables[6].data + 57 * idx[6];
    if (e[0] > 3) return EnvFail("water kind above 3");
    EnvWaterGroup& w = s->water;
    w.kind = e[0];
    // Just the low three flag bits are kept.
    w.flags = U32(e + 1) & 7u;
    // The order must match the floats in EnvChunkWrite. Ten of them fill bytes 5 to 44, and the
    // colours begin at 45.
    float* f[] = {&w.level, &w.amplitude, &w.patternScale, &w.bumpStrength, &w.bumpScroll,
                  &w.colorScale, &w.colorScroll, &w.fresnel, &w.specular, &w.projection};
    for (uint32_t i = 0; i < 10; ++i) *f[i] = F32(e + 5 + 4 * i);
    w.color1 = {e[45], e[46], e[47], e[48]};
    w.color2 = {e[49], e[50], e[51], e[52]};
    if (!EnvName(r, U16(e + 53), &w.colorTexture) || !EnvName(r, U16(e + 55), &w.bumpTexture)) return false;
    e = r.tables[7].data + 4 * idx[7];
    float elevation = float(e[1]) * kTwoPi / 256.0f;
    // Angles above a quarter turn become negative: byte 64 stays at 90 degrees, while 240 is 337.5
    // degrees and becomes -22.5.
    if (elevation > std::numbers::pi_v<float> / 2) elevation -= kTwoPi;
    // Speed is in steps of 1000 / 256, so byte 128 gives 500.
    s->wind = {float(e[0]) * kTwoPi / 256.0f, elevation, Frac(e[2]), float(e[3]) * 3.90625f};
    uint32_t flags = 0;
    const uint32_t bits[8] = {EnvFlagCloud, EnvFlagPost, EnvFlagFog,   EnvFlagLight,
                              EnvFlagGround, EnvFlagSky, EnvFlagWater, EnvFlagWind};
    // Entry 0 of a table is copied like the others but leaves its group's flag clear. A region
    // using cloud entry 0, for instance, gets no alpha texture of its own in
    // EnvCloudBuildAlphaTextures.
    for (uint32_t i = 0; i < 8; ++i)
        if (idx[i]) flags |= bits[i];
    s->flags = flags;
    return true;
}

bool EnvReadDefault(EnvReader* r, Environment* env) {
    if (!MsChunkReadTag(MapFormStripped, r->c, 8) || !r->c.Has(17)) return EnvFail("default record missing");
    // Works on a copy that is stored at the end, so a bad record leaves env's defaults as they
    // were.
    EnvSettings s = env->defaults.s;
    if (!EnvFillSettings(*r, r->c.Here(), &s)) return false;
    // The 17th byte: 32 gives an eighth of a turn. Region records have no such byte and take the
    // angle from the defaults.
    s.light.sunAngle = float(r->c.Here()[16]) * kTwoPi / 256.0f;
    // Replaces the flags derived from the indices, so that the defaults count as set for every
    // group, entry 0 included.
    s.flags = 0xFFFFFFFFu;
    r->c.pos += 17;
    EnvSettingsInternNames(&s);
    env->defaults.s = s;
    return true;
}

bool EnvReadRegions(EnvReader* r, Environment* env) {
    if (!MsChunkReadTag(MapFormStripped, r->c, 9) || !r->c.Has(2)) return EnvFail("regions missing");
    const uint32_t count = MsReadU16(r->c);
    if (!r->c.Has(uint64_t(count) * 32)) return EnvFail("regions past the end");
    env->regions.Resize(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* rec = r->c.Here();
        // Starting from the defaults fills in what a region record lacks, so the default record
        // must have been read already.
        EnvSettings s = env->defaults.s;
        if (!EnvFillSettings(*r, rec, &s)) return false;
        s.x = float(int32_t(U32(rec + 16)));
        s.y = float(int32_t(U32(rec + 20)));
        const float inner = float(U32(rec + 24)), outer = float(U32(rec + 28));
        // Radii are kept squared: a stored 100 becomes 10000.
        s.inner = inner * inner;
        s.outer = outer * outer;
        EnvSettingsInternNames(&s);
        auto* region = new EnvRegion;
        region->s = s;
        env->regions.Add(region);
        r->c.pos += 32;
    }
    return true;
}

bool EnvReadTags(EnvReader* r, Environment* env) {
    if (!MsChunkReadTag(MapFormStripped, r->c, 11) || !r->c.Has(2)) return EnvFail("tags missing");
    const uint32_t count = MsReadU16(r->c);
    if (!r->c.Has(uint64_t(count) * 5)) return EnvFail("tags past the end");
    for (uint32_t i = 0; i < count; ++i) {
        // The three reads run from left to right, as separate declarators do, and so follow the
        // layout of two, two and one bytes.
        const uint32_t tag = MsReadU16(r->c), region = MsReadU16(r->c), flags = MsReadU8(r->c);
        // Regions must be loaded before tags for this check and for the link below. 0xFFFF names
        // the defaults.
        if (region != 0xFFFF && region >= env->regions.Count()) return EnvFail("tag names no region");
        EnvTag* t = EnvAddTag(env, tag, region == 0xFFFF ? EnvTagDefault : region, flags);
        (region == 0xFFFF ? env->defaults : *env->regions[region]).tag = t;
    }
    return true;
}

bool EnvReadPolygons(EnvReader* r, Environment* env) {
    // Peeks without moving the cursor, because this block is optional. If another byte follows,
    // the end tag check in EnvReadAll deals with it.
    if (!r->c.Has(1) || r->c.Here()[0] != 12) return true;
    MsChunkReadTag(MapFormStripped, r->c, 12);
    if (!r->c.Has(2)) return EnvFail("polygons past the end");
    const uint32_t count = MsReadU16(r->c);
    for (uint32_t i = 0; i < count; ++i) {
        if (!r->c.Has(3)) return EnvFail("polygon past the end");
        const uint32_t n = MsReadU8(r->c), region = MsReadU16(r->c);
        // The bounds below need at least one point.
        if (!n) return EnvFail("polygon without points");
        if (region >= env->regions.Count()) return EnvFail("polygon names no region");
        if (!r->c.Has(uint64_t(n) * 8)) return EnvFail("polygon points past the end");
        EnvRegion* reg = env->regions[region];
        for (uint32_t k = 0; k < n; ++k) {
            const float x = MsReadF32(r->c), y = MsReadF32(r->c);
            // A NaN or infinity would spread into the region's centre and radius.
            if (!std::isfinite(x) || !std::isfinite(y)) return EnvFail("polygon point not finite");
            reg->polygon.Add({x, y});
        }
        Vec2 centre;
        // The bounds replace the position and outer radius from the region record; inner stays. A
        // second polygon for the same region adds its points, and the bounds then cover both.
        PointSetBounds(reg->polygon.Data(), reg->polygon.Count(), &centre, &reg->s.outer);
        reg->s.x = centre.x;
        reg->s.y = centre.y;
    }
    return true;
}

bool EnvReadAll(EnvReader* r, Environment* env) {
    if (!r->c.Has(8)) return EnvFail("header past the end");
    if (MsReadU32(r->c) != EnvChunkMagic) return EnvFail("wrong magic");
    const uint32_t version = MsReadU32(r->c);
    // The low half must be 16 in both variants; the high half chooses the sky entry size, so
    // 0x00010010 means 16 bytes and 0x00000010 means 15.
    if ((version & 0xFFFF) != 16) return EnvFail("unknown version");
    r->skySize = (version >> 16) ? 16 : 15;
    for (uint32_t tag = 0; tag < 8; ++tag)
        if (!EnvReadTable(r, tag)) return false;
    // The order is both the chunk's and a dependency: records index the tables, regions copy the
    // defaults, and tags and polygons name regions.
    if (!EnvReadDefault(r, env) || !EnvReadRegions(r, env) || !EnvReadTags(r, env) || !EnvReadPolygons(r, env))
        return false;
    if (!MsChunkReadTag(MapFormStripped, r->c, 255)) return EnvFail("end tag missing");
    return true;
}

}  // namespace

Environment* EnvReadData(uint32_t size, const void* data, const char16_t* deps) {
    // Null data is treated as empty and fails the header check, so the result is null.
    if (!data) size = 0;
    EnvReader r;
    r.c = MsCursorOver(data, size);
    EnvSplitNames(deps, &r);
    auto* env = new Environment;
    if (!EnvReadAll(&r, env)) {
        // A failed read gives up the partly filled environment; on success the caller owns the
        // result.
        delete env;
        return nullptr;
    }
    return env;
}
