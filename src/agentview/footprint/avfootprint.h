// Footprints: small textured quads laid on the terrain where characters' feet touch
// soft ground, cut along the terrain grid so they follow its triangles, gathered per
// 3072-unit map block into one ring of at most 512 vertices (the oldest prints of a
// full block go first) and drawn for the blocks around the camera. Also keeps the
// coarse grid of 1152-unit cells the map window reads. Game thread only; blocks live
// between the module's start and stop, at most 256 of them.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/geom/math.h"
#include "base/time/handle.h"
#include "game/host/mapops.h"

using HGrModel = Handle;

// Capability word 19 bits that choose the lit path.
constexpr uint32_t AvFootprintCapLitA = 0x8000, AvFootprintCapLitB = 0x800000, AvFootprintCapNoLit = 0x200;
constexpr float AvFootprintBlockSize = 3072.0f;
constexpr uint32_t AvFootprintRingSize = 512;
constexpr uint32_t AvFootprintMaxBlocks = 256;
constexpr float AvFootprintCell = 96.0f;
constexpr float AvFootprintGridCell = 1152.0f;
constexpr uint32_t AvFootprintLitTextureId = 191423, AvFootprintPlainTextureId = 87548;
constexpr uint32_t AvFootprintLitFormat = 309, AvFootprintPlainFormat = 257;
// A grid entry: bits 0..5 the x offset, bits 6..11 the y offset (63rds of the cell,
// y counted down from the map's top edge); bit 12 marks the cell.
constexpr uint16_t AvFootprintGridMarked = 0x1000;

enum class AvFootprintPath : uint32_t { Plain = 0, Lit = 1 };

// The path the capability word asks for.
AvFootprintPath AvFootprintChoosePath(uint32_t caps);
// The surface table: the atlas row on either path and the lit path's strength.
struct AvFootprintSurface {
    float strength;
    uint32_t litRow, plainRow;
};
AvFootprintSurface AvFootprintSurfaceOf(uint32_t surfaceType);
bool AvFootprintSurfaceTakesPrints(uint32_t surfaceType);

void AvFootprintStartup();
void AvFootprintShutdown();
// One print of a foot (0..3; 1 and 3 mirror the texture) of a character of the
// given size walking along direction.
void AvFootprintAdd(const PathPosition& at, const Vec3& position, const Vec2& direction, float size, uint32_t foot);
// Appends the models of the 3 x 3 blocks around the camera eye. A shader quality
// that crossed 0 since the last draw changes the path first, dropping the prints.
void AvFootprintDraw(TArray<HGrModel>* drawArray);
// The coarse grid: columns, rows and the 16-bit entries (null before the start).
const uint16_t* AvGetFootprintGrid(uint32_t size[2]);

// What the tests and the benchmark read.
struct AvFootprintBlockInfo {
    int32_t column, row;
    uint32_t vertexCount, cursor, indexCount, spareVertices, batches;
    float minZ, maxZ;
};
// The path in use: the capability word's, but plain at shader quality 0 or when the
// device refuses the lit material.
AvFootprintPath AvFootprintGetPath();
uint32_t AvFootprintBlockCount();
bool AvFootprintGetBlock(int32_t column, int32_t row, AvFootprintBlockInfo* out);
// The block's ring vertices as laid (the path's vertex layout) and its indices.
const uint8_t* AvFootprintBlockVertices(int32_t column, int32_t row);
const uint16_t* AvFootprintBlockIndices(int32_t column, int32_t row);
uint32_t AvFootprintVertexSize();
// The blocks in least-recently-drawn order (column, row pairs).
void AvFootprintBlockOrder(TArray<int32_t>* out);
// Overrides the random half of the atlas column (-1: random again).
void AvFootprintSetColumnBit(int32_t bit);
