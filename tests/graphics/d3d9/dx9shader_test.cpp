/*
 * Checks how the device turns material passes into shader objects and applies them, using a fake
 * material source and the calls recorded on the layer below. The pass callback answers from the
 * global g_mat, which notes the record budgets it was asked with, so a test sees both the requests
 * and the resulting stages. An object is built at the first prepare or apply of its id and then
 * kept, so g_mat must be set before that, and a changed material needs a new id or a release. Two
 * tests stand apart from this path: the packing of the vertex shader key and the upload of
 * constants.
 */
#include "graphics/d3d9/dx9shader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/d3d9/dx9state.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/material/grmatstages.h"

namespace {

using Lines = std::vector<std::string>;

// The parameters are the words the tests vary; the rest stay at 0 or -1. A texture of -1 stands
// for none, as in Blend.
GrStageRecord Stage(int32_t args, int32_t colour, int32_t alpha, int32_t texture) {
    return {{args, colour, alpha, 0, texture, 0, -1, -1, -1}};
}
// The record that closes a pass, after its texture stages. It carries the blend op in the colour
// word and names no texture.
GrStageRecord Blend(int32_t op) { return {{0, op, 16, 0, -1, 0, -1, -1, -1}}; }

// The engine's material passes: a material wants `wanted` texture stages per pass,
// takes what the budget allows, and puts an op without a stage form on stages from
// `badFrom` on.
struct Dx9FakeMaterials {
    uint32_t wanted = 1;
    uint32_t badFrom = 99;
    uint32_t passes = 1;
    uint32_t flags = 0x4;
    int32_t blendOp = 0;
    std::vector<uint32_t> budgets;  // asked, in order
    // Counts the resident marks of type 8, one for each object built.
    uint32_t resident = 0;
    bool engine = false;  // the engine's own stage descriptions answer instead
};
Dx9FakeMaterials g_mat;

// On entry counts[pass] is the budget in records, on return the number written. The blend record
// takes one of them, so a budget of 7 leaves room for 6 texture stages however many are wanted.
bool GetPass(uint32_t id, uint32_t pass, uint32_t counts[], GrStageRecord out[], uint32_t* flags, bool* last) {
    if (g_mat.engine) return GrMaterialDdiGetPass(id, pass, counts, out, flags, last);
    if (pass >= g_mat.passes) return false;
    g_mat.budgets.push_back(counts[pass]);
    // The budget must be at least 1, since the subtraction is unsigned.
    uint32_t stages = std::min(g_mat.wanted, counts[pass] - 1);
    // Each stage uses the texture of its own number, so the order of the stages can be read back
    // from the pass. Colour op 1 is the one that makes the device refuse a pass.
    for (uint32_t s = 0; s < stages; ++s)
        out[s] = Stage(0x3, s >= g_mat.badFrom ? 1 : s == 0 ? 0 : 13, 16, static_cast<int32_t>(s));
    out[stages] = Blend(g_mat.blendOp);
    counts[pass] = stages + 1;
    *flags = g_mat.flags;
    *last = pass + 1 == g_mat.passes;
    return true;
}
void MarkResident(uint32_t, uint32_t type, uint32_t) {
    if (type == 8) ++g_mat.resident;
}

// Two constants of four floats: constant 0 is 1 2 3 4 and constant 1 is 5 6 7 8.
const float kTable[] = {1, 2, 3, 4, 5, 6, 7, 8};
void ConstantTable(uint32_t, uint32_t* count, const float** values) {
    *count = 2;
    *values = kTable;
}

class Dx9Shader : public Dx9Test {
protected:
    Dx9Device* dev = nullptr;
    // g_mat is global, so what the last test set must be wiped before the callbacks are used
    // again.
    void SetUp() override {
        Dx9Test::SetUp();
        g_mat = Dx9FakeMaterials{};
        callbacks.DdiGetMaterialPass = &GetPass;
        callbacks.DdiMarkResident = &MarkResident;
        callbacks.DdiGetConstantTable = &ConstantTable;
        dev = Create();
        ClearCalls();
    }
    // Sends a single prepare command through the command buffer and returns its status, so a
    // failed build shows as DdiFailed.
    uint32_t Prepare(uint32_t id) {
        DdiPrepareMaterialCmd cmd{};
        cmd.header = {sizeof cmd, DdiCmdPrepareMaterial};
        cmd.stagesId = id;
        return Run(0, Bytes(cmd));
    }
};

// The budget is the adapter's stages plus the blend record, held at 7: with 8 stages it is 7
// rather than 9, which leaves 6 texture stages.
TEST_F(Dx9Shader, EightStageMaterialIsBuiltWithSeven) {
    dev->adapter.textureStages = 8;
    g_mat.wanted = 8;
    EXPECT_EQ(Prepare(3), DdiOk);
    EXPECT_EQ(g_mat.budgets, std::vector<uint32_t>{7});
    auto* stage = static_cast<Dx9ShaderStage*>(Dx9ShaderGetObject(dev, 3));
    EXPECT_EQ(stage->stageCount[0], 6u);
    EXPECT_EQ(g_mat.resident, 1u);
}

TEST_F(Dx9Shader, BudgetLoweredUntilThePassFits) {
    dev->adapter.textureStages = 4;
    g_mat.wanted = 3;
    g_mat.badFrom = 1;
    EXPECT_EQ(Prepare(7), DdiOk);
    // Stage 1 is refused, so the pass fits only with one texture stage. Budgets 5 and 4 still give
    // three stages and 3 gives two; 2 leaves stage 0 and the blend record.
    EXPECT_EQ(g_mat.budgets, (std::vector<uint32_t>{5, 4, 3, 2}));
    EXPECT_EQ(static_cast<Dx9ShaderStage*>(Dx9ShaderGetObject(dev, 7))->stageCount[0], 1u);

    g_mat.budgets.clear();
    // Now even a lone stage is refused. The budget goes no lower than 2, and the object stays in
    // the table, not ready, so applying it fails.
    g_mat.badFrom = 0;
    EXPECT_EQ(Prepare(1), DdiFailed);
    EXPECT_EQ(g_mat.budgets, (std::vector<uint32_t>{5, 4, 3, 2}));
    EXPECT_FALSE(Dx9ShaderGetObject(dev, 1)->IsReady());
    Dx9PassOut out;
    bool last = false;
    EXPECT_FALSE(Dx9ShaderApplyPass(dev, 1, 0, &out, &last));

    g_mat = Dx9FakeMaterials{};
    g_mat.wanted = 2;
    g_mat.passes = 2;
    EXPECT_EQ(Prepare(2), DdiOk);
    EXPECT_EQ(Dx9ShaderGetObject(dev, 2)->GetPassCount(), 2u);
}

// Materials of layers that cannot share a pass: the engine's stage builder reaches a
// later pass only through the record counts of the earlier ones, which the device must
// hand back. Each pass's stage reads the coordinate set of its own layer.
TEST_F(Dx9Shader, EveryPassOfAnEngineMaterialIsBuiltWithItsOwnCoordinateSet) {
    dev->adapter.textureStages = 4;
    g_mat.engine = true;
    // In these cases each layer ends up in a pass of its own with one stage, so the codes repeat
    // the coordinate sets in layer order.
    const struct {
        std::vector<uint32_t> ops;
        std::vector<int32_t> sets;
        std::vector<std::vector<uint32_t>> codes;  // per pass, per stage
    } cases[] = {
        {{7}, {1}, {{1}}},
        {{7, 7}, {0, 1}, {{0}, {1}}},
        {{7, 7, 7}, {1, 0, 1}, {{1}, {0}, {1}}},
        {{4, 7}, {1, 0}, {{1}, {0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ops));
        const uint32_t n = static_cast<uint32_t>(c.ops.size());
        const std::vector<uint32_t> flags(n, 0);
        const std::vector<int32_t> transforms(n, -1);
        GrMaterialStages* stages = GrMaterialStagesFromOps(n, c.ops.data(), flags.data(), c.sets.data(),
                                                           transforms.data(), 0);
        // The test holds its own reference while the device asks for the material by id, and gives
        // it up after the device's object is gone.
        stages->AddRef();
        const uint32_t id = stages->Id();
        EXPECT_EQ(Prepare(id), DdiOk);
        Dx9ShaderObject* object = Dx9ShaderGetObject(dev, id);
        ASSERT_EQ(object->GetPassCount(), c.codes.size());
        for (uint32_t pass = 0; pass < c.codes.size(); ++pass) {
            Dx9PassShape shape;
            object->DescribePass(pass, &shape);
            EXPECT_EQ(std::vector<uint32_t>(shape.codes, shape.codes + shape.codeCount), c.codes[pass]) << pass;
        }
        Dx9ShaderRelease(dev, id);
        stages->Release();
    }
}

TEST_F(Dx9Shader, ApplyingPassesSetsStatesAndDisablesTheNextStage) {
    dev->adapter.textureStages = 4;
    g_mat.wanted = 3;
    g_mat.passes = 2;
    Dx9PassOut out;
    bool last = true;
    // Id 5 was never prepared: applying a pass builds the object on demand. The flag starts out as
    // true so that the false below proves it was written.
    ASSERT_TRUE(Dx9ShaderApplyPass(dev, 5, 0, &out, &last));
    EXPECT_FALSE(last);
    EXPECT_EQ(out.stageCount, 3u);
    EXPECT_EQ(std::vector<uint32_t>(out.textures, out.textures + 3), (std::vector<uint32_t>{0, 1, 2}));
    // Bits 1 and 4 are D3DTSS_COLOROP and D3DTSS_ALPHAOP, the states this stage moved off their
    // defaults.
    EXPECT_EQ(dev->states.stageMask[2], 0x12u);
    // A shorter material next: its pass leaves stage 1 disabled, stage 2 back to defaults.
    g_mat.wanted = 1;
    g_mat.passes = 1;
    ClearCalls();
    ASSERT_TRUE(Dx9ShaderApplyPass(dev, 6, 0, &out, &last));
    EXPECT_TRUE(last);
    Lines calls = Calls();
    // D3DTSS_COLOROP set to D3DTOP_DISABLE. That is also Direct3D's default for stages above 0, so
    // the stage's mask ends up empty.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetTextureStageState(1, 1, 0x1)"), calls.end());
    EXPECT_EQ(dev->states.stageMask[1], 0u);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("SetTextureStageState(2,", 0) == 0; }),
              0);  // stage 2 is left as it was: stage 1 ends the cascade
}

