// Visibility grids: from the camera's eye, which ground around it can be seen over the
// terrain (layer 0) and which is seen by a line of sight reaching the water level
// (layer 1), as bit grids at five levels of detail. A conservative horizon pass over
// a 400 x 400 grid of (top, bottom) heights of 2 x 2 terrain cells centred on the
// eye's chunk, rerun only when the eye moves enough; the view cull runs every frame and
// the level pyramid whenever the rays or the cull changed. One set per process; game
// thread only.
#pragma once
#include <cstdint>

#include "base/geom/math.h"
#include "graphics/cull/grcull.h"

constexpr uint32_t MapVisGridSize = 400;
constexpr uint32_t MapVisRowPairs = 416;
constexpr uint32_t MapVisWords = 13;
constexpr uint32_t MapVisLevels = 5;
constexpr uint32_t MapVisChunkWindow = 25;
constexpr uint32_t MapVisCacheSize = 26;
constexpr float MapVisDefaultMargin = 240.0f;

// Where the grids read the map: its rectangle, its size in terrain cells, the corner
// heights of one chunk (33 x 33 z values, row-major from the chunk's top-left corner;
// false leaves the chunk flat at 0), the precomputed horizons (null: none) and the
// view cull (null: every column of every row).
struct MapVisSource {
    float minX, maxY;
    uint32_t cellsX, cellsY;
    void* context;
    bool (*chunkHeights)(void* context, uint32_t chunkX, uint32_t chunkY, float out[33 * 33]);
    void (*applyHorizons)(void* context, uint32_t chunkX, uint32_t chunkY, float pairs[512]);
    GrCullRect* (*cull)(const float cellSize[2], const int32_t rows[2], GrCullRowSpan* spans, GrCullRect* rect);
};

struct MapVisResult {
    bool rebuilt;
    bool waterVisible;
};

// The current map's grids for the eye and the still water's z.
MapVisResult MapVisUpdate(float x, float y, float z, float waterLevel);
// The same over a given source (tests, tools).
MapVisResult MapVisUpdateWith(const MapVisSource& source, float x, float y, float z, float waterLevel);
// The first word of a level's bits (rows of ceil-halved word counts: 13, 7, 4, 2, 1);
// *end just past the last word.
const uint32_t* MapVisGetBits(uint32_t layer, uint32_t level, const uint32_t** end);
uint32_t MapVisLevelWords(uint32_t level);
void MapVisReset();
void MapVisSetHeightMargin(float margin);
// Rays over the full heights instead of the packed grid (tests and benchmarks compare
// the two; the packed pass sees every cell the full one sees). Off by default.
void MapVisSetExactRays(bool on);
void MapVisFillVisible();
void MapVisSetUseHorizons(bool on);
bool MapVisUsesHorizons();
void MapVisReleaseDebug();

// What the last update computed, for tests and the debug view.
struct MapVisState {
    int32_t originX, originY;      // grid origin in terrain cells
    uint32_t eyeColumn, eyeRow;    // the eye's grid cell
    float rayHeight, highestTop;
    float margin;
    uint32_t heightBuilds, rayPasses, cacheFills;
    float minX, maxY;              // the map's corner the grid is laid from
    uint32_t packedRayPasses;      // ray passes that read the packed heights
    uint32_t levelBuilds;          // updates that rebuilt the levels from the rays and the cull
};
const MapVisState& MapVisGetState();
// (top, bottom) of a grid cell of the last height build.
void MapVisGetHeights(uint32_t column, uint32_t row, float* top, float* bottom);
bool MapVisBit(uint32_t layer, uint32_t level, uint32_t column, uint32_t row);
// Replaces a layer's level 0 (400 rows of 13 words) and builds its levels 1 to 4.
void MapVisSetLevel0(uint32_t layer, const uint32_t* bits);
// The 8 bits ORing adjacent bit pairs of a 16-bit value.
uint8_t MapVisHalve(uint32_t value16);
