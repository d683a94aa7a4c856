// Collision data from a map file: read, turned into path source, and built into
// path planes over a small flat ground. No input may reach a fatal check or a
// sanitizer report; the build succeeds or fails with its line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "path/coll/coll.h"
#include "path/pathbuild/pathdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 16)) return 0;
    CollisionComponent* coll = CollImport(uint32_t(size), data, 1);
    if (!coll) return 0;
    TArray<PathSourcePoint> points;
    TArray<float> lines;
    CollAppendPathSource(coll, &points, &lines);
    CollDestroy(coll);
    // Coordinates far outside a small map only make the build slower, not different.
    for (PathSourcePoint& p : points) {
        p.x = std::fmod(p.x, 4096.0f);
        p.y = std::fmod(p.y, 4096.0f);
    }
    const std::vector<float> heights(33 * 33, 0.0f);
    const float start[2] = {-1000, -1000};
    PathGatherInput in;
    in.rect = MapRect{-3072, -3072, 0, 0};
    in.startCount = 1;
    in.starts = start;
    in.width = in.height = 33;
    in.heights = heights.data();
    in.points = points.Data();
    in.pointCount = points.Count();
    in.portalLines = lines.Data();
    in.portalLinePoints = lines.Count() / 2;
    PathGathered g;
    TArray<uint8_t> out;
    if (PathDataGather(in, &g)) PathDataBuildPlanes(0, g, nullptr, &out);
    return 0;
}
