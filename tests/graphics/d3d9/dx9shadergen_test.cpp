#include "graphics/d3d9/dx9shadergen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oslayer/d3d/d3dshader.h"
#include "support/loglines.h"

namespace {

struct Generated {
    std::vector<uint32_t> tokens, constants;
    std::string text;
};

Generated Gen(uint32_t key, uint32_t layout, std::vector<uint32_t> codes = {}, uint32_t bones = 14) {
    Generated g;
    Dx9ShaderGenRun(&g.tokens, &g.constants, key, layout, uint32_t(codes.size()), codes.data(), bones);
    std::string error;
    EXPECT_TRUE(D3dShaderDisassemble(g.tokens.data(), uint32_t(g.tokens.size()), &g.text, &error)) << error;
    return g;
}

bool Has(const Generated& g, const std::string& line) { return g.text.find(line + "\n") != std::string::npos; }
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

constexpr uint32_t kFogNone = 0x80, kHaze = 0x40;
constexpr uint32_t kXyz = 0x2, kNormal = 0x10, kSkinned = 0x6, kOneSet = 0x100, kTwoSets = 0x200;

// The hand-written stream the layer's own tests pin: position, view depth, linear fog.
TEST(Dx9ShaderGen, KeyZeroIsTheHandWrittenStream) {
    const std::vector<uint32_t> want = {
        0xFFFE0101u,
        0x0000001Fu, 0x80000000u, 0x900F0000u,
        0x00000014u, 0xC00F0000u, 0x90E40000u, 0xA0E40000u,
        0x00000009u, 0x80040000u, 0x90E40000u, 0xA0E40007u,
        0x00000004u, 0xC00F0001u, 0x81AA0000u, 0xA0AA0004u, 0xA0FF0004u,
        0x0000FFFFu,
    };
    const Generated g = Gen(0, kXyz);
    EXPECT_EQ(g.tokens, want) << g.text;
    // grWorldViewProj c0-c3, grHazeParams c4, grWorldView c5-c7, in order of first use.
    EXPECT_EQ(g.constants, (std::vector<uint32_t>{5, 0 + (4 << 16), 52, 4 + (1 << 16), 4, 5 + (3 << 16)}));
}

TEST(Dx9ShaderGen, EqualLiteralsShareOneRegister) {
    // Colour output of set 0 (0.5 twice), then a projected set with a 2D transform (1.0 once).
    const Generated g = Gen(0, kXyz | kTwoSets, {0x20000, 0x8101});
    EXPECT_EQ(Count(g.text, "def "), 1u) << g.text;
    // Constants: c0-c3 position, c4-c6 the transform, c7 haze, c8-c10 world-view: literals at c11.
    EXPECT_TRUE(Has(g, "def c11, 0.5, 1, 0, 0")) << g.text;
    EXPECT_TRUE(Has(g, "mad oD0, v7, c11.x, c11.x")) << g.text;
    EXPECT_TRUE(Has(g, "mov r0.zw, c11.y")) << g.text;
    EXPECT_EQ(g.tokens[1], 0x51u);  // the def follows the version token
}

TEST(Dx9ShaderGen, SkinnedShadersKeepBonesAtC53) {
    const Generated g = Gen(0x100 | 0x1 | kFogNone, kSkinned | kNormal, {}, 14);
    EXPECT_TRUE(Has(g, "dcl_blendindices v1")) << g.text;
    EXPECT_TRUE(Has(g, "mul r0.x, v1.z, c7.x")) << g.text;  // 768.0
    EXPECT_TRUE(Has(g, "mov a0.x, r0.x")) << g.text;
    EXPECT_TRUE(Has(g, "m4x3 r0.xyz, v0, c[a0.x + 53]")) << g.text;
    EXPECT_TRUE(Has(g, "def c7, 768, 1, 0, 0")) << g.text;
    bool bones = false;
    for (size_t i = 0; i + 1 < g.constants.size(); i += 2)
        if (g.constants[i] == 53) {
            bones = true;
            EXPECT_EQ(g.constants[i + 1], 53u + ((3u * 14u) << 16));
        }
    EXPECT_TRUE(bones);
}

// Mend: literal registers that would reach c53 in a skinned shader go after the bones.
TEST(Dx9ShaderGen, SkinnedLiteralsNeverOverlapTheBones) {
    // 7 directional and 7 point lights (28), ambient, view-projection (4), five 2D
    // transforms (15), grView for the view position (3), the camera and linear fog:
    // 53 registers before the literals.
    std::vector<uint32_t> codes(5, 0x8000);
    codes.push_back(0x2C);  // position, view space
    codes.push_back(0x38);  // eye vector, world space
    const Generated g = Gen(0x100 | 0x3F, kSkinned | kNormal | kOneSet, codes, 14);
    EXPECT_TRUE(Has(g, "def c95, 768, 1, 0, 0")) << g.text;
    EXPECT_EQ(Count(g.text, "def "), 1u);
}

TEST(Dx9ShaderGen, MissingSetWritesZerosAndLaterCodesRun) {
    const Generated g = Gen(kFogNone, kXyz | kOneSet, {3, 0, 0xFFFFFFFFu, 0x20002});
    EXPECT_TRUE(Has(g, "mov oT0.xy, c4.x")) << g.text;
    EXPECT_TRUE(Has(g, "mov oT1.xy, v7")) << g.text;
    EXPECT_TRUE(Has(g, "mov oT2.xy, c4.x")) << g.text;
    EXPECT_TRUE(Has(g, "mov oD0, c4.x")) << g.text;
}

TEST(Dx9ShaderGen, UnhandledVectorLogsAndUsesZero) {
    LogLines log(2);
    const Generated g = Gen(kFogNone, kXyz | kNormal, {0x08, 0x2A});
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Unhandled vector / space combination 8, 0.",
                                                    "Unhandled vector / space combination 10, 2."}));
    EXPECT_TRUE(Has(g, "mov oT0.xy, c4.x")) << g.text;
    EXPECT_TRUE(Has(g, "mov oT1.xyz, c4.x")) << g.text;
}

