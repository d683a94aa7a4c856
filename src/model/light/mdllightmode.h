// The models module's lighting-mode flag: set while models are drawn with the brighter
// lighting, read by the windows that light their own previews. Game thread only.
#pragma once
#include <cstdint>

uint32_t ModelGetLightingMode();
void ModelSetLightingMode(uint32_t on);
