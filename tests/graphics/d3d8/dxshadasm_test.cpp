/*
 * Compares generated and linked Direct3D 8 shaders, as disassembled text, with the exact
 * instructions expected. A DxShadKey is turned into tokens, a list that pairs registers with
 * constant ids, and flags naming the matrices involved. Linking starts from a material's own
 * program instead, whose constant numbers are indexes into a table of names, and gives those names
 * real registers. The text pins instruction order and the choice of temporaries, so a change to
 * either shows up here.
 */
#include "graphics/d3d8/dxshadasm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "oslayer/d3d/d3dshader.h"
#include "graphics/d3d8/dxkey.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

DxShadKey Key(uint32_t layout, uint32_t dir, uint32_t point, uint32_t fog = 0) {
    return DxTestKey(layout, dir, point, fog);
}

std::string Text(const std::vector<uint32_t>& tokens) {
    std::string text, error;
    EXPECT_TRUE(D3dShaderDisassemble(tokens.data(), uint32_t(tokens.size()), &text, &error)) << error;
    return text;
}

// Keeps the order of the list, so comparing the string also checks how the registers are sorted.
std::string Regs(const std::vector<DxShadConst>& list) {
    std::string s;
    for (const DxShadConst& c : list) s += "c" + std::to_string(c.reg) + "=" + std::to_string(c.id) + " ";
    return s;
}

std::string Generate(const DxShadKey& key, uint32_t caps = 0, std::vector<DxShadConst>* list = nullptr,
                     uint32_t* flags = nullptr) {
    std::vector<uint32_t> tokens;
    std::vector<DxShadConst> own;
    const uint32_t f = DxShadAsmGenerate(caps, key, true, &tokens, list ? list : &own);
    if (flags) *flags = f;
    return Text(tokens);
}

TEST(DxShadAsm, OneDirectionalLightWithLinearFog) {
    std::vector<DxShadConst> list;
    uint32_t flags = 0;
    EXPECT_EQ(Generate(Key(0x12, 1, 0, 0), 0, &list, &flags),
              "vs_1_1\n"
              "dp4 oPos.x, v0, c0\ndp4 oPos.y, v0, c1\ndp4 oPos.z, v0, c2\ndp4 oPos.w, v0, c3\n"
              "dp3 r0.x, v3, c4\ndp3 r0.y, v3, c5\ndp3 r0.z, v3, c6\n"
              "dp3 r0.w, r0, r0\nrsq r0.w, r0.w\nmul r0.xyz, r0, r0.w\n"
              "dp3 r1, r0, -c18\nmax r1, r1, c71.x\nmul r2, r1, c26\n"
              "add oD0, r2, c17\n"
              "dp4 r1.z, v0, c12\nmad oFog.x, -r1.z, c67.z, c67.w\n");
    // Ids below 75 name their own register, so both numbers agree. Of the world-view rows only c12
    // is listed, because linear fog needs nothing but the view depth, yet the flags still ask for
    // that matrix.
    EXPECT_EQ(Regs(list), "c0=0 c1=1 c2=2 c3=3 c4=4 c5=5 c6=6 c12=12 c17=17 c18=18 c26=26 c67=67 c71=71 ");
    EXPECT_EQ(flags, uint32_t{DxMatWorldViewProj | DxMatWorld | DxMatWorldView});
}

TEST(DxShadAsm, TextureCoordinateStages) {
    struct Case {
        uint32_t layout, code1;
        const char* coords;
    };
    const Case cases[] = {
        {0x102, 1, "mov oT0.xy, v7\n"},                    // stage 1's set does not exist: skipped
        {0x102, 0, "mov oT0.xy, v7\nmov oT1.xy, v7\n"},  // both from set 0
        {0x202, 1, "mov oT0.xy, v7\nmov oT1.xy, v8\n"},
    };
    for (const Case& c : cases) {
        // Fog mode 2 writes no oFog, which leaves only the position and the coordinates in the
        // expected text.
        DxShadKey k = Key(c.layout, 0, 0, 2);
        k.codes[1] = c.code1;
        EXPECT_EQ(Generate(k),
                  std::string("vs_1_1\ndp4 oPos.x, v0, c0\ndp4 oPos.y, v0, c1\ndp4 oPos.z, v0, c2\n"
                              "dp4 oPos.w, v0, c3\n") + c.coords);
    }
    // A stage written after skipped ones fills the gap with zeros.
    DxShadKey gap = Key(0x102, 0, 0, 2);
    // Stage 3 reads set 0 while stages 1 and 2 still name sets 1 and 2, which this layout lacks.
    // Those two are therefore written from c71.z, whereas skipped stages with nothing after them
    // are left out.
    gap.codes[3] = 0;
    EXPECT_NE(Generate(gap).find("mov oT0.xy, v7\nmov oT1.xy, c71.z\nmov oT2.xy, c71.z\nmov oT3.xy, v7\n"),
              std::string::npos);
}

