/*
 * Builds a renderable model of the walls and obstacles of a loaded path map and keeps its handle
 * on the path component. Switching the display on collects wall segments from the first plane,
 * raises them to quads at the ground altitude, adds a column for each obstacle and joins all
 * geosets under one solid material. Switching it on again only swaps the material, and switching
 * it off closes the handle. The render call merely hands out the stored handle, so it adds nothing
 * until a model has been built. The altitude source is shared by all displays.
 */
#include "path/pathmap/pathdebug.h"

#include "base/core/edassert.h"
#include "graphics/build/grbuild.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "map/current/map.h"

namespace {

constexpr float kPdbWallHalf = 100.0f, kPdbColumnDepth = 100.0f;
constexpr uint32_t kPdbColumnSides = 16;
// The material draws both faces: a wall seen from its back (from inside the plane it
// bounds, half the walls of any view) would otherwise not show.
constexpr uint32_t kPdbMaterialTwoSided = 0x80;

float PdbMapAltitude(float x, float y) { return MapQueryAltitudeAt(PathPosition{x, y, 0, 0}, 10.0f); }
// Not null at any time, since the setter puts the default back when given null; the callers below
// use it unchecked.
PathDebugAltitudeFn g_pdbAltitude = &PdbMapAltitude;

void PdbAdd(std::vector<PathDebugSegment>* out, float x0, float y0, float x1, float y1) {
    // Trapezoids that narrow to a point have edges of no length, which would only give flat,
    // invisible quads.
    if (x0 == x1 && y0 == y1) return;
    out->push_back({x0, y0, x1, y1});
}

struct PdbVertex {
    float x, y, z, u, v;
};

// Quads into geosets of at most a little over the index limit each.
void PdbWallGeosets(const std::vector<PathDebugSegment>& walls, std::vector<Handle>* geosets) {
    std::vector<PdbVertex> vertices;
    std::vector<uint16_t> indices;
    auto close = [&] {
        // The last wall may have closed a geoset by itself, and the closing call after the loop
        // must then not create an empty one.
        if (indices.empty()) return;
        geosets->push_back(GrGeosetCreate(uint32_t(vertices.size()), GrFvfPosition | 0x100, vertices.data(),
                                          uint32_t(indices.size()), indices.data(), 0));
        vertices.clear();
        indices.clear();
    };
    for (const PathDebugSegment& s : walls) {
        const float a = g_pdbAltitude(s.x0, s.y0), b = g_pdbAltitude(s.x1, s.y1);
        // Taken before the four corners are added. It fits 16 bits because of the index limit: a
        // geoset closes at 10001 quads at the latest, with 60006 indices and 40004 vertices.
        const uint16_t base = uint16_t(vertices.size());
        vertices.push_back({s.x0, s.y0, a + kPdbWallHalf, 0, 0});
        vertices.push_back({s.x0, s.y0, a - kPdbWallHalf, 0, 1});
        vertices.push_back({s.x1, s.y1, b - kPdbWallHalf, 1, 1});
        vertices.push_back({s.x1, s.y1, b + kPdbWallHalf, 1, 0});
        for (uint16_t k : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(base + k));
        if (indices.size() > PathDebugIndexLimit) close();
    }
    close();
}

}  // namespace

