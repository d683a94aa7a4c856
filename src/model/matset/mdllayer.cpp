// The layer builder: built-in layered material images written with the material
// writer, the glow pixel program, and stage descriptions for devices without shaders.
#include "model/matset/mdllayer.h"

#include "base/core/edassert.h"
#include "graphics/device/grdev.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmatprog.h"
#include "graphics/material/grmatdx9s.h"
#include "graphics/material/grmatwriter.h"
#include "graphics/state/grdevstate.h"
#include "model/matset/mdlmatset.h"

const char* const ModelGlowConstants[ModelGlowConstantCount] = {
    "grConstColor", "mdlGlowExtrude", "grCamera",     "mdlGlowAnim",  "mdlGlowColor", "grZhot",
    "grViewProjT0", "grViewProjT1",   "grViewProjT2", "grViewProjT3", "grOne",        "grHalf"};

namespace {

struct LayerState {
    std::vector<uint8_t> images[3][2];  // two stages, two stages of sort order 2, three stages; by light mode
    HGrMaterialProgram glow = nullptr;
};

LayerState& L() {
    static LayerState s;
    return s;
}

// The pixel programs (shaders/*.psh, assembled by vlshader).
#include "model/matset/shaders/layer2.inc"
#include "model/matset/shaders/layer2light.inc"
#include "model/matset/shaders/layer2opaque.inc"
#include "model/matset/shaders/layer2opaquelight.inc"
#include "model/matset/shaders/layer3light.inc"

template <size_t N>
std::vector<uint32_t> LayerTokens(const uint32_t (&tokens)[N]) {
    return std::vector<uint32_t>(tokens, tokens + N);
}

// One technique "high" of one pass: the pixel program over a generated, lit vertex
// program, one sampler per texture, every texture on the first coordinate set.
std::vector<uint8_t> LayerShaderPayload(uint32_t count, std::vector<uint32_t> tokens) {
    GrMatDx9sChunk c;
    GrMatDx9sPass pass;
    for (uint32_t k = 0; k < count; ++k) {
        c.samplers.push_back({k, {}});
        pass.samplers.push_back(k);
        pass.codes.push_back(0);
    }
    c.programs.push_back({std::move(tokens), {{"grModelColor", 0 + (1u << 16)}}});
    pass.pixel = 0;
    pass.vertex = 0xFFFFFFFF;  // generated
    pass.keyFlags = 0x1;       // the lit vertex colour
    pass.passFlags = 0x1;      // back faces culled
    c.techniques.push_back({"high", 0x101, 0x101, {pass}});
    return GrMatWriteDx9sPayload(c);
}

// Ops in the file's numbering: modulate, then the layer blended over it (and a
// third stage adding light when the light mode doubles it); the stages serve back
// ends without the shader.
std::vector<uint8_t> Image(uint32_t count, uint32_t sortCode, bool light, std::vector<uint32_t> tokens) {
    GrMatWriterDesc d;
    d.header.texArrayRange = 1;
    d.header.textureCount = uint8_t(count);
    d.header.sortCode = uint8_t(sortCode);
    for (uint32_t k = 0; k < count; ++k) {
        GrMatWriterStage s;
        s.op = k == 0 ? 0 : (k == 1 ? 5 : 13);
        s.texture = int32_t(k);
        s.stageFlags = light && k == 0 ? 0x4 | 0x20 : 0;
        d.stages.push_back(s);
    }
    d.withShader = true;
    d.shader = LayerShaderPayload(count, std::move(tokens));
    return GrMatWrite(d);
}

// ps_1_1: sample both textures, the base times grConstColor plus the layer
// times mdlGlowColor; a comment block names the program.
constexpr uint32_t kGlowTokens[26] = {
    0xFFFF0101,                                                   // version 1.1
    0x000AFFFE, 0x776F6C67, 0x6C646D20, 0x00000000, 0, 0, 0, 0, 0, 0, 0,  // comment, 10 words
    0x00000042, 0xB00F0000,                                       // tex t0
    0x00000042, 0xB00F0001,                                       // tex t1
    0x00000005, 0x800F0000, 0xB0E40000, 0xA0E40000,               // mul r0, t0, c0
    0x00000004, 0x800F0000, 0xB0E40001, 0xA0E40004, 0x80E40000,   // mad r0, t1, c4, r0
    0x0000FFFF};
static_assert(sizeof kGlowTokens == 104);

}  // namespace