// The lighting formula's instructions for one directional and one point light into oD0.
TEST(Dx9ShaderGen, OneDirectionalAndOnePointLight) {
    const Generated g = Gen(0x100 | 0x08 | 0x01 | kFogNone, kXyz | kNormal);
    const char* want =
        "vs_1_1\n"
        "def c12, 0, 1, 0, 0\n"
        "dcl_position v0\n"
        "dcl_normal v2\n"
        "m4x4 oPos, v0, c0\n"
        "mov r0, c4\n"
        "m3x3 r1.xyz, v2, c5\n"
        "dp3 r1.w, r1, r1\n"
        "rsq r1.w, r1.w\n"
        "mul r1.xyz, r1, r1.w\n"
        "dp3 r2.x, r1, -c8\n"
        "max r2.x, r2.x, c12.x\n"
        "mad r0, r2.x, c9, r0\n"
        "m4x3 r2.xyz, v0, c5\n"
        "mov r2.w, c12.y\n"
        "add r3, c10, -r2\n"
        "dp3 r3.w, r3, r3\n"
        "rsq r3.w, r3.w\n"
        "mul r3.xyz, r3, r3.w\n"
        "dp3 r4, r1, r3\n"
        "max r4, r4, c12.x\n"
        "mul r4, r4, r3.w\n"
        "rcp r3.w, r3.w\n"
        "mul r4, r4, c10.w\n"
        "slt r5.x, r3.w, c11.w\n"
        "mul r4, r4, r5.x\n"
        "mad r0, r4, c11, r0\n"
        "mov oD0.xyz, r0\n"
        "mov oD0.w, c12.y\n";
    EXPECT_EQ(g.text, want);
}

TEST(Dx9ShaderGen, HazeUsesDepthAndHeight) {
    const Generated g = Gen(kHaze, kXyz);
    EXPECT_TRUE(Has(g, "max oFog, r2.x, r2.z")) << g.text;
    EXPECT_TRUE(Has(g, "min r2.x, r2.x, r2.y")) << g.text;
    EXPECT_TRUE(Has(g, "dp4 r1.z, r0, c10")) << g.text;  // row 2 of grView, P being there
    EXPECT_TRUE(Has(g, "mad r2.y, -r0.z, c11.z, c11.w")) << g.text;
}

}  // namespace
