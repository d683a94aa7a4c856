/*
 * Sets up, fills and releases a terrain's texturing record, and holds the terrain preferences
 * shared by the process. A terrain copies the detail preference when its record is initialised;
 * later changes reach it only through TrnPrefsApply. Loading a tile list reuses tiles already in
 * the owned set and rebuilds the per-entry tables that point into it. The sun, ambient and shadow
 * setters just store values for later work and redo nothing themselves.
 */
#include "map/terrain/trntex.h"

#include <cmath>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/diag/log.h"
#include "base/time/prop.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trntile.h"

namespace {
struct TrnPrefs {
    int32_t detail = 2;
    int32_t option = 1;
};
TrnPrefs g_prefs;

// Has to equal the size the light step allocates when a terrain comes without a buffer.
constexpr uint32_t kLightBufferBytes = 65536;
}  // namespace

// Meant for a fresh record: handles and the light buffer are overwritten, not released.
void TrnTexInit(TrnTex* tex) {
    tex->mode = 0;
    tex->variant = 0;
    tex->overlay = nullptr;
    LcgSeed(&tex->layerGen, 0);
    // The light terms are set whatever the context, so a terrain made by a tool
    // gets the same flat intensity as one made in the client.
    tex->ambient = 0.55f;
    tex->sunTerm = 0.7f;
    TrnTexSetDetail(tex, TrnPrefsGet(2));
    tex->shadowColor = 0;
    TrnTexSetSunAngle(tex, 0.6981317f);
    // No chunk has these coordinates, so no corner order counts as computed yet.
    tex->cornerX = tex->cornerY = -1;
    for (uint32_t& f : tex->programTrial) f = 1;
    tex->shiny = TrnShiny{};
    if (PropIsInteractive()) tex->lightBuffer = static_cast<uint8_t*>(MemAlloc(kLightBufferBytes, 0, ED_FILE, __LINE__));
}

void TrnTexReleaseImages(TrnTex* tex) {
    MemFree(tex->lightImage);
    MemFree(tex->blendImage);
    // The light and blend stages assert that no image is pending, so the pointers must be cleared
    // with the images.
    tex->lightImage = tex->blendImage = nullptr;
}

void TrnTexShutdown(TrnTex* tex) {
    TrnTexReleaseImages(tex);
    HandleCloseSafe(tex->overlay);
    HandleCloseSafe(tex->black);
    HandleCloseSafe(tex->atlasTexture);
    tex->atlasTexture = nullptr;
    HandleCloseSafe(tex->shiny.texture);
    tex->overlay = tex->black = tex->shiny.texture = nullptr;
    MemFree(tex->lightBuffer);
    tex->lightBuffer = nullptr;
    tex->tileNames.clear();
    tex->tileColors.SetCapacity(0, 0);
    // Tiles are destroyed through the owned set, where each is held once; the table may name the
    // same tile several times.
    for (TrnTile* tile : tex->tileSet) TrnTileDestroy(tile);
    tex->tileSet.SetCapacity(0, 0);
    tex->tiles.SetCapacity(0, 0);
    tex->tileOrigins.SetCapacity(0, 0);
}

namespace {
// Folds only A to Z; other letters must match exactly. The final comparison rejects a name that is
// just the start of the other.
bool SameName(const char16_t* a, const char16_t* b) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b)) return false;
    return *a == *b;
}

TrnTile* TileFor(TrnTex* tex, const char16_t* name) {
    if (TrnTile* known = TrnTileSetFind(tex, name)) return known;
    TrnTile* tile;
    if (SameName(name, TrnSolidTileName)) {
        tile = TrnTileCreateSolid();
    } else {
        bool writable = false;
        Handle file = TrnTileOpen(name, &writable);
        tile = TrnTileCreate(name, file, writable);
        HandleCloseSafe(file);
    }
    // From here the set owns the tile until shutdown, even if later lists no longer name it.
    tex->tileSet.Add(tile);
    return tile;
}
}  // namespace

TrnTile* TrnTileSetFind(const TrnTex* tex, const char16_t* name) {
    for (TrnTile* tile : tex->tileSet)
        if (SameName(tile->name.c_str(), name)) return tile;
    return nullptr;
}

