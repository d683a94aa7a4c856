// The Direct3D 8 back end's state blocks over the shared state shadow: texture-stage
// blocks that carry the sampling states (13-21) as well, and render-state blocks,
// both listing their values from the highest state down. Only the states below may
// appear; a block with any other bit is refused with a log line (the pass fails).
// Game thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

struct Dx9Device;

constexpr uint32_t DxTssAllowed = 0x0000007E | (1u << 11) | (1u << 13) | (1u << 14) | (0xFu << 16) | (1u << 21) |
                                  (1u << 24);
constexpr uint32_t DxRs0Allowed = (1u << 8) | (1u << 15) | (1u << 19) | (1u << 20) | (1u << 22) | (1u << 24) |
                                  (1u << 25) | (1u << 27);
constexpr uint32_t DxRs1Allowed = (1u << (47 - 32)) | (1u << (55 - 32)) | (1u << (56 - 32));

uint32_t DxDefaultRenderState(uint32_t state);
uint32_t DxDefaultTextureStageState(uint32_t stage, uint32_t state);

// False (logged) when the mask names a state outside the allowed set.
bool DxStageMaskValid(uint32_t mask);
bool DxRenderMasksValid(uint32_t mask0, uint32_t mask1);

// A texture-stage block (mask, values from the highest state down) of the pairs given.
std::vector<uint32_t> DxStageBlock(std::vector<std::pair<uint32_t, uint32_t>> states);

// The word count must equal the block's length (fatal otherwise); false (logged,
// nothing applied) for a block with states it may not name.
bool DxApplyTextureStageBlock(Dx9Device* dev, uint32_t stage, uint32_t words, const uint32_t* block);
bool DxApplyRenderStateBlock(Dx9Device* dev, uint32_t words, const uint32_t* block);
// Texture modulated by the vertex colour, alpha blended, no pixel shader (the overlay).
void DxApplyPlain(Dx9Device* dev);
// After creation or reset: masks cleared and every defaulted state sent (stages 0-6).
void DxResetStates(Dx9Device* dev);
