/*
 * Writes the zones component in two forms from the same definitions, textures and zones. The
 * bloated form builds each part in its own buffer before handing it to Sub; the source form writes
 * definitions and zones straight into the output. Both share the definition arrays and the texture
 * table, so a change to either helper alters both forms.
 */
#include "map/write/mapwritezones.h"

#include <cstring>

namespace {

uint32_t MwzModelTotal(const MapWriteZoneDef& d) {
    uint32_t m = 0;
    for (const MapWriteZoneEntry& e : d.entries) m += uint32_t(e.models.size());
    return m;
}

// Writes the entries column by column: for entries A and B, both size classes, then both radii,
// and so on. The caller must have written the entry count and model total already.
void MwzDefArrays(MapWriteZoneBytes* o, const MapWriteZoneDef& d) {
    for (const MapWriteZoneEntry& e : d.entries) o->U32(e.sizeClass);
    for (const MapWriteZoneEntry& e : d.entries) o->F32(e.radius);
    for (const MapWriteZoneEntry& e : d.entries) o->F32(e.clearance);
    for (const MapWriteZoneEntry& e : d.entries) o->F32(e.density);
    for (const MapWriteZoneEntry& e : d.entries) o->F32(e.scaleVar);
    for (const MapWriteZoneEntry& e : d.entries) o->U8(e.kind);
    // A countOverride of 0 or more replaces the entry's own model count here, but not the total
    // from MwzModelTotal.
    for (const MapWriteZoneEntry& e : d.entries)
        o->U32(e.countOverride >= 0 ? uint32_t(e.countOverride) : uint32_t(e.models.size()));
    // Weights and flags follow with no counts of their own.
    for (const MapWriteZoneEntry& e : d.entries)
        for (float w : e.weights) o->F32(w);
    for (const MapWriteZoneEntry& e : d.entries)
        for (uint32_t f : e.flags) o->U32(f);
}

}  // namespace

std::vector<uint8_t> MapWriteZoneTextureTable(const MapWriteZoneTextures& t) {
    MapWriteZoneBytes p;
    p.U8(uint32_t(t.indices.size()));
    for (uint32_t i : t.indices) p.U32(i);
    // Two codes share a byte, the first in the low half: 1, 2, 3 become 0x21, 0x03. Codes must be
    // below 16 or they spill into their neighbour.
    for (size_t i = 0; i < t.codes.size(); i += 2) p.U8(t.codes[i] | (i + 1 < t.codes.size() ? t.codes[i + 1] << 4 : 0));
    return p.b;
}

std::vector<uint8_t> MapWriteZonesBloated(const std::vector<MapWriteZoneDef>& defs, const MapWriteZoneTextures& tex,
                                          const std::vector<MapWriteZone>& zones, const std::vector<uint8_t>& masks) {
    MapWriteZoneBytes o;
    o.U32(0x59220320);
    o.U32(10);
    MapWriteZoneBytes d;
    d.U32(uint32_t(defs.size()));
    for (const MapWriteZoneDef& def : defs) {
        d.U32(def.id);
        d.U32(uint32_t(def.entries.size()));
        d.U32(MwzModelTotal(def));
        MwzDefArrays(&d, def);
    }
    o.Sub(1, d.b);
    o.Sub(2, MapWriteZoneTextureTable(tex));
    MapWriteZoneBytes z;
    z.U32(uint32_t(zones.size()));
    for (const MapWriteZone& zone : zones) {
        z.U32(zone.defId);
        z.U8(zone.seed);
        z.F32(zone.level);
        z.U32(uint32_t(zone.v.size()));
        for (const Vec2& p : zone.v) z.F32(p.x), z.F32(p.y);
        // The offset, rectangle and masks are written as given, so the caller must keep them
        // consistent.
        z.U32(zone.maskOffset);
        for (int32_t r : zone.rect) z.U32(uint32_t(r));
    }
    o.Sub(3, z.b);
    o.Sub(4, masks);
    o.Sub(255, {});
    return o.b;
}

std::vector<uint8_t> MapWriteZonesSource(const std::vector<MapWriteZoneDef>& defs, const MapWriteZoneTextures& tex,
                                         const std::vector<MapWriteZone>& zones, const std::vector<uint8_t>& end) {
    MapWriteZoneBytes o;
    o.U32(0x59220320);
    o.U8(10);
    o.U8(1);
    o.U32(uint32_t(defs.size()));
    for (const MapWriteZoneDef& def : defs) {
        o.U32(def.id);
        o.Wide(def.name);
        o.U32(uint32_t(def.entries.size()));
        o.U32(MwzModelTotal(def));
        MwzDefArrays(&o, def);
    }
    o.Sub(2, MapWriteZoneTextureTable(tex));
    o.U8(3);
    o.U32(uint32_t(zones.size()));
    for (const MapWriteZone& zone : zones) {
        o.U32(zone.defId);
        o.U8(zone.seed);
        // This form carries the altitude in place of the level, and no mask offset or rectangle.
        o.U16(zone.altitude);
        o.U32(uint32_t(zone.v.size()));
        for (const Vec2& p : zone.v) o.F32(p.x), o.F32(p.y);
    }
    o.Sub(255, end);
    return o.b;
}

// Repeated names are kept, so the n-th name belongs to the n-th model in definition order.
std::vector<std::u16string> MapWriteZoneModelNames(const std::vector<MapWriteZoneDef>& defs) {
    std::vector<std::u16string> names;
    for (const MapWriteZoneDef& d : defs)
        for (const MapWriteZoneEntry& e : d.entries) names.insert(names.end(), e.models.begin(), e.models.end());
    return names;
}

// With x0 < x1 and y0 < y1 the corners run clockwise, seen with y up.
std::vector<Vec2> MapWriteSquare(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}; }
