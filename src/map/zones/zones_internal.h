// The Zones component's records, shared by its modules; no other folder includes it.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/hash.h"
#include "base/containers/pool.h"
#include "base/geom/math.h"
#include "base/geom/partition.h"
#include "base/time/handle.h"
#include "base/time/rand.h"
#include "map/zones/znbsp.h"
#include "map/zones/zndef.h"
#include "map/zones/znlevels.h"
#include "map/zones/zones.h"

struct Terrain;

struct ZoneLevel {
    int32_t window[4] = {};  // x0, y0, x1, y1 in level cells, half-open; all zero when empty
    int32_t bounds[4] = {};  // the map rectangle in level cells
    TArray<uint32_t> cells{256};
    uint32_t width = 0, height = 0;
    int32_t origin[2] = {};
    int32_t offset[2] = {};  // the torus' wrap, in [0, width) x [0, height)
};

struct ZonePlacement {
    Handle model = nullptr;     // levels 1..4
    uint32_t groundCover = 0;   // level 0: the ground-cover number; on the free list: the next free block
    uint8_t level = 0;
    uint8_t modelIndex = 0;
    Vec3 position{}, forward{}, up{};
    float occlusionTimer = 1.5f;
    float alpha = 1.0f;
    float scale = 1.0f;
    const ZoneDefEntry* entry = nullptr;
    const ZoneModel* zoneModel = nullptr;  // levels 1..4: the model record, when resolved
    uint32_t frameStamp = 0xFFFFFFFFu;
};

// The merged ground cover of one 4 x 4-cell block of level 0.
struct ZoneCluster {
    float centre[2] = {};
    float averageZ = 0.0f;
    float lightOffset[2] = {};
    Handle model = nullptr;
    uint8_t alpha = 255;
    uint8_t flags = 0;  // ZnClusterSecondProgram, ZnClusterLightTexture
};
constexpr uint8_t ZnClusterSecondProgram = 0x1;
constexpr uint8_t ZnClusterLightTexture = 0x2;

// What a cluster draws for one ground-cover number: the model's geoset and where
// its texture sits in the atlas (texture rows: u = (x / W, 0, w / W), v = (0, y / H, h / H)).
struct ClusterModel {
    Handle geoset = nullptr;
    float uRow[3] = {};
    float vRow[3] = {};
    uint32_t flags = 0;  // the loader's cluster flags
};

// Cell words: count in bits 29..31, slot mask in 24..28, first record in 0..23.
inline uint32_t ZnWordCount(uint32_t word) { return word >> 29; }
inline uint32_t ZnWordMask(uint32_t word) { return (word >> 24) & 0x1F; }
inline uint32_t ZnWordIndex(uint32_t word) { return word & 0xFFFFFF; }

struct ZoneMap {
    float rect[4] = {};
    uint32_t word = 0;
    ZoneLevel levels[ZnLevels];
    bool hasGrids = false;
    Vec3 eye{}, target{}, direction{};
    float distance = 0.0f;
    TArray<ZonePlacement> blocks[5];  // block size 1..5
    int32_t freeHead[5] = {-1, -1, -1, -1, -1};
    uint32_t listsDirty = 1;
    uint32_t frozen = 0;
    uint32_t q = 1;
    uint32_t materialTrial = 1;  // ZnTrialUntried, ZnTrialWorks
    float swayPhase = 0.0f;
    // Placements of the normal (0) and shadow (1) pass, and clusters of each pass.
    TArray<ZonePlacement*> drawLists[2]{TArray<ZonePlacement*>(256), TArray<ZonePlacement*>(256)};
    TArray<ZoneCluster*> clusterLists[2]{TArray<ZoneCluster*>(64), TArray<ZoneCluster*>(64)};
    // One per 4 x 4 block of level 0's grid; empty until the ground cover is built.
    TArray<ZoneCluster> clusters;
    // By ground-cover number (slot 0 unused), and the atlas of their textures.
    TArray<ClusterModel> clusterModels;
    Handle atlas = nullptr;
};

