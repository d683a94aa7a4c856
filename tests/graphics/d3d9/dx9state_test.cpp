/*
 * Checks which state calls reach the layer when single states, packed state blocks, a full reset
 * or the overlay's plain state are applied. The fixture resets a new device to the default tables,
 * and the tests then compare the recorded calls with an exact list. The shadow in dev->states
 * carries over from step to step within a test, so the expected calls depend on the steps before
 * them.
 */
#include "graphics/d3d9/dx9state.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/d3d9/dx9testenv.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using Dx9Lines = std::vector<std::string>;

class Dx9State : public Dx9Test {
protected:
    Dx9Device* dev = nullptr;
    void SetUp() override {
        Dx9Test::SetUp();
        dev = Create();
        // The reset gives the shadow a known start at the defaults; clearing the record afterwards
        // keeps set-up calls out of the comparisons.
        Dx9ShaderResetStates(dev);
        ClearCalls();
    }
    Dx9Lines Take() {
        Dx9Lines lines = Calls();
        ClearCalls();
        return lines;
    }
};

TEST_F(Dx9State, DefaultTables) {
    struct Case {
        uint32_t stage, state, value;
    };
    // Stage 0 and the others differ in the ops and in TEXCOORDINDEX.
    const Case stages[] = {{0, 1, 4}, {1, 1, 1}, {0, 4, 2}, {5, 4, 1}, {0, 11, 0}, {3, 11, 3},
                           {6, 11, 6}, {2, 2, 2}, {2, 3, 1}, {4, 24, 0}, {0, 7, 0}};
    for (const Case& c : stages) EXPECT_EQ(Dx9DefaultTextureStageState(c.stage, c.state), c.value) << c.stage << "/" << c.state;
    EXPECT_EQ(Dx9DefaultRenderState(22), 3u);
    EXPECT_EQ(Dx9DefaultRenderState(25), 8u);
    EXPECT_EQ(Dx9DefaultRenderState(56), 8u);
    EXPECT_EQ(Dx9DefaultSamplerState(10), 1u);
    EXPECT_EQ(Dx9DefaultSamplerState(7), 0u);
    // 63 still fits the two 32-bit mask words and 64 is the first index beyond them; both end like
    // 7, with the index logged.
    for (uint32_t state : {7u, 63u, 64u}) {
        LogLines log(2);
        EXPECT_FATAL(Dx9DefaultRenderState(state), "");
        EXPECT_EQ(log.Take(), Dx9Lines{"index " + std::to_string(state)});
    }
    EXPECT_FATAL(Dx9DefaultSamplerState(3), "");
    EXPECT_FATAL(Dx9DefaultTextureStageState(0, 12), "");
    EXPECT_FATAL(Dx9DefaultTextureStageState(0, 32), "");
}

TEST_F(Dx9State, ResetSendsEveryDefaultAndTheConstantShadows) {
    Dx9ShaderResetStates(dev);
    // The shadow already matches the defaults here, yet the full count is expected: a reset sends
    // without comparing.
    Dx9Lines calls = Take();
    // 11 render states, 8 x (7 sampler + 12 stage states), two constant uploads.
    EXPECT_EQ(calls.size(), 11u + 8u * 19u + 2u);
    EXPECT_EQ(calls.front(), "SetRenderState(8, 0x3)");
    auto has = [&](const std::string& s) { return std::find(calls.begin(), calls.end(), s) != calls.end(); };
    EXPECT_TRUE(has("SetTextureStageState(7, 11, 0x7)"));
    EXPECT_TRUE(has("SetTextureStageState(3, 11, 0x3)"));
    EXPECT_TRUE(has("SetSamplerState(7, 10, 0x1)"));
    EXPECT_EQ(calls[calls.size() - 2].rfind("SetPixelShaderConstantF(0, ", 0), 0u);
    EXPECT_EQ(calls.back().rfind("SetVertexShaderConstantF(0, ", 0), 0u);
}

TEST_F(Dx9State, SingleRenderStateSentOnlyOnChange) {
    Dx9SetRenderState(dev, 22, 3);  // already the default
    Dx9SetRenderState(dev, 22, 1);
    Dx9SetRenderState(dev, 22, 1);
    // A mask bit marks a state that differs from its default, so going back to 3 clears bit 22
    // again.
    EXPECT_EQ(dev->states.renderMask[0], 1u << 22);
    Dx9SetRenderState(dev, 22, 3);
    EXPECT_EQ(dev->states.renderMask[0], 0u);
    EXPECT_EQ(Take(), (Dx9Lines{"SetRenderState(22, 0x1)", "SetRenderState(22, 0x3)"}));
    EXPECT_FATAL(Dx9SetRenderState(dev, 7, 1), "");
}