// State 34 is D3DRS_FOGCOLOR. Op 7 takes the device's fog colour, while 13, 14 and 3 replace it
// with white, mid grey and black.
TEST_F(Dx9Shader, FogColourFollowsTheBlendOp) {
    struct Case {
        int32_t op;
        const char* sent;
    };
    const Case cases[] = {{13, "SetRenderState(34, 0xffffffff)"}, {14, "SetRenderState(34, 0xff7f7f7f)"},
                          {7, "SetRenderState(34, 0x123456)"}, {3, "SetRenderState(34, 0x0)"}};
    dev->fogOn = true;
    dev->fogColourWord = 0x123456;
    uint32_t id = 10;
    for (const Case& c : cases) {
        g_mat.blendOp = c.op;
        Dx9PassOut out;
        bool last;
        ClearCalls();
        // An object keeps the blend op it was built with, hence a fresh id for each case.
        ASSERT_TRUE(Dx9ShaderApplyPass(dev, id++, 0, &out, &last)) << c.op;
        Lines calls = Calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.sent), calls.end()) << c.op << " " << testing::PrintToString(calls);
    }
    // Same colour again: nothing sent.
    ClearCalls();
    Dx9PassOut out;
    bool last;
    Dx9ShaderApplyPass(dev, id - 1, 0, &out, &last);
    for (const std::string& c : Calls()) EXPECT_EQ(c.rfind("SetRenderState(34,", 0), std::string::npos) << c;
}

