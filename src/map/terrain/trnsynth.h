// The chunk textures made on the processor, as stages of a chunk's texture task,
// each step paid from the frame's work budget: the light rows (corner intensities
// spread over each cell and darkened by the shadow mask) and the light image, then
// for chunks off the near path the colour texture blended block by block from the
// tiles' blend images, and its remaining mips by block halving. Sizes follow the
// chunk's detail level L: light 256 >> L texels square, colour 1024 >> L. One chunk
// at a time per terrain; game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"

struct Terrain;

// The costs of a level L (0..3): light rows (capped at 1000), light image, a blend step.
struct TrnSynthCosts {
    uint32_t lightRows, lightImage, blendStep;
};
TrnSynthCosts TrnSynthCostsFor(uint32_t level);
constexpr uint32_t TrnBlendMipsCost = 265;

// Stage 2 of the current texture task: the next light part, or the light image once
// the rows are done (then stage 5 for a hi-detail chunk, else 3). False (nothing
// done) when the budget is too small.
bool TrnTexLightStep(Terrain* t, uint32_t* budget);
// Stage 3: the next rows of cells of the current blend pass; stage 4 after pass 3.
bool TrnTexBlendLoStep(Terrain* t, uint32_t* budget);
// Stage 4: the blended image's remaining mips; stage 5 after.
bool TrnTexBlendLoMips(Terrain* t, uint32_t* budget);

// A new handle to the light texture of the chunk holding cell (x, y), or null; *level
// (when given) is that chunk's level, 0 when it has no record. A cell outside the
// terrain gives null with a log.
Handle TrnGetLightTexture(const Terrain* t, uint32_t x, uint32_t y, int32_t* level);
