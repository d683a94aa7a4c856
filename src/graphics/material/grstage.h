// Texture stages: packs a material's layers (a blend operation and layer flags
// each) into passes of stage records for fixed-function hardware. Each call
// replays the earlier passes from their stored record counts, so passes are asked
// for in order from 0 and the count array is kept between calls. Pure function.
#pragma once
#include <cstdint>

// Words of one stage record. This routine writes words 1 (colour operation, or the
// blend in a pass's last record), 2 (alpha operation), 3 (stage flags), 4 (layer
// whose texture the stage uses, or -1) and 7 (-1); the others are left as they are
// for the material program to complete.
constexpr uint32_t kGrStageRecordWords = 9;
constexpr uint32_t kGrStageOpNone = 24;
constexpr uint32_t kGrStageOpKeepAlpha = 16;

// Layer flags read here.
constexpr uint32_t kGrStageFlagCombineAdd = 0x1;
constexpr uint32_t kGrStageFlagCombineModulate = 0x2;
constexpr uint32_t kGrStageFlagCombineModulate2x = 0x4;
constexpr uint32_t kGrStageFlagSticky = 0x80000;
constexpr uint32_t kGrStageFlagCombineBlend = 0x100000;
constexpr uint32_t kGrStageFlagNoColour = 0x200000;
constexpr uint32_t kGrStageFlagNewPass = 0x400000;

// The combine operation a layer's flags ask for, kGrStageOpNone without one.
uint32_t GrStageCombineOp(uint32_t layerFlags);

// Writes pass targetPass's records into records (room for stageCounts[targetPass]
// of them, its budget; the last slot is kept for the pass's blend record), replaces
// that entry by the number written, and sets *outLast to 1 when the pass placed the
// last layer. Entries below targetPass hold the counts the earlier calls produced.
// Layers the routine cannot pack (an operation above 15, a non-colour layer without
// combine operation, a second conflicting layer where it cannot end a group, a pass
// over its budget, counts that do not replay, a pass past the last layer) make it
// return false with nothing promised about the output; materials built by code treat
// that as a programming error, outside data as a material that cannot be drawn.
bool GrStageBuild(uint32_t layerCount, const uint32_t* ops, const uint32_t* flags, uint32_t targetPass,
                  uint32_t* stageCounts, uint32_t* records, uint32_t* outLast);