// The table is indexed by id, so preparing 4 grows it to 5 slots. A release empties the slot
// without shrinking the table, and the next prepare builds and marks the material again.
TEST_F(Dx9Shader, ReleaseAndShutdownDropObjects) {
    EXPECT_EQ(Prepare(4), DdiOk);
    Dx9ShaderObject* first = Dx9ShaderGetObject(dev, 4);
    EXPECT_EQ(dev->shaderObjects.size(), 5u);
    Dx9ShaderRelease(dev, 4);
    EXPECT_EQ(dev->shaderObjects[4], nullptr);
    Dx9ShaderRelease(dev, 40);  // never used: nothing
    EXPECT_EQ(Prepare(4), DdiOk);
    EXPECT_EQ(g_mat.resident, 2u);
    (void)first;
    Dx9ShaderShutdown(dev);
    EXPECT_TRUE(dev->shaderObjects.empty());
}

TEST(Dx9ShaderKey, KeyBits) {
    struct Case {
        uint32_t keyFlags, drawFlags;
        bool fog, haze;
        uint32_t points, directionals, key;
    };
    // From the low end the key holds three bits of directional lights, three of point lights, two
    // of fog mode, then the key flags from bit 8. The first case is 3 + (2 << 3) + (2 << 6) + (1
    // << 8) = 0x193.
    const Case cases[] = {
        {1, 0, false, false, 2, 3, 0x193},     // fog off: mode 2
        {1, 0x800, false, false, 2, 3, 0x993}, // +8 key flags
        {0, 0, true, false, 0, 0, 0},          // fog on, no haze: mode 0
        {0, 0, true, true, 0, 0, 0x40},        // haze: mode 1
        {0, 0x100, true, true, 9, 15, 0xBF},   // draw flag 0x100: mode 2; counts held at 7
        {0, 0x100, true, true, 8, 8, 0xBF},    // eight of a kind keep seven, never none
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dx9VertexShaderKey(c.keyFlags, c.drawFlags, c.fog, c.haze, c.points, c.directionals), c.key)
            << c.keyFlags << " " << c.drawFlags;
}

