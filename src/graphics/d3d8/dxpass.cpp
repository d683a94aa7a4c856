/*
 * Tries a material pass with ever smaller stage budgets until the device accepts it. DxFitPass
 * drives the loop, and its build callback must leave the pass applied on the device, because
 * DxValidatePass asks about the states set at that moment.
 */
#include "graphics/d3d8/dxpass.h"

#include <algorithm>

#include "graphics/d3d9/dx9compat.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9texture.h"
#include "oslayer/d3d/d3d8.h"

namespace {

constexpr uint32_t kMaxBudget = 7;

}  // namespace

DxValidation DxValidatePass(Dx9Device* dev, uint32_t records, const uint32_t* colourOps, const uint32_t* alphaOps) {
    // One texture stage: nothing for the device to refuse.
    if (records < 3) return DxValidation::Accepted;
    Dx9TextureUnbindAll(dev);
    CD3d9Device* d = dev->device;
    CD3d9Texture* bump = nullptr;
    const uint32_t stages = records - 1;
    if (dev->adapter.compat & DxCompatSharedBumpTextures) {
        for (uint32_t s = 0; s < stages; ++s) {
            if (colourOps[s] != DxOpBump && alphaOps[s] != DxOpBump) continue;
            if (!bump) Dx9Check(d->CreateTexture(4, 4, 3, 0, D3dFmtV8U8, D3dPoolManaged, &bump));
            Dx9Check(d->SetTexture(s, bump));
        }
    }
    uint32_t passes = 0;
    const D3dResult r = static_cast<CD3d8Device*>(d)->ValidateDevice(&passes);
    // The bump texture lives only for this check; the stages let go of it before its reference is
    // dropped.
    if (bump) {
        for (uint32_t s = 0; s < stages; ++s) Dx9Check(d->SetTexture(s, nullptr));
        bump->Release();
    }
    if (r == D3dErrDeviceLost) return DxValidation::Lost;
    // Success alone is not enough: a pass the device would need two rendering passes for counts as
    // refused.
    return !D3dFailed(r) && passes < 2 ? DxValidation::Accepted : DxValidation::Lower;
}

uint32_t DxFitPass(Dx9Device* dev, const std::function<DxPassTry(uint32_t budget)>& build) {
    // With 4 texture stages the budgets tried are 5, 4, 3, 2 and 1.
    for (uint32_t budget = std::min(dev->adapter.textureStages + 1, kMaxBudget); budget > 0; --budget) {
        const DxPassTry pass = build(budget);
        if (pass.failed) return 0;
        if (!pass.built) continue;
        switch (DxValidatePass(dev, pass.records, pass.colourOps, pass.alphaOps)) {
            case DxValidation::Accepted: return budget;
            case DxValidation::Lost: return 0;
            case DxValidation::Lower: break;
        }
    }
    return 0;
}
