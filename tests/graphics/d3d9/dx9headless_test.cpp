// The first frame through the whole engine on the GL layer, headless: a device on
// API 3, its window and device made by validation, a clear, a present and a capture
// of the back buffer read back as "XRGB 8888".
#include <gtest/gtest.h>

#include <vector>

#include "base/time/handle.h"
#include "graphics/d3d9/dx9bind.h"
#include "graphics/d3d9/dx9ddi.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/device/grdevcapture.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "image/format/imgfmt.h"

namespace {

using Dx9Headless = Dx9GlTest;

TEST_F(Dx9Headless, EngineClearsPresentsAndCaptures) {
    EXPECT_EQ(GrDevGetApi(), 3u);
    HGrDevice device = Dx9EngineDevice(3, 64, 48);
    ASSERT_NE(device, nullptr);
    ASSERT_GT(GrDevGetCap(device, 10), 0u);
    ASSERT_GT(GrDevGetCap(device, 11), 0u);
    const std::vector<uint32_t> pixels = Dx9EngineClearedFrame(device, 0xFF204080);
    EXPECT_EQ(Dx9PixelsOff(pixels, 0x204080), 0u) << std::hex << pixels[0];
    HandleClose(device);
    EXPECT_EQ(Dx9DdiSlotCount(), 0u);
}

// Pixels of a render-target texture reach a capture through a system-memory copy; a
// copy of the back buffer into a target texture carries its pixels along.
TEST_F(Dx9Headless, RenderTargetsReadBack) {
    HGrDevice device = GrDeviceCreate(3, 0, nullptr);
    ASSERT_NE(device, nullptr);
    GrDevSetMode(device, 2);
    GrDevSetModeValue(device, 2, 10, 64);
    GrDevSetModeValue(device, 2, 11, 48);
    ASSERT_NE(GrDevValidate(device), 0u);
    const ImgSize small{32, 16}, whole{64, 48};
    HGrTexture target = GrTextureCreateRenderTarget(&small, 1);
    HGrTexture copy = GrTextureCreateRenderTarget(&whole, 1);
    auto Captured = [&](const ImgSize& size) {
        std::vector<uint32_t> pixels(size.width * size.height, 0xDEADBEEF);
        GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, pixels.data());
        uint32_t first = pixels[0], same = 0;
        for (uint32_t p : pixels) same += (p & 0xFFFFFF) == (first & 0xFFFFFF);
        EXPECT_EQ(same, pixels.size());
        return first & 0xFFFFFF;
    };
    const uint32_t red = 0xFFC02010, green = 0xFF10C020;
    GrDevSetRenderTarget(device, target, 1);
    GrDevClear(device, 1, &red);
    EXPECT_EQ(Captured(small), 0xC02010u);
    GrDevSetRenderTarget(device, nullptr, 1);
    GrDevClear(device, 1, &green);
    EXPECT_EQ(Captured(whole), 0x10C020u);  // also ends the scene, as a copy needs
    GrDevCopyToTexture(device, copy);
    GrDevSetRenderTarget(device, copy, 1);
    EXPECT_EQ(Captured(whole), 0x10C020u);
    GrDevSetRenderTarget(device, nullptr, 1);
    GrDevPresent(device);
    HandleClose(target);
    HandleClose(copy);
    HandleClose(device);
}

}  // namespace
