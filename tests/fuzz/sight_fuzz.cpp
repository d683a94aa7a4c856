// Sight chunks from outside: imported, then segments queried with and without a
// radius across the map and prop states set. No input may reach a fatal check or a
// sanitizer report: the import refuses any chunk whose offsets do not hold together.
#include <cstddef>
#include <cstdint>

#include "path/sight/sight.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const MapRect rect{-3072, -3072, 3072, 3072};
    StComponent* sight = StImport(rect, rect, uint32_t(size), data);
    if (!sight) return 0;
    const Vec3 points[] = {{-200, 0, -10}, {200, 0, -10}, {0, -200, -10}, {0, 200, 0}, {3000, 3000, 50}, {-3000, 10, 0}};
    for (uint32_t key : {0u, 1u, 77u, 0xFFFFFFFEu}) StSetPropState(sight, key, key & 1 ? 1 : 2);
    for (const Vec3& a : points)
        for (const Vec3& b : points)
            for (uint32_t flags : {0u, 0x4u, 0x1Cu})
                for (float radius : {0.0f, 5.0f, -3.0f}) {
                    float f = 1;
                    StQuerySegment(sight, a, b, flags, &f, radius);
                }
    StDestroy(sight);
    return 0;
}
