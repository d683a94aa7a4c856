/*
 * Checks how packed state blocks turn into Direct3D 8 stage and render state calls. A block starts
 * with one mask word for a texture stage or two for render states, followed by one value for each
 * set bit. Applying a block sends just the values that differ from what the device already holds,
 * and a mask with a disallowed bit is refused before anything is sent. The remaining test covers
 * the full reset and the plain state applied after it.
 */
#include "graphics/d3d8/dxstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "graphics/d3d9/dx9testenv.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

class DxState : public Dx8DeviceTest {};

TEST_F(DxState, ValuesRunFromTheHighestStateDown) {
    // Bit n of the mask stands for state n: COLOROP is 1 and MAGFILTER is 16, so the mask is 0x2 +
    // 0x10000 = 0x10002.
    const std::vector<uint32_t> block = DxStageBlock({{D3dTssColorOp, 7}, {D3dTss8MagFilter, 2}});
    EXPECT_EQ(block, (std::vector<uint32_t>{0x10002, 2, 7}));  // MAGFILTER's value first
    ASSERT_TRUE(DxApplyTextureStageBlock(dev, 1, uint32_t(block.size()), block.data()));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetTextureStageState(1, 16, 0x2)", "SetTextureStageState(1, 1, 0x7)"}));
    // The same block again sends nothing; a block without MAGFILTER puts POINT back.
    ClearCalls();
    DxApplyTextureStageBlock(dev, 1, uint32_t(block.size()), block.data());
    EXPECT_TRUE(Calls().empty());
    const std::vector<uint32_t> colourOnly = DxStageBlock({{D3dTssColorOp, 7}});
    DxApplyTextureStageBlock(dev, 1, uint32_t(colourOnly.size()), colourOnly.data());
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetTextureStageState(1, 16, 0x1)"});
    // Render states: the second mask's values come first.
    ClearCalls();
    // The first mask covers states 0 to 31 and the second 32 to 63, so state 47 is bit 15 of the
    // second word. It takes the 3, and state 27 takes the 1.
    const uint32_t render[] = {1u << 27, 1u << (47 - 32), 3, 1};
    ASSERT_TRUE(DxApplyRenderStateBlock(dev, 4, render));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetRenderState(47, 0x3)", "SetRenderState(27, 0x1)"}));
}

TEST_F(DxState, DisallowedBitsFailWithTheirMessage) {
    struct Case {
        uint32_t kind;  // 0 stage, 1 render
        uint32_t masks[2];
        const char* line;
    };
    // The message names the offending bits apart from the whole mask. In the third case bits 8 and
    // 9 are set but only 0x200 is reported, so state 8 is allowed.
    const Case cases[] = {
        {0, {0x10082, 0}, "Invalid bits 0x00000080 in TSS mask 0x00010082"},  // bump matrix 7 is the draw's
        {0, {1u << 12, 0}, "Invalid bits 0x00001000 in TSS mask 0x00001000"},
        {1, {(1u << 8) | (1u << 9), 0}, "Invalid bits 0x00000200 in RS0 mask 0x00000300"},
        {1, {0, 1u << (34 - 32)}, "Invalid bits 0x00000004 in RS1 mask 0x00000004"},  // the fog colour
    };
    for (const Case& c : cases) {
        // The block gets one zero value for each set bit, so its length is right and only the mask
        // can make it fail. Mask 0x10082 has three bits, which gives 1 + 3 = 4 words.
        std::vector<uint32_t> block(c.masks, c.masks + (c.kind ? 2 : 1));
        block.resize(block.size() + std::popcount(c.masks[0]) + std::popcount(c.masks[1]), 0);
        LogLines log(2);
        const bool ok = c.kind ? DxApplyRenderStateBlock(dev, uint32_t(block.size()), block.data())
                               : DxApplyTextureStageBlock(dev, 0, uint32_t(block.size()), block.data());
        EXPECT_FALSE(ok);
        EXPECT_EQ(log.Take(), std::vector<std::string>{c.line});
    }
    // The allowed bits of a refused mask are not applied either.
    EXPECT_TRUE(Calls().empty());
    // The mask promises one value but the block ends after the mask. A wrong length is fatal,
    // unlike a disallowed bit, which returns false.
    const uint32_t shortBlock[] = {0x2};
    EXPECT_FATAL(DxApplyTextureStageBlock(dev, 0, 1, shortBlock), nullptr);
}

TEST_F(DxState, ResetSendsTheDefaultsAndThePlainState) {
    // The device was reset by creation: sampling defaults went out as stage states.
    ClearCalls();
    // The device already holds these defaults from its creation, yet they are sent again: a reset
    // does not skip unchanged values.
    DxResetStates(dev);
    const auto calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetTextureStageState(6, 16, 0x1)"), calls.end());
    // State 11 is the texture coordinate index, and its default is the stage's own number, so
    // stage 3 gets 3.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetTextureStageState(3, 11, 0x3)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetRenderState(47, 0x0)"), calls.end());
    // State 34 is the fog colour, which the reset leaves alone, just as a block may not set it.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "SetRenderState(34, 0x0)"), calls.end());
    ClearCalls();
    DxApplyPlain(dev);
    // Both groups run from the highest state down. The last three calls turn on alpha blending
    // with source alpha and inverse source alpha as the factors.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetTextureStageState(0, 5, 0x2)", "SetTextureStageState(0, 4, 0x4)",
                                                 "SetTextureStageState(0, 3, 0x0)", "SetTextureStageState(0, 2, 0x2)",
                                                 "SetTextureStageState(0, 1, 0x4)", "SetRenderState(27, 0x1)",
                                                 "SetRenderState(20, 0x6)", "SetRenderState(19, 0x5)"}));
}

}  // namespace
