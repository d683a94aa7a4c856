/*
 * Writes the props source chunk: a header, the placements, the key table, an optional name table
 * and a closing 255.
 */
#include "map/write/mapwriteprops.h"

#include <cstring>


namespace {

// Writes the low bytes of v, lowest first, and drops the rest, so counts written in two bytes must
// not exceed 65535.
void MwpPut(std::vector<uint8_t>* o, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) o->push_back(uint8_t(v >> (8 * i)));
}
void MwpF32(std::vector<uint8_t>* o, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    MwpPut(o, w, 4);
}

}  // namespace

std::vector<uint8_t> MapWriteProps(const MapWritePropsSource& s) {
    std::vector<uint8_t> o;
    MwpPut(&o, s.magic, 4);
    o.push_back(s.version);
    o.push_back(0);
    MwpPut(&o, uint32_t(s.placements.size()), 2);
    for (const MapWritePropPlacement& p : s.placements) {
        MwpPut(&o, p.model, 2);
        MwpF32(&o, p.x), MwpF32(&o, p.y), MwpF32(&o, p.z);
        // The offset count is one byte, which limits a placement to 255 offsets.
        for (uint8_t b : {p.alpha, p.beta, p.gamma, p.scale, p.flags, uint8_t(p.offsets.size())}) o.push_back(b);
        for (auto [dx, dy] : p.offsets) MwpPut(&o, uint16_t(dx), 2), MwpPut(&o, uint16_t(dy), 2);
    }
    o.push_back(4);
    MwpPut(&o, uint32_t(s.keys.size()), 2);
    for (MapWritePropEntry e : s.keys) MwpPut(&o, e.a, 2), MwpPut(&o, e.b, 2);
    if (s.hasNames) {
        o.push_back(6);
        o.push_back(s.namesFirstByte);
        MwpPut(&o, uint32_t(s.names.size()), 2);
        for (MapWritePropEntry e : s.names) MwpPut(&o, e.a, 2), MwpPut(&o, e.b, 2);
    }
    o.push_back(255);
    return o;
}
