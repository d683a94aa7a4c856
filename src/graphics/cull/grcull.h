// Grid culling: which cells of a regular grid in the world's x-y plane the current
// camera's frustum can see, as per-row column ranges and a bounding cell rectangle.
// Cell (i, j) covers x in [i w, (i + 1) w) and y in [j h, (j + 1) h); numbers may be
// negative. Reads the current view record, keeps no state. Game thread only.
#pragma once
#include <cstdint>

// {first column, first row, end column, end row}, ends exclusive.
struct GrCullRect {
    int32_t firstColumn, firstRow, endColumn, endRow;
};
// {first column, end column}; {0, 0} is a row with no visible cell.
struct GrCullRowSpan {
    int32_t first, end;
};

// Spans (end - first entries, for rows first..end-1) or null with an empty window;
// the bounding rectangle into rect, which is returned (null when rect is null).
GrCullRect* GrCullGridRows(const float cellSize[2], const int32_t rows[2], GrCullRowSpan* spans, GrCullRect* rect);
