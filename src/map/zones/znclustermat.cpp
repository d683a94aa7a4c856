// Ground-cover cluster materials and their constants.
#include "map/zones/znclustermat.h"

#include <array>
#include <iterator>
#include <string>
#include <utility>

#include "base/core/edassert.h"
#include "graphics/device/grdev.h"
#include "graphics/material/grmatdx9s.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmatprog.h"
#include "graphics/material/grmatwriter.h"
#include "graphics/matconst/grmatconst.h"
#include "graphics/model/grmodel.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "map/zones/zones_internal.h"

namespace {

#include "map/zones/shaders/light_ps.inc"
#include "map/zones/shaders/still_vs.inc"
#include "map/zones/shaders/sway_vs.inc"

// Position matters here: ZcmProgram, ZcmBuildData and kZcmTemporaries index by it, with 0 for the
// pixel program, 1 for sway and 2 for still, so a reordering has to be made in step in those
// places.
const ZnClusterProgramText kZcmTexts[ZnClusterProgramCount] = {
    {"light.psh", kLightPs, uint32_t(std::size(kLightPs)), false},
    {"sway.vsh", kSwayVs, uint32_t(std::size(kSwayVs)), true},
    {"still.vsh", kStillVs, uint32_t(std::size(kStillVs)), true},
};
// Temporaries each vertex program uses, for the engine's fog step.
constexpr uint32_t kZcmTemporaries[ZnClusterProgramCount] = {0, 0x1F, 0x10};

constexpr uint32_t kZcmEndToken = 0x0000FFFF;
constexpr uint32_t kZcmFogStep = 0xF000, kZcmFogOutput = 0xC0010001;
constexpr uint32_t kZcmSortOrder = 10;
// Pass and basic blend: over the frame by alpha, with the alpha test.
constexpr uint32_t kZcmBlend = 7, kZcmBasicStage = 18, kZcmBasicFlags = 0x10080;
// The stage applies its texture transform.
constexpr uint32_t kZcmStageTransform = 0x800;
// One world chunk of the light texture.
constexpr float kZcmChunk = 3072.0f;

// With no device the word is 0, which fails the program tests, so ZnClusterMaterial ends at the
// atlas alone.
uint32_t ZcmDefaultCaps() { return GrDevExists() ? GrDevGetCap(nullptr, 19) : 0; }
bool ZcmDefaultPrepare(Handle m) { return GrDevExists() && GrDevPrepareMaterial(nullptr, m); }
ZnCapsFn g_zcmCaps = &ZcmDefaultCaps;
ZnPrepareFn g_zcmPrepare = &ZcmDefaultPrepare;

bool ZcmHas(uint32_t caps, uint32_t bits) { return (caps & bits) == bits; }

// A program is made on first use and shared from then on, so callers must not close the handle. A
// failed creation leaves the slot null and is tried again at the next call.
Handle ZcmProgram(uint32_t index) {
    static Handle programs[ZnClusterProgramCount] = {};
    if (programs[index]) return programs[index];
    const ZnClusterProgramText& t = kZcmTexts[index];
    std::vector<uint32_t> code(t.tokens, t.tokens + t.words);
    if (t.vertex) {
        ED_ASSERT(!code.empty() && code.back() == kZcmEndToken);
        // The fog step goes in before the end token, which has to stay last: sway's code then ends
        // 0xF000, 0x1F, 0xC0010001, 0xFFFF. It is added to a copy because ZcmBuildData stores the
        // same tokens without it.
        code.insert(code.end() - 1, {kZcmFogStep, kZcmTemporaries[index], kZcmFogOutput});
    }
    programs[index] = GrMaterialProgramCreate(t.vertex ? 1 : GrMaterialProgramKindPixel,
                                              uint32_t(code.size() * sizeof(uint32_t)), code.data(),
                                              ZnClusterConstantCount, ZnClusterConstants);
    return programs[index];
}

void ZcmSetConstant(const char* name, const float v[4]) {
    if (GrDevExists()) GrDevSetConstant(nullptr, GrMatConstRegisterOne(name), v);
}

// The stored data names the device's own constants where it has them; the rest are
// ours, set with the zones' constants.
constexpr float kZcmZhot[4] = {0.0f, 0.5f, 1.0f, 2.0f};

// Low half the first register, high half how many: ZcmReg(8, 4) is 0x40008, registers 8 to 11.
uint32_t ZcmReg(uint32_t first, uint32_t count) { return first + (count << 16); }

std::vector<uint8_t> ZcmBuildData(bool sway, bool alternative) {
    GrMatDx9sChunk chunk;
    // Light texture clamped at the chunk's edges, the atlas filtered.
    constexpr uint32_t kAddressU = 1, kAddressV = 2, kMag = 5, kMin = 6, kMip = 7, kClamp = 3, kLinear = 2;
    // The values follow the mask's bits from the lowest up: 0x66 has bits 1, 2, 5 and 6, hence
    // clamp, clamp, linear, linear. A state added to the mask needs its value at the matching
    // place.
    chunk.samplers.push_back({0, {(1u << kAddressU) | (1u << kAddressV) | (1u << kMag) | (1u << kMin), kClamp,
                                  kClamp, kLinear, kLinear}});
    chunk.samplers.push_back({1, {(1u << kMag) | (1u << kMin) | (1u << kMip), kLinear, kLinear, kLinear}});
    const ZnClusterProgramText& pixel = kZcmTexts[0];
    const ZnClusterProgramText& vertex = kZcmTexts[sway ? 1 : 2];
    chunk.programs.push_back({{pixel.tokens, pixel.tokens + pixel.words},
                              {{"grModelColor", ZcmReg(0, 1)},
                               {"lightAmbient", ZcmReg(1, 1)},
                               {"lightDiffusePlusAmbient", ZcmReg(2, 1)}}});
    // The registers must agree with ZnClusterConstants even where the names differ (znZhot here,
    // grZhot there, both 7). Matrices take one register a row, so grTexTrans0 at 15 ends on 16,
    // the last of the 17.
    chunk.programs.push_back({{vertex.tokens, vertex.tokens + vertex.words},
                              {{"znAfs", ZcmReg(3, 1)},
                               {"znConst3", ZcmReg(4, 1)},
                               {"znConst1", ZcmReg(5, 1)},
                               {"znConst2", ZcmReg(6, 1)},
                               {"znZhot", ZcmReg(7, 1)},
                               {"grViewProj", ZcmReg(8, 4)},
                               {"grWorldView", ZcmReg(12, 3)},
                               {"grTexTrans0", ZcmReg(15, 2)}}});
    GrMatDx9sPass pass;
    pass.pixel = 0;
    pass.vertex = 1;
    pass.samplers = {0, 1};
    pass.codes = {0, 0};
    pass.selectors = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // Blend by alpha; the alternative cuts the cover's edges out instead.
    constexpr uint32_t kRsAlphaTest = 15, kRsSrcBlend = 19, kRsDestBlend = 20, kRsAlphaRef = 24, kRsAlphaFunc = 25,
                       kRsAlphaBlend = 27, kSrcAlpha = 5, kInvSrcAlpha = 6, kGreaterEqual = 7;
    // Mask and values pair up in rising state order, as for the samplers. With the alternative a
    // pixel is kept when its alpha reaches 128, and no blend state is set.
    if (alternative)
        pass.render = {(1u << kRsAlphaTest) | (1u << kRsAlphaRef) | (1u << kRsAlphaFunc), 0, 1, 128, kGreaterEqual};
    else
        pass.render = {(1u << kRsSrcBlend) | (1u << kRsDestBlend) | (1u << kRsAlphaBlend), 0, kSrcAlpha, kInvSrcAlpha,
                       1};
    // The back end picks techniques by their name's first letter: "high" is the one
    // every quality setting falls back to.
    chunk.techniques.push_back({"high", 0x101, 0x101, {pass}});
    GrMatWriterDesc d;
    d.header.texArrayRange = 1;
    d.header.textureCount = 2;
    // Without programs: the atlas alone.
    GrMatWriterStage stage;
    stage.op = 0;
    stage.texArray = 0;
    stage.texture = 1;
    d.stages.push_back(stage);
    d.withShader = true;
    d.shader = GrMatWriteDx9sPayload(chunk);
    return GrMatWrite(d);
}

void ZcmGiveConstants() {
    // Starts at 1 to leave out znAfs: ZnSetSwayConstant renews that one, and zeroing it whenever a
    // cluster gets a material would wipe the phase in use.
    for (uint32_t i = 1; i < ZnClusterOwnConstantCount; ++i)
        ZcmSetConstant(ZnClusterConstants[ZnClusterOwnConstants[i].reg], ZnClusterOwnConstants[i].value);
    ZcmSetConstant("znZhot", kZcmZhot);
}

Handle ZcmProgrammed(Handle atlas, Handle light, bool sway) {
    const Handle pixels[1] = {ZcmProgram(0)}, vertices[1] = {sway ? ZcmProgram(1) : nullptr};
    // Without sway no vertex program is needed or passed; the still program serves the stored data
    // alone.
    if (!pixels[0] || (sway && !vertices[0])) return nullptr;
    const Handle textures[2] = {light, atlas};
    const uint32_t counts[1] = {2}, blend[1] = {kZcmBlend};
    // Light coordinates from the view-space position through transform 0; the
    // atlas's from the cluster's set 0.
    const uint32_t stageFlags[2] = {kZcmStageTransform, 0};
    const int32_t arrays[2] = {-1, 0}, transforms[2] = {0, -1};
    return GrMaterialCreateProgrammed(1, pixels, sway ? vertices : nullptr, counts, textures, stageFlags, arrays,
                                      transforms, blend, 0, kZcmSortOrder);
}

}  // namespace

