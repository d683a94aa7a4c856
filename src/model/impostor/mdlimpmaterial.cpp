// The impostor cell's material: the built-in material image whose programs draw the
// cell through the quad's texture transform with the cell's alpha and the scene's
// haze, and the one-stage form for devices without them.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "graphics/device/grdev.h"
#include "graphics/material/grmatdx9s.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmatwriter.h"
#include "graphics/state/grdevstate.h"
#include "model/impostor/mdlimpostor_internal.h"

namespace mdlimp {

namespace {

// The programs (shaders/*.vsh, *.psh, assembled by vlshader).
#include "model/impostor/shaders/impostor_ps.inc"
#include "model/impostor/shaders/impostor_vs.inc"

// Sampler and render state numbers and values.
constexpr uint32_t kImpSampMagFilter = 5, kImpSampMinFilter = 6, kImpFilterLinear = 2;
constexpr uint32_t kImpRsSrcBlend = 19, kImpRsDestBlend = 20, kImpRsAlphaBlend = 27;
constexpr uint32_t kImpBlendSrcAlpha = 5, kImpBlendInvSrcAlpha = 6;
constexpr uint32_t kImpPassTexTransforms = 0x800;  // the pass loads the stages' texture transforms
// Sort code 8: the translucent order (11) the one-stage form has too.
constexpr uint8_t kImpSortCode = 8;
// Stage file bits: the texture's colour and alpha, read through transform slot 0.
constexpr uint32_t kImpFileStageFlags = 0x40A, kImpFileOpBlend = 6;
// The one-stage form: one pass blended by alpha; its stage selects the texture's
// colour and takes its alpha times the part colour's alpha (the fade).
constexpr uint32_t kImpPassBlend = 7, kImpStageArgs = 0x803;
constexpr uint32_t kImpColourOp = 0, kImpAlphaOp = 13;  // select; modulate
constexpr uint32_t kImpStageFlags = 0x12 | 0x800;     // 0x800: texture transform slot 0

uint32_t ImpReg(uint32_t first, uint32_t count) { return first + (count << 16); }

std::vector<uint8_t> ImpBuildImage() {
    GrMatDx9sChunk chunk;
    chunk.samplers.push_back(
        {0, {(1u << kImpSampMagFilter) | (1u << kImpSampMinFilter), kImpFilterLinear, kImpFilterLinear}});
    chunk.programs.push_back({{kImpostorVs, kImpostorVs + std::size(kImpostorVs)},
                              {{"grWorldViewProj", ImpReg(0, 4)},
                               {"grWorldView", ImpReg(4, 3)},
                               {"grWorld", ImpReg(8, 3)},
                               {"grTexTrans0", ImpReg(12, 2)},
                               {"grHazeParams", ImpReg(16, 1)},
                               {"grHazeHeight", ImpReg(17, 1)},
                               {"grModelColor", ImpReg(18, 1)}}});
    chunk.programs.push_back({{kImpostorPs, kImpostorPs + std::size(kImpostorPs)}, {{"grHazeColor", ImpReg(0, 1)}}});
    GrMatDx9sPass pass;
    pass.vertex = 0;
    pass.pixel = 1;
    pass.samplers.push_back(0);
    pass.passFlags = kImpPassTexTransforms;
    // Blended by alpha.
    pass.render = {(1u << kImpRsSrcBlend) | (1u << kImpRsDestBlend) | (1u << kImpRsAlphaBlend), 0, kImpBlendSrcAlpha,
                   kImpBlendInvSrcAlpha, 1};
    chunk.techniques.push_back({"high", 0x101, 0x101, {pass}});

    GrMatWriterDesc d;
    d.header.texArrayRange = 1;
    d.header.textureCount = 1;
    d.header.texTransformRange = 1;
    d.header.sortCode = kImpSortCode;
    GrMatWriterStage stage;
    stage.op = kImpFileOpBlend;
    stage.texture = 0;
    stage.texTransform = 0;
    stage.stageFlags = kImpFileStageFlags;
    d.stages.push_back(stage);
    d.withShader = true;
    d.shader = GrMatWriteDx9sPayload(chunk);
    return GrMatWrite(d);
}

Handle ImpStageMaterial(Handle texture) {
    const uint32_t blend = kImpPassBlend, count = 1, args[1] = {kImpStageArgs};
    const uint32_t colourOps[1] = {kImpColourOp}, alphaOps[1] = {kImpAlphaOp};
    const uint32_t stageFlags[1] = {kImpStageFlags};
    const int32_t uv[1] = {0}, xf[1] = {0};
    return GrMaterialCreateStages(1, &blend, &count, 1, args, &texture, colourOps, alphaOps, stageFlags, uv, xf, 0x40, 0);
}

}  // namespace

const std::vector<uint8_t>& ImpMaterialImage() {
    static const std::vector<uint8_t> image = ImpBuildImage();
    return image;
}

Handle ImpCellMaterial(Handle texture, bool programs) {
    if (programs) {
        const std::vector<uint8_t>& image = ImpMaterialImage();
        const uint32_t transform = 0;
        Handle m = GrMaterialCreateFromData(uint32_t(image.size()), image.data(), 1, &texture, 1, &transform, 0x40);
        if (m && GrDevExists() && GrDevPrepareMaterial(nullptr, m)) return m;
        HandleCloseSafe(m);
    }
    return ImpStageMaterial(texture);
}

}  // namespace mdlimp
