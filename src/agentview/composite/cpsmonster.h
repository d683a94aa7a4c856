// Monster and plain composites: a model from the agent's appearance record (combined
// from its part files, with a per-agent hue-shifted skin shared by every monster of
// one appearance key, scaled by the agent's size word), or from a model file and one
// part file. Game thread only.
#pragma once
#include <cstdint>

#include "agentview/composite/cpsbase.h"
#include "text/color/constcolor.h"

// The model variable a monster with appearance flag 0x8000 sets to 1.
constexpr uint32_t CpsMonsterVariable = 0xD0997AE3u;

CIComposite* CpsNewMonster(uint32_t agent, uint32_t appearanceKey, const Vec3* position, float* outScale);
CIComposite* CpsNewPlain(uint32_t modelFileId, uint32_t partFileId, const Vec3* position);
// The scale of a size word: its top byte in hundredths; 0 keeps 1.0 (logged).
float CpsMonsterScale(uint32_t scaleWord, bool* setScale);
// The skin adjustment of a size word's bytes 0..2; false when they ask for none.
bool CpsMonsterHue(uint32_t scaleWord, TintRecord* out);
uint32_t CpsSkinCacheCount();
