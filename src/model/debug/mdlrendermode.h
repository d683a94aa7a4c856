// Render modes of an instance: 0 its own materials, 1 textures tinted by mip level,
// 2 flat materials tinted by the model's part count. Game thread only.
#pragma once
#include <cstdint>

#include "model/instance/mdlinstance.h"

void ModelSetRenderMode(HModel model, uint32_t mode);