// Works on one trapezoid at a time. Gaps between neighbours are looked for on upper edges only; a
// lower edge counts as wall just when it has no neighbour at all.
void PathDebugWallSegments(const PathPlane& plane, std::vector<PathDebugSegment>* out) {
    ED_ASSERT(out);
    for (const PathTrapezoid& t : plane.trapezoids) {
        const bool leftPortal = t.leftPortal != kPathNoPortal, rightPortal = t.rightPortal != kPathNoPortal;
        if (!leftPortal) PdbAdd(out, t.xLowerLeft, t.yLower, t.xUpperLeft, t.yUpper);
        if (!rightPortal) PdbAdd(out, t.xLowerRight, t.yLower, t.xUpperRight, t.yUpper);
        const bool upperLength = t.xUpperRight > t.xUpperLeft, lowerLength = t.xLowerRight > t.xLowerLeft;
        const bool upper = t.upperLeft || t.upperRight, lower = t.lowerLeft || t.lowerRight;
        if (!upper) {
            if (upperLength)
                PdbAdd(out, t.xUpperLeft, t.yUpper, t.xUpperRight, t.yUpper);
            else if (leftPortal && rightPortal && lowerLength)
                PdbAdd(out, t.xLowerLeft, t.yLower, t.xLowerRight, t.yLower);
        }
        if (!lower) {
            if (lowerLength)
                PdbAdd(out, t.xLowerLeft, t.yLower, t.xLowerRight, t.yLower);
            else if (leftPortal && rightPortal && upperLength)
                PdbAdd(out, t.xUpperLeft, t.yUpper, t.xUpperRight, t.yUpper);
        }
        if (!upper) continue;
        // The upper neighbours in order along the edge; what they leave uncovered is wall.
        const PathTrapezoid* first = t.upperLeft ? t.upperLeft : t.upperRight;
        // Both links may name the same trapezoid; it must count once, or it would be compared with
        // itself for a gap.
        const PathTrapezoid* second = (t.upperLeft && t.upperRight && t.upperRight != t.upperLeft) ? t.upperRight : nullptr;
        // With an edge from 0 to 100 and neighbours over 10 to 40 and 60 to 90, this and the next
        // two tests add 0 to 10, 40 to 60 and 90 to 100.
        if (first->xLowerLeft > t.xUpperLeft) PdbAdd(out, t.xUpperLeft, t.yUpper, first->xLowerLeft, t.yUpper);
        const PathTrapezoid* last = second ? second : first;
        if (second && second->xLowerLeft > first->xLowerRight)
            PdbAdd(out, first->xLowerRight, t.yUpper, second->xLowerLeft, t.yUpper);
        if (last->xLowerRight < t.xUpperRight) PdbAdd(out, last->xLowerRight, t.yUpper, t.xUpperRight, t.yUpper);
    }
}

void PathSetDebugAltitudeSource(PathDebugAltitudeFn fn) { g_pdbAltitude = fn ? fn : &PdbMapAltitude; }

// The colour is needed only when switching on.
void PathShowDebug(PathComponent* path, bool on, const uint32_t* colour) {
    ED_ASSERT(path);
    if (!on) {
        if (path->debugModel) HandleClose(static_cast<Handle>(path->debugModel));
        path->debugModel = nullptr;
        return;
    }
    ED_ASSERT(colour);
    if (!path->data || path->data->planes.Empty()) return;
    const ArgbColor c = *colour;
    HGrMaterial material = GrBuildSolidMaterial(&c, kPdbMaterialTwoSided, 0);
    if (!material) return;
    // Only the material changes here. A new altitude source or new path data shows after the
    // display has been switched off and on again.
    if (path->debugModel) {
        GrModelSetMaterialAll(static_cast<Handle>(path->debugModel), material);
        HandleClose(material);
        return;
    }
    std::vector<PathDebugSegment> walls;
    // Plane 0 is the only one drawn, which the test for empty planes above makes available.
    PathDebugWallSegments(path->data->planes[0], &walls);
    std::vector<Handle> geosets;
    PdbWallGeosets(walls, &geosets);
    for (const PathObstacle& o : path->data->obstacles.obstacles) {
        const float ground = g_pdbAltitude(o.x, o.y);
        const float centre[2] = {o.x, o.y}, range[2] = {ground, ground + kPdbColumnDepth};
        // A column that cannot be created is left out and the rest is still shown.
        if (Handle g = GrBuildColumnGeoset(centre, range, o.radius, kPdbColumnSides)) geosets.push_back(g);
    }
    if (!geosets.empty()) {
        // The model takes one material per geoset, so the same handle is repeated.
        const std::vector<Handle> materials(geosets.size(), material);
        Handle model = GrModelCreate(uint32_t(geosets.size()), geosets.data(), materials.data(), nullptr, nullptr);
        if (model) {
            GrTransLoadIdentity(GrTransWorld);
            GrModelSetTransform(model, 0);
        }
        // If creation failed this stores null, and the next call to switch on tries a full build
        // again.
        path->debugModel = model;
    }
    // The model's handle is the only one kept; those of the geosets and the material are released
    // on this path whether or not a model came out.
    for (Handle g : geosets) HandleClose(g);
    HandleClose(material);
}

void PathRenderDebug(PathComponent* path, TArray<void*>* models) {
    ED_ASSERT(path && models);
    if (path->debugModel) models->Add(path->debugModel);
}
