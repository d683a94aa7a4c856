// The Direct3D 9 back end's shader cache, one per device: vertex shaders generated
// for a key (lighting, fog, vertex layout, texture-coordinate codes) or made from a
// precompiled program, and the registry of precompiled programs ("SHAD" records of
// materials' shader data) shared by every material that carries the same bytes.
// Pixel shaders are made from their program on first request. Game thread only.
#pragma once
#include <cstdint>

struct Dx9Device;
struct Dx9ShaderCache;
class CD3d9VertexShader;
class CD3d9PixelShader;

// A shader's constants: (constant id, register + register count x 65536) pairs.
// Ids below 54 are the engine's, 54 + id a material constant.
struct Dx9ConstList {
    const uint32_t* pairs = nullptr;
    uint32_t count = 0;
};

constexpr uint32_t Dx9MaxCodes = 7;

Dx9ShaderCache* Dx9ShaderCacheNew(Dx9Device* dev);
// Null-safe: every shader, entry and program record goes.
void Dx9ShaderCacheDelete(Dx9ShaderCache* cache);

// The vertex shader for a precompiled program (index from Dx9ShaderCacheRegister; key,
// layout and codes are not read) or, with index -1, the shader generated for the key,
// vertex layout code and texture-coordinate codes (at most 7). Made on the first
// request, found afterwards. Null when no reduced key could be created either, or
// when the layer refused the program (the entry then stays without a shader).
CD3d9VertexShader* Dx9ShaderCacheCreate(Dx9ShaderCache* cache, int32_t programIndex, uint32_t key,
                                        uint32_t layoutCode, uint32_t codeCount, const uint32_t* codes,
                                        uint32_t boneCount, Dx9ConstList* constants);

// A "SHAD" record (tag, size, body; already validated, size + 8 bytes readable): its
// registry index, one reference added. Byte-identical programs share one index.
uint32_t Dx9ShaderCacheRegister(Dx9ShaderCache* cache, const uint8_t* record);
// Drops one reference; the last one frees the program and its vertex shaders.
void Dx9ShaderCacheRelease(Dx9ShaderCache* cache, uint32_t index);
// The pixel shader of a registered pixel program, made on first request; null while
// the layer refuses it (tried again next time).
CD3d9PixelShader* Dx9ShaderCacheGetPixelShader(Dx9ShaderCache* cache, uint32_t index, Dx9ConstList* constants);

// Whether the index is registered (tests and checks).
bool Dx9ShaderCacheHas(const Dx9ShaderCache* cache, uint32_t index);