const std::vector<uint8_t>& ModelLayerImage(ModelLayerWay way, bool light) {
    ED_ASSERT(way == ModelLayerWay::Layered2 || way == ModelLayerWay::Layered2Sort2 || way == ModelLayerWay::Layered3);
    const uint32_t i = way == ModelLayerWay::Layered2 ? 0 : way == ModelLayerWay::Layered2Sort2 ? 1 : 2;
    std::vector<uint8_t>& image = L().images[i][light ? 1 : 0];
    if (image.empty()) image = Image(i == 2 ? 3 : 2, i == 1 ? 2 : 0, light, ModelLayerShader(way, light));
    return image;
}

std::vector<uint32_t> ModelLayerShader(ModelLayerWay way, bool light) {
    switch (way) {
    case ModelLayerWay::Layered2:
        return light ? LayerTokens(kLayer2light) : LayerTokens(kLayer2);
    case ModelLayerWay::Layered2Sort2:
        return light ? LayerTokens(kLayer2opaquelight) : LayerTokens(kLayer2opaque);
    case ModelLayerWay::Layered3:
        return LayerTokens(kLayer3light);  // chosen only in the doubled-light mode
    default:
        ED_ASSERT_MSG(false, "ModelLayerShader: not a built-in layered way");
        return {};
    }
}

HGrMaterialProgram ModelGlowProgram() {
    LayerState& s = L();
    if (!s.glow)
        s.glow = GrMaterialProgramCreate(GrMaterialProgramKindPixel, sizeof kGlowTokens, kGlowTokens,
                                         ModelGlowConstantCount, ModelGlowConstants);
    return s.glow;
}

void ModelLayerShutdown() {
    LayerState& s = L();
    HandleCloseSafe(s.glow);
    s.glow = nullptr;
}

uint32_t ModelDeviceCaps() { return GrDevExists() ? GrDevGetCap(nullptr, 19) : 0; }

bool ModelDeviceAccepts(HGrMaterial material) { return GrDevExists() && GrDevPrepareMaterial(nullptr, material); }

ModelLayerWay ModelLayerChoose(uint32_t caps, const ModelLayerRequest& r, bool light) {
    const bool shaders = caps & ModelCapShaders, glow = caps & ModelCapGlow;
    if (shaders && !glow) {
        if (r.count == 2) return r.sortOrder != 2 || r.fade ? ModelLayerWay::Layered2 : ModelLayerWay::Layered2Sort2;
        if (r.count == 3 && r.ops[2] == 14 && light) return ModelLayerWay::Layered3;
    }
    if (shaders && glow && r.count == 2) return ModelLayerWay::Glow;
    return r.count < 2 ? ModelLayerWay::None : ModelLayerWay::Stages;
}

HGrMaterial ModelLayerBuild(const ModelLayerRequest& r, ModelLayerWay* wayOut) {
    const bool light = ModelGetLightMode();
    const ModelLayerWay way = ModelLayerChoose(ModelDeviceCaps(), r, light);
    if (wayOut) *wayOut = way;
    int32_t uv[16], xf[16];
    for (uint32_t k = 0; k < r.count && k < 16; ++k) uv[k] = int32_t(r.uvCodes[k]), xf[k] = int32_t(r.transformSlots[k]);
    HGrMaterial m = nullptr;
    switch (way) {
    case ModelLayerWay::None:
        return nullptr;
    case ModelLayerWay::Layered2:
    case ModelLayerWay::Layered2Sort2:
    case ModelLayerWay::Layered3: {
        const std::vector<uint8_t>& image = ModelLayerImage(way, light);
        m = GrMaterialCreateFromData(uint32_t(image.size()), image.data(), r.count, r.textures, 0, nullptr, r.flags);
        break;
    }
    case ModelLayerWay::Glow: {
        const HGrMaterialProgram pixel = ModelGlowProgram();
        const uint32_t textures = 2, blend = r.sortOrder != 2 || r.fade ? 7 : 0;
        m = GrMaterialCreateProgrammed(1, &pixel, nullptr, &textures, r.textures, r.stageFlags, uv, xf, &blend,
                                       r.flags | ModelGlowMaterialFlags, r.sortOrder);
        break;
    }
    case ModelLayerWay::Stages: {
        // Two stages in one pass; a longer list draws its first two, then the rest over them.
        const uint32_t passes = r.count == 2 ? 1 : 2;
        const uint32_t counts[2] = {2, r.count - 2}, blend[2] = {0, 7};
        uint32_t args[16];
        for (uint32_t k = 0; k < r.count; ++k) args[k] = r.effectBit0 ? 0x601 : 0x201;
        m = GrMaterialCreateStages(passes, blend, counts, r.count, args, r.textures, r.ops, r.ops, r.stageFlags, uv,
                                   xf, r.flags, r.sortOrder);
        break;
    }
    }
    if (m && !ModelDeviceAccepts(m)) {
        HandleClose(m);
        m = nullptr;
    }
    return m;
}
