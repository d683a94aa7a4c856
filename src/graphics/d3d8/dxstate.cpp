/*
 * Sends blocks of texture-stage and render states to the device by way of the shadow in
 * dev->states. A block is its mask or masks followed by one value per set bit; the apply functions
 * check length and mask first, then give DxApplyMaskedBlock a setter and a lookup for defaults.
 * DxResetStates goes round that path: it clears the masks and sends the defaults itself, so an
 * empty mask goes with a device at its defaults.
 */
#include "graphics/d3d8/dxstate.h"

#include <algorithm>
#include <bit>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9state.h"
#include "oslayer/d3d/d3d8.h"

namespace {

constexpr uint32_t kWrap = 1, kPoint = 1, kNone = 0;

// Logs just the offending bits beside the whole mask: a TSS mask of 0x82 is refused with 0x80,
// since state 1 is allowed and state 7 is not.
bool Allowed(const char* name, uint32_t mask, uint32_t allowed) {
    if (!(mask & ~allowed)) return true;
    LogPrintfA(2, "Invalid bits 0x%08x in %s mask 0x%08x", mask & ~allowed, name, mask);
    return false;
}

}  // namespace

uint32_t DxDefaultRenderState(uint32_t state) {
    // ZBIAS exists only here; the fog colour is not shadowed here.
    if (state == D3dRsZBias) return 0;
    ED_ASSERT(state != D3dRsFogColor);
    return Dx9DefaultRenderState(state);
}

// Direct3D 8 keeps addressing and filtering among the texture-stage states, where Direct3D 9 has
// separate sampler states. Their defaults are therefore given here, and the remaining states share
// the Direct3D 9 ones.
uint32_t DxDefaultTextureStageState(uint32_t stage, uint32_t state) {
    switch (state) {
        case D3dTss8AddressU:
        case D3dTss8AddressV: return kWrap;
        case D3dTss8MagFilter:
        case D3dTss8MinFilter: return kPoint;
        case D3dTss8MipFilter: return kNone;
        case D3dTss8MipMapLodBias: return 0;
        case D3dTss8MaxAnisotropy: return 1;
        default: return Dx9DefaultTextureStageState(stage, state);
    }
}

bool DxStageMaskValid(uint32_t mask) { return Allowed("TSS", mask, DxTssAllowed); }
bool DxRenderMasksValid(uint32_t mask0, uint32_t mask1) {
    // The second mask is not checked, or logged, when the first one fails.
    return Allowed("RS0", mask0, DxRs0Allowed) && Allowed("RS1", mask1, DxRs1Allowed);
}

// The pairs may come in any order, but each state only once. {1, 4} and {2, 2} give the block
// {0x6, 2, 4}: the mask, then state 2's value, then state 1's.
std::vector<uint32_t> DxStageBlock(std::vector<std::pair<uint32_t, uint32_t>> states) {
    std::sort(states.begin(), states.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<uint32_t> block(1, 0);
    for (const auto& [state, value] : states) {
        ED_ASSERT(state < 32 && !(block[0] & (1u << state)));
        block[0] |= 1u << state;
        block.push_back(value);
    }
    return block;
}

bool DxApplyTextureStageBlock(Dx9Device* dev, uint32_t stage, uint32_t words, const uint32_t* block) {
    ED_ASSERT(stage < Dx9ShadowStages);
    ED_ASSERT(words == Dx9SingleBlockLength(block));
    // Checked before the shadow or the device is touched, so a refused block leaves both as they
    // were.
    if (!DxStageMaskValid(block[0])) return false;
    Dx9StateShadow& s = dev->states;
    const uint32_t* values = block + 1;
    DxApplyMaskedBlock(
        &s.stageMask[stage], s.stage[stage], 0, block[0], values, true,
        [dev, stage](uint32_t state, uint32_t value) {
            Dx9Check(dev->device->SetTextureStageState(stage, static_cast<D3dTextureStageState>(state), value));
        },
        [stage](uint32_t state) { return DxDefaultTextureStageState(stage, state); });
    return true;
}

bool DxApplyRenderStateBlock(Dx9Device* dev, uint32_t words, const uint32_t* block) {
    ED_ASSERT(words == Dx9RenderBlockLength(block));
    if (!DxRenderMasksValid(block[0], block[1])) return false;
    Dx9StateShadow& s = dev->states;
    // Values from the highest state down: the second mask's come first.
    const uint32_t* values = block + 2;
    // Runs for half 1 and then half 0, matching the order of the values. The test comes before the
    // decrement, so the unsigned counter ends the loop correctly at 0.
    for (uint32_t half = 2; half-- > 0;)
        DxApplyMaskedBlock(
            &s.renderMask[half], s.render + half * 32, half * 32, block[half], values, true,
            [dev](uint32_t state, uint32_t value) {
                Dx9Check(dev->device->SetRenderState(static_cast<D3dRenderState>(state), value));
            },
            [](uint32_t state) { return DxDefaultRenderState(state); });
    return true;
}

// Every allowed state is sent whatever the shadow held, because the old shadow says nothing about
// a new or reset device.
void DxResetStates(Dx9Device* dev) {
    Dx9StateShadow& s = dev->states;
    s.renderMask[0] = s.renderMask[1] = 0;
    for (uint32_t i = 0; i < Dx9ShadowStages; ++i) s.stageMask[i] = 0;
    CD3d9Device* d = dev->device;
    // m &= m - 1 drops the lowest set bit, so the loop visits the allowed states in ascending
    // order, here 8, then 15, then 19.
    for (uint32_t m = DxRs0Allowed; m; m &= m - 1) {
        const uint32_t state = uint32_t(std::countr_zero(m));
        Dx9Check(d->SetRenderState(static_cast<D3dRenderState>(state), DxDefaultRenderState(state)));
    }
    for (uint32_t m = DxRs1Allowed; m; m &= m - 1) {
        // The second mask starts at state 32, so its bit 15 is state 47.
        const uint32_t state = 32 + uint32_t(std::countr_zero(m));
        Dx9Check(d->SetRenderState(static_cast<D3dRenderState>(state), DxDefaultRenderState(state)));
    }
    for (uint32_t stage = 0; stage < Dx9ShadowStages; ++stage)
        for (uint32_t m = DxTssAllowed; m; m &= m - 1) {
            const uint32_t state = uint32_t(std::countr_zero(m));
            Dx9Check(d->SetTextureStageState(stage, static_cast<D3dTextureStageState>(state),
                                             DxDefaultTextureStageState(stage, state)));
        }
}

void DxApplyPlain(Dx9Device* dev) {
    Dx9ClearPixelShader(dev);
    // Mask 0x3E names states 1 to 5, and the values run from 5 down: alpha argument 1, alpha
    // operation, colour argument 2, colour argument 1, colour operation.
    static const uint32_t stage[] = {0x3E,         D3dTaTexture, D3dTopModulate,
                                     D3dTaDiffuse, D3dTaTexture, D3dTopModulate};
    // The first mask has bits 27, 20 and 19, the second none. The values in that order turn
    // blending on, then set the destination and the source factor.
    static const uint32_t render[] = {0x08180000, 0, 1, D3dBlendInvSrcAlpha, D3dBlendSrcAlpha};
    DxApplyTextureStageBlock(dev, 0, 6, stage);
    DxApplyRenderStateBlock(dev, 5, render);
}
