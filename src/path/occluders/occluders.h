// The occluders component: invisible quadrilaterals of a map behind which drawing
// may be skipped. It keeps them in a tree over their centres, rebuilt lazily after
// additions, and gathers those within 20000 units of the eye for the graphics
// engine, four vertices each. Import refuses malformed data and skips occluders that
// are not quadrilaterals. Game thread only; the map owns it.
#pragma once
#include <cstdint>
#include <memory>

#include "base/containers/array.h"
#include "base/geom/math.h"

inline constexpr uint32_t kOccludersMagic = 0x46554342;  // "BCUF"
inline constexpr uint32_t kOccludersVersion = 1;
inline constexpr float kOccludersGatherRadius = 20000.0f;

struct Occluder {
    uint32_t id = 0;
    TArray<Vec3> vertices{21};
    Vec3 centre{};
};

// Everything below the left child is nearer A than B, below the right child at least
// as near B; each radius covers the centres inserted below its child.
struct OccluderTreeNode {
    Occluder* a = nullptr;
    Occluder* b = nullptr;
    float radiusA = 0, radiusB = 0;
    std::unique_ptr<OccluderTreeNode> left, right;
};

struct OccludersComponent {
    TArray<Occluder*> occluders{64};
    OccluderTreeNode root;
    uint32_t rebuild = 1;
    uint32_t display = 0;
};

OccludersComponent* OccludersCreate();
// Null (logged at level 2) on a short buffer, a wrong magic or version, or no tag 0.
OccludersComponent* OccludersImport(const void* data, uint32_t size);
void OccludersDestroy(OccludersComponent* occ);
// Copies the vertices; the tree is rebuilt at the next gather.
void OccludersAdd(OccludersComponent* occ, uint32_t id, uint32_t count, const Vec3* vertices);
// Appends the vertices of every occluder whose centre lies within 20000 units of the
// eye (the caller empties out); *count is the number gathered.
void OccludersGather(OccludersComponent* occ, const Vec3& eye, TArray<Vec3>* out, uint32_t* count);
// The developer's display toggle: only logs that it is not available in this build.
void OccludersToggleDisplay(OccludersComponent* occ);

// The registry row of component 21 (create, import, destroy; the data is used as stored).
void OccludersInstallRow();
void OccludersRemoveRow();
