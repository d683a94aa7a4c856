// The current map of the game thread (property slot 5) and the operations the rest of
// the client reaches it by: loading and unloading, identity, paths, altitude, sight,
// rays, surface types, mission data, options and the per-frame view update and
// drawing. Work on components goes through the registry rows and the layer table
// (map/layer/maplayer.h); models, graphics and sound through map/host/mapengine.h.
// Unless noted an operation needs a current map (a caller error otherwise).
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "map/data/maprecord.h"
#include "map/progress/msprogress.h"

// ---- lifetime and identity ----
void MapSetCurrent(Map* map);
Map* MapGetCurrent();  // null without a map
bool MapOpen(const char16_t* name, MsProgressCallback callback, uint32_t userData);
bool MapLoad(const char16_t* name, uint32_t kind, bool defaultAllowed, MsProgress* progress);
// Reads stream 1 of an archive id (re-bloating it once from stream 0) or an OS file.
Map* MapLoadFile(const char16_t* name, uint32_t kind, TArray<uint8_t>* cache, MsProgress* progress);
bool MapBloatAndStore(uint32_t fileId, uint32_t kind, uint32_t size, const void* data, TArray<uint8_t>* out,
                      MsProgress* progress);
bool MapBloatToArchive(uint32_t fileId, uint32_t size, const void* data, TArray<uint8_t>* out,
                       MsProgressCallback callback, uint32_t userData);
void MapUnload();
bool MapIsLoaded();
uint32_t MapGetId();
void MapSetId(uint32_t id);
MapRect MapGetRect();

// ---- paths, sight and rays ----
float MapPathDistance(const PathPosition& a, const PathPosition& b, float limit, bool straightOnly);
void MapPathDirection(const PathPosition& start, float dx, float dy, uint32_t flags, uint32_t capacity,
                      uint32_t* count, PathPosition* out);
void MapPathFind(const PathPosition& from, const PathPosition& to, float limit, uint32_t capacity, uint32_t* count,
                 PathPosition* out);
bool MapPathIsReachable(const PathPosition& p);
bool MapPathIsOnMap(const PathPosition& p);
bool MapPathIsInSync();
bool MapQuerySight(const Vec3& from, const Vec3& to, uint32_t flags, float* t, void* extra);
bool MapRayIntersect(const Vec3& start, const Vec3& direction, Vec3* point, uint32_t* plane);
bool MapIntersectTerrain(const Vec3& start, const Vec3& end, float* t);
// The nearest prop the segment hits (shortening *t); prop 0 and false when none.
bool MapIntersectProps(const Vec3& start, const Vec3& end, float* t, uint32_t* prop);
// Props by 8-byte key: a key not found, or a part without a path plane, does nothing.
void MapSetPropPathing(const uint8_t key[8], uint32_t subPlane, bool enable);
void MapSightSetProp(const uint8_t key[8], uint32_t value);

// ---- altitude and surface ----
bool MapQueryAltitude(const PathPosition& p, float* altitude, float radius, Vec3* normal);
float MapQueryAltitudeAt(const PathPosition& p, float radius);
float MapGetAltitude(float x, float y, float radius);
uint32_t MapGetSurfaceType(const PathPosition& p);
// Straight up, (0, 0, -1), on a prop plane; the ground's normal on the terrain.
Vec3 MapGetTerrainNormal(const PathPosition& p, float radius);
Vec2 MapTerrainBasicQuery(uint32_t kind);

// ---- mission data ----
const MapMissionPoint* MapGetMissionItem(uint32_t array, uint32_t index);
uint32_t MapGetMissionCount(uint32_t array);
void MapGetMissionVectors(Vec3* eye, Vec3* target);

// ---- options ----
enum MapOption : uint32_t { MapOptRenderMode = 0, MapOptReflection = 1, MapOptTerrainDetail = 2, MapOptHighDetail = 3 };
uint32_t MapGetOption(uint32_t option);
void MapSetOption(uint32_t option, uint32_t value);
// What option 3 hands the environment and the detail settings (kept here while those
// components are not built): fog scale, detail level of zones, props and terrain, and
// the terrain chunk level-of-detail factor.
struct MapDetailState {
    float fogScale;
    uint32_t detailLevel;
    float chunkLodFactor;
};
MapDetailState MapGetDetailState();
// Options and detail back to their initial values (tests and start-up).
void MapResetOptions();

// ---- per frame ----
uint32_t MapUpdateView(const Vec3& eye, const Vec3& target, float step, const Vec3& up, Vec3* direction);
void MapRenderShadowPass(uint32_t count, void* const* models, float step);
struct MapRenderArgs {
    float step;
    uint32_t* waterFlag;  // optional
    uint32_t* color;      // needed with waterFlag
};
void MapRender(TArray<void*>* models, TArray<void*>* extra, const MapRenderArgs& args);
// The models standing on the current map at its last view update, for a view that
// draws the terrain itself: the zones' and the props' normal passes.
void MapRenderPlaced(float step, TArray<void*>* models);
void MapRenderFrame(const Vec3& eye, const Vec3& target, const Vec3& up);
void MapFreezeUpdates();
void MapThawUpdates();