TEST(DxShadAsm, SkinningFarPlaneAndColours) {
    DxShadKey k = Key(0x1006 | 0x40, 0, 0, 2);
    // With farPlane the one dot product with c15 goes to both z and w, so z / w is 1 and c16 is
    // not read.
    k.farPlane = 1;
    uint32_t flags = 0;
    // The bone rows start at c75 and take three registers a bone, so an index scaled to 6 (bone 2)
    // reads c81 to c83. The fourth row is not stored; w is filled from c71.z.
    EXPECT_EQ(Generate(k, DxCapUByte4, nullptr, &flags),
              "vs_1_1\nmul r0.x, v2.x, c74.x\nmov a0.x, r0.x\n"
              "dp4 r0.x, v0, c[a0.x + 75]\ndp4 r0.y, v0, c[a0.x + 76]\ndp4 r0.z, v0, c[a0.x + 77]\n"
              "mov r0.w, c71.z\n"
              "dp4 oPos.x, r0, c13\ndp4 oPos.y, r0, c14\ndp4 oPos.zw, r0, c15\n"
              "mov oD0, v5\n");
    // The bones already lead to world space, so only the view-projection matrix is asked for.
    EXPECT_EQ(flags, uint32_t{DxMatViewProj});
    // Blend indices as a colour are read from z.
    EXPECT_NE(Generate(k, 0).find("mul r0.x, v2.z, c74.x\n"), std::string::npos);
}

TEST(DxShadAsm, PointLightsAndDualLight) {
    DxShadKey k = Key(0x12, 1, 2, 2);
    k.dualLight = 1;
    std::vector<DxShadConst> list;
    const std::string text = Generate(k, 0, &list);
    // rsq leaves 1 / distance in r3.w, which first normalises the direction and then weakens the
    // light; rcp turns it back into the distance for the range test. At distance 4 the light is
    // scaled by 0.25 and c34.w, and slt makes it zero unless 4 is below c42.w.
    const char* firstPoint =
        "dp4 r1.x, v0, c4\ndp4 r1.y, v0, c5\ndp4 r1.z, v0, c6\nmov r1.w, c71.z\n"
        "add r3, c34, -r1\ndp3 r3.w, r3, r3\nrsq r3.w, r3.w\nmul r3.xyz, r3, r3.w\ndp3 r4, r0, r3\n"
        "max r4, r4, c71.x\nmul r4, r4, r3.w\nrcp r3.w, r3.w\nmul r4, r4, c34.w\nslt r5.x, r3.w, c42.w\n"
        "mul r4, r4, r5.x\nmul r6, r4, c42\n";
    // r6 gathers the point lights apart from the directional sum in r2. The first colour gets both
    // and the second only r6, each with the ambient c17 added once.
    EXPECT_NE(text.find(firstPoint), std::string::npos) << text;
    EXPECT_NE(text.find("mad r6, r4, c43, r6\nadd r2, r2, r6\nadd oD0, r2, c17\nadd oD1, r6, c17\n"),
              std::string::npos)
        << text;
    // Where c35 is listed, equal positions mean that c42 and c43 follow it directly, with no
    // registers of unused lights between them.
    EXPECT_EQ(Regs(list).find("c35=35 c42=42 c43=43"), Regs(list).find("c35=35")) << Regs(list);
    // Without point lights the second colour is the ambient alone.
    DxShadKey dirOnly = Key(0x12, 1, 0, 2);
    dirOnly.dualLight = 1;
    EXPECT_NE(Generate(dirOnly).find("add oD0, r2, c17\nmov oD1, c17\n"), std::string::npos);
}