TEST_F(Dx9State, BlocksSendDifferencesAndReturnTheRestToDefaults) {
    // Two mask words, then one value per set bit in ascending order: 0x08180000 has bits 19, 20
    // and 27, which take 5, 6 and 1. The count passed is 2 + 3 = 5 words.
    const uint32_t blend[] = {0x08180000, 0, 5, 6, 1};
    Dx9ApplyRenderStateBlock(dev, 5, blend);
    EXPECT_EQ(Take(), (Dx9Lines{"SetRenderState(19, 0x5)", "SetRenderState(20, 0x6)", "SetRenderState(27, 0x1)"}));
    // Same block again: nothing; one value changed: that one only.
    Dx9ApplyRenderStateBlock(dev, 5, blend);
    EXPECT_EQ(Take(), Dx9Lines{});
    // Bit 23 of the second word is state 32 + 23 = 55. States 19 and 27 keep their values, so just
    // 20 and 55 go out.
    const uint32_t other[] = {0x08180000, 1u << (55 - 32), 5, 2, 1, 4};
    Dx9ApplyRenderStateBlock(dev, 6, other);
    EXPECT_EQ(Take(), (Dx9Lines{"SetRenderState(20, 0x2)", "SetRenderState(55, 0x4)"}));
    // Empty masks: every shadowed state back to its default, ascending.
    const uint32_t empty[] = {0, 0};
    Dx9ApplyRenderStateBlock(dev, 2, empty);
    EXPECT_EQ(Take(), (Dx9Lines{"SetRenderState(19, 0x2)", "SetRenderState(20, 0x1)", "SetRenderState(27, 0x0)",
                             "SetRenderState(55, 0x1)"}));
    EXPECT_EQ(dev->states.renderMask[0] | dev->states.renderMask[1], 0u);

    // Stage and sampler blocks have a single mask word: 0x0802 is bits 1 and 11, and 0x460 below
    // is bits 5, 6 and 10.
    const uint32_t stage[] = {0x0802, 4, 1};  // COLOROP, TEXCOORDINDEX
    Dx9ApplyTextureStageBlock(dev, 3, 3, stage);
    const uint32_t sampler[] = {0x460, 2, 2, 8};
    Dx9ApplySamplerBlock(dev, 6, 4, sampler);
    ClearCalls();
    const uint32_t none[] = {0};
    Dx9ApplyTextureStageBlock(dev, 3, 1, none);
    Dx9ApplySamplerBlock(dev, 6, 1, none);
    EXPECT_EQ(Take(), (Dx9Lines{"SetTextureStageState(3, 1, 0x1)", "SetTextureStageState(3, 11, 0x3)",
                             "SetSamplerState(6, 5, 0x1)", "SetSamplerState(6, 6, 0x1)",
                             "SetSamplerState(6, 10, 0x1)"}));
}

TEST_F(Dx9State, BadBlocksAreFatal) {
    const uint32_t blend[] = {0x08180000, 0, 5, 6, 1};
    // The mask asks for three values, so a count of 4 is one word short.
    EXPECT_FATAL(Dx9ApplyRenderStateBlock(dev, 4, blend), "");
    const uint32_t noDefault[] = {1u << 7, 0, 1};  // ZENABLE has no default
    EXPECT_FATAL(Dx9ApplyRenderStateBlock(dev, 3, noDefault), "");
    // The block is well formed, one mask word and one value, so it is stage 7 that is refused,
    // although a reset does write that stage.
    const uint32_t stage[] = {0x2, 4};
    EXPECT_FATAL(Dx9ApplyTextureStageBlock(dev, 7, 2, stage), "");
}

TEST_F(Dx9State, FailedLayerCallIsFatal) {
    D3dRecInject(Layer(), "SetRenderState", static_cast<D3dResult>(0x8876086C));
    // The value must differ from the default 3, or the call would be filtered out and the injected
    // failure not reached.
    EXPECT_FATAL(Dx9SetRenderState(dev, 22, 1), "!FAILED(result), result = 0x8876086c");
}

TEST_F(Dx9State, PlainStateForTheOverlay) {
    // State 1 of stage 0 is expected as 4 although that is its default, so this path does not send
    // differences alone.
    Dx9ShaderSetPlainState(dev);
    EXPECT_EQ(Take(), (Dx9Lines{"SetRenderState(19, 0x5)", "SetRenderState(20, 0x6)", "SetRenderState(27, 0x1)",
                             "SetSamplerState(0, 5, 0x1)", "SetSamplerState(0, 6, 0x1)",
                             "SetTextureStageState(0, 1, 0x4)", "SetTextureStageState(0, 2, 0x2)",
                             "SetTextureStageState(0, 3, 0x0)", "SetTextureStageState(0, 4, 0x4)",
                             "SetTextureStageState(0, 5, 0x2)"}));
}

}  // namespace