TEST_F(Dx9Shader, MaterialConstantsSentOnlyWhenTheyDiffer) {
    // Engine constant 0 at c0-c3, material constant 1 at c10, 0 at c11, 5 (unknown) at c12.
    const uint32_t pairs[] = {0, 0 + 4 * 65536, 54 + 1, 10 + 65536, 54 + 0, 11 + 65536, 54 + 5, 12 + 65536};
    int32_t engine[54];
    // Engine constants are not sent, just reported: the slot of each one used gets its register
    // word and the other 53 get -1.
    Dx9UploadShaderConstants(dev, pairs, 4, nullptr, 0, engine);
    EXPECT_EQ(engine[0], 0 + 4 * 65536);
    EXPECT_EQ(std::count(engine, engine + 54, -1), 53);
    EXPECT_EQ(Calls(), (Lines{"SetVertexShaderConstantF(10, 5 6 7 8, 1)", "SetVertexShaderConstantF(11, 1 2 3 4, 1)"}));
    ClearCalls();
    Dx9UploadShaderConstants(dev, pairs, 4, nullptr, 0, engine);
    EXPECT_EQ(Calls(), Lines{});
    // An override with the id wins over the engine's value.
    const Dx9ConstOverride overrides[] = {{0, {1, 2, 3, 4}}, {1, {9, 9, 9, 9}}, {7, {0, 0, 0, 1}}};
    // Constant 0's override equals what c11 already holds, so only constant 1 is sent. Override 7
    // matches no pair and has no effect.
    Dx9UploadShaderConstants(dev, pairs, 4, overrides, 3, engine);
    EXPECT_EQ(Calls(), Lines{"SetVertexShaderConstantF(10, 9 9 9 9, 1)"});
}

}  // namespace
