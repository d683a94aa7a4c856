// The cube map component (map component 19): environment cube textures captured at
// sample points of the map, read from the component's "CUBE" chunk, for reflective
// materials; the sample nearest a point, the first sample's texture, and the grey
// fallback the map uses without samples. Our writer of the chunk is here too. Owned
// by its map; game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "graphics/texture/grtexcube.h"
#include "game/host/mapops.h"

constexpr uint32_t CubeMapMagic = 0x45425543u;  // "CUBE"
constexpr uint32_t CubeMapVersion = 2;

struct CubeMapSample {
    float x, y, z;
    HGrTextureCube texture;
    uint32_t flags;  // bit 0: may be handed out by index
};

struct CubeMap {
    TArray<CubeMapSample> samples{12};
    HGrTextureCube fallback = nullptr;
};

CubeMap* CubeMapCreate();
// Null (logged at level 2) when the chunk is refused; deps are accepted and unused.
CubeMap* CubeMapImport(uint32_t size, const void* data, const char16_t* deps);
void CubeMapDestroy(CubeMap* map);
const CubeMapSample* CubeMapFindNearest(const CubeMap* map, const Vec3& point);
// A new reference to sample 0's texture for selector 1 when its bit 0 is set; else null.
HGrTextureCube CubeMapGetSampleTexture(const CubeMap* map, uint32_t selector);
// The solid grey (128, 128, 128, 255) cube texture, made on first use.
HGrTextureCube CubeMapFallback(CubeMap* map);
// minX <= x < maxX and minY <= y < maxY.
bool RectContainsPoint(const MapRect& rect, const Vec2& point);

// Our writer: samples of position, flags and cube texture bytes (a DDS cube file).
struct CubeMapWSample {
    Vec3 at;
    uint32_t flags;
    std::vector<uint8_t> data;
};
void CubeMapWrite(const std::vector<CubeMapWSample>& samples, TArray<uint8_t>* out);
// A DDS cube file of six solid faces (ARGB 8888, one level) through the image writer.
std::vector<uint8_t> CubeMapSolidFile(uint32_t size, const uint32_t argb[6]);
