// An axis-aligned rectangle of the world's x-y plane: x grows to the right, y
// upward, {x0, y0} is the lower-left (minimum) corner and {x1, y1} the upper-right.
// A plain value shared by the spatial partition and the grid walker.
#pragma once

struct WorldRect {
    float x0, y0, x1, y1;
};
