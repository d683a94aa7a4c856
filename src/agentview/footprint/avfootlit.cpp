#include "agentview/footprint/avfootlit.h"

#include <string>

#include "base/core/edassert.h"
#include "graphics/material/grmatdx9s.h"
#include "graphics/material/grmatwriter.h"
#include "oslayer/d3d/d3dshader.h"

namespace {

// The relief's normal against the sun in the tangent frame (colour 0, biased), less
// the flat ground's, halved about the middle grey that the blend leaves unchanged.
constexpr const char* kFootLitPs =
    "ps_1_1\n"
    "def c0, 0, 0, 1, 0\n"
    "def c1, 0.5, 0.5, 0.5, 0.5\n"
    "tex t0\n"
    "dp3 r0, t0_bx2, v0_bx2\n"
    "dp3 r1, v0_bx2, c0\n"
    "sub r0, r0, r1\n"
    "mad r0, r0, c1, c1\n";

// Sampler states of the back end: linear filtering, clamped at the atlas's edges.
constexpr uint32_t kSampAddressU = 1, kSampAddressV = 2, kSampMag = 5, kSampMin = 6, kSampMip = 7;
constexpr uint32_t kAddressClamp = 3, kFilterLinear = 2;
// (Depth writes are off through the material's flags.)
constexpr uint32_t kRsSrcBlend = 19, kRsDestBlend = 20, kRsAlphaBlendEnable = 27;
// Fogged prints fade to the middle grey, which the blend leaves unchanged.
constexpr uint32_t kPassFogGrey = 0x100;
// Generated vertex processing: texture set 0, and the light in tangent space into colour 0.
constexpr uint32_t kCodeSet0 = 0, kCodeLightTangentColour = 10 | (1u << 4) | 0x20000;
constexpr uint32_t kNoTransform = 0xFFFFFFFFu;
constexpr uint16_t kFileLit = 0x2;  // the device's lights reach the pass
constexpr uint8_t kFootLitSort = 4;

std::vector<uint8_t> FootLitBuild() {
    std::vector<uint32_t> tokens;
    std::string error;
    const bool assembled = D3dShaderAssemble(kFootLitPs, &tokens, &error);
    ED_ASSERT_MSG(assembled, "AvFootLitData: the pixel program does not assemble");
    GrMatDx9sChunk chunk;
    chunk.samplers.push_back({0,
                              {(1u << kSampAddressU) | (1u << kSampAddressV) | (1u << kSampMag) | (1u << kSampMin) |
                                   (1u << kSampMip),
                               kAddressClamp, kAddressClamp, kFilterLinear, kFilterLinear, kFilterLinear}});
    chunk.programs.push_back({tokens, {}});
    GrMatDx9sPass pass;
    pass.pixel = 0;
    pass.vertex = 1;  // past the programs: generated
    pass.samplers = {0};
    pass.codes = {kCodeSet0, kCodeLightTangentColour};
    pass.selectors = {kNoTransform, kNoTransform};
    pass.passFlags = kPassFogGrey;
    pass.render = {(1u << kRsSrcBlend) | (1u << kRsDestBlend) | (1u << kRsAlphaBlendEnable), 0, AvFootLitSrcBlend,
                   AvFootLitDestBlend, 1};
    chunk.techniques.push_back({"low", 0x101, 0x101, {pass}});  // every shader quality

    GrMatWriterDesc d;
    d.header.texArrayRange = 1;
    d.header.textureCount = 1;
    d.header.sortCode = kFootLitSort;
    d.header.flags = kFileLit;
    // Without programs the stage shows the atlas as it is.
    GrMatWriterStage stage;
    d.stages.push_back(stage);
    d.withShader = true;
    d.shader = GrMatWriteDx9sPayload(chunk);
    return GrMatWrite(d);
}

}  // namespace

const std::vector<uint8_t>& AvFootLitData() {
    static const std::vector<uint8_t> bytes = FootLitBuild();
    return bytes;
}

HGrMaterial AvFootLitMaterial(HGrTexture texture, uint32_t flags) {
    if (!texture) return nullptr;
    const std::vector<uint8_t>& bytes = AvFootLitData();
    return GrMaterialCreateFromData(uint32_t(bytes.size()), bytes.data(), 1, &texture, 0, nullptr, flags);
}
