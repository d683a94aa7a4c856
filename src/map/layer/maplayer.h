// What the current map asks of the components it does not own (terrain and zones in
// this subsystem, props, path map, sight and the outside path library a layer above):
// one table installed with the components' registry rows. Members left null keep the
// neutral map: ground at altitude 0 with a bare cell, nothing hit, everything
// reachable, straight routes, no outside library. Each receives the component pointer
// the map holds (possibly a neutral component). Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "map/data/maprecord.h"

struct MapLayerOps {
    // ---- terrain ----
    bool (*terrainAltitude)(void* terrain, float x, float y, float radius, float* altitude, Vec3* normal);
    // The texture flags of the cell at (x, y); false when there is no cell.
    bool (*terrainCellFlags)(void* terrain, float x, float y, uint32_t* flags);
    // The nearest hit closer than *t along start + t x direction.
    bool (*terrainSegment)(void* terrain, const Vec3& start, const Vec3& direction, float* t);
    // The ground's normal at (x, y) over a radius.
    Vec3 (*terrainNormal)(void* terrain, float x, float y, float radius);
    // ---- path map ----
    uint32_t (*pathFindRoute)(void* path, const PathPosition& from, const PathPosition& to, float limit,
                              uint32_t capacity, PathPosition* out);
    uint32_t (*pathMoveDirection)(void* path, const PathPosition& start, float ux, float uy, float distance,
                                  uint32_t flags, uint32_t capacity, PathPosition* out);
    bool (*pathIsReachable)(void* path, const MapParams& params, const PathPosition& p);
    bool (*pathIsOnMap)(void* path, const PathPosition& p);
    bool (*pathIsInSync)(void* path);
    bool (*pathGetProp)(void* path, uint32_t plane, uint32_t* prop, uint32_t* subPlane);
    uint32_t (*pathPlaneOfProp)(void* path, uint32_t prop, uint32_t subPlane);
    // Clears (enable) or sets (disable) bit 0 of a path plane's word.
    void (*pathSetPlaneEnabled)(void* path, uint32_t plane, bool enable);
    // ---- props ----
    bool (*propAltitude)(void* props, uint32_t prop, uint32_t subPlane, const Vec3& at, float radius,
                         float* altitude);
    bool (*propRay)(void* props, const Vec3& start, const Vec3& direction, float* t, uint32_t* prop,
                    uint32_t* subPlanePlus1);
    // The class flags of a prop's model; false when it has none.
    bool (*propClassFlags)(void* props, uint32_t prop, uint32_t* flags);
    uint32_t (*propCount)(void* props);
    // The prop of an 8-byte key, or -1.
    int32_t (*propFindByKey)(void* props, const uint8_t key[8]);
    // Segment tests against one prop: its bounds, then its exact shape (shortening *t).
    bool (*propHitBounds)(void* props, uint32_t prop, const Vec3& start, const Vec3& end, float* t);
    bool (*propHitExact)(void* props, uint32_t prop, const Vec3& start, const Vec3& end, float* t);
    // ---- sight ----
    bool (*sightQuery)(void* sight, const Vec3& from, const Vec3& to, uint32_t flags, float* t, void* extra);
    void (*sightSetProp)(void* sight, const uint8_t key[8], uint32_t value);
    // ---- outside path library ----
    bool (*peIsLoaded)(void* pe);
    bool (*peAltitude)(void* pe, const PathPosition& p, float* altitude);
    uint32_t (*peFindPath)(void* pe, const PathPosition& from, const PathPosition& to, uint32_t flags,
                           uint32_t capacity, PathPosition* out);
    uint32_t (*peMoveDirection)(void* pe, const PathPosition& start, float dx, float dy, uint32_t flags,
                                uint32_t capacity, PathPosition* out);    // ---- props on screen ----
    // The props' view update (the lists near the eye) and a pass (shadowPass 0: the
    // render pass, whose props with post-processing also go to `second` when given).
    void (*propUpdateView)(void* props, const Vec3& eye, const Vec3& target);
    void (*propRender)(void* props, uint32_t shadowPass, float dt, uint32_t viewStamp, TArray<void*>* drawList,
                       TArray<void*>* second);
    // A new handle to the light texture of the terrain chunk holding a cell (column
    // from the west edge, row from the north edge), or null.
    void* (*terrainLightTexture)(void* terrain, uint32_t column, uint32_t row);
    // The path map's debug display: on (in the ARGB colour) or off; whether it shows
    // afterwards. The render pass appends its model.
    bool (*pathShowDebug)(void* path, bool on, uint32_t colour);
    void (*pathRenderDebug)(void* path, TArray<void*>* models);
};

// Null restores the neutral table whole; the table must outlive its use.
void MapSetLayerOps(const MapLayerOps* ops);
const MapLayerOps& MapLayer();
