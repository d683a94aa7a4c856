/*
 * Drives the Direct3D 8 shader constant and shader cache code against a recording layer and
 * compares the calls it makes. A test fills in the caps, the callbacks or both before it creates
 * the device, clears the call log, then requests shaders or uploads and reads the log. Vertex
 * shaders are requested by key, while pixel programs come in through engine callbacks that read
 * file-level globals. Those globals outlive a test, so a test that uses them must fill or clear
 * them first.
 */
#include "graphics/d3d8/dxshadconst.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/d3d8/dxkey.h"
#include "support/fatal.h"
#include "oslayer/d3d/d3dshader.h"
#include "support/loglines.h"

namespace {

class DxShadConstTest : public Dx8Test {
protected:
    // The caps go into config before Create, because the device is built from them. The two
    // version words are the Direct3D tokens for vs 1.1 and ps 1.1.
    DxDevice* Make(uint32_t declTypes = 0) {
        config.caps.vertexShaderVersion = 0xFFFE0101u;
        config.caps.pixelShaderVersion = 0xFFFF0101u;
        config.caps.declTypes = declTypes;
        return DxDev(Create());
    }
};

DxShadKey Key(uint32_t layout, uint32_t dir, uint32_t point, uint32_t fog = 0) {
    return DxTestKey(layout, dir, point, fog);
}

TEST_F(DxShadConstTest, Presets) {
    struct Case {
        uint32_t declTypes;
        float boneScale;
    };
    // The two cases differ only in register 74: without UBYTE4 declarations the expected scale is
    // 768, which is 256 times the 3 expected with them.
    for (const Case& c : {Case{0, 768.0f}, Case{D3dDtCapsUByte4, 3.0f}}) {
        DxDevice* dev = Make(c.declTypes);
        const float* v70 = DxShadConstant(dev, 70);
        const float* v71 = DxShadConstant(dev, 71);
        const float* v72 = DxShadConstant(dev, 72);
        const float* v73 = DxShadConstant(dev, 73);
        const float* v74 = DxShadConstant(dev, 74);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(v70[i], 1.0f);
            EXPECT_EQ(v72[i], 0.5f);
            EXPECT_EQ(v73[i], 1.0f);
            EXPECT_EQ(v74[i], c.boneScale);
        }
        EXPECT_EQ(std::vector<float>(v71, v71 + 4), (std::vector<float>{0, 0.5f, 1, 2}));
        // 95 is the last readable register and holds zero here. 96 is one past the end and gives
        // null instead of a pointer outside the table.
        EXPECT_EQ(DxShadConstant(dev, 95)[0], 0.0f);
        EXPECT_EQ(DxShadConstant(dev, 96), nullptr);
        // The device has to go before the next pass, which creates another one with different
        // caps.
        Destroy(0);
    }
}

TEST_F(DxShadConstTest, ShadersAreMadeOncePerKey) {
    DxDevice* dev = Make();
    ClearCalls();
    const DxShadEntry* a = DxShadCreate(dev, Key(0x12, 1, 0), true);
    const DxShadEntry* again = DxShadCreate(dev, Key(0x12, 1, 0), true);
    EXPECT_EQ(a, again);
    DxShadCreate(dev, Key(0x12, 2, 0), true);
    DxShadCreate(dev, Key(0x12, 1, 0), true);
    // Four requests use two keys, so two shaders are created. Binding follows changes of key: the
    // first request binds, the repeat does not, and the switch to the second key and back binds
    // twice more, which makes three.
    EXPECT_EQ(CallCount("CreateVertexShader8("), 2u);
    EXPECT_EQ(CallCount("SetVertexShader8("), 3u);
    EXPECT_EQ(DxShadEntryCount(dev), 2u);
    EXPECT_EQ(a->matrixFlags, uint32_t{DxMatWorldViewProj | DxMatWorld | DxMatWorldView});
    // After a batch forgot the bound shader, the same key binds it again.
    DxShadForgetVertexShader(dev);
    ClearCalls();
    EXPECT_EQ(DxShadCreate(dev, Key(0x12, 1, 0), true), a);
    EXPECT_EQ(CallCount("SetVertexShader8("), 1u);
    DxShadShutdown(dev);
    EXPECT_EQ(DxShadEntryCount(dev), 0u);
    EXPECT_EQ(CallCount("DeleteVertexShader8("), 2u);
}

