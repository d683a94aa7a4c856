// Route search and the direction walk over a path map. Both reuse the component's
// scratch (node table, node pool, queue, crossing list, walk stack), so one query
// at a time per component, on the game thread; once the scratch has grown a query
// allocates nothing. Every loop is bounded: a bound reached or a broken link in
// the data ends the query with count 0 and a log line, never a fatal check.
#pragma once
#include "path/pathmap/pathmap.h"

// Walks from start along the unit direction for distance. Stop-at-wall ends at
// the first wall; otherwise the walk slides along walls. Writes the positions
// where something happened (portal crossings, corners, the end), at most
// capacity; returns how many, 0 when the walk failed.
uint32_t PathMoveDirection(PathComponent* path, const PathPosition& start, float dirX, float dirY, float distance,
                           bool stopAtWall, uint32_t capacity, PathPosition* out);

// The corners of a walkable route from start to goal, the start not included and
// the goal (or where the route ends) last; at most capacity. Routes whose cost
// reaches limit are cut; without a route the walk towards the goal stands in.
uint32_t PathFindRoute(PathComponent* path, const PathPosition& start, const PathPosition& goal, float limit,
                       uint32_t capacity, PathPosition* out);

// Frees the route search's scratch (PathDestroy calls it).
void PathRouteScratchFree(PathComponent* path);
