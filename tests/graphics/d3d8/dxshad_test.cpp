// Direct3D 8 material passes: the pass words built from stage records, PrepareMaterial
// (command 32) with its budget loop and validation, and applying a pass with and
// without a vertex shader, over the recording layer.
#include "graphics/d3d8/dxshad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/material/grmatstages.h"
#include "oslayer/d3d/d3d8.h"

namespace {

// Records of one texture stage: args, colour op, alpha op, flags, texture, source, transform.
GrStageRecord ShadStage(int32_t colourOp, int32_t flags = 0, int32_t texture = 0, int32_t source = 0,
                        int32_t transform = -1) {
    return {{0x1, colourOp, 16, flags, texture, source, transform, -1, -1}};
}
GrStageRecord ShadBlend(int32_t op = 0, int32_t pixel = -1, int32_t vertex = -1) {
    return {{0, op, 24, 0, -1, 0, -1, pixel, vertex}};
}

// Materials by id: their passes; "grows" materials answer as many modulate stages as
// the room allows. Every room asked for is recorded.
struct ShadMaterials {
    std::map<uint32_t, std::vector<std::vector<GrStageRecord>>> passes;
    std::vector<uint32_t> rooms;
    std::vector<uint32_t> resident;
    uint32_t grows = 0;
    bool engine = false;  // the engine's own stage descriptions answer instead
};
ShadMaterials g_shad;

bool ShadGetPass(uint32_t id, uint32_t pass, uint32_t counts[], GrStageRecord out[], uint32_t* flags, bool* last) {
    if (g_shad.engine) return GrMaterialDdiGetPass(id, pass, counts, out, flags, last);
    g_shad.rooms.push_back(counts[pass]);
    *flags = 0;
    if (id == g_shad.grows) {
        const uint32_t n = counts[pass];
        for (uint32_t s = 0; s + 1 < n; ++s) out[s] = ShadStage(3, 0, int32_t(s), int32_t(s));
        out[n - 1] = ShadBlend();
        *last = true;
        return true;
    }
    auto it = g_shad.passes.find(id);
    if (it == g_shad.passes.end() || pass >= it->second.size()) return false;
    const auto& records = it->second[pass];
    counts[pass] = static_cast<uint32_t>(records.size());
    std::copy(records.begin(), records.end(), out);
    *last = pass + 1 == it->second.size();
    return true;
}
void ShadMarkResident(uint32_t, uint32_t type, uint32_t id) { g_shad.resident.push_back(type << 16 | id); }

class DxShad : public Dx8Test {
protected:
    DxDevice* dev = nullptr;
    void SetUp() override {
        Dx8Test::SetUp();
        g_shad = ShadMaterials{};
        callbacks.DdiGetMaterialPass = &ShadGetPass;
        callbacks.DdiMarkResident = &ShadMarkResident;
        dev = DxDev(Create());
        ClearCalls();
    }
    uint32_t Prepare(uint32_t id) {
        DdiPrepareMaterialCmd cmd{{sizeof cmd, DdiCmdPrepareMaterial}, id};
        return Run(0, Bytes(cmd));
    }
};

TEST_F(DxShad, StageBlocksListTheirValuesFromTheHighestStateDown) {
    std::vector<GrStageRecord> records = {ShadStage(3), ShadBlend()};
    std::vector<uint32_t> words;
    ASSERT_TRUE(DxPassBuild({}, records.data(), 2, 0x4, 0, &words));
    const DxPassLayout layout{2};
    const uint32_t* block = words.data() + layout.Blocks();
    // ADD for the colour op, alpha kept (SELECTARG2), then sampling: linear
    // magnification and minification, point mip filter; from MIPFILTER (18) down.
    EXPECT_EQ(block[0], (1u << 18) | (1u << 17) | (1u << 16) | (1u << 4) | (1u << 1));
    EXPECT_EQ((std::vector<uint32_t>(block + 1, block + 6)),
              (std::vector<uint32_t>{1, 2, 2, static_cast<uint32_t>(D3dTopSelectArg2), static_cast<uint32_t>(D3dTopAdd)}));
}

TEST_F(DxShad, HeaderWordsFollowTheStageRecords) {
    const std::vector<GrStageRecord> records = {
        ShadStage(0, 0x1000 | 0x1000000, 4, -1, 2),  // projected, generated: 259
        ShadStage(0, 0, 5, -2, 1),                    // transformed: 2
        ShadStage(0, 0, 6, -3),
        ShadStage(0, 0, -1, 3),                       // no texture: its own number
        ShadBlend(7, 11, 12),
    };
    std::vector<uint32_t> words;
    ASSERT_TRUE(DxPassBuild({}, records.data(), 5, 0, 0, &words));
    const DxPassLayout layout{5};
    EXPECT_EQ(words[layout.BlendOp()], 7u);
    EXPECT_EQ(words[layout.PixelProgram()], 11u);
    EXPECT_EQ(words[layout.VertexProgram()], 12u);
    EXPECT_EQ(words[layout.PassFlags()], 0x800u);
    auto at = [&](uint32_t offset) { return std::vector<uint32_t>(words.begin() + offset, words.begin() + offset + 5); };
    EXPECT_EQ(at(layout.CoordIndexes()), (std::vector<uint32_t>{0x20000, 0x10000, 0x30000, 3, 4}));
    EXPECT_EQ(at(layout.TransformFlags()), (std::vector<uint32_t>{259, 2, 0, 0, 0}));
    EXPECT_EQ(at(layout.Textures()), (std::vector<uint32_t>{4, 5, 6, 0xFFFFFFFF, 0xFFFFFFFF}));
    // A textured stage's coordinate index and transform flags go into its block.
    const uint32_t* block = words.data() + layout.Blocks();
    EXPECT_TRUE(block[0] & (1u << D3dTssTexCoordIndex));
    EXPECT_TRUE(block[0] & (1u << D3dTssTextureTransformFlags));
}

TEST_F(DxShad, PrepareMaterialCompilesValidatesAndMarksResident) {
    g_shad.passes[1] = {{ShadStage(0), ShadBlend()}};
    g_shad.passes[2] = {{ShadStage(0), ShadStage(3, 0, 1, 1), ShadBlend()}, {ShadStage(0), ShadBlend(3)}};
    g_shad.passes[3] = {{ShadStage(1), ShadBlend()}};  // op 1 has no stage form at any budget
    EXPECT_EQ(Prepare(1), DdiOk);
    EXPECT_EQ(CallCount("ValidateDevice"), 0u);  // one texture stage: never validated
    EXPECT_EQ(DxShadPassCount(dev, 1), 1u);
    EXPECT_EQ(g_shad.resident, std::vector<uint32_t>{8u << 16 | 1});
    EXPECT_EQ(Prepare(2), DdiOk);
    EXPECT_EQ(CallCount("ValidateDevice"), 1u);  // only the pass of three records
    EXPECT_EQ(DxShadPassCount(dev, 2), 2u);
    EXPECT_EQ(Prepare(3), DdiFailed);
    EXPECT_EQ(DxShadPassCount(dev, 3), 0u);
    EXPECT_TRUE(DxShadProgramWords(dev, 3).empty());
    // A material that has its passes answers at once.
    g_shad.rooms.clear();
    EXPECT_EQ(Prepare(2), DdiOk);
    EXPECT_TRUE(g_shad.rooms.empty());
    dev->lost = true;
    EXPECT_EQ(DxPrepareMaterial(dev, 1), DdiDeviceLost);
    dev->lost = false;
}

// The engine's stage builder reaches a later pass only through the record counts of
// the earlier ones, which the back end must hand back.
TEST_F(DxShad, EveryPassOfAnEngineMaterialIsBuilt) {
    g_shad.engine = true;
    const struct {
        std::vector<uint32_t> ops;
        uint32_t passes;
    } cases[] = {{{7}, 1}, {{7, 7}, 2}, {{7, 7, 7}, 3}, {{4, 7}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ops));
        const uint32_t n = static_cast<uint32_t>(c.ops.size());
        const std::vector<uint32_t> flags(n, 0);
        const std::vector<int32_t> sets(n, 0), transforms(n, -1);
        GrMaterialStages* stages = GrMaterialStagesFromOps(n, c.ops.data(), flags.data(), sets.data(),
                                                           transforms.data(), 0);
        stages->AddRef();
        EXPECT_EQ(Prepare(stages->Id()), DdiOk);
        EXPECT_EQ(DxShadPassCount(dev, stages->Id()), c.passes);
        DxShadReleaseMaterial(dev, stages->Id());
        stages->Release();
    }
}

