/*
 * Checks how a device is created, reset, resized and presented. The first group calls the pure
 * rules directly: viewport, gamma ramp, cursor image and window rectangle. The fixture tests run a
 * device on the recording layer, where D3dRecInject makes the next calls of a given name fail, so
 * that the fallback paths can be followed. Settings live in the engine's banks; Apply takes bits
 * naming what to bring up to date, and window messages change the settings and the device
 * together.
 */
#include "graphics/d3d9/dx9dev.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/d3d9/dx9later.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/d3d9/dx9ddi.h"
#include "platform/input/osinput.h"

namespace {

// The rectangle holds fractions in the order left, bottom, right, top, with y counted upwards. For
// {0, 0.5, 1, 1} at height 768 the top edge is (1 - 1) * 768 = 0 and the height (1 - 0.5) * 768 =
// 384.
TEST(Dx9DevRules, Viewport) {
    const float full[4] = {0, 0, 1, 1}, top[4] = {0, 0.5f, 1, 1}, right[4] = {0.5f, 0, 1, 1};
    D3dViewport v = Dx9ViewportOf(full, 1024, 768);
    EXPECT_EQ(v.x, 0u);
    EXPECT_EQ(v.y, 0u);
    EXPECT_EQ(v.width, 1024u);
    EXPECT_EQ(v.height, 768u);
    v = Dx9ViewportOf(top, 1024, 768);
    EXPECT_EQ(v.y, 0u);
    EXPECT_EQ(v.height, 384u);
    v = Dx9ViewportOf(right, 1024, 768);
    EXPECT_EQ(v.x, 512u);
    EXPECT_EQ(v.width, 512u);
    EXPECT_FLOAT_EQ(v.maxZ, 1);
}

TEST(Dx9DevRules, GammaRamp) {
    D3dGammaRamp other{}, ramp{};
    // Gamma is 16.16 fixed point, so 0x10000 is 1.0 and gives a straight line. The second argument
    // is the ramp set before.
    Dx9GammaRamp(0x10000, other, &ramp);
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(ramp.red[i], static_cast<uint16_t>(std::floor(i / 255.0 * 65535))) << i;
        ASSERT_EQ(ramp.blue[i], ramp.red[i]);
    }
    D3dGammaRamp again{};
    // Asked for the ramp that is already set, the function lowers the last entry from 65535 to
    // 65534, so that the result differs from the old one. The entries below stay the same.
    Dx9GammaRamp(0x10000, ramp, &again);
    EXPECT_EQ(again.red[255], 65534);
    EXPECT_EQ(again.green[255], 65534);
    EXPECT_EQ(again.blue[254], ramp.blue[254]);
    Dx9GammaRamp(0x20000, other, &ramp);  // gamma 2: brighter middle
    // The exponent is 1 / gamma. Entry 64 becomes about 32831, where the straight line has 16448.
    EXPECT_EQ(ramp.red[64], static_cast<uint16_t>(std::floor(std::pow(64 / 255.0, 0.5) * 65535)));
}

// Alpha below 0x80 makes a pixel transparent: colour 0 and mask bit 1. From 0x80 on it is opaque:
// alpha becomes 0xFF and the mask bit 0.
TEST(Dx9DevRules, CursorAlphaThreshold) {
    uint32_t argb[1024], colour[1024], mask[32];
    for (uint32_t& p : argb) p = 0x7F112233;
    Dx9CursorImage(argb, colour, mask);
    for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(colour[i], 0u);
    for (uint32_t m : mask) ASSERT_EQ(m, 0xFFFFFFFFu);
    for (uint32_t& p : argb) p = 0x80112233;
    argb[1] = 0;
    Dx9CursorImage(argb, colour, mask);
    EXPECT_EQ(colour[0], 0xFF112233u);
    EXPECT_EQ(colour[1], 0u);
    // One mask word covers 32 pixels with the leftmost in the top bit, so the transparent pixel 1
    // is bit 30.
    EXPECT_EQ(mask[0], 0x40000000u);
    EXPECT_EQ(mask[1], 0u);
}

// The result is the area inside the frame. Borders are listed left, top, right, bottom.
TEST(Dx9DevRules, WindowRectangle) {
    Dx9RectInputs in{};
    in.mode = {1280, 1024, 60, D3dFmtX8R8G8B8};
    in.workArea = {0, 0, 1280, 984};
    in.borders[0] = 4, in.borders[1] = 24, in.borders[2] = 4, in.borders[3] = 4;
    in.current = {100, 100, 640, 480};
    in.bank = Dx9BankWindowed;
    // Larger than the work area: cut to it minus the borders.
    in.hasWidth = in.hasHeight = true;
    in.width = 4000, in.height = 3000;
    in.hasX = in.hasY = true;
    in.x = -50, in.y = 2;
    // Width is 1280 - 4 - 4 = 1272 and height 984 - 24 - 4 = 956. The position is moved in to (4,
    // 24), so that the frame itself stays within the work area.
    Dx9Rect r = Dx9WindowRect(in);
    EXPECT_EQ(r.x, 4);
    EXPECT_EQ(r.y, 24);
    EXPECT_EQ(r.width, 1272);
    EXPECT_EQ(r.height, 956);
    // Value 16 in bank 2 covers the display at (0, 0).
    in.noFrame = true;
    // The requested 4000 x 3000 and the position are still set, but have no effect here.
    r = Dx9WindowRect(in);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 1280);
    EXPECT_EQ(r.height, 1024);
    // Full screen: the display mode's size, unclipped.
    in.noFrame = false;
    in.bank = Dx9BankFull;
    in.hasWidth = in.hasHeight = in.hasX = in.hasY = false;
    r = Dx9WindowRect(in);
    EXPECT_EQ(r.width, 1280);
    EXPECT_EQ(r.height, 1024);
}

