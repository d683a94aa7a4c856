#include "map/terrain/trnmatdata.h"

#include <array>
#include <iterator>
#include <string>
#include <utility>

#include "base/core/edassert.h"
#include "graphics/material/grmatdx9s.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmatwriter.h"
#include "graphics/texture/grtex.h"

namespace {

#include "map/terrain/shaders/bump_ps.inc"
#include "map/terrain/shaders/bumpdata_vs.inc"
#include "map/terrain/shaders/hidata2_ps.inc"
#include "map/terrain/shaders/hidata_ps.inc"
#include "map/terrain/shaders/lodata2_ps.inc"
#include "map/terrain/shaders/lodata_ps.inc"
#include "map/terrain/shaders/reflect_ps.inc"
#include "map/terrain/shaders/reflectdata_vs.inc"

const TrnProgramText kDataTexts[TrnDataProgramCount] = {
    {"hidata.psh", kHidataPs, uint32_t(std::size(kHidataPs)), false},
    {"hidata2.psh", kHidata2Ps, uint32_t(std::size(kHidata2Ps)), false},
    {"lodata.psh", kLodataPs, uint32_t(std::size(kLodataPs)), false},
    {"lodata2.psh", kLodata2Ps, uint32_t(std::size(kLodata2Ps)), false},
    {"bumpdata.vsh", kBumpdataVs, uint32_t(std::size(kBumpdataVs)), true},
    {"reflectdata.vsh", kReflectdataVs, uint32_t(std::size(kReflectdataVs)), true},
};

// Sampler states and values of the back end.
constexpr uint32_t kSampAddressU = 1, kSampAddressV = 2, kSampMag = 5, kSampMin = 6, kSampMip = 7;
constexpr uint32_t kAddressClamp = 3, kFilterLinear = 2;
// Render states of the added shine: source and destination factor one.
constexpr uint32_t kRsSrcBlend = 19, kRsDestBlend = 20, kRsAlphaBlendEnable = 27, kBlendOne = 2;
// A pass whose fog colour is black (the shine adds nothing in the fog).
constexpr uint32_t kPassFogBlack = 0x80;
// Generated vertex processing giving the sun's light in colour 0 and the ambient
// light (with any further light) in colour 1.
constexpr uint32_t kKeySunAndAmbient = 0x3;
constexpr uint32_t kNoTransform = 0xFFFFFFFFu;
// The header's file bit of a lit material: the device's lights reach its passes.
constexpr uint16_t kFileLit = 0x2;
// The stage entries' lit first layer (file bits of the engine's 0x62). The tile layers
// lie over it by their texture's alpha: file op 6 is the engine's op 7 (source alpha
// over the ground); file op 7 would be the reversed blend, drawing the transparent
// texels of each layer over the ground.
constexpr uint32_t kFileStageLit = 0x32, kFileOpSelect = 0, kFileOpBlendByAlpha = 6;
// The second look's lit first layer modulates twice (file 0x200000 is the engine's 0x4),
// as its programs double the light.
constexpr uint32_t kFileStageLitTwice = 0x200030;

uint32_t Reg(uint32_t first, uint32_t count) { return first + (count << 16); }

GrMatDx9sProgram Program(const uint32_t* tokens, size_t words,
                         std::vector<std::pair<std::string, uint32_t>> constants = {}) {
    return {{tokens, tokens + words}, std::move(constants)};
}

enum Role : uint8_t { kAtlas, kLight, kColour, kShiny, kCube };

struct Shape {
    bool high, variant;
    int shine;  // 0 none, 1 bumped, 2 plain reflection
};

Shape ShapeOf(TrnDataBlock b) {
    switch (b) {
    case TrnDataBlock::HighBase: return {true, false, 0};
    case TrnDataBlock::HighBaseVariant: return {true, true, 0};
    case TrnDataBlock::LowBase: return {false, false, 0};
    case TrnDataBlock::LowBaseVariant: return {false, true, 0};
    case TrnDataBlock::HighBump: return {true, false, 1};
    case TrnDataBlock::HighReflect: return {true, false, 2};
    case TrnDataBlock::LowBump: return {false, false, 1};
    case TrnDataBlock::LowReflect: return {false, false, 2};
    }
    ED_ASSERT(false);
    return {};
}

std::vector<Role> Roles(const Shape& s) {
    std::vector<Role> r = s.high ? std::vector<Role>{kAtlas, kAtlas, kAtlas, kLight} : std::vector<Role>{kColour, kLight};
    if (s.shine == 1) r.push_back(kShiny);
    if (s.shine) r.push_back(kCube);
    return r;
}

std::vector<uint32_t> SamplerWords(Role role) {
    if (role == kLight)
        return {(1u << kSampAddressU) | (1u << kSampAddressV) | (1u << kSampMag) | (1u << kSampMin) | (1u << kSampMip),
                kAddressClamp, kAddressClamp, kFilterLinear, kFilterLinear, kFilterLinear};
    return {(1u << kSampMag) | (1u << kSampMin) | (1u << kSampMip), kFilterLinear, kFilterLinear, kFilterLinear};
}

std::vector<uint8_t> Build(TrnDataBlock block, bool cubeLast) {
    const Shape s = ShapeOf(block);
    const std::vector<Role> roles = Roles(s);
    GrMatDx9sChunk chunk;
    for (uint32_t t = 0; t < roles.size(); ++t) chunk.samplers.push_back({t, SamplerWords(roles[t])});

    // The base pass: the generated vertex processing lights and passes the sets on.
    if (s.high)
        chunk.programs.push_back(s.variant ? Program(kHidata2Ps, std::size(kHidata2Ps))
                                           : Program(kHidataPs, std::size(kHidataPs)));
    else
        chunk.programs.push_back(s.variant ? Program(kLodata2Ps, std::size(kLodata2Ps))
                                           : Program(kLodataPs, std::size(kLodataPs)));
    if (s.shine == 1) {
        chunk.programs.push_back(Program(kBumpPs, std::size(kBumpPs)));
        chunk.programs.push_back(Program(kBumpdataVs, std::size(kBumpdataVs),
                                         {{"grViewProj", Reg(0, 4)},
                                          {"grView", Reg(4, 3)},
                                          {"grCameraPosition", Reg(7, 1)},
                                          {"grHazeParams", Reg(8, 1)},
                                          {"trnShinyHeight", Reg(9, 1)},
                                          {"trnShinyStrength", Reg(10, 1)},
                                          {"trnNScale", Reg(11, 1)},
                                          {"trnShinyScale", Reg(12, 1)}}));
    } else if (s.shine == 2) {
        chunk.programs.push_back(Program(kReflectPs, std::size(kReflectPs)));
        chunk.programs.push_back(Program(kReflectdataVs, std::size(kReflectdataVs),
                                         {{"grViewProj", Reg(0, 4)},
                                          {"grView", Reg(4, 3)},
                                          {"grCameraPosition", Reg(7, 1)},
                                          {"grHazeParams", Reg(8, 1)},
                                          {"trnShinyHeight", Reg(9, 1)},
                                          {"trnShinyStrength", Reg(10, 1)}}));
    }
    const uint32_t programs = static_cast<uint32_t>(chunk.programs.size());
    GrMatDx9sPass base;
    base.pixel = 0;
    base.vertex = programs;  // past the programs: generated
    base.keyFlags = kKeySunAndAmbient;
    const uint32_t baseTextures = s.high ? 4 : 2;
    for (uint32_t t = 0; t < baseTextures; ++t) {
        base.samplers.push_back(t);
        // High detail: the three atlas sets and the light's own; otherwise one set.
        base.codes.push_back(s.high ? t : 0);
        base.selectors.push_back(kNoTransform);
    }
    GrMatDx9sTechnique technique{s.shine ? "high" : "medium", 0x101, 0x101, {base}};
    if (s.shine) {
        GrMatDx9sPass shine;
        shine.pixel = 1;
        shine.vertex = 2;
        shine.passFlags = kPassFogBlack;
        shine.render = {(1u << kRsSrcBlend) | (1u << kRsDestBlend) | (1u << kRsAlphaBlendEnable), 0, kBlendOne,
                        kBlendOne, 1};
        const uint32_t cube = static_cast<uint32_t>(roles.size() - 1);
        if (s.shine == 1)
            shine.samplers = {cube - 1, cube - 1, cube - 1, cube};
        else
            shine.samplers = {cube};
        technique.passes.push_back(shine);
    }
    chunk.techniques.push_back(technique);

    GrMatWriterDesc d;
    d.header.texArrayRange = s.high ? 4 : 1;
    d.header.textureCount = static_cast<uint8_t>(roles.size());
    d.header.flags = kFileLit;
    if (s.shine && cubeLast) d.header.cubeMask = static_cast<uint16_t>(1u << (roles.size() - 1));
    // Without programs the stages draw the tiles (or the colour texture) lit by the
    // device, without the light texture.
    const uint32_t layers = s.high ? 3 : 1;
    for (uint32_t t = 0; t < layers; ++t) {
        GrMatWriterStage stage;
        stage.op = t ? kFileOpBlendByAlpha : kFileOpSelect;
        stage.texArray = static_cast<int32_t>(t);
        stage.stageFlags = t ? 0 : s.variant ? kFileStageLitTwice : kFileStageLit;
        stage.texture = static_cast<int32_t>(t);
        d.stages.push_back(stage);
    }
    d.withShader = true;
    d.shader = GrMatWriteDx9sPayload(chunk);
    return GrMatWrite(d);
}

}  // namespace

