// Vertex-format mapping of the Direct3D 8 back end: a GrFvf becomes a plain FVF code
// (blend indices as four unsigned bytes), and a code gives the stride of its vertices.
// Direct3D 8 has no declaration-only elements, so tangents, binormals and packed frames
// are refused. Pure; any thread.
#pragma once
#include <cstdint>

uint32_t DxVertexCode(uint32_t fvf);
// Bytes per vertex of a code DxVertexCode gives.
uint32_t DxVertexCodeSize(uint32_t code);
