/*
 * Turns an EnvChunkWriter into chunk bytes: magic, version, tables 0 to 7, the default record,
 * regions, tags, polygons if there are some, and an end byte. EnvChunkWrite appends through the
 * small W helpers in a fixed sequence that EnvReadData reads back in the same order, so a field
 * moved here must move there too. Indices are written unchecked, and the reader refuses those past
 * their table. EnvDependencyList builds the name list that the texture indices count into.
 */
#include <cstring>

#include "map/chunk/mschunk.h"
#include "map/env/envchunk.h"

namespace {
void W8(TArray<uint8_t>* o, uint8_t v) { MsWriteU8(o, v); }
void W16(TArray<uint8_t>* o, uint16_t v) { MsWriteU16(o, v); }
void W32(TArray<uint8_t>* o, uint32_t v) { MsWriteU32(o, v); }
void WColor(TArray<uint8_t>* o, EnvColor c) { W8(o, c.b), W8(o, c.g), W8(o, c.r); }
void WColor4(TArray<uint8_t>* o, EnvColor4 c) { W8(o, c.b), W8(o, c.g), W8(o, c.r), W8(o, c.a); }
void WIdx(TArray<uint8_t>* o, const EnvWIndices& x) {
    for (uint16_t i : x.i) W16(o, i);
}
template <class T>
void WCount(TArray<uint8_t>* o, uint8_t tag, const std::vector<T>& v) {
    // The count takes two bytes, so a table can hold at most 65535 entries.
    W8(o, tag);
    W16(o, static_cast<uint16_t>(v.size()));
}
}  // namespace

EnvChunkWriter EnvChunkWriterWithDefaults() {
    EnvChunkWriter w;
    // Repeat 51 reads back as 1 + 51 x 15 / 256, about 3.99, and scroll 128 as 0.5.
    w.clouds = {{255, 0, 1600, 51, 128, EnvNoName}};
    w.posts = {{0, 255, 0, {255, 255, 255}}};
    w.fogs = {{{128, 128, 96}, 5000, 15000, -1000, -1000}};
    w.lights = {{{255, 200, 200}, 179, {128, 255, 255}, 205}};
    w.grounds = {EnvNoName};
    w.skies = {{255, EnvNoName, EnvNoName, EnvNoName, EnvNoName, 0, 32768, 32768, 0, 0}};
    w.waters = {{1, 7, 0, 1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f, {208, 176, 128, 192}, {128, 128, 128, 96}, EnvNoName,
                 EnvNoName}};
    w.winds = {{0, 0, 0, 0}};
    return w;
}

void EnvChunkWrite(const EnvChunkWriter& w, TArray<uint8_t>* o) {
    W32(o, EnvChunkMagic);
    W32(o, w.version);
    WCount(o, 0, w.clouds);
    for (const EnvWCloud& e : w.clouds) {
        W8(o, e.opacity), W8(o, e.heightFade), W32(o, e.height), W8(o, e.repeat), W8(o, e.scroll);
        W16(o, e.texture);
    }
    WCount(o, 1, w.posts);
    for (const EnvWPost& e : w.posts) W8(o, e.level), W8(o, e.second), W8(o, e.first), WColor(o, e.color);
    WCount(o, 2, w.fogs);
    for (const EnvWFog& e : w.fogs) {
        WColor(o, e.color), W32(o, e.start), W32(o, e.end);
        W32(o, static_cast<uint32_t>(e.hazeLow)), W32(o, static_cast<uint32_t>(e.hazeHigh));
    }
    WCount(o, 3, w.lights);
    for (const EnvWLight& e : w.lights)
        WColor(o, e.ambient), W8(o, e.ambientIntensity), WColor(o, e.sun), W8(o, e.sunIntensity);
    WCount(o, 4, w.grounds);
    for (uint16_t e : w.grounds) W16(o, e);
    WCount(o, 5, w.skies);
    for (const EnvWSky& e : w.skies) {
        W8(o, e.horizonSize), W16(o, e.base), W16(o, e.clouds), W16(o, e.horizon), W16(o, e.sun);
        W8(o, e.hazeFalloff), W16(o, e.scroll1), W16(o, e.scroll2), W8(o, e.sunSize);
        // The version's high half picks the entry size: 0x00010010 gives 1 and adds a 16th byte,
        // 0x00000010 gives 0 and stops at 15.
        if (w.version >> 16) W8(o, e.hazeOffset);
    }
    WCount(o, 6, w.waters);
    for (const EnvWWater& e : w.waters) {
        W8(o, e.kind), W32(o, e.flags);
        for (float f : {e.level, e.amplitude, e.patternScale, e.bumpStrength, e.bumpScroll, e.colorScale,
                        e.colorScroll, e.fresnel, e.specular, e.projection})
            MsWriteF32(o, f);
        WColor4(o, e.color1), WColor4(o, e.color2), W16(o, e.colorTexture), W16(o, e.bumpTexture);
    }
    WCount(o, 7, w.winds);
    for (const EnvWWind& e : w.winds) W8(o, e.azimuth), W8(o, e.elevation), W8(o, e.gust), W8(o, e.speed);
    // This record has no count: the reader takes exactly 17 bytes, eight two-byte indices and the
    // sun angle.
    W8(o, 8);
    WIdx(o, w.defaults);
    W8(o, w.sunAngle);
    WCount(o, 9, w.regions);
    for (const EnvWRegion& e : w.regions) {
        WIdx(o, e.idx);
        W32(o, static_cast<uint32_t>(e.x)), W32(o, static_cast<uint32_t>(e.y)), W32(o, e.inner), W32(o, e.outer);
    }
    WCount(o, 11, w.tags);
    for (const EnvWTag& e : w.tags) W16(o, e.tag), W16(o, e.region), W8(o, e.flags);
    if (!w.polygons.empty()) {
        WCount(o, 12, w.polygons);
        for (const EnvWPolygon& p : w.polygons) {
            // The point count is a single byte, so a polygon has 1 to 255 points; the reader
            // refuses 0.
            W8(o, static_cast<uint8_t>(p.points.size())), W16(o, p.region);
            for (const Vec2& v : p.points) MsWriteF32(o, v.x), MsWriteF32(o, v.y);
        }
    }
    W8(o, 255);
}

// {"a", "b"} becomes a, 0, b, 0, 0. Names must not be empty, since an empty one ends the list for
// the reader and hides those after it.
std::u16string EnvDependencyList(const std::vector<std::u16string>& names) {
    std::u16string out;
    for (const std::u16string& n : names) {
        out += n;
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}
