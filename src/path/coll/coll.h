// The collision component: hand-drawn collision polylines of a map with marked
// portal segments. The client's load keeps it empty; a bloat reads it and hands
// the polylines to the path build. Game thread; the owner destroys it.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "path/pathbuild/pathsource.h"

inline constexpr uint32_t kCollMagic = 0xFA9A8550;

struct CollPoint {
    float x, y;
    uint32_t flags;  // bit 0 / bit 1: the segment to the next point is a portal
};

struct CollPolyline {
    uint32_t index;
    uint32_t count;
    uint32_t first;  // index of its first point in the point array
};

struct CollisionComponent {
    TArray<CollPolyline> polylines{64};
    TArray<CollPoint> points{21};
};

CollisionComponent* CollCreate();
// parse 0: an empty component whatever the data; parse 1: null (logged) when the
// Raw data is short or inconsistent.
CollisionComponent* CollImport(uint32_t size, const void* data, uint32_t parse);
void CollDestroy(CollisionComponent* coll);
// Appends the bytes unchanged; 1.
uint32_t CollCopyData(uint32_t size, const void* data, TArray<uint8_t>* out);
// Appends the polylines as path source points (plane 0) and every portal
// segment's two ends to lines (x, y pairs). Nothing for a null component.
void CollAppendPathSource(const CollisionComponent* coll, TArray<PathSourcePoint>* points, TArray<float>* lines);
