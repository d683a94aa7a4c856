/*
 * Checks how a material pass is tried on a Direct3D 8 device, over a recording layer that can be
 * told to fail chosen calls. DxValidatePass turns the device's answer into accepted, lower or
 * lost. DxFitPass builds ever smaller passes until one is accepted.
 */
#include "graphics/d3d8/dxpass.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/d3d9/dx9compat.h"
#include "graphics/d3d9/dx9testenv.h"

namespace {

class DxPass : public Dx8DeviceTest {};

TEST_F(DxPass, OnlyPassesOfThreeRecordsOrMoreAreValidated) {
    const uint32_t ops[3] = {4, 4, 4};
    EXPECT_EQ(DxValidatePass(dev, 2, ops, ops), DxValidation::Accepted);
    EXPECT_EQ(CallCount("ValidateDevice"), 0u);
    EXPECT_EQ(DxValidatePass(dev, 3, ops, ops), DxValidation::Accepted);
    EXPECT_EQ(CallCount("ValidateDevice"), 1u);
    D3dRecInject(Layer(), "ValidateDevice", D3dErrDeviceLost);
    EXPECT_EQ(DxValidatePass(dev, 3, ops, ops), DxValidation::Lost);
    D3dRecInject(Layer(), "ValidateDevice", D3dErrInvalidCall);
    EXPECT_EQ(DxValidatePass(dev, 3, ops, ops), DxValidation::Lower);
}

TEST_F(DxPass, BumpStagesShareOneTextureOnDriversThatNeedIt) {
    // Each of the three stages has the bump op in its colour or its alpha, so each needs the
    // shared texture: three binds and three unbinds give the six calls below.
    const uint32_t colour[3] = {DxOpBump, 4, DxOpBump}, alpha[3] = {4, DxOpBump, 4};
    EXPECT_EQ(DxValidatePass(dev, 4, colour, alpha), DxValidation::Accepted);
    EXPECT_EQ(CallCount("CreateTexture"), 0u);
    dev->adapter.compat |= DxCompatSharedBumpTextures;
    ClearCalls();
    EXPECT_EQ(DxValidatePass(dev, 4, colour, alpha), DxValidation::Accepted);
    EXPECT_EQ(CallCount("CreateTexture(4, 4, 3, 0x0, " + std::to_string(D3dFmtV8U8) + ", 1)"), 1u);
    EXPECT_EQ(CallCount("SetTexture("), 6u);  // three bound, three unbound
}

TEST_F(DxPass, TheBudgetIsLoweredUntilTheDeviceAccepts) {
    dev->adapter.textureStages = 8;
    std::vector<uint32_t> tried;
    auto build = [&](uint32_t budget) {
        tried.push_back(budget);
        DxPassTry pass;
        pass.built = true;
        pass.records = budget;
        return pass;
    };
    // The count of 2 refuses budgets 7 and 6, so 5 is accepted and returned. A lost device ends
    // the search at once with 0, because a smaller pass could not help.
    D3dRecInject(Layer(), "ValidateDevice", D3dErrInvalidCall, 2);
    EXPECT_EQ(DxFitPass(dev, build), 5u);
    EXPECT_EQ(tried, (std::vector<uint32_t>{7, 6, 5}));
    tried.clear();
    D3dRecInject(Layer(), "ValidateDevice", D3dErrDeviceLost);
    EXPECT_EQ(DxFitPass(dev, build), 0u);
    EXPECT_EQ(tried, std::vector<uint32_t>{7});
}

}  // namespace