class Dx9Dev : public Dx9Test {};

uint32_t g_endFrames = 0;
// Stands in for the end-of-frame operation and counts its calls.
void CountEndFrame(Dx9Device*, uint32_t) { ++g_endFrames; }

// Create with false makes the record and its window only; the Direct3D device appears when the
// settings are first applied. Applying them also publishes the size, the capabilities and the
// video memory to the engine's banks.
TEST_F(Dx9Dev, CreatesTheDeviceOnFirstSettings) {
    Dx9Device* dev = Create(0, false);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->device, nullptr);
    EXPECT_EQ(dev->bank, Dx9BankWindowed);
    EXPECT_EQ(Dx9OpenWindows(), 1u);
    EXPECT_EQ(Apply(0, 0xFFFFFFFF), DdiOk);
    ASSERT_NE(dev->device, nullptr);
    EXPECT_TRUE(dev->stencil);
    EXPECT_EQ(engine.Get(2, 10), 640u);
    EXPECT_EQ(engine.Get(2, 11), 480u);
    EXPECT_EQ(engine.Get(2, 19), dev->adapter.caps | 0x200000);
    EXPECT_EQ(engine.Get(0, 24), config.videoMemory);
    EXPECT_EQ(engine.Get(1, 20), 2u);
}

TEST_F(Dx9Dev, AShaderQualityChangedAloneLeavesACacheToDrawWith) {
    Dx9Device* dev = Create();
    ASSERT_NE(dev->shaderCache, nullptr);
    for (const uint32_t quality : {0u, 1u, 3u}) {
        SCOPED_TRACE(quality);
        // Value 9 of the current bank is the shader quality, and bit 0x1000 alone makes the device
        // take it over. The cache must exist after every change, since no other settings bit
        // follows that could build one.
        engine.Set(dev->bank, 9, quality);
        EXPECT_EQ(Apply(0, 0x1000), DdiOk);
        EXPECT_EQ(dev->shaderQuality, quality);
        EXPECT_NE(dev->shaderCache, nullptr);
    }
}

TEST_F(Dx9Dev, DepthFormatsAndCreationOrder) {
    Create(0, false);
    // Pure and plain hardware creation fail with D24S8: software processing takes it.
    D3dRecInject(Layer(), "CreateDevice", D3dErrNotAvailable, 2);
    ClearCalls();
    EXPECT_EQ(Apply(0, 0xFFFFFFFF), DdiOk);
    std::vector<std::string> creates;
    // Keeps the creation calls in order, as the order of the attempts is what is checked.
    for (const std::string& c : Calls())
        if (c.find("CreateDevice(") != std::string::npos) creates.push_back(c);
    ASSERT_EQ(creates.size(), 3u);
    // The behaviour flags are Direct3D's: 0x10 pure device, 0x20 software and 0x40 hardware vertex
    // processing. 0x50 is therefore pure plus hardware.
    EXPECT_NE(creates[0].find("0x50"), std::string::npos) << creates[0];  // pure, hardware processing
    EXPECT_NE(creates[1].find("0x40"), std::string::npos) << creates[1];
    EXPECT_NE(creates[2].find("0x20"), std::string::npos) << creates[2];  // software
    EXPECT_TRUE(Dx9DdiDevice(0)->softwareVertices);
    // Stencil is still on, so the processing mode was lowered before the depth format.
    EXPECT_TRUE(Dx9DdiDevice(0)->stencil);
    // A reset that fails with D24S8 takes D16, without stencil.
    D3dRecInject(Layer(), "Reset", D3dErrNotAvailable, 1);
    EXPECT_EQ(Run(0, Header(DdiCmdResetDevice)), DdiOk);
    EXPECT_FALSE(Dx9DdiDevice(0)->lost);
    EXPECT_FALSE(Dx9DdiDevice(0)->stencil);
    EXPECT_EQ(Dx9DdiDevice(0)->depthFormat, D3dFmtD16);
}

