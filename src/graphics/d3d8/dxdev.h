// The Direct3D 8 back end's device record and the device commands it does its own
// way: real fixed-function lights, fog and haze applied by the back end (render states
// and shader constants), ResetDevice, and the setters through which every shader
// constant reaches the device, each with a shadow of the values last sent. The rest
// of the device side is the shared one (graphics/d3d9/dx9dev.h) run with this back
// end's variant. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/d3d9/dx9dev.h"
#include "oslayer/d3d/d3d8.h"

constexpr uint32_t DxPsRegisters = 8, DxVsRegisters = 96;
// Which fog values changed since they were last applied.
enum DxFogChange : uint32_t { DxFogOnChanged = 0x1, DxFogColourChanged = 0x2, DxFogStartChanged = 0x4,
                              DxFogEndChanged = 0x8 };

struct DxShadState;
struct DxMaterials;

// The Direct3D 8 draw code's own cache beside the shared one (graphics/d3d9/dx9draw.h).
struct DxDrawState {
    bool vertexShader = false;  // the pass in force draws through a vertex shader
    uint32_t lighting = 0xFFFFFFFFu;
    uint32_t vertexBlend = 0xFFFFFFFFu, indexedBlend = 0xFFFFFFFFu;
    bool worldSet = false;           // a world matrix other than identity is set
    uint64_t lightsLoaded = ~0ull;   // light mask (and no-directional bit) in the constants
};

struct DxDevice : Dx9Device {
    DxDrawState draw8;
    D3dLight8 lights8[Dx9LightSlots] = {};
    uint32_t enabledLights = 0;  // engine slots enabled on the device (the draw code sets them)
    uint32_t layerLights = 0;    // device light indices the layer has on (SetLight leaves them on)
    // The engine slot whose record each device light index holds: its own slot below
    // D3dLights, until a slot from D3dLights on borrows the index for a draw.
    int32_t lightAt[D3dLights] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint32_t fogChanges = 0;
    bool fogApplied = false;  // the fog vertex mode last set
    float psShadow[DxPsRegisters][4] = {};
    float vsShadow[DxVsRegisters][4] = {};
    DxShadState* shad = nullptr;  // constants, vertex and pixel shaders (dxshadconst.h)
    DxMaterials* materials = nullptr;  // material records (dxshad.h)
};

inline DxDevice* DxDev(Dx9Device* dev) { return static_cast<DxDevice*>(dev); }
inline CD3d8Device* DxDevice8(const Dx9Device* dev) { return static_cast<CD3d8Device*>(dev->device); }

// The variant the shared device code runs with for this back end.
const DxDevVariant& DxDevVariant8();

// SetLight (payload as graphics/light sends it). A DdiResult.
uint32_t DxDevSetLight(DxDevice* dev, const uint8_t* cmd);
uint32_t DxDevSetFog(DxDevice* dev, const DdiSetFogCmd* cmd);
uint32_t DxDevSetHaze(DxDevice* dev, const DdiSetHazeCmd* cmd);
uint32_t DxDevResetDevice(DxDevice* dev);
// Applies what changed: fog vertex mode, start and end, and constants 66-68.
void DxDevApplyFog(DxDevice* dev);

// Pixel-shader register 0-7 (fatal past it), sent when a float differs from the shadow.
void DxDevSetPixelConstant(DxDevice* dev, uint32_t reg, const float value[4]);
// A run of vertex-shader registers within 0-95, sent when its bytes differ from the
// shadow; a run that is sent must start at register 74 or below (fatal otherwise).
void DxDevSetVertexConstants(DxDevice* dev, uint32_t start, uint32_t count, const float* values);
// The shadows forget what was sent (the shaders were all released).
void DxDevForgetConstants(DxDevice* dev);
