/*
 * Builds a triangle list that shares no vertices, three to a part, and hands it to
 * GrGeosetCreateEx with the caller's slot tables.
 */
#include "graphics/model/testgeometry.h"

HGrGeoset TestSkinned(uint32_t parts, const std::vector<uint32_t>& slotCounts, const std::vector<uint32_t>& slots,
                      float z) {
    struct V {
        Vec3 p;
        uint32_t part;
    };
    std::vector<V> v;
    std::vector<uint16_t> idx;
    for (uint32_t k = 0; k < parts; ++k) {
        for (Vec3 p : {Vec3{-1, -1, z}, Vec3{0, 1, z}, Vec3{1, -1, z}}) {
            // Each index is its vertex's own position, so part 1 gets 3, 4 and 5.
            idx.push_back(static_cast<uint16_t>(v.size()));
            v.push_back({p, k});
        }
    }
    return GrGeosetCreateEx(static_cast<uint32_t>(v.size()), 0x3, v.data(), static_cast<uint32_t>(idx.size()),
                            idx.data(), parts, slotCounts.data(), static_cast<uint32_t>(slots.size()),
                            slots.data(), 0);
}
