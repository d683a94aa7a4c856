#include "graphics/d3d8/dxdev.h"

#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/d3d8/dxfvf.h"
#include "graphics/d3d8/dxlater.h"
#include "graphics/d3d8/dxshadconst.h"
#include "graphics/d3d8/dxstate.h"
#include "graphics/d3d9/dx9buffer.h"
#include "graphics/d3d9/dx9compat.h"

namespace {

constexpr float kMaxRange = 1e19f;
constexpr uint32_t kRecreateGroup = 0x2B85, kFogGroup = 0x20C0, kShaderQualityBits = 0x1000;
constexpr uint32_t kFogNone = 0;
constexpr uint32_t kImgR32F = 7;  // "R 32F": no Direct3D 8 format

template <class T>
T Read(const uint8_t* p, uint32_t offset) {
    T value;
    memcpy(&value, p + offset, sizeof value);
    return value;
}

uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

bool CreateDevice8(Dx9Device* dev, CD3d9* d3d, uint32_t behaviour, D3dPresentParams* params) {
    CD3d8Device* device = nullptr;
    if (D3dFailed(static_cast<CD3d8*>(d3d)->CreateDevice8(dev->adapter.adapter,
                                                           static_cast<D3dDevType>(dev->adapter.deviceType),
                                                           Dx9WndHandle(dev), behaviour, params, &device)))
        return false;
    dev->device = device;
    return true;
}

// After every create or reset all fog state counts as changed.
void Restored(Dx9Device* dev) {
    DxDevice* d = DxDev(dev);
    d->fogChanges = DxFogOnChanged | DxFogColourChanged | DxFogStartChanged | DxFogEndChanged;
    DxDevForgetConstants(d);
    DxDevApplyFog(d);
}

void ApplyFogGroup(Dx9Device* dev) { DxDevApplyFog(DxDev(dev)); }

void OverlayState(Dx9Device* dev, bool text) {
    if (!text) {
        DxApplyPlain(dev);
        dev->device->SetVertexShader(nullptr);
    }
    const uint32_t op = text ? D3dTopModulate : D3dTopSelectArg2;
    const std::vector<uint32_t> block =
        DxStageBlock({{D3dTssColorOp, op}, {D3dTssColorArg1, D3dTaTexture}, {D3dTssColorArg2, D3dTaDiffuse},
                      {D3dTssAlphaOp, op}, {D3dTssAlphaArg1, D3dTaTexture}});
    DxApplyTextureStageBlock(dev, 0, uint32_t(block.size()), block.data());
}
// The fixed pipeline on the overlay's vertex code: the FVF code as the shader handle.
void OverlayFormat(Dx9Device* dev, uint32_t fvf) { DxShadSetVertexShader(DxDev(dev), fvf); }

// Room for a render target that could not be made: Direct3D 8 lets the resource manager
// drop what it can, and outside a batch the buffers and shaders go (made again on use).
void FreeForTarget(Dx9Device* dev) {
    DxDevice8(dev)->ResourceManagerDiscardBytes(0);
    if (dev->insideBatch) return;
    Dx9BufferDestroyAll(dev);
    DxShadShutdown(DxDev(dev));
}

const DxDevVariant kVariant = {
    .createDevice = &CreateDevice8,
    .recreateGroup = kRecreateGroup,
    .ignoredBits = kShaderQualityBits,
    .plainMultisample = true,
    .vsyncFullScreenOnly = true,
    .noValue2 = true,
    .softwareByCompatOnly = true,
    .restored = &Restored,
    .ownGroup = kFogGroup,
    .applyOwnGroup = &ApplyFogGroup,
    .later = &DxLaterOps(),
    .bufferShared = 1u << 20,
    .bufferOwnFrom = 1u << 19,
    .vertexCode = &DxVertexCode,
    .vertexStride = &DxVertexCodeSize,
    .skinningMatrices = 7,
    .missingFormats = 1u << kImgR32F,
    .overlayState = &OverlayState,
    .overlayFormat = &OverlayFormat,
    .forms8 = true,
    .targetFormatOfBackBuffer = true,
    .freeForTarget = &FreeForTarget,
};

}  // namespace

const DxDevVariant& DxDevVariant8() { return kVariant; }

// The light payload: +8 slot, +12 type (0 directional, 1 point), +16 diffuse b, g, r,
// +28 ambient b, g, r, +40 vector, +52 near range, +56 range.
uint32_t DxDevSetLight(DxDevice* dev, const uint8_t* p) {
    if (!dev->device) return DdiNoDevice;
    if (dev->lost) return DdiDeviceLost;
    const uint32_t slot = Read<uint32_t>(p, 8);
    ED_ASSERT(slot < Dx9LightSlots);
    const uint32_t type = Read<uint32_t>(p, 12);
    const bool point = type == 1;
    D3dLight8 l{};
    l.type = point ? D3dLightPoint : D3dLightDirectional;
    float vector[3];
    for (uint32_t i = 0; i < 3; ++i) {
        l.diffuse[i] = Read<float>(p, 24 - 4 * i);
        l.ambient[i] = Read<float>(p, 36 - 4 * i);
        vector[i] = Read<float>(p, 40 + 4 * i);
    }
    if (!point && vector[0] == 0 && vector[1] == 0 && vector[2] == 0) {
        // Lights come from map data: a directionless light is refused, not fatal.
        LogPrintfA(2, "DxDevSetLight: directional light %u without a direction", slot);
        return DdiFailed;
    }
    memcpy(point ? l.position : l.direction, vector, sizeof vector);
    const float nearRange = Read<float>(p, 52), range = Read<float>(p, 56);
    if (!point || nearRange >= kMaxRange) {
        l.attenuation0 = 1;
        l.range = kMaxRange;
    } else {
        l.attenuation1 = 32.0f / range;
        l.range = std::min(range, kMaxRange);
    }
    // A slot at its own device index is sent now; any other reaches the device when a
    // draw names it (the shader path reads the record).
    if (slot < D3dLights && dev->lightAt[slot] == int32_t(slot)) Dx9Check(DxDevice8(dev)->SetLight(slot, &l));
    dev->lights8[slot] = l;
    dev->enabledLights &= ~(1u << slot);
    // The shared light selection reads type and ambient from the common record.
    Dx9Light& common = dev->lights[slot];
    common.type = type;
    memcpy(common.vector, vector, sizeof vector);
    memcpy(common.diffuse, l.diffuse, sizeof common.diffuse);
    memcpy(common.ambient, l.ambient, sizeof common.ambient);
    common.attenuation = l.attenuation1;
    common.range = l.range;
    return DdiOk;
}

