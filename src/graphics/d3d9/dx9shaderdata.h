// Validation of the "DX9S" chunk a material's data carries (precompiled shader
// programs, techniques and passes for the Direct3D 9 back end). The chunk comes from
// the archive: every item it references, through offsets relative to the field that
// holds them, must lie wholly inside it (program items inside their "SHAD" record,
// which is copied alone), every count must fit, tags and indexes must be sound and
// the state blocks must be ones the state shadow accepts.
#pragma once
#include <cstddef>
#include <cstdint>

// `available` bytes at `chunk` (its 8-byte head included): true when the chunk may be used.
bool Dx9ShaderDataValid(const uint8_t* chunk, size_t available);
