// Memory layout of the layer's formats: bytes per pixel or per 4 x 4 block, pitch,
// rows and level sizes, and the vertex layout a vertex-format code describes. Pure
// functions: any thread.
#pragma once
#include <string>
#include <cstdint>

#include "oslayer/d3d/d3d9types.h"

struct D3dFormatLayout {
    uint32_t unitBytes;  // bytes of one pixel, or of one 4 x 4 block
    uint32_t unitEdge;   // 1, or 4 for block formats
};
// False for a format with no memory layout here (depth formats, unknown codes).
bool D3dFormatLayoutOf(D3dFormat format, D3dFormatLayout* layout);
// Row pitch (4-byte aligned for pixel formats, whole blocks for block formats) and
// the number of rows (block rows) of a level of the given size.
uint32_t D3dFormatPitch(const D3dFormatLayout& layout, uint32_t width);
uint32_t D3dFormatRows(const D3dFormatLayout& layout, uint32_t height);
// Size of level `level` of a chain whose top level is `size` (never below 1).
inline uint32_t D3dLevelSize(uint32_t size, uint32_t level) {
    uint32_t s = level < 32 ? size >> level : 0;
    return s ? s : 1;
}
// The number of levels of a full chain down to 1 x 1.
uint32_t D3dFullChain(uint32_t width, uint32_t height);

// The elements a vertex-format code describes, ended by D3dDeclEnd (at most 16);
// returns the vertex size, 0 for a code with bits the layer does not offer.
uint32_t D3dFvfElements(uint32_t fvf, D3dVertexElement elements[16]);
// Direct3D 8 declaration tokens (a stream token, register tokens laid out in order,
// skips, the end token 0xFFFFFFFF within 64 words) as elements whose usage is the input
// register; false with *error for anything else (other streams, tessellation, constants).
bool D3dDecl8Elements(const uint32_t* tokens, D3dVertexElement elements[17], uint32_t* count, std::string* error);
constexpr uint32_t D3dDecl8MaxWords = 64;
// Byte size of one element type; 0 for an unknown type.
uint32_t D3dDeclTypeSize(uint8_t type);