TEST_F(DxShadConstTest, RefusedKeysAreLoweredThenFatal) {
    DxDevice* dev = Make();
    // Two refusals: 2 point lights, then 1, then 0 is made.
    D3dRecInject(Layer(), "CreateVertexShader8", D3dErrInvalidCall, 2);
    ClearCalls();
    EXPECT_NE(DxShadCreate(dev, Key(0x12, 1, 2), true), nullptr);
    // Two refused attempts and the one that succeeds make three creations for one request.
    EXPECT_EQ(CallCount("CreateVertexShader8("), 3u);
    // Refused every time: one directional light is the floor.
    D3dRecInject(Layer(), "CreateVertexShader8", D3dErrInvalidCall, 10);
    ClearCalls();
    LogLines log(2);
    DxShadKey key = Key(0x12, 1, 2);
    // Entry 1 gets values unlike its neighbours, so the second bracket of the logged key shows
    // that codes and transforms are printed as pairs.
    key.codes[1] = 0x10000;
    key.transforms[1] = 2;
    EXPECT_FATAL(DxShadCreate(dev, key, true), nullptr);
    // The ten injected refusals are not used up. The attempts stop after 2, 1 and 0 point lights,
    // with the directional light still in the key, and then the request is fatal.
    EXPECT_EQ(CallCount("CreateVertexShader8("), 3u);
    const auto lines = log.Take();
    ASSERT_GE(lines.size(), 2u);
    // The log names the key as it was requested, with 2 point lights, and not the lowered key that
    // failed last.
    EXPECT_EQ(lines[0], "Error creating shader: 0x12 fvf, 1 dir lights, 2 point lights, haze mode: 0, dual light: "
                        "off, skinned: false");
    EXPECT_EQ(lines[1], "[0x0 0x0] [0x10000 0x2] [0x2 0x0] [0x3 0x0] [0x4 0x0] [0x5 0x0] [0x6 0x0] ");
    // Three of the ten refusals were consumed, so the rest are cancelled here; otherwise they
    // would hit later shader creations.
    D3dRecInject(Layer(), "CreateVertexShader8", D3dOk, 0);
}

// Has a value for id 5 only. For other ids it returns false and leaves out unwritten, so the
// caller has to supply the zeros itself.
bool Material(void*, uint32_t id, float out[4]) {
    if (id != 5) return false;
    for (uint32_t i = 0; i < 4; ++i) out[i] = 9;
    return true;
}

TEST_F(DxShadConstTest, UploadsInRunsOfAtMostFifteen) {
    DxDevice* dev = Make();
    DxShadEntry entry;
    for (uint32_t r = 0; r < 20; ++r) entry.constants.push_back({r, r});
    entry.constants.push_back({DxConstIds + 5, 30});  // a material constant with a value
    entry.constants.push_back({DxConstIds + 6, 31});  // and one without: zeros
    // Register 15 gets its own value because the log prints just the first register of a run. The
    // fours prove that the second run starts at 15.
    const float row[4] = {4, 4, 4, 4};
    DxShadSetConstant(dev, 15, row);
    ClearCalls();
    const DxConstSource source{&Material, nullptr};
    DxShadUploadVertexConstants(dev, entry, source);
    // Twenty registers split into 0 to 14 and 15 to 19 because a run stops at fifteen. The gap
    // after 19 forces a third run for 30 and 31.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetVertexShaderConstantF(0, 0 0 0 0, 15)",
                                                 "SetVertexShaderConstantF(15, 4 4 4 4, 5)",
                                                 "SetVertexShaderConstantF(30, 9 9 9 9, 2)"}));
    // Sent values are kept: the same upload sends nothing.
    ClearCalls();
    DxShadUploadVertexConstants(dev, entry, source);
    EXPECT_TRUE(Calls().empty());
    // Registers 1 and 2 are neighbours but go out as two calls: pixel constants are not joined
    // into runs as the vertex constants are.
    DxShadUploadPixelConstants(dev, {{DxConstOne, 1}, {DxConstIds + 5, 2}}, source);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetPixelShaderConstantF(1, 1 1 1 1, 1)",
                                                 "SetPixelShaderConstantF(2, 9 9 9 9, 1)"}));
}