TEST_F(DxShad, ARefusedPassIsBuiltAgainWithOneStageLess) {
    dev->adapter.textureStages = 4;
    g_shad.grows = 5;
    D3dRecInject(Layer(), "ValidateDevice", D3dErrInvalidCall);
    EXPECT_EQ(Prepare(5), DdiOk);
    EXPECT_EQ(g_shad.rooms, (std::vector<uint32_t>{5, 4}));
    EXPECT_EQ(CallCount("ValidateDevice"), 2u);
    // The device lost while validating fails the material.
    g_shad.rooms.clear();
    D3dRecInject(Layer(), "ValidateDevice", D3dErrDeviceLost);
    EXPECT_EQ(DxPrepareMaterial(dev, 6), DdiFailed);  // material 6 has no passes anyway
    g_shad.grows = 7;
    D3dRecInject(Layer(), "ValidateDevice", D3dErrDeviceLost);
    EXPECT_EQ(Prepare(7), DdiFailed);
    EXPECT_EQ(DxShadPassCount(dev, 7), 0u);
}

TEST_F(DxShad, AVertexShaderKeepsTheCoordinateStates) {
    g_shad.passes[1] = {{ShadStage(3, 0, 0, 1), ShadBlend()}};
    DxPassOut out;
    ASSERT_TRUE(DxShadApplyPass(dev, 1, 0, false, &out));
    EXPECT_EQ(CallCount("SetTextureStageState(0, 11, 0x1)"), 1u);
    EXPECT_EQ(out.entries, 2u);
    EXPECT_EQ(out.textures[0], 0xFFFFFFFFu);  // the leading entry is not a stage
    EXPECT_EQ(out.textures[1], 0u);
    EXPECT_EQ(out.coordIndexes[0], 1u);
    EXPECT_EQ(out.coordIndexes[1], 1u);  // missing stages read their own set
    EXPECT_TRUE(out.last);
    ClearCalls();
    const uint32_t caps = dev->adapter.caps;
    dev->adapter.caps |= GrCapVs11;
    ASSERT_TRUE(DxShadApplyPass(dev, 1, 0, true, &out));
    // The index the fixed pipeline had goes back to the stage's own.
    EXPECT_EQ(CallCount("SetTextureStageState(0, 11, 0x0)"), 1u);
    dev->adapter.caps &= ~GrCapVs11;
    EXPECT_FALSE(DxShadApplyPass(dev, 1, 0, true, &out));
    dev->adapter.caps = caps;
    EXPECT_FALSE(DxShadApplyPass(dev, 9, 0, false, &out));  // no passes
}

