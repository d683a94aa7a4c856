// The terrain's texturing record in its least form: the light terms, sun angle and
// vector, shadow colour, detail, shiny parameters and the names of the tile list,
// with the work buffers of the chunk texture stages; and the process-wide terrain
// preferences. The tile atlas, corner orders and texture synthesis fill it later.
// Game thread only; lives inside the terrain.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "base/time/handle.h"
#include "base/time/rand.h"
#include "map/terrain/trnlayers.h"
#include "image/mem/imgmem.h"
#include "map/terrain/trntilelayers.h"

struct TrnTile;

struct TrnShiny {
    Handle texture = nullptr;
    std::u16string name;
    float normalScale = 1.0f, height = 0, scale = 0, strength = 0;
};

struct TrnTex {
    uint32_t mode = 0;
    uint32_t variant = 0;
    Handle overlay = nullptr;
    Handle black = nullptr;
    Handle atlasTexture = nullptr;  // the tile atlas texture, when made
    int32_t detail = 0;
    uint32_t samplingFlags = 0;
    float ambient = 0, sunTerm = 0;
    uint32_t shadowColor = 0;  // RGB565 in both halves
    float sunAngle = 0;
    float light[3] = {};
    TArray<uint16_t> tileColors;
    std::vector<std::u16string> tileNames;  // the tile list in table order
    TArray<TrnTile*> tiles{64};             // per table entry (an entry may repeat a tile)
    TArray<TrnTile*> tileSet{8};            // every tile loaded, owned, one per name
    TArray<float> tileOrigins{64};          // per entry: its atlas slot's origin (u, v)
    TrnAtlasLayout atlas{};
    ImgImage* lightImage = nullptr;   // DXT5 of the chunk being textured, until handed over
    ImgImage* blendImage = nullptr;   // DXT1 of the chunk being textured, until handed over
    LcgGen layerGen{};
    int32_t cornerX = -1, cornerY = -1;
    uint8_t cornerOrders[1024] = {};
    uint8_t shadowBuffer[TrnShadowMaskBytes] = {};
    uint8_t* lightBuffer = nullptr;  // 65536 bytes while interactive
    uint32_t programTrial[3] = {};
    TrnShiny shiny;
};

void TrnTexInit(TrnTex* tex);
void TrnTexShutdown(TrnTex* tex);
// Frees the light and blended images of the chunk being textured, when present.
void TrnTexReleaseImages(TrnTex* tex);
// Loads the tiles of the texture table (a name loaded before, in this list or an
// earlier one, is reused; past 63 names the rest are dropped with a log), lays out
// their atlas slots and takes their colours. No names: the one tile "SolidWhite".
void TrnTexLoadTiles(TrnTex* tex, uint32_t count, const char16_t* const* names);
// The loaded tile of that name (case-blind), or null.
TrnTile* TrnTileSetFind(const TrnTex* tex, const char16_t* name);
void TrnTexSetDetail(TrnTex* tex, int32_t detail);
void TrnTexSetVariant(TrnTex* tex, uint32_t variant);
void TrnTexSetAmbient(TrnTex* tex, float ambient);
void TrnTexSetSunTerm(TrnTex* tex, float sunTerm);
void TrnTexSetSunAngle(TrnTex* tex, float radians);
void TrnTexSetShadowColor(TrnTex* tex, uint16_t rgb565);
void TrnTexSetShadowColorArgb(TrnTex* tex, uint32_t argb);
// Null name: only the four parameters (normal scale, height, scale, strength).
void TrnTexSetShiny(TrnTex* tex, const char16_t* name, const float params[4]);
void TrnTexSeedChunk(TrnTex* tex, uint32_t x, uint32_t y);

constexpr const char16_t* TrnSolidTileName = u"SolidWhite";

// Preferences: which 1 = option (0..3, default 1), 2 = detail (0..4, default 2).
int32_t TrnPrefsGet(uint32_t which);
void TrnPrefsSet(uint32_t which, int32_t value);
struct Terrain;
void TrnPrefsApply(Terrain* t);
// Back to the start-up preferences (detail 2, option 1); terrains are left alone.
void TrnPrefsReset();

// Appends w x h intensity bytes in 32 x 32 pages from row-major heights lit by the
// sun vector (its y is 0); nothing when h < 32.
void TrnTexIntensity(uint32_t w, uint32_t h, const float sun[3], const float* heights, TArray<uint8_t>* out);
// The intensity byte of a flat terrain: min(1, ambient + sun term x sin(angle)) x 255.
uint8_t TrnFlatIntensity(const TrnTex* tex);
