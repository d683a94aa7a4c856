/*
 * Holds one flag for the module, storing any nonzero argument as 1.
 */
#include "model/light/mdllightmode.h"

namespace {
uint32_t g_lightingMode = 0;
}  // namespace

uint32_t ModelGetLightingMode() { return g_lightingMode; }
void ModelSetLightingMode(uint32_t on) { g_lightingMode = on ? 1 : 0; }
