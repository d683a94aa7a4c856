#include "graphics/d3d9/dx9shadercache.h"

// Neutral until the cache lands: nothing is made, nothing is held.
Dx9ShaderCache* Dx9ShaderCacheNew(Dx9Device*) { return nullptr; }
void Dx9ShaderCacheDelete(Dx9ShaderCache*) {}
CD3d9VertexShader* Dx9ShaderCacheCreate(Dx9ShaderCache*, int32_t, uint32_t, uint32_t, uint32_t, const uint32_t*,
                                        uint32_t, Dx9ConstList* constants) {
    *constants = Dx9ConstList{};
    return nullptr;
}
uint32_t Dx9ShaderCacheRegister(Dx9ShaderCache*, const uint8_t*) { return 0; }
void Dx9ShaderCacheRelease(Dx9ShaderCache*, uint32_t) {}
CD3d9PixelShader* Dx9ShaderCacheGetPixelShader(Dx9ShaderCache*, uint32_t, Dx9ConstList* constants) {
    *constants = Dx9ConstList{};
    return nullptr;
}
bool Dx9ShaderCacheHas(const Dx9ShaderCache*, uint32_t) { return false; }