std::vector<uint32_t> g_pixelProgram;
const char* const kPixelNames[] = {"grConstColor"};
std::vector<std::pair<uint32_t, uint32_t>> g_marked;
// Hands out pointers into g_pixelProgram without copying, so a test can change what the next
// program is made from by editing the vector. The size is in bytes, four for each token.
void PartA(uint32_t, uint32_t* size, const uint8_t** code, uint32_t* count, const char* const** names) {
    *size = uint32_t(g_pixelProgram.size() * 4);
    *code = reinterpret_cast<const uint8_t*>(g_pixelProgram.data());
    *count = 1;
    *names = kPixelNames;
}
void Mark(uint32_t, uint32_t type, uint32_t id) { g_marked.emplace_back(type, id); }

TEST_F(DxShadConstTest, PixelProgramsAreLinkedAndMadeOnce) {
    std::string error;
    ASSERT_TRUE(D3dShaderAssemble("ps_1_1\ntex t0\nmul r0, t0, c0\n", &g_pixelProgram, &error)) << error;
    callbacks.DdiGetMaterialPartA = &PartA;
    callbacks.DdiMarkResident = &Mark;
    g_marked.clear();
    DxDevice* dev = Make();
    ClearCalls();
    const std::vector<DxShadConst>* constants = nullptr;
    ASSERT_TRUE(DxShadBindPixelProgram(dev, 4, &constants));
    ASSERT_TRUE(DxShadBindPixelProgram(dev, 4, &constants));
    EXPECT_EQ(CallCount("CreatePixelShader("), 1u);
    EXPECT_EQ(CallCount("SetPixelShader("), 1u);
    ASSERT_EQ(constants->size(), 1u);
    EXPECT_EQ((*constants)[0].reg, 70u % 8);
    // The program was bound twice but is marked resident once, when it was made. The release
    // further down uses the same pair, type 9 and id 4.
    EXPECT_EQ(g_marked, (std::vector<std::pair<uint32_t, uint32_t>>{{9, 4}}));
    ASSERT_TRUE(DxShadBindPixelProgram(dev, -1, &constants));  // no program: cleared
    EXPECT_EQ(CallCount("SetPixelShader("), 2u);
    // Releasing drops the cached shader, so binding id 4 again has to create it a second time.
    DxShadReleaseProgram(dev, 9, 4);
    ASSERT_TRUE(DxShadBindPixelProgram(dev, 4, &constants));
    EXPECT_EQ(CallCount("CreatePixelShader("), 2u);
    // A program that is not ps.1.1 fails its pass with a log line.
    g_pixelProgram[0] = 0xFFFF0104u;
    LogLines log(2);
    EXPECT_FALSE(DxShadBindPixelProgram(dev, 5, &constants));
    EXPECT_EQ(log.Take().size(), 2u);
    // Program 4 is still cached, yet its bind fails once the capability bit is gone, so the
    // capability counts even for programs that already exist.
    dev->adapter.caps &= ~uint32_t{GrCapPs11};
    EXPECT_FALSE(DxShadBindPixelProgram(dev, 4, &constants));
}

}  // namespace
