// Path chunks from outside: imported, every plane walked both ways, and the
// obstacle queries run. No input may reach a fatal check or a sanitizer report.
#include <cstddef>
#include <cstdint>

#include "path/pathmap/pathlocate.h"
#include "path/pathmap/pathmap.h"
#include "path/pathmap/pathwalk.h"

// Results of the fixed queries are ignored, so an input fails only by crashing, tripping a check
// or raising a sanitizer report. Bytes that the import refuses end the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const uint32_t guid[4] = {1, 2, 3, 4};
    PathComponent* path = PathImport(guid, uint32_t(size), data, nullptr);
    if (!path) return 0;
    const MapRect rect{-3072, -3072, 3072, 3072};
    // The cap of four planes bounds the work when a chunk declares many.
    for (uint32_t plane = 0; plane < path->data->planes.Count() && plane < 4; ++plane)
        for (float x : {-30.0f, 0.0f, 500.0f, 1030.0f})
            for (float y : {0.0f, 500.0f, 1000.0f}) {
                PathPosition out;
                PathLocateProject(path, {x, y, plane, 0}, &out);
                PathIsReachable(path, rect, {x, y, plane, 0});
            }
    PathPosition route[8];
    // Planes 0 and 1 are used here without asking the count, so a one-plane path is also queried
    // about a plane it lacks.
    for (uint32_t plane = 0; plane < 2; ++plane) {
        PathFindRoute(path, {500, 500, 0, 0}, {1030, 1000, plane, 0}, 1e6f, 8, route);
        // Start and goal lie on opposite planes, and the second pass swaps them.
        PathFindRoute(path, {-30, 1000, plane, 0}, {500, 0, 1 - plane, 0}, 300, 8, route);
        PathMoveDirection(path, {500, 500, plane, 0}, 0.6f, 0.8f, 5000, false, 8, route);
        PathMoveDirection(path, {0, 500, plane, 0}, -1, 0, 5000, true, 8, route);
    }
    float hx, hy, hr;
    PathQueryObstacle(path, rect, 10, 10, 1, -1, 5, rect, &hx, &hy, &hr);
    uint32_t prop, sub;
    PathGetProp(path, 1, &prop, &sub);
    PathDestroy(path);
    return 0;
}