uint32_t DxDevSetFog(DxDevice* dev, const DdiSetFogCmd* cmd) {
    if (dev->lost) return DdiDeviceLost;
    const bool on = dev->fogOn;
    const uint32_t colour = dev->fogColourWord;
    const float start = dev->fogStart, end = dev->fogEnd;
    Dx9StoreFog(dev, cmd);
    if (dev->fogOn != on) dev->fogChanges |= DxFogOnChanged;
    if (dev->fogColourWord != colour) dev->fogChanges |= DxFogColourChanged;
    if (dev->fogStart != start) dev->fogChanges |= DxFogStartChanged;
    if (dev->fogEnd != end) dev->fogChanges |= DxFogEndChanged;
    if (!cmd->apply) return DdiOk;
    if (!dev->device) return DdiNoDevice;
    DxDevApplyFog(dev);
    return DdiOk;
}

uint32_t DxDevSetHaze(DxDevice* dev, const DdiSetHazeCmd* cmd) {
    if (dev->adapter.compat & DxCompatNoHaze) return DdiOk;
    Dx9StoreHaze(dev, cmd);
    dev->hazeOn = dev->hazeOn && (dev->adapter.caps & GrCapVs11);
    if (!cmd->apply) return DdiOk;
    if (!dev->device) return DdiNoDevice;
    if (!dev->lost) DxDevApplyFog(dev);
    return DdiOk;
}

uint32_t DxDevResetDevice(DxDevice* dev) {
    if (!dev->device) return DdiNoDevice;
    if (!dev->lost) Dx9CreateOrReset(dev);
    return DdiOk;
}

void DxDevApplyFog(DxDevice* dev) {
    if (!dev->device || dev->lost) return;
    CD3d9Device* d = dev->device;
    if (dev->fogChanges & DxFogOnChanged)
        Dx9Check(d->SetRenderState(D3dRsFogVertexMode, dev->fogOn ? D3dFogLinear : kFogNone));
    if (dev->fogChanges & DxFogStartChanged) Dx9Check(d->SetRenderState(D3dRsFogStart, Bits(dev->fogStart)));
    if (dev->fogChanges & DxFogEndChanged) Dx9Check(d->SetRenderState(D3dRsFogEnd, Bits(dev->fogEnd)));
    dev->fogChanges = 0;
    if (dev->fogOn) {
        DxShadSetConstant(dev, DxConstFogColour, dev->fogColour);
        const float params[4] = {dev->fogStart, dev->fogEnd, dev->fogScale, dev->fogEndScale};
        DxShadSetConstant(dev, DxConstFogParams, params);
        if (dev->hazeOn) {
            const float haze[4] = {dev->hazeLow, dev->hazeHalfScale, dev->hazeScale, dev->hazeHighScale};
            DxShadSetConstant(dev, DxConstHaze, haze);
        }
    }
}

void DxDevSetPixelConstant(DxDevice* dev, uint32_t reg, const float value[4]) {
    ED_ASSERT(reg < DxPsRegisters);
    if (memcmp(dev->psShadow[reg], value, sizeof dev->psShadow[reg]) == 0) return;
    Dx9Check(dev->device->SetPixelShaderConstantF(reg, value, 1));
    memcpy(dev->psShadow[reg], value, sizeof dev->psShadow[reg]);
}

void DxDevSetVertexConstants(DxDevice* dev, uint32_t start, uint32_t count, const float* values) {
    ED_ASSERT(start < DxVsRegisters && count <= DxVsRegisters - start);
    if (memcmp(dev->vsShadow[start], values, 16 * size_t{count}) == 0) return;
    ED_ASSERT_MSG(start <= DxConstBoneScale, "constant run past the fixed registers");
    Dx9Check(dev->device->SetVertexShaderConstantF(start, values, count));
    memcpy(dev->vsShadow[start], values, 16 * size_t{count});
}

void DxDevForgetConstants(DxDevice* dev) {
    // A pattern no caller sends: every register goes out again on its next use.
    std::fill(&dev->psShadow[0][0], &dev->psShadow[0][0] + DxPsRegisters * 4, __builtin_nanf(""));
    std::fill(&dev->vsShadow[0][0], &dev->vsShadow[0][0] + DxVsRegisters * 4, __builtin_nanf(""));
}
