// Model vertex formats: the 14-bit code a geoset stores, its graphics vertex format,
// building a code during expansion, interleaving element arrays into vertices, and
// the texture-coordinate comparison part combination welds by. Pure functions.
#pragma once
#include <cstdint>

constexpr uint32_t MdlFvfPosition = 0x1;
constexpr uint32_t MdlFvfBlendIndex = 0x2;
constexpr uint32_t MdlFvfNormal = 0x4;
constexpr uint32_t MdlFvfTex0 = 0x10;  // sets 0..7 at 0x10 << n
constexpr uint32_t MdlFvfExtraDir1 = 0x1000;
constexpr uint32_t MdlFvfExtraDir2 = 0x2000;

uint32_t MdlFvfToGrFvf(uint32_t code);
// The model code and its vertex size (the return value).
uint32_t MdlFvfFromFlags(bool normals, bool extra1, bool extra2, bool skinned, uint32_t texSets, uint32_t runCount,
                         uint32_t* code, uint32_t* vertexSize);
// Every element array is tightly packed; vertices past the runs' total keep their blend word.
void MdlFvfFill(void* out, uint32_t fvf, uint32_t vertexSize, uint32_t count, const float* positions,
                const float* normals, const float* extra1, const float* extra2, const float* const* texSets,
                uint32_t runCount, const uint32_t* runLengths);
// The source advances by the element size rounded up to 4 per vertex.
void MdlFvfCopyElement(void* out, uint32_t offset, uint32_t vertexSize, const void* source, uint32_t elementSize,
                       uint32_t count);
// Every u and v within 1/256; the format must hold a texture set.
bool MdlFvfSameTexCoords(uint32_t fvf, uint32_t vertexSize, const void* a, const void* b);