TEST(DxShadAsm, FogModes) {
    // Mode 1 computes three fog values and writes max(min(x, y), z): x from the view depth, y from
    // the world z, z from the view depth with c68.y. Values 0.8, 0.3 and 0.1 give 0.3; with 0.5 as
    // the last, the result is 0.5.
    EXPECT_NE(Generate(Key(0x2, 0, 0, 1)).find("dp4 r1.z, v0, c12\nmad r0.x, -r1.z, c67.z, c67.w\n"
                                                "dp4 r2.x, v0, c4\ndp4 r2.y, v0, c5\ndp4 r2.z, v0, c6\n"
                                                "mov r2.w, c71.z\nmad r0.y, -r2.z, c68.z, c68.w\n"
                                                "mov r0.w, c71.z\nmad r0.z, -r1.z, c68.y, r0.w\n"
                                                "min r0.x, r0.x, r0.y\nmax oFog.x, r0.x, r0.z\n"),
              std::string::npos)
        << Generate(Key(0x2, 0, 0, 1));
    DxShadKey distance = Key(0x2, 0, 0, 3);
    // Mode 3 uses the distance from the camera in place of the depth: a view position of (3, 0, 4)
    // gives 25 from dp3, 0.2 from rsq and 5 from rcp.
    EXPECT_NE(Generate(distance).find("dp4 r0.x, v0, c10\ndp4 r0.y, v0, c11\ndp4 r0.zw, v0, c12\n"
                                      "dp3 r0.w, r0, r0\nrsq r0.w, r0.w\nrcp r0.w, r0.w\n"
                                      "mad oFog.x, -r0.w, c67.z, c67.w\n"),
              std::string::npos)
        << Generate(distance);
    EXPECT_EQ(Generate(Key(0x2, 0, 0, 2)).find("oFog"), std::string::npos);
}

TEST(DxShadAsm, GeneratedCoordinatesAndTransforms) {
    DxShadKey k = Key(0x112, 0, 0, 2);
    k.codes[0] = 0x30000;  // reflection
    k.transforms[0] = 0x103;
    k.codes[1] = 0;
    k.transforms[1] = 2;
    const std::string text = Generate(k);
    // The first three instructions mirror r1 about the normal r2, as 2(r1.r2)r2 - r1: (1, 0, 1)
    // about (0, 0, 1) becomes (-1, 0, 1). The transform 0x103 is three rows plus the projected bit
    // 0x100, so the third row also goes to w, the divisor, and the whole register is written.
    EXPECT_NE(text.find("dp3 r3, -r1, r2\nadd r3, r3, r3\nmad r4, r2, -r3, -r1\n"
                        "mov r3.xyz, r4\nmov r3.w, c71.z\ndp4 r5.x, r3, c50\ndp4 r5.y, r3, c51\n"
                        "dp4 r5.zw, r3, c52\nmov oT0, r5\n"),
              std::string::npos)
        << text;
    // Each stage has four registers from c50 on, so stage 1 starts at 50 + 4 = c54. Stage 3 ends
    // at c65, and a block for stage 4 would run into the fog constants at c66.
    EXPECT_NE(text.find("mov r3.xy, v7\nmov r3.zw, c71.z\ndp4 r4.x, r3, c54\ndp4 r4.y, r3, c55\nmov oT1.xy, r4\n"),
              std::string::npos)
        << text;
    // Stage 4 has no transform constants: the transform is dropped, with a log line.
    DxShadKey late = Key(0x102, 0, 0, 2);
    late.codes[4] = 0;
    late.transforms[4] = 2;
    LogLines log(2);
    EXPECT_NE(Generate(late).find("mov oT4.xy, v7\n"), std::string::npos);
    const auto lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("stage 4 ignored"), std::string::npos);
}

// Every generated form is a program the layer accepts and translates.
TEST(DxShadAsm, GeneratedShadersDecodeAndTranslate) {
    for (uint32_t layout : {0x2u, 0x12u, 0x52u, 0x1016u, 0x1156u, 0x312u}) {
        for (uint32_t fog = 0; fog < 4; ++fog) {
            for (uint32_t lights : {0u, 1u, 3u}) {
                // Only layouts with bit 0x10 carry the normal that lighting reads, so the others
                // are tried unlit. As 3 % 3 is 0, the last count gives three directional lights
                // and no point light.
                DxShadKey k = Key(layout, (layout & 0x10) ? lights : 0, (layout & 0x10) ? lights % 3 : 0, fog);
                k.codes[2] = 0x10000;
                k.codes[3] = 0x20000;
                k.transforms[3] = 3;
                std::vector<uint32_t> tokens;
                std::vector<DxShadConst> list;
                DxShadAsmGenerate(DxCapUByte4, k, true, &tokens, &list);
                D3dShaderProgram p;
                std::string error, glsl;
                ASSERT_TRUE(D3dShaderDecode(tokens.data(), uint32_t(tokens.size()), true, &p, &error))
                    << std::hex << layout << " " << fog << " " << lights << ": " << error;
                EXPECT_TRUE(D3dShaderTranslate(p, D3dShaderGlslOptions(), &glsl, &error)) << error;
                // Strictly rising registers also prove that none is listed twice.
                for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1].reg, list[i].reg);
            }
        }
    }
    // The number of texture sets sits from bit 8 up: 0x802 asks for 8, while 0x312 above asks for
    // 3.
    EXPECT_FATAL(Generate(Key(0x802, 0, 0, 2)), "a layout with 8 or more texture sets");
}

