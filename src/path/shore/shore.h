// The shore component (map component 16): surf along the map's shore chains. Around
// the viewer a window of up to 10 x 10 map blocks (3072 units) is kept in a grid of
// 11 x 11 cells; each block in it holds two models of strips along the chain segments
// starting inside it (the second a clone sharing the first's parts). Every frame the
// window follows the viewer and the strips' texture offsets and colours animate, two
// layers half a wave apart. Game thread only; the map owns the component.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"
#include "game/host/mapops.h"

inline constexpr uint32_t kShoreMagic = 0x53484F52;
inline constexpr uint32_t kShoreVersion = 3;
inline constexpr float kShoreBlock = 3072.0f;
inline constexpr int32_t kShoreGridSide = 11;
inline constexpr uint32_t kShoreCellCount = 121;
inline constexpr uint32_t kShoreFvf = 0x109;

struct ShoreChain {
    float frequency;  // waves per second, 0: standing
    float minX, minY, maxX, maxY;
    float level;  // the shore line lies at level - 1, the outer edge at (level - 1) / 2
    bool closed;
    float opacity;  // alpha of the shore-line edge, 0..1
    uint32_t texWidth, texHeight;  // 0 until first needed
    char16_t* textureName;         // owned
    TArray<Vec2> points{4};
};

struct ShoreCell {
    uint32_t partCount = 0;
    TArray<float> periods{4};  // 1 / frequency, 0 for a standing chain
    Handle modelA = nullptr, modelB = nullptr;
};

// Bits of the material mode.
inline constexpr uint32_t kShoreStagedUntried = 1;
inline constexpr uint32_t kShoreStagedAccepted = 2;

struct ShoreGrid {
    Vec3 lastView{};
    bool viewed = false;  // a view update has placed the window
    TArray<ShoreChain*> scratch{16};
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the window in blocks, half-open
    int32_t minBlockX = 0, minBlockY = 0, blocksX = 0, blocksY = 0;
    ShoreCell cells[kShoreCellCount];
    double clock = 0;
    Vec3 sun{};
    uint8_t color[3] = {255, 255, 255};  // blue, green, red
    MapRect rect{};
    uint32_t materialMode = kShoreStagedUntried;
    TArray<Handle> visible{32};
    uint32_t cellBuilds = 0;  // cells built so far (a count for the tests)
};

struct ShoreComponent {
    TArray<ShoreChain*> chains{64};
    ShoreGrid grid;
};

// One strip vertex as the graphics engine takes it (format 0x109).
struct ShoreVertex {
    float x, y, z;
    uint32_t color;  // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(ShoreVertex) == 24);

ShoreComponent* ShrCreate(const MapRect& rect);
// The Bloated chunk and the dependency names (wide strings ended by an empty one);
// null when refused (logged at level 2).
ShoreComponent* ShrImport(const MapRect& rect, uint32_t size, const void* data, const char16_t* deps);
void ShrDestroy(ShoreComponent* shore);

void ShrUpdateView(ShoreComponent* shore, const Vec3& eye, float step, float waterLevel);
// Colours as 0xAARRGGBB.
void ShrSetLight(ShoreComponent* shore, const Vec3& sun, uint32_t diffuse, float diffuseIntensity, uint32_t ambient,
                 float ambientIntensity);
// Appends the visible cells' models; 0 before the first view update.
uint32_t ShrCollectModels(ShoreComponent* shore, TArray<void*>* models);

// The wave at a phase in [0, 1): the texture offset across the strip and the alpha.
struct ShoreWave {
    float offset, alpha;
};
ShoreWave ShrWaveProfile(float phase);

// The strip of one chain inside one cell rectangle (min x, min y, max x, max y):
// vertices and indices appended, the second triangles' winding settled. False when
// no segment starts inside.
bool ShrBuildStrip(const ShoreChain& chain, const float rect[4], TArray<ShoreVertex>* vertices,
                   TArray<uint16_t>* indices);
// The chain's averaged normal at point b (zero for a zero sum).
Vec2 ShrNormalAt(const ShoreChain& chain, uint32_t b);
// The chain's texture size, read once (128 x 128 with a log line when unreadable).
void ShrTextureSize(ShoreChain* chain);
// A material for a part, staged while the device takes it (see the grid's mode).
Handle ShrMakeMaterial(ShoreGrid* grid, const char16_t* textureName, uint32_t partIndex);
// Whether the device takes a staged material (null: GrDevPrepareMaterial on the
// default device, refused without one). For tests.
void ShrSetPrepareHook(bool (*prepare)(Handle material));

// Grid steps, for the component and its tests.
void ShrGridInit(ShoreGrid* grid, const MapRect& rect);
void ShrGridRelease(ShoreGrid* grid);
void ShrBuildCell(ShoreComponent* shore, int32_t bx, int32_t by);
ShoreCell* ShrCellOf(ShoreGrid* grid, int32_t bx, int32_t by);

void ShrInstallRow();
void ShrRemoveRow();
