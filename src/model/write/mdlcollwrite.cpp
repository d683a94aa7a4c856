/*
 * Serialises collision outlines, bound values and plane groups into a chunk file. Each chunk body
 * is built in its own byte vector from 32-bit words, then the list goes to MdlWriteChunkFile. The
 * box hull helper makes a group that can be passed in with the others.
 */
#include "model/write/mdlcollwrite.h"

#include <cstring>

#include "model/fmt/mdlfmt.h"
#include "model/write/mdlwrite.h"

namespace {

// Low byte first whatever the host order: 0x01020304 becomes 04 03 02 01.
void McwPut(std::vector<uint8_t>* o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o->push_back(uint8_t(v >> (8 * i)));
}
uint32_t McwBits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
// Always 16 bytes: one word, then three floats as raw bits.
void McwRecord(std::vector<uint8_t>* o, const MdlDescCollisionRecord& r) {
    McwPut(o, r.word);
    McwPut(o, McwBits(r.a)), McwPut(o, McwBits(r.b)), McwPut(o, McwBits(r.c));
}

}  // namespace

// Plane 1, flags 2, portal 3 and target 4 pack to 0x04030201. A value above 255 would spill into
// its neighbour.
MdlDescCollisionRecord MdlOutlineRecord(const MdlDescOutlineVertex& v) {
    return {uint32_t(v.plane | v.flags << 8 | v.portal << 16 | v.target << 24), v.x, v.y, v.z};
}

MdlDescCollisionGroup MdlDescBoxHull(float half, float top, float bottom) {
    // Planes {a, b, c, d}: the solid where every a x + b y + c z + d <= 0.
    MdlDescCollisionGroup g{4, {}};
    // With half 10, top -20 and bottom 0 the solid is x and y in -10..10 and z in -20..0, so top
    // must be the smaller number.
    const float planes[6][4] = {{1, 0, 0, -half}, {-1, 0, 0, -half}, {0, 1, 0, -half},
                                {0, -1, 0, -half}, {0, 0, 1, -bottom}, {0, 0, -1, top}};
    // The first coefficient travels as float bits, because a record opens with an integer word.
    for (const auto& p : planes) g.records.push_back({McwBits(p[0]), p[1], p[2], p[3]});
    return g;
}

std::vector<uint8_t> MdlWriteCollisionStream(const std::vector<MdlDescOutlineVertex>& vertices,
                                             const std::vector<std::pair<uint32_t, float>>& values,
                                             const std::vector<MdlDescCollisionGroup>& groups) {
    std::vector<uint8_t> info, lines, bounds, surfaces;
    McwPut(&info, 1), McwPut(&info, 0), McwPut(&info, 0);
    McwPut(&lines, 2), McwPut(&lines, uint32_t(vertices.size()));
    for (const MdlDescOutlineVertex& v : vertices) McwRecord(&lines, MdlOutlineRecord(v));
    // Copies both bodies, so they must be complete by now.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks{{MdlChunkCollisionHeader, info},
                                                                  {MdlChunkCollisionLines, lines}};
    // Empty input leaves the chunk out instead of writing a zero count.
    if (!values.empty()) {
        McwPut(&bounds, 1), McwPut(&bounds, uint32_t(values.size()));
        for (auto [kind, value] : values) McwRecord(&bounds, {kind, value, 0, 0});
        chunks.push_back({MdlChunkBounds, bounds});
    }
    if (!groups.empty()) {
        McwPut(&surfaces, 1), McwPut(&surfaces, uint32_t(groups.size()));
        for (const MdlDescCollisionGroup& g : groups) {
            McwPut(&surfaces, g.kind), McwPut(&surfaces, uint32_t(g.records.size()));
            for (const MdlDescCollisionRecord& r : g.records) McwRecord(&surfaces, r);
        }
        chunks.push_back({MdlChunkSurfaces, surfaces});
    }
    return MdlWriteChunkFile(2, chunks);
}