// Blend indices read as a colour (i / 255) scaled by 768 land on 3i once the address
// register floors, for every index hardware blending is given (below 7) and up to 84.
TEST(DxShadAsm, BoneScaleOf768FloorsToThreeRowsAnIndex) {
    // The product is 3i + i / 85, so the excess stays below one up to i = 84 (252.99, floored to
    // 252). At 85 it would be exactly 256 instead of 255. A scale of 765 would leave no margin
    // against rounding down.
    for (uint32_t i = 0; i < 85; ++i) EXPECT_EQ(uint32_t(std::floor(float(i) / 255.0f * 768.0f)), 3 * i) << i;
}

uint32_t MaterialId(const char* name) { return strcmp(name, "foo") == 0 ? 5 : 2; }

// A name that is not an engine constant gets 96 plus the id from the callback: "foo" gives 96 + 5
// = 101. Matching is exact, so "grone" and "grLightDir1" fall through to the callback and give 96
// + 2 = 98.
TEST(DxShadAsm, NamesToIds) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"grWorldViewProjT0", 0}, {"grWorldT2", 6},      {"grViewT0", 7},      {"grWorldViewT1", 11},
        {"grViewProjT3", 16},     {"grLightAmbient", 17}, {"grLightDir0", 18}, {"grLightDirDiffuse0", 26},
        {"grTexTrans0T0", 50},    {"grTexTrans3T3", 65}, {"grFogColor", 66},   {"grFogParams", 67},
        {"grCamera", 69},         {"grConstColor", 70},  {"grZhot", 71},       {"grHalf", 72},
        {"grOne", 73},            {"foo", 101},          {"grone", 98},        {"grLightDir1", 98},
    };
    for (const auto& c : cases) EXPECT_EQ(DxShadAsmNameToId(c.first, &MaterialId), c.second) << c.first;
}

std::vector<uint32_t> Assemble(const char* text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(D3dShaderAssemble(text, &tokens, &error)) << error;
    return tokens;
}

TEST(DxShadAsm, LinksVertexProgramWithMacros) {
    // c0 names grOne, c1 "foo", c2 grWorldViewProjT0.
    std::vector<uint32_t> body = Assemble("vs_1_1\nmov r0, c0\nadd r0, r0, c1\ndp4 oPos.x, v0, c2\n");
    body.pop_back();  // the end token: macros follow
    // The macros expand where they stand, in this order: world position, fog, texture coordinates.
    // The last has no destination word; the 0xFFFF after it is the end token removed above.
    const std::vector<uint32_t> macros = {0xF002, 0x1, 0x80000000u | 0x000F0000u | 1u,  // P into r1 (r0 taken)
                                          0xF000, 0x3, 0x80000000u | 0x40000000u | 0x000F0000u | 1u,  // fog to oFog
                                          0xF001, 0x3, 0x0000FFFFu};
    body.insert(body.end(), macros.begin(), macros.end());
    const char* names[] = {"grOne", "foo", "grWorldViewProjT0"};
    // Taken only after the insert, which changes the size and may move the storage that data()
    // points to.
    const DxProgram program{body.data(), uint32_t(body.size()), names, 3, &MaterialId};
    DxShadKey key = Key(0x102, 0, 0, 0);
    key.program = 7;
    std::vector<uint32_t> tokens;
    std::vector<DxShadConst> list;
    uint32_t flags = 0;
    ASSERT_TRUE(DxShadAssemble(0, key, true, &program, &tokens, &list, &flags));
    // Fog works in r2 because the program uses r0 and the first macro r1. The id of foo is 101,
    // past the 75 registers below the bones, so it goes to 101 mod 75 = c26.
    EXPECT_EQ(Text(tokens),
              "vs_1_1\nmov r0, c73\nadd r0, r0, c26\ndp4 oPos.x, v0, c0\n"
              "dp4 r1.x, v0, c4\ndp4 r1.y, v0, c5\ndp4 r1.z, v0, c6\nmov r1.w, c71.z\nmov r1, r1\n"
              "dp4 r2.z, v0, c12\nmad oFog.x, -r2.z, c67.z, c67.w\n"
              "mov oT0.xy, v7\n");
    EXPECT_EQ(Regs(list), "c0=0 c4=4 c5=5 c6=6 c12=12 c26=101 c67=67 c71=71 c73=73 ");
    EXPECT_EQ(flags, uint32_t{DxMatWorldViewProj | DxMatWorld | DxMatWorldView});
}

