// GridRay walks a ray or a segment through a rectangle cut into nx x ny equal
// cells and visits, one call at a time and in order, every cell the line passes
// through (x right, y up, rows counted from the top edge). A walker is a plain
// value owned by one caller: initialise it once per grid, start it any number of
// times. The polygon tests beside it live in grid_polygon.h.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "base/geom/worldrect.h"

// One side of the current cell: the line start + s * vec, 0 <= s <= 1.
struct GridRayEdge {
    Vec2 start;
    Vec2 vec;
};

enum GridRaySide : uint32_t { GridRayTop = 0, GridRayBottom = 1, GridRayLeft = 2, GridRayRight = 3 };

struct GridRay {
    bool clip = false;          // set by GridRayStartClipped, kept until GridRayInit
    uint32_t clipCol0 = 0, clipRow0 = 0, clipCol1 = 0, clipRow1 = 0;  // end exclusive
    float remaining = 0.0f;     // how far the walk may still go, in direction units
    uint32_t nx = 0, ny = 0;
    WorldRect rect{};
    float w = 0.0f, h = 0.0f;   // cell width and height
    Vec2 pos{};                 // current point
    Vec2 dir{};
    uint32_t column = 0, row = 0;  // current cell; wraps past 0 when the walk leaves the top or left
    GridRayEdge edges[4]{};        // indexed by GridRaySide
};

void GridRayInit(GridRay* ray, const WorldRect& rect, uint32_t nx, uint32_t ny);
// True when the walk has a first cell. The point may lie outside: the walk then
// starts where the ray enters the rectangle, if it does within the length.
bool GridRayStart(GridRay* ray, Vec2 point, Vec2 dir, float length);
bool GridRayStartSegment(GridRay* ray, Vec2 from, Vec2 to);
// An unbounded ray limited to the cells that overlap the clip rectangle.
bool GridRayStartClipped(GridRay* ray, Vec2 point, Vec2 dir, const WorldRect& clip);
// Moves to the next cell crossed; false once the walk leaves the grid (or clip
// range) or runs out of length. Call only after a start that returned true.
bool GridRayNextCell(GridRay* ray);
void GridRayCellRect(const GridRay* ray, WorldRect* out);
