// How the Direct3D 8 back end settles a material pass's stage budget: a pass of three
// or more stage records, once applied, is validated by the device (with every texture
// unbound and, on drivers that need it, a shared bump texture on the stages that use
// bump mapping); a refusal lowers the budget by one and the pass is built again.
// Game thread only.
#pragma once
#include <cstdint>
#include <functional>

struct Dx9Device;

enum class DxValidation { Accepted, Lower, Lost };

// Engine stage op that samples a bump map.
constexpr uint32_t DxOpBump = 23;

// `records` stage records, the blend record included; ops per stage.
DxValidation DxValidatePass(Dx9Device* dev, uint32_t records, const uint32_t* colourOps, const uint32_t* alphaOps);

struct DxPassTry {
    bool built = false;   // false: not with this budget either
    bool failed = false;  // the material cannot be built at all: stop
    uint32_t records = 0;
    uint32_t colourOps[8] = {}, alphaOps[8] = {};
};
// Starts from min(texture stages + 1, 7) and lowers while the device refuses; the
// budget that was accepted, or 0 when none was (or the device was lost, or a try failed).
uint32_t DxFitPass(Dx9Device* dev, const std::function<DxPassTry(uint32_t budget)>& build);