TEST(DxShadAsm, LinksPixelProgramToEightRegisters) {
    const std::vector<uint32_t> body = Assemble("ps_1_1\ntex t0\nmul r0, t0, c0\nadd r0, r0, c1\nmad r0, r0, c2, c0\n");
    const char* names[] = {"grOne", "foo", "grConstColor"};
    const DxProgram program{body.data(), uint32_t(body.size()), names, 3, &MaterialId};
    std::vector<uint32_t> tokens;
    std::vector<DxShadConst> list;
    ASSERT_TRUE(DxShadAsmLinkPixel(program, &tokens, &list));
    // 73 mod 8 = 1; foo (101) mod 8 = 5; grConstColor (70) mod 8 = 6.
    EXPECT_EQ(Text(tokens), "ps_1_1\ntex t0\nmul r0, t0, c1\nadd r0, r0, c5\nmad r0, r0, c6, c1\n");
    // The program reads grOne in two places, but it is listed once.
    EXPECT_EQ(Regs(list), "c1=73 c5=101 c6=70 ");
}

TEST(DxShadAsm, TakenRegistersGoToTheLowestFree) {
    // grOne (73) and a material constant whose id is 148 (148 mod 75 = 73) collide.
    const std::vector<uint32_t> body = Assemble("vs_1_1\nmov r0, c0\nadd oPos, r0, c1\n");
    const char* names[] = {"grOne", "bar"};
    // The callback's 52 becomes id 96 + 52 = 148.
    const DxProgram program{body.data(), uint32_t(body.size()), names, 2,
                            [](const char*) -> uint32_t { return 52; }};
    DxShadKey key = Key(0x2, 0, 0, 2);
    key.program = 1;
    std::vector<uint32_t> tokens;
    std::vector<DxShadConst> list;
    uint32_t flags = 0;
    ASSERT_TRUE(DxShadAsmLinkVertex(0, key, false, program, &tokens, &list, &flags));
    // grOne keeps c73 and the other constant moves to c0. The c0 in the program text is an index
    // into the names and does not reserve that register.
    EXPECT_EQ(Regs(list), "c0=148 c73=73 ");
}

TEST(DxShadAsm, MalformedProgramsFailWithALogLine) {
    const std::vector<uint32_t> good = Assemble("vs_1_1\nmov oPos, c0\n");
    const char* names[] = {"grOne"};
    std::vector<uint32_t> wrongVersion = good;
    wrongVersion[0] = 0xFFFE0200u;
    std::vector<uint32_t> noEnd = good;
    noEnd.pop_back();
    std::vector<uint32_t> pastNames = good;
    // The word before the end token is the source operand c0, so setting its low bits turns it
    // into c3.
    pastNames[pastNames.size() - 2] |= 3;  // constant index 3 of one name
    DxShadKey key = Key(0x2, 0, 0, 2);
    key.program = 1;
    for (const auto* tokens : {&wrongVersion, &noEnd, &pastNames}) {
        const DxProgram program{tokens->data(), uint32_t(tokens->size()), names, 1, &MaterialId};
        std::vector<uint32_t> out;
        std::vector<DxShadConst> list;
        uint32_t flags = 0;
        LogLines log(2);
        EXPECT_FALSE(DxShadAsmLinkVertex(0, key, true, program, &out, &list, &flags));
        // Taken before the pixel linker runs, so only the vertex linker's line is counted. The
        // pixel linker must refuse all three as well, each of which starts with a vertex shader
        // version word.
        EXPECT_EQ(log.Take().size(), 1u);
        EXPECT_FALSE(DxShadAsmLinkPixel(program, &out, &list));
    }
}

}  // namespace