TEST_F(DxShad, RenderRulesOfThisBackEnd) {
    // Op 12 tests alpha at or below 255 - 1; material flag 0x2 switches the test on for op 0.
    struct Case {
        int32_t op;
        uint32_t flags;
        uint32_t func, ref;
    };
    for (const Case& c : {Case{12, 0, D3dCmpLessEqual, 254}, Case{0, 0x2, D3dCmpGreaterEqual, 1},
                          Case{8, 0, D3dCmpLessEqual, 254}}) {
        std::vector<GrStageRecord> records = {ShadStage(0), ShadBlend(c.op)};
        std::vector<uint32_t> words;
        ASSERT_TRUE(DxPassBuild({}, records.data(), 2, c.flags, 0, &words));
        const uint32_t* block = words.data() + DxPassLayout{2}.Blocks();
        block += 1 + __builtin_popcount(block[0]);  // past the stage block
        ASSERT_TRUE(block[0] & (1u << D3dRsAlphaFunc)) << c.op;
        // Descending: the values of the low mask from ALPHAFUNC (25) to ALPHAREF (24).
        std::vector<uint32_t> values(block + 2, block + 2 + __builtin_popcount(block[0]) + __builtin_popcount(block[1]));
        uint32_t index = 0;
        for (uint32_t state = 63; state > D3dRsAlphaFunc; --state)
            if ((state < 32 ? block[0] : block[1]) & (1u << (state % 32))) ++index;
        EXPECT_EQ(values[index], c.func) << c.op;
        EXPECT_EQ(values[index + 1], c.ref) << c.op;
    }
    // A wireframe pass puts its number into ZBIAS.
    std::vector<GrStageRecord> records = {ShadStage(0), ShadBlend()};
    records[1].w[3] = 0x400000;
    std::vector<uint32_t> words;
    ASSERT_TRUE(DxPassBuild({}, records.data(), 2, 0, 3, &words));
    const uint32_t* block = words.data() + DxPassLayout{2}.Blocks();
    block += 1 + __builtin_popcount(block[0]);
    EXPECT_EQ(block[1], 1u << (D3dRsZBias - 32));
    EXPECT_EQ(block[2], 3u);  // the high mask's values come first
}

}  // namespace