// The view-projection rows must stay together at 8 to 11 and the world-view rows at 12 to 14,
// because ZcmBuildData hands them over as runs of registers.
const char* const ZnClusterConstants[ZnClusterConstantCount] = {
    "grConstColor", "lightAmbient",  "lightDiffusePlusAmbient", "znAfs",         "znConst3",      "znConst1",
    "znConst2",     "grZhot",        "grViewProjT0",            "grViewProjT1",  "grViewProjT2",  "grViewProjT3",
    "grWorldViewT0", "grWorldViewT1", "grWorldViewT2",          "grTexTrans0T0", "grTexTrans0T1",
};

// Entry 0 has to stay znAfs: ZcmGiveConstants skips that index and ZnClusterMaterial sets it by
// itself. The register doubles as the index into ZnClusterConstants.
const ZnClusterConstantValue ZnClusterOwnConstants[ZnClusterOwnConstantCount] = {
    {3, {0.0f, 0.0f, 0.0f, 0.0f}},
    {4, {0.15915494f, 0.25f, 0.001f, 0.0f}},
    {5, {6.2831855f, -3.1415927f, 1.0f, -0.5f}},
    {6, {-2.523985e-07f, 2.47609e-05f, -0.0013888397f, 0.041666642f}},
};

void ZnSetClusterCapsSource(ZnCapsFn fn) { g_zcmCaps = fn ? fn : &ZcmDefaultCaps; }
void ZnSetClusterPrepareSource(ZnPrepareFn fn) { g_zcmPrepare = fn ? fn : &ZcmDefaultPrepare; }

