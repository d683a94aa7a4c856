// Display settings developers switch on to see an instance's kind at a glance: the
// shade (0 its own materials, 2 flat materials coloured by part count) and a tint
// (0 none; 1 red, 2 green, 3 blue, 9 yellow, 10 magenta) that draws the instance in
// flat material of that colour over whatever shade it has. Game thread only.
#pragma once
#include <cstdint>

#include "model/instance/mdlinstance.h"

// The instance's state word keeps them: the flat shade in 0x100, the tint code in
// bits 12..15.
constexpr uint32_t ModelStateDebugShade = 0x100, ModelStateDebugTintMask = 0xF000, ModelStateDebugTintShift = 12;

// Another shade mode counts as 0.
void ModelSetDebugShade(HModel model, uint32_t mode);
// Another code counts as 0.
void ModelSetDebugTint(HModel model, uint32_t code);
// ARGB of a tint code; 0 for none.
uint32_t ModelDebugTintColour(uint32_t code);
