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
TEST_F(Dx9Headless, RenderTargetsReadBack) { Dx9ExpectTargetsReadBack(3); }

}  // namespace