ZnClusterProgramText ZnClusterProgramTextOf(uint32_t index) {
    ED_ASSERT(index < ZnClusterProgramCount);
    return kZcmTexts[index];
}

// The four variants, indexed by 2 for sway plus 1 for the alternative, are built when first asked
// for. The array is static and of fixed size, so the returned reference stays good.
const std::vector<uint8_t>& ZnClusterDataBytes(bool sway, bool alternative) {
    static std::array<std::vector<uint8_t>, 4> made;
    std::vector<uint8_t>& bytes = made[(sway ? 2 : 0) + (alternative ? 1 : 0)];
    if (bytes.empty()) bytes = ZcmBuildData(sway, alternative);
    return bytes;
}

// materialTrial carries the outcome from call to call. Starting at 1, the first programmed
// material clears the untried bit and is prepared: success gives 2, and later clusters skip the
// test; refusal gives 0, and later clusters no longer try the programmed pass.
Handle ZnClusterMaterial(ZoneMap* map, Handle atlas, Handle light, bool secondProgram, uint8_t* flags) {
    ED_ASSERT(map && atlas && flags);
    *flags = 0;
    const uint32_t caps = g_zcmCaps();
    const bool programs = ZcmHas(caps, ZnCapPixel14 | ZnCapVertexPrograms);
    const uint8_t lit = ZnClusterLightTexture | (secondProgram ? ZnClusterSecondProgram : 0);
    // When creation from data fails, control drops to the atlas alone and materialTrial keeps its
    // value, since the programmed pass is the else branch.
    if (!(caps & ZnCapStages) && programs && light) {
        const std::vector<uint8_t>& bytes = ZnClusterDataBytes(secondProgram, (map->word & 0x20) != 0);
        const Handle textures[2] = {light, atlas};
        Handle m = GrMaterialCreateFromData(uint32_t(bytes.size()), bytes.data(), 2, textures, 0, nullptr, 0);
        if (m) {
            ZcmGiveConstants();
            *flags = lit;
            return m;
        }
    } else if (map->materialTrial && light && programs) {
        const bool sway = secondProgram && (caps & ZnCapVertexPrograms);
        Handle m = ZcmProgrammed(atlas, light, sway);
        // A failure to build counts for the whole map, so it is not repeated for each cluster.
        if (!m) map->materialTrial = 0;
        if (m && !(map->materialTrial & ZnTrialUntried)) {
            *flags = ZnClusterLightTexture | (sway ? ZnClusterSecondProgram : 0);
            return m;
        }
        if (m) {
            map->materialTrial &= ~ZnTrialUntried;
            if (g_zcmPrepare(m)) {
                map->materialTrial |= ZnTrialWorks;
                ZcmGiveConstants();
                // Zeroed for the first working material alone; later ones leave the running phase
                // as it is.
                ZcmSetConstant(ZnClusterConstants[3], ZnClusterOwnConstants[0].value);
                *flags = ZnClusterLightTexture | (sway ? ZnClusterSecondProgram : 0);
                return m;
            }
            HandleClose(m);
        }
        map->materialTrial &= ~ZnTrialWorks;
    }
    // *flags is still 0 here, so a cluster carrying these flags is passed over by
    // ZnClusterLightTransform.
    const HGrTexture textures[1] = {atlas};
    const uint32_t ops[1] = {kZcmBlend}, stage[1] = {kZcmBasicStage};
    const int32_t arrays[1] = {0}, transforms[1] = {-1};
    return GrMaterialCreate(1, textures, ops, stage, arrays, transforms, kZcmBasicFlags, kZcmSortOrder);
}