uint32_t TrnDataTextureCount(TrnDataBlock block) { return static_cast<uint32_t>(Roles(ShapeOf(block)).size()); }

const std::vector<uint8_t>& TrnDataBytes(TrnDataBlock block, bool cubeLast) {
    static std::array<std::vector<uint8_t>, 2 * TrnDataBlockCount> made;
    const auto i = static_cast<uint32_t>(block);
    ED_ASSERT(i < TrnDataBlockCount);
    // Base blocks have no cube texture: one form serves both.
    const bool cube = cubeLast && ShapeOf(block).shine != 0;
    std::vector<uint8_t>& bytes = made[2 * i + (cube ? 1 : 0)];
    if (bytes.empty()) bytes = Build(block, cube);
    return bytes;
}

Handle TrnDataMaterial(TrnDataBlock block, const Handle textures[], uint32_t flags) {
    const uint32_t count = TrnDataTextureCount(block);
    for (uint32_t t = 0; t < count; ++t)
        if (!textures[t]) return nullptr;
    const bool cube = GrTextureGetKind(GrTextureFromHandle(textures[count - 1])) == 2;
    const std::vector<uint8_t>& bytes = TrnDataBytes(block, cube);
    return GrMaterialCreateFromData(static_cast<uint32_t>(bytes.size()), bytes.data(), count, textures, 0, nullptr,
                                    flags);
}

TrnProgramText TrnDataProgramTextOf(uint32_t index) {
    ED_ASSERT(index < TrnDataProgramCount);
    return kDataTexts[index];
}