namespace IZones {
struct CPlacementChunk {
    uint32_t level;
    int32_t x, y;
    THashLink<CPlacementChunk> link;
};
}  // namespace IZones

struct ZnChunkKey {
    uint32_t level;
    int32_t x, y;
};
struct ZnChunkEqual {
    bool operator()(const IZones::CPlacementChunk& c, const ZnChunkKey& k) const {
        return c.level == k.level && c.x == k.x && c.y == k.y;
    }
};

struct ZnItem {
    IZones::Zone* zone;
    const ZoneDefEntry* entry;
    ZoneDef* def;
    uint32_t coverage;
};

struct ZonePop {
    ZnShapes shapes;
    void* environment = nullptr;
    Partition partition;
    bool hasPartition = false;
    TArray<ZonePlacementRecord>* collectOut = nullptr;
    bool solidOnly = false;
    THash<IZones::CPlacementChunk, ZnChunkEqual> chunks;
    Pool chunkPool;
    TArray<ZnItem> items{64};
    TArray<IZones::Zone*> query{64};
    uint32_t queryStamp = 0;
    const Terrain* terrain = nullptr;
    TArray<IZones::Zone*> zones{64};
};

struct Zones {
    ZnDefTable defs;
    ZnModelRegistry registry;
    ZoneMap map;
    ZonePop pop;
};

// Construction shared by create, import and the bloat's temporary component.
Zones* ZnAllocate(const MapRect& rect, uint32_t word, bool withGrids);
void ZnFree(Zones* zones);
// Adds a zone read from data and binds its definition (0: none).
IZones::Zone* ZnZoneCreate(Zones* zones, ZoneDef* def, uint32_t count, const Vec2* vertices, uint32_t seed,
                           float level, int64_t maskOffset, const int32_t maskRect[4]);
void ZnZoneInsertPartition(Zones* zones, IZones::Zone* zone);

// Level grids and windows (znmap.cpp).
void ZnMapInit(ZoneMap* map, const MapRect& rect, uint32_t word, bool withGrids);
void ZnMapFree(ZoneMap* map);
void ZnCellStore(ZoneMap* map, uint32_t level, int32_t x, int32_t y, uint32_t count, const bool slots[5],
                 const ZonePlacement* records);
// The count, first record and slot mask of a cell; a cell outside the level's window is empty.
uint32_t ZnCellLookup(ZoneMap* map, uint32_t level, int32_t x, int32_t y, ZonePlacement** first, uint32_t* mask);
void ZnRepopulateAll(Zones* zones);
void ZnViewUpdate(Zones* zones, const Vec3& eye, const Vec3& target);
void ZnCollect(Zones* zones, uint32_t minLevel, bool solidOnly, TArray<ZonePlacementRecord>* out);
void ZnCollectVisible(ZoneMap* map);

// Draw lists and fading (zndraw.cpp).
void ZnRenderLists(ZoneMap* map, uint32_t pass, float dt, float swaySpeed, uint32_t frame, TArray<void*>* drawList);
bool ZnPlacementInRange(const ZoneMap* map, const ZonePlacement* placement);
// The per-frame fade of a level 1..4 placement in the normal pass; `models` are the
// graphics models its update just appended.
void ZnPlacementFade(ZoneMap* map, ZonePlacement* placement, void* const* models, uint32_t count, float dt);
// The cluster's distance alpha; the model's part 0 colour follows a changed byte.
void ZnClusterAlpha(const ZoneMap* map, ZoneCluster* cluster);
// Level 0's cluster radius D0 = (U / 96 + 3) x 96.
float ZnClusterRadius(uint32_t q);
ZoneCluster* ZnClusterAt(ZoneMap* map, int32_t blockX, int32_t blockY);

// Population (znpop.cpp).
void ZnPopulateCell(Zones* zones, uint32_t level, int32_t x, int32_t y);
void ZnSetCollect(Zones* zones, TArray<ZonePlacementRecord>* out, bool solidOnly);
float ZnNoiseLattice(uint32_t row, uint32_t column);
void ZnPlacementDistanceAlpha(const ZoneMap* map, ZonePlacement* placement);
