/*
 * Builds, stores, reads and queries a grid of circular obstacles. PathObstacleBuild lists a circle
 * in the cells its widened bounding square overlaps, then flattens the lists so that a cell is a
 * run of count records starting at first in one shared array. PathObstacleWrite and
 * PathObstacleRead carry that layout unchanged, and the two queries index it by row * columns +
 * column. The queries need the rectangle the grid was built over, since the grid stores its size
 * in cells but not its position.
 */
#include "path/pathmap/pathobstacle.h"

#include <cmath>
#include <limits>

#include "base/diag/log.h"
#include "base/geom/grid.h"
#include "base/geom/math.h"

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();

// A partial cell counts as a whole one, so 1025 units need 2 cells; zero, negative and NaN extents
// give 0.
uint32_t CellsAcross(float extent) {
    return extent > 0 ? static_cast<uint32_t>(std::ceil(extent / kPathObstacleCell)) : 0;
}
}  // namespace

void PathObstacleBuild(const MapRect& rect, uint32_t count, const PathPlacement* placements, PathObstacleGrid* grid) {
    grid->columns = CellsAcross(rect.maxX - rect.minX);
    grid->rows = CellsAcross(rect.maxY - rect.minY);
    const uint32_t cellCount = grid->columns * grid->rows;
    // Records per cell in the order added; flattened afterwards.
    TArray<TArray<PathObstacle>> lists;
    lists.SetCount(cellCount, false);
    for (uint32_t i = 0; i < count; ++i) {
        const PathPlacement& p = placements[i];
        if (p.radius == 0) continue;
        // The radius comes from model files and zone scales: anything but a finite
        // positive radius is refused here rather than trusted.
        if (!(p.radius > 0) || !std::isfinite(p.radius) || !std::isfinite(p.x) || !std::isfinite(p.y)) {
            LogPrintfA(2, "PathObstacleBuild: placement %u has radius %g at (%g, %g); not an obstacle", i,
                       double(p.radius), double(p.x), double(p.y));
            continue;
        }
        // The extra 100 units put the circle into neighbouring cells too, so that
        // PathObstacleSweep, which looks at the cells the moving centre passes, finds it for
        // movers of radius up to 100.
        const float reach = p.radius + 100.0f;
        const float x0 = std::max(p.x - reach, rect.minX), x1 = std::min(p.x + reach, rect.maxX);
        const float y0 = std::max(p.y - reach, rect.minY), y1 = std::min(p.y + reach, rect.maxY);
        if (!(x0 < x1 && y0 < y1)) continue;
        // c1 and r1 are exclusive. With minX 0, x 1000 and radius 50 the span is 850 to 1150, so
        // c0 is 0 and c1 is 2. Rows count down from maxY, hence the upper bound y1 gives the first
        // row.
        const uint32_t c0 = static_cast<uint32_t>(std::floor((x0 - rect.minX) / kPathObstacleCell));
        const uint32_t c1 = std::min(grid->columns, static_cast<uint32_t>(std::ceil((x1 - rect.minX) / kPathObstacleCell)));
        const uint32_t r0 = static_cast<uint32_t>(std::floor((rect.maxY - y1) / kPathObstacleCell));
        const uint32_t r1 = std::min(grid->rows, static_cast<uint32_t>(std::ceil((rect.maxY - y0) / kPathObstacleCell)));
        for (uint32_t r = r0; r < r1; ++r)
            for (uint32_t c = c0; c < c1; ++c) lists[r * grid->columns + c].Add({p.x, p.y, p.radius});
    }
    grid->cells.Truncate(0);
    grid->cells.SetCount(cellCount, true);
    grid->obstacles.Truncate(0);
    for (uint32_t i = 0; i < cellCount; ++i) {
        // first is taken before the cell's records are appended: counts 2, 0, 1 give firsts 0, 2,
        // 2.
        grid->cells[i] = {lists[i].Count(), grid->obstacles.Count()};
        for (const PathObstacle& o : lists[i]) grid->obstacles.Add(o);
    }
}

bool PathObstacleWrite(const PathObstacleGrid& grid, TArray<uint8_t>* out) {
    if (grid.columns > 0xFFFF || grid.rows > 0xFFFF || grid.obstacles.Count() > 0xFFFF) {
        LogPrintfA(2, "PathObstacleWrite: grid %ux%u with %u obstacles does not fit", grid.columns, grid.rows,
                   grid.obstacles.Count());
        return false;
    }
    // The checks run before the first write so that a refusal leaves out as it was. first needs no
    // check of its own, being at most the total.
    for (uint32_t i = 0; i < grid.cells.Count(); ++i)
        if (grid.cells[i].count > 0xFF) {
            LogPrintfA(2, "PathObstacleWrite: cell %u holds %u obstacles (at most 255)", i, grid.cells[i].count);
            return false;
        }
    MsWriteU16(out, static_cast<uint16_t>(grid.columns));
    MsWriteU16(out, static_cast<uint16_t>(grid.rows));
    MsWriteU16(out, static_cast<uint16_t>(grid.obstacles.Count()));
    for (const PathObstacleCell& cell : grid.cells) {
        MsWriteU8(out, static_cast<uint8_t>(cell.count));
        MsWriteU16(out, static_cast<uint16_t>(cell.first));
    }
    for (const PathObstacle& o : grid.obstacles) {
        MsWriteF32(out, o.x);
        MsWriteF32(out, o.y);
        MsWriteF32(out, o.radius);
    }
    return true;
}