// The names must not point into tex->tileNames, which is cleared before they are copied.
void TrnTexLoadTiles(TrnTex* tex, uint32_t count, const char16_t* const* names) {
    constexpr uint32_t kMaxTiles = 63;  // the largest atlas holds 63 tiles and the blank slot
    if (count > kMaxTiles) {
        LogPrintfA(2, "TrnTexLoadTiles: %u tile textures, the first %u kept", count, kMaxTiles);
        count = kMaxTiles;
    }
    tex->tileNames.clear();
    if (count == 0) tex->tileNames.emplace_back(TrnSolidTileName);
    for (uint32_t i = 0; i < count; ++i) tex->tileNames.emplace_back(names[i]);
    const uint32_t entries = static_cast<uint32_t>(tex->tileNames.size());
    tex->atlas = TrnAtlasLayoutFor(entries);
    HandleCloseSafe(tex->atlasTexture);  // made again from the new tiles on first use
    tex->atlasTexture = nullptr;
    tex->tiles.Truncate(0);
    tex->tileOrigins.Truncate(0);
    // Sized by the caller's count, so the list stays empty when only the default solid tile is
    // used.
    tex->tileColors.SetCapacity(count, count);
    for (uint32_t i = 0; i < entries; ++i) {
        TrnTile* tile = TileFor(tex, tex->tileNames[i].c_str());
        tex->tiles.Add(tile);
        float origin[2];
        TrnAtlasSlotOrigin(&tex->atlas, i + 1, origin);  // slot 0 is the blank one
        // A repeated tile keeps the slot of its last entry here, while tileOrigins keeps one per
        // entry: for names A, B, A the tile A ends with slot 3 and the origins cover slots 1, 2
        // and 3.
        tile->atlasU = origin[0];
        tile->atlasV = origin[1];
        tex->tileOrigins.Add(origin[0]);
        tex->tileOrigins.Add(origin[1]);
        if (i < count) tex->tileColors[i] = tile->colour;
    }
}

void TrnTexSetDetail(TrnTex* tex, int32_t detail) {
    tex->detail = detail;
    tex->samplingFlags = detail < 3 ? 0x180 : 0x2180;
}

void TrnTexSetVariant(TrnTex* tex, uint32_t variant) { tex->variant = variant; }
void TrnTexSetAmbient(TrnTex* tex, float ambient) { tex->ambient = ambient; }
void TrnTexSetSunTerm(TrnTex* tex, float sunTerm) { tex->sunTerm = sunTerm; }

// A unit vector in the x-z plane; the default angle, 40 degrees, gives about (0.766, 0, 0.643).
void TrnTexSetSunAngle(TrnTex* tex, float radians) {
    tex->sunAngle = radians;
    tex->light[0] = std::cos(radians);
    tex->light[1] = 0;
    tex->light[2] = std::sin(radians);
}

// 0xF800 becomes 0xF800F800; widening first keeps the shift unsigned.
void TrnTexSetShadowColor(TrnTex* tex, uint16_t rgb565) { tex->shadowColor = rgb565 | uint32_t{rgb565} << 16; }

// Alpha is ignored and the low bits are cut off: 0x00FF8040 gives 31, 32 and 8, packed as 0xFC08.
void TrnTexSetShadowColorArgb(TrnTex* tex, uint32_t argb) {
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    TrnTexSetShadowColor(tex, static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3));
}

void TrnTexSetShiny(TrnTex* tex, const char16_t* name, const float params[4]) {
    if (name) tex->shiny.name = name;
    tex->shiny.normalScale = params[0];
    tex->shiny.height = params[1];
    tex->shiny.scale = params[2];
    tex->shiny.strength = params[3];
}

// The seed depends only on the chunk, not on the order chunks are made in: chunk (3, 5) gives
// 0x30005. Seeds stay distinct while both coordinates fit 16 bits.
void TrnTexSeedChunk(TrnTex* tex, uint32_t x, uint32_t y) { LcgSeed(&tex->layerGen, y ^ (x << 16)); }

// With the start-up terms, 0.55 + 0.7 x sin(40 degrees) is about 0.99995, which rounds to 255.
uint8_t TrnFlatIntensity(const TrnTex* tex) {
    const float i = std::min(1.0f, tex->ambient + tex->sunTerm * std::sin(tex->sunAngle));
    return static_cast<uint8_t>(std::lround(std::max(0.0f, i) * 255.0f));
}

int32_t TrnPrefsGet(uint32_t which) {
    ED_ASSERT(which == 1 || which == 2);
    return which == 1 ? g_prefs.option : g_prefs.detail;
}

void TrnPrefsSet(uint32_t which, int32_t value) {
    // Checked before it is stored: a bad value from a caller leaves the preference as it was.
    const uint32_t limit = which == 1 ? 4 : which == 2 ? 5 : 0;
    // An unknown preference is ignored without a log.
    if (!limit) return;
    // As unsigned, a negative value becomes huge and fails the same test.
    if (static_cast<uint32_t>(value) >= limit) {
        LogPrintfA(2, "TrnPrefsSet: value %d for preference %u refused", value, which);
        return;
    }
    (which == 1 ? g_prefs.option : g_prefs.detail) = value;
}

void TrnPrefsReset() { g_prefs = TrnPrefs{}; }

// An unchanged detail returns early and costs no rework. Otherwise the new detail is stored first,
// so that work done by the calls after it already sees it.
void TrnPrefsApply(Terrain* t) {
    ED_ASSERT(t && t->state == 0);
    if (g_prefs.detail == t->tex.detail) return;
    TrnTexSetDetail(&t->tex, g_prefs.detail);
    TrnInvalidateRect(t, t->update.view, 0);
    t->update.flags |= TrnUpdateFlagRevisit;
    TrnFlushTasks(t);
}
