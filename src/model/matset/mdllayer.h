// Layered model materials: the choice between the built-in layered materials, the
// glow program and stage descriptions by the device's capability flags, and the
// device's answer on whether it can draw the result. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "base/time/handle.h"

using HGrMaterial = Handle;
using HGrTexture = Handle;
using HGrMaterialProgram = Handle;

enum class ModelLayerWay : uint32_t { None, Layered2, Layered2Sort2, Layered3, Glow, Stages };

// Capability bits of value 19 that steer the choice.
constexpr uint32_t ModelCapShaders = 0x8000;
constexpr uint32_t ModelCapGlow = 0x200;
// Flags the glow material gains.
constexpr uint32_t ModelGlowMaterialFlags = 0x1800000;

struct ModelLayerRequest {
    uint32_t count = 0;
    const HGrTexture* textures = nullptr;
    const uint32_t* ops = nullptr;
    const uint32_t* stageFlags = nullptr;
    const uint32_t* uvCodes = nullptr;
    const uint32_t* transformSlots = nullptr;
    uint32_t flags = 0;
    uint32_t sortOrder = 0;
    bool effectBit0 = false;  // the applied effect record has flag bit 0
    bool fade = false;
};

// Which way a request takes for these capability flags and light mode.
ModelLayerWay ModelLayerChoose(uint32_t caps, const ModelLayerRequest& r, bool light);
// The layer builder: null when no way yields a material (a material the device
// refuses is closed). `way` receives the way tried.
HGrMaterial ModelLayerBuild(const ModelLayerRequest& r, ModelLayerWay* way = nullptr);
// The device's capability flags (value 19), 0 without a device.
uint32_t ModelDeviceCaps();
// True when the default device can draw the material (false without a device).
bool ModelDeviceAccepts(HGrMaterial material);

// The built-in material images and the glow program (built on first use).
const std::vector<uint8_t>& ModelLayerImage(ModelLayerWay way, bool light);
// The pixel program of a built-in layered material (the tokens its shader chunk carries).
std::vector<uint32_t> ModelLayerShader(ModelLayerWay way, bool light);
HGrMaterialProgram ModelGlowProgram();
constexpr uint32_t ModelGlowConstantCount = 12;
extern const char* const ModelGlowConstants[ModelGlowConstantCount];
void ModelLayerShutdown();