bool PathObstacleRead(MsCursor& c, const MapRect* rect, PathObstacleGrid* grid) {
    if (!c.Has(6)) return false;
    const uint32_t columns = MsReadU16(c), rows = MsReadU16(c), total = MsReadU16(c);
    const uint64_t cellCount = uint64_t(columns) * rows;
    // The sum is taken in 64 bits because the largest grid times 3 overflows 32. Checking it
    // before SetCount ties the array sizes to the bytes present; a 2x2 grid with 5 records needs
    // 12 + 60 bytes after the header.
    if (!c.Has(cellCount * 3 + uint64_t(total) * 12)) return false;
    if (rect && (columns != CellsAcross(rect->maxX - rect->minX) || rows != CellsAcross(rect->maxY - rect->minY))) {
        LogPrintfA(2, "PathObstacleRead: grid %ux%u does not match the map rectangle", columns, rows);
        return false;
    }
    grid->columns = columns;
    grid->rows = rows;
    grid->cells.Truncate(0);
    grid->cells.SetCount(static_cast<uint32_t>(cellCount), false);
    for (uint32_t i = 0; i < cellCount; ++i) {
        const uint32_t count = MsReadU8(c), first = MsReadU16(c);
        // After a refusal here the grid is partly overwritten and must not be used.
        if (first + count > total) {
            LogPrintfA(2, "PathObstacleRead: cell %u names obstacles %u+%u of %u", i, first, count, total);
            return false;
        }
        grid->cells[i] = {count, first};
    }
    grid->obstacles.Truncate(0);
    grid->obstacles.SetCount(total, false);
    for (uint32_t i = 0; i < total; ++i) {
        PathObstacle& o = grid->obstacles[i];
        o.x = MsReadF32(c);
        o.y = MsReadF32(c);
        o.radius = MsReadF32(c);
    }
    return true;
}

bool PathObstacleContains(const PathObstacleGrid& grid, const MapRect& rect, float x, float y) {
    if (!(rect.minX < x && x < rect.maxX && rect.minY < y && y < rect.maxY)) return false;
    // The range is tested on floats, before the conversion to unsigned, where a negative or
    // oversized value would be undefined. With maxY 4096, y 3000 falls in row 1.
    const float fc = std::floor((x - rect.minX) / kPathObstacleCell), fr = std::floor((rect.maxY - y) / kPathObstacleCell);
    if (!(fc >= 0 && fc < float(grid.columns) && fr >= 0 && fr < float(grid.rows))) return false;
    const PathObstacleCell& cell = grid.cells[uint32_t(fr) * grid.columns + uint32_t(fc)];
    for (uint32_t i = 0; i < cell.count; ++i) {
        const PathObstacle& o = grid.obstacles[cell.first + i];
        const float ox = x - o.x, oy = y - o.y;
        if (o.radius * o.radius > ox * ox + oy * oy) return true;
    }
    return false;
}

// Solves w*s*s + 2*t*s + (q - r2) = 0 for the earlier root, where q is the squared distance
// between centres, w the squared step and t the dot product of offset and step. Centres 10 apart,
// a step of 2 towards the obstacle and radii summing to 4 give q 100, w 4, t -20, r2 16, disc 400
// - 336 = 64 and s = (20 - 8) / 4 = 3. A grazing pass has disc 0 and is a miss.
float PathObstacleContactTime(float q, float w, float t, float r2) {
    if (w == 0) return kInf;
    // Callers pass only separated circles; overlapping ones were answered with 0.
    const float gap = std::max(q - r2, 0.0f);
    const float disc = t * t - w * gap;
    if (disc > 0) {
        const float s = (-t - std::sqrt(disc)) / w;
        if (s >= 0) return s;
    }
    return kInf;
}

float PathObstacleSweep(const PathObstacleGrid& grid, const MapRect& rect, float sx, float sy, float dx, float dy,
                        float radius, const MapRect& clip, float* hitX, float* hitY, float* hitRadius) {
    float result = kInf;
    *hitX = kInf;
    *hitY = kInf;
    *hitRadius = 0;
    if (dx == 0 && dy == 0) return kInf;
    if (grid.columns == 0 || grid.rows == 0) return kInf;
    GridRay ray;
    GridRayInit(&ray, WorldRect{rect.minX, rect.minY, rect.maxX, rect.maxY}, grid.columns, grid.rows);
    if (!GridRayStartClipped(&ray, Vec2{sx, sy}, Vec2{dx, dy}, WorldRect{clip.minX, clip.minY, clip.maxX, clip.maxY}))
        return kInf;
    const float w = dx * dx + dy * dy;
    do {
        if (ray.column >= grid.columns || ray.row >= grid.rows) break;
        const PathObstacleCell& cell = grid.cells[ray.row * grid.columns + ray.column];
        for (uint32_t i = 0; i < cell.count; ++i) {
            const PathObstacle& o = grid.obstacles[cell.first + i];
            const float ox = sx - o.x, oy = sy - o.y;
            const float t = ox * dx + oy * dy;
            // Moving away or sideways is no contact, even while overlapping, so a mover can leave
            // a circle it stands in.
            if (t >= 0) continue;
            const float r = radius + o.radius, q = ox * ox + oy * oy;
            float s;
            if (q < r * r) {
                s = 0;
            } else {
                s = PathObstacleContactTime(q, w, t, r * r);
                if (!(s < result)) continue;
            }
            result = s;
            *hitX = o.x;
            *hitY = o.y;
            *hitRadius = o.radius;
            if (s == 0) return 0;
        }
    } while (result == kInf && GridRayNextCell(&ray));
    return result;
}
