/*
 * Assembles the pass materials in memory from compiled-in shader token arrays. PpDescOf is the
 * table of what each image needs: programs, constant registers, textures, samplers and blending.
 * PpBuildImage turns one entry into a Direct3D 9 chunk, wraps it in a material with a plain
 * fallback stage and returns the bytes. PostProcImageData builds the whole set on its first call
 * and afterwards only hands out references, while the two small queries read the table without
 * building anything.
 */
#include "graphics/postproc/ppimages.h"

#include <array>
#include <string>
#include <utility>

#include "base/core/edassert.h"
#include "graphics/material/grmatdx9s.h"
#include "graphics/material/grmatwriter.h"

namespace {

#include "graphics/postproc/shaders/additive_ps.inc"
#include "graphics/postproc/shaders/blur_ps.inc"
#include "graphics/postproc/shaders/blurx_vs.inc"
#include "graphics/postproc/shaders/blury_vs.inc"
#include "graphics/postproc/shaders/composite_vs.inc"
#include "graphics/postproc/shaders/copy_ps.inc"
#include "graphics/postproc/shaders/copy_vs.inc"
#include "graphics/postproc/shaders/distortion_vs.inc"
#include "graphics/postproc/shaders/downsample_ps.inc"
#include "graphics/postproc/shaders/downsample_vs.inc"
#include "graphics/postproc/shaders/motionblur_ps.inc"
#include "graphics/postproc/shaders/motionblur_vs.inc"
#include "graphics/postproc/shaders/saturation_ps.inc"
#include "graphics/postproc/shaders/screen_ps.inc"
#include "graphics/postproc/shaders/tint_ps.inc"

// Sampler state numbers and values of the blocks.
constexpr uint32_t kSampAddressU = 1, kSampAddressV = 2, kSampMagFilter = 5, kSampMinFilter = 6;
constexpr uint32_t kPpAddressClamp = 3, kPpFilterLinear = 2;
// These are Direct3D 9's own state and blend numbers, as are the sampler values above, so they go
// into the blocks untranslated.
constexpr uint32_t kRsSrcBlend = 19, kRsDestBlend = 20, kRsAlphaBlendEnable = 27;
constexpr uint32_t kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6;

using PpConstants = std::vector<std::pair<std::string, uint32_t>>;

// The program pointers refer to the static token arrays, so a description can be copied and
// dropped freely.
struct PpImageDesc {
    const uint32_t* vertex;
    uint32_t vertexWords;
    PpConstants vertexConstants;
    const uint32_t* pixel;
    uint32_t pixelWords;
    PpConstants pixelConstants;
    uint32_t textures;  // 1 or 2
    uint32_t taps;      // samplers; with one texture, every tap reads it
    bool blend;         // laid over the destination by the alpha the program writes
};

template <size_t N>
constexpr uint32_t PpWords(const uint32_t (&)[N]) {
    // The length comes from the array's type, so passing a mere pointer does not compile instead
    // of giving a wrong count.
    return static_cast<uint32_t>(N);
}

// One register each, as the constants are registered.
uint32_t PpReg(uint32_t index) { return index + (1u << 16); }

// Each constant is tied by name to a register, which has to be the one its program reads. Vertex
// and pixel programs have separate registers, so the same name may sit at different numbers:
// MotionBlur is register 1 in the vertex program and 0 in the pixel program.
PpImageDesc PpDescOf(PostProcImage image) {
    // PpReg keeps the register in the low half and a count of 1 in the high half: register 1
    // becomes 0x10001.
    const PpConstants dims = {{"ScreenDimsInv", PpReg(0)}};
    const PpConstants bloom = {{"BloomAmount", PpReg(0)}};
    // Shared by the tint and distortion images, because both run the tint pixel program; a
    // register changed here changes for both.
    const PpConstants graded = {{"BloomAmount", PpReg(0)},
                                {"PostProcSaturation", PpReg(1)},
                                {"PostProcTintColor", PpReg(2)},
                                {"PostProcTintColorComp", PpReg(3)}};
    switch (image) {
    case PostProcImageMotionBlur:
        return {kMotionblurVs, PpWords(kMotionblurVs), {{"ScreenDimsInv", PpReg(0)}, {"MotionBlur", PpReg(1)}},
                kMotionblurPs, PpWords(kMotionblurPs), {{"MotionBlur", PpReg(0)}}, 1, 1, true};
    case PostProcImageCopy:
        return {kCopyVs, PpWords(kCopyVs), dims, kCopyPs, PpWords(kCopyPs), {}, 1, 1, false};
    case PostProcImageDownsample:
        // The four taps read one texture through four samplers, as in the blurs below.
        return {kDownsampleVs, PpWords(kDownsampleVs), dims, kDownsamplePs, PpWords(kDownsamplePs), {}, 1, 4, false};
    case PostProcImageBlurX:
        return {kBlurxVs, PpWords(kBlurxVs), {{"BlurParams", PpReg(0)}}, kBlurPs, PpWords(kBlurPs), {}, 1, 4, false};
    case PostProcImageBlurY:
        return {kBluryVs, PpWords(kBluryVs), {{"BlurParams", PpReg(0)}}, kBlurPs, PpWords(kBlurPs), {}, 1, 4, false};
    case PostProcImageAdditive:
        return {kCompositeVs, PpWords(kCompositeVs), dims, kAdditivePs, PpWords(kAdditivePs), bloom, 2, 2, false};
    case PostProcImageScreen:
        return {kCompositeVs, PpWords(kCompositeVs), dims, kScreenPs, PpWords(kScreenPs), bloom, 2, 2, false};
    case PostProcImageSaturation:
        return {kCompositeVs,   PpWords(kCompositeVs), dims, kSaturationPs, PpWords(kSaturationPs),
                {{"BloomAmount", PpReg(0)}, {"PostProcSaturation", PpReg(1)}}, 2, 2, false};
    case PostProcImageTint:
        return {kCompositeVs, PpWords(kCompositeVs), dims, kTintPs, PpWords(kTintPs), graded, 2, 2, false};
    case PostProcImageDistortion:
    // Any value outside the listed images gets the distortion description too, so every path
    // returns one.
    default:
        return {kDistortionVs,
                PpWords(kDistortionVs),
                {{"ScreenDimsInv", PpReg(0)}, {"DistortAFT", PpReg(1)}},
                kTintPs,
                PpWords(kTintPs),
                graded,
                2,
                2,
                false};
    }
}

std::vector<uint8_t> PpBuildImage(PostProcImage image) {
    const PpImageDesc d = PpDescOf(image);
    // A state block is a mask of state numbers followed by the values in rising order of number.
    // For the samplers the bits 1, 2, 5 and 6 make 0x66, followed by clamp, clamp, linear, linear;
    // values in another order would land on the wrong states.
    GrMatDx9sChunk chunk;
    // One sampler entry per texture: clamped at the edges, filtered linearly.
    for (uint32_t t = 0; t < d.textures; ++t)
        chunk.samplers.push_back(
            {t,
             {(1u << kSampAddressU) | (1u << kSampAddressV) | (1u << kSampMagFilter) | (1u << kSampMinFilter),
              kPpAddressClamp, kPpAddressClamp, kPpFilterLinear, kPpFilterLinear}});
    // The order of these two pushes fixes the indices the pass uses below: vertex program 0, pixel
    // program 1.
    chunk.programs.push_back({{d.vertex, d.vertex + d.vertexWords}, d.vertexConstants});
    chunk.programs.push_back({{d.pixel, d.pixel + d.pixelWords}, d.pixelConstants});
    GrMatDx9sPass pass;
    pass.vertex = 0;
    pass.pixel = 1;
    // Gives 0, 0, 0, 0 for a downsample or blur, and 0, 1 for a composite, whose two taps read
    // different textures.
    for (uint32_t tap = 0; tap < d.taps; ++tap) pass.samplers.push_back(d.textures == 1 ? 0 : tap);
    // Without blending the render block stays empty. With it, the values follow states 19, 20 and
    // 27: source alpha, inverse source alpha, enabled.
    if (d.blend)
        pass.render = {(1u << kRsSrcBlend) | (1u << kRsDestBlend) | (1u << kRsAlphaBlendEnable), 0, kBlendSrcAlpha,
                       kBlendInvSrcAlpha, 1};
    chunk.techniques.push_back({"high", 0x101, 0x101, {pass}});

    GrMatWriterDesc m;
    m.header.texArrayRange = 1;
    m.header.textureCount = static_cast<uint8_t>(d.textures);
    // The fallback stage reads only texture 0, which in a composite is the scene, so there the
    // glow is missing but the picture is not.
    GrMatWriterStage stage;
    stage.op = 0;
    stage.texture = 0;
    m.stages.push_back(stage);
    m.withShader = true;
    m.shader = GrMatWriteDx9sPayload(chunk);
    return GrMatWrite(m);
}

}  // namespace

const std::vector<uint8_t>& PostProcImageData(PostProcImage image) {
    ED_ASSERT(image < PostProcImageCount);
    // The static is initialised once and never changed, so the returned reference stays valid
    // until the program ends.
    static const std::array<std::vector<uint8_t>, PostProcImageCount> images = [] {
        std::array<std::vector<uint8_t>, PostProcImageCount> out;
        for (uint32_t i = 0; i < PostProcImageCount; ++i) out[i] = PpBuildImage(static_cast<PostProcImage>(i));
        return out;
    }();
    return images[image];
}

uint32_t PostProcImageTextureCount(PostProcImage image) { return PpDescOf(image).textures; }

PostProcImagePrograms PostProcImageProgramsOf(PostProcImage image) {
    const PpImageDesc d = PpDescOf(image);
    // The pointers outlive the local description, since they lead to the static token arrays.
    return {d.vertex, d.vertexWords, d.pixel, d.pixelWords};
}