TEST_F(Dx9Dev, LostDeviceResetsThroughSettings) {
    Dx9Device* dev = Create();
    D3dRecInject(Layer(), "Reset", D3dErrDeviceLost, 2);
    // The command answers DdiOk although the device stays lost; the loss shows only in the record.
    EXPECT_EQ(Run(0, Header(DdiCmdResetDevice)), DdiOk);
    EXPECT_TRUE(dev->lost);
    DdiClearCmd clear{{sizeof clear, DdiCmdClear}, 1, 0};
    // Clear tries settings bit 0x80, which resets the device now.
    const uint32_t before = engine.restored;
    EXPECT_EQ(Run(0, Bytes(clear)), DdiOk);
    EXPECT_FALSE(dev->lost);
    EXPECT_EQ(engine.restored, before + 1);
}

// Skip leaves out the layer's Present call, but the frame counter and the end-of-frame operation
// still advance, as they do in a normal present.
TEST_F(Dx9Dev, PresentWithSkipStillEndsTheFrame) {
    Dx9Device* dev = Create();
    static Dx9LaterOps later;
    later = Dx9Later();
    later.endFrame = &CountEndFrame;
    Dx9SetLaterOps(&later);
    g_endFrames = 0;
    ClearCalls();
    DdiPresentCmd present{{sizeof present, DdiCmdPresent}, 1};
    const uint32_t frame = dev->frame;
    EXPECT_EQ(Run(0, Bytes(present)), DdiOk);
    EXPECT_EQ(dev->frame, frame + 1);
    EXPECT_EQ(g_endFrames, 1u);
    for (const std::string& c : Calls()) EXPECT_EQ(c.find("Present"), std::string::npos) << c;
    present.skip = 0;
    EXPECT_EQ(Run(0, Bytes(present)), DdiOk);
    EXPECT_EQ(g_endFrames, 2u);
}

TEST_F(Dx9Dev, AltEnterFallsBackToTheDefaultRateThenToWindowed) {
    Dx9Device* dev = Create();
    // Value 8 of bank 0 is the stored refresh rate.
    engine.Set(0, 8, 75);
    // Full screen fails for both depth formats, twice (stored rate, then rate 0).
    D3dRecInject(Layer(), "Reset", D3dErrNotAvailable, 4);
    // Alt+Enter arrives as a system command for the key menu with a carriage return. All four full
    // screen attempts fail, so the device returns to the window and the stored rate of 75 is put
    // back.
    EXPECT_TRUE(Dx9WndMessage(dev, Dx9MsgSysCommand, Dx9ScKeyMenu, '\r'));
    EXPECT_EQ(engine.bank, Dx9BankWindowed);
    EXPECT_EQ(dev->bank, Dx9BankWindowed);
    EXPECT_EQ(engine.Get(0, 8), 75u);
    EXPECT_FALSE(dev->lost);
    // When the default rate works, it stays.
    D3dRecInject(Layer(), "Reset", D3dErrNotAvailable, 2);
    // Two failures use up both depth formats at rate 75. The attempt at rate 0 succeeds, so full
    // screen and rate 0 are kept.
    Dx9WndMessage(dev, Dx9MsgSysCommand, Dx9ScKeyMenu, '\r');
    EXPECT_EQ(dev->bank, Dx9BankFull);
    EXPECT_EQ(engine.Get(0, 8), 0u);
}

// The maximise command switches the engine's bank and applies it before the message returns, so
// the device's bank has changed too.
TEST_F(Dx9Dev, MaximiseGoesFullScreen) {
    Dx9Device* dev = Create();
    EXPECT_TRUE(Dx9WndMessage(dev, Dx9MsgSysCommand, Dx9ScMaximize, 0));
    EXPECT_EQ(engine.bank, Dx9BankFull);
    EXPECT_EQ(dev->bank, Dx9BankFull);
}

Dx9Device* g_dev = nullptr;
// Sends a size message from inside Apply, through the engine's title hook. The low word is the
// width, 400, and the high word the height, 300.
void SizeDuringSettings() {
    if (g_dev) Dx9WndMessage(g_dev, OsMsgSize, 0, (300 << 16) | 400);
}

TEST_F(Dx9Dev, SizeMessagesDuringSettingsOrMaximisedAreIgnored) {
    Dx9Device* dev = Create();
    g_dev = dev;
    engine.onTitle = &SizeDuringSettings;
    engine.dirty = 0;
    EXPECT_EQ(Apply(0, 0x10000), DdiOk);
    engine.onTitle = nullptr;
    g_dev = nullptr;
    // An accepted message would have stored 400 x 300 and marked values 10 and 11 as dirty.
    EXPECT_EQ(engine.dirty, 0u);
    EXPECT_EQ(engine.Get(2, 10), 640u);
    Dx9WndMessage(dev, OsMsgSize, Dx9SizeMaximized, (300 << 16) | 400);
    EXPECT_EQ(engine.dirty, 0u);
    // The same message outside Apply and not maximised is taken: both values change, and their
    // dirty bits leave the new size to be applied later.
    Dx9WndMessage(dev, OsMsgSize, 0, (300 << 16) | 400);
    EXPECT_EQ(engine.Get(2, 10), 400u);
    EXPECT_EQ(engine.Get(2, 11), 300u);
    EXPECT_EQ(engine.dirty, (1u << 10) | (1u << 11));
}

}  // namespace
