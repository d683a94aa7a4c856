// The Direct3D 8 back end's draw batches: the shared parse and material walk
// (graphics/d3d9/dx9draw.h) with this back end's records: a draw wants the
// vertex-shader path for vertex-program materials, haze and hardware skinning;
// otherwise it draws through the fixed pipeline (transforms, lights enabled per draw).
// Shader draws load their matrices and lights into the fixed constant registers.
// Game thread only.
#pragma once
#include <cstdint>

struct Dx9Device;

// Command 21 (header included, `bytes` long): a DdiResult.
uint32_t DxDrawBatch(Dx9Device* dev, const uint8_t* batch, uint32_t bytes);
// The draw caches back to their initial values (creation and reset).
void DxDrawRestore(Dx9Device* dev);
