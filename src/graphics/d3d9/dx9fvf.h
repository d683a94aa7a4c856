// Vertex-format mapping of the Direct3D 9 back end: a GrFvf becomes a vertex code
// (the layer's FVF bits plus three declaration-only bits for tangent, binormal and
// the packed frame), and a code is made current on a device as a plain FVF or as a
// vertex declaration built once per code and cached on the device. Game thread only.
#pragma once
#include <cstdint>

#include "oslayer/d3d/d3d9types.h"

struct Dx9Device;

constexpr uint32_t Dx9CodeTangent = 0x10000;
constexpr uint32_t Dx9CodeBinormal = 0x20000;
constexpr uint32_t Dx9CodePackedFrame = 0x40000;

// One row of a back end's mapping: all the GrFvf bits present add the code bits.
struct DxFvfRow {
    uint32_t fvf;
    uint32_t code;
};
// The mapping both back ends share: texture sets first (TEXn from the highest set
// bit), then the rows in order while bits remain; a bit no row takes is fatal.
uint32_t DxMapFvf(uint32_t fvf, const DxFvfRow* rows, uint32_t rowCount);

uint32_t Dx9VertexCode(uint32_t fvf);
// The declaration of a code, end marker included: the element count with it (at most 16).
uint32_t Dx9DeclarationOf(uint32_t code, D3dVertexElement out[16]);
void Dx9SetVertexFormat(Dx9Device* dev, uint32_t code);
void Dx9DestroyVertexFormats(Dx9Device* dev);
