// The run-time walkability grid: cells under ground trapezoids cleared to 0.
#include <cmath>

#include "base/geom/math.h"
#include "path/pathbuild/pathflood.h"
#include "path/pathmap/pathmap.h"

namespace {
constexpr float kCell = 96.0f;

void FillTrapezoid(const PathTrapezoid& t, float x0, float y1, uint32_t columns, uint32_t rows, uint8_t* grid) {
    for (float v : {t.yUpper, t.yLower, t.xUpperLeft, t.xUpperRight, t.xLowerLeft, t.xLowerRight})
        if (!std::isfinite(v)) return;
    if (t.yUpper == t.yLower || !(t.yUpper > t.yLower)) return;
    const float height = t.yUpper - t.yLower;
    const float stepL = kCell * (t.xLowerLeft - t.xUpperLeft) / height;
    const float stepR = kCell * (t.xLowerRight - t.xUpperRight) / height;
    const float bottom = y1 - t.yLower;
    float dist = y1 - t.yUpper, l = t.xUpperLeft - x0, r = t.xUpperRight - x0;
    // Rows above the grid are passed in one step and the walk ends below it, so
    // far-off coordinates (where adding a cell changes nothing) cannot hold it.
    if (dist < 0) {
        const float skip = std::floor(-dist / kCell);
        dist += skip * kCell;
        l += skip * stepL;
        r += skip * stepR;
    }
    for (;;) {
        const float rowF = std::floor(dist / kCell);
        float colF = std::floor(l / kCell);
        if (!(rowF < float(rows))) break;
        if (r - l >= 0 && rowF >= 0) {
            const uint32_t row = uint32_t(rowF);
            float width = r - l;
            // The run stays on its row: cells left of the grid are skipped, the run
            // stops at the row's end.
            if (colF < 0) {
                width += colF * kCell;
                colF = 0;
            }
            for (float col = colF; width >= 0 && col < float(columns); col += 1, width -= kCell)
                grid[row * columns + uint32_t(col)] = 0;
        }
        l += stepL;
        r += stepR;
        dist += kCell;
        if (dist + kCell >= bottom) break;
    }
}
}  // namespace

void PathFloodGridFill(const PathComponent* path, float minX, float maxY, uint32_t columns, uint32_t rows,
                       uint8_t* grid) {
    if (!path || !path->data || path->data->planes.Empty() || !grid) return;
    for (const PathTrapezoid& t : path->data->planes[0].trapezoids) FillTrapezoid(t, minX, maxY, columns, rows, grid);
}

void PathFloodGrid(const PathComponent* path, const MapRect& rect, uint32_t dims[2], TArray<uint8_t>* out) {
    const uint32_t nx = FloatToUIntRound((rect.maxX - rect.minX) * (1.0f / kCell));
    const uint32_t ny = FloatToUIntRound((rect.maxY - rect.minY) * (1.0f / kCell));
    dims[0] = nx;
    dims[1] = ny;
    out->Truncate(0);
    out->SetCount(nx * ny, false);
    for (uint8_t& v : *out) v = 1;
    PathFloodGridFill(path, rect.minX, rect.maxY, nx, ny, out->Data());
}