// The result depends on the current view, so it needs a new call when the view changes. The matrix
// is built outermost step first: a point goes from view to world, is moved by lightOffset, then
// scaled and lifted. A point 768 units from the chunk's west and south edges gets u = 0.25 and v =
// 1 - 0.25 = 0.75.
void ZnClusterLightTransform(const ZoneCluster* c) {
    ED_ASSERT(c);
    if (!c->model || !(c->flags & ZnClusterLightTexture)) return;
    GrTransPush(GrTransTexture);
    GrTransLoadIdentity(GrTransTexture);
    const Vec3 scale{1.0f / kZcmChunk, -1.0f / kZcmChunk, 1.0f}, lift{0.0f, 1.0f, 0.0f};
    GrTransScaleTranslate(GrTransTexture, &scale, &lift);
    const Vec3 offset{c->lightOffset[0], c->lightOffset[1], 0.0f};
    GrTransTranslate(GrTransTexture, &offset);
    GrTransMultiplyInverseView(GrTransTexture);
    // Has to come before the pop, while the matrix just built is the current one.
    GrModelSetTexTransform(c->model, 0);
    GrTransPop(GrTransTexture, 1);
}

// Sets a shared register, so one call serves the swaying clusters drawn until the next.
void ZnSetSwayConstant(float phase) {
    const float v[4] = {ZnSwayAmplitude, ZnSwayFrequency, 0.0f, phase};
    ZcmSetConstant(ZnClusterConstants[3], v);
}
