// The Direct3D 8 back end through the whole engine on the GL layer, headless: a
// device on API 2 made by validation over the layer's Direct3D 8 shape, a clear, a
// present and a capture of the back buffer read back as "XRGB 8888".
#include <gtest/gtest.h>

#include <vector>

#include "base/time/handle.h"
#include "graphics/d3d8/dxddi.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/device/grdevcapture.h"
#include "graphics/device/grdevcmd.h"
#include "image/format/imgfmt.h"
#include "oslayer/d3dgl/d3dgl.h"

namespace {

CD3d9* CreateOffscreenGl8(void*) {
    D3dGlSettings settings;
    settings.videoDriver = "offscreen";
    return D3dGlCreate8(&settings);
}

class DxHeadless : public Dx8Test {
protected:
    void SetUp() override {
        Dx8Test::SetUp();
        static const Dx9LayerOps gl8 = {&CreateOffscreenGl8, nullptr, "offscreen", true};
        Dx9SetLayer(&gl8);
        DxInstall();
        GrDevForgetApi();
    }
    void TearDown() override {
        DxUninstall();
        GrDevForgetApi();
        Dx8Test::TearDown();
    }
};

TEST_F(DxHeadless, EngineClearsPresentsAndCaptures) {
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    ASSERT_NE(device, nullptr);
    GrDevSetMode(device, 2);
    GrDevSetModeValue(device, 2, 10, 64);
    GrDevSetModeValue(device, 2, 11, 48);
    ASSERT_NE(GrDevValidate(device), 0u);
    const uint32_t width = GrDevGetCap(device, 10), height = GrDevGetCap(device, 11);
    ASSERT_GT(width, 0u);
    ASSERT_GT(height, 0u);
    EXPECT_TRUE(GrDevGetCap(device, 19) & 0x200);  // the Direct3D 8 capability

    const uint32_t colour = 0xFF204080;
    GrDevClear(device, 1, &colour);
    GrDevPresent(device);
    GrDevClear(device, 1, &colour);

    std::vector<uint32_t> pixels(width * height, 0xDEADBEEF);
    auto* cmd = static_cast<DdiCaptureCmd*>(GrDevAllocCommand(GrDevDefaultId(), 2, sizeof(DdiCaptureCmd)));
    cmd->header.code = DdiCmdCaptureBackBuffer;
    DdiPtrSet(&cmd->convert, reinterpret_cast<const void*>(&GrDevCaptureConvert));
    cmd->format = ImgFormatXrgb8888;
    cmd->width = static_cast<int32_t>(width);
    cmd->height = static_cast<int32_t>(height);
    DdiPtrSet(&cmd->target, pixels.data());
    EXPECT_EQ(GrDevSubmit(device), 1u);
    GrDevPresent(device);

    uint32_t wrong = 0;
    for (uint32_t p : pixels) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&p);
        wrong += !(b[0] == 0x80 && b[1] == 0x40 && b[2] == 0x20);
    }
    EXPECT_EQ(wrong, 0u) << std::hex << pixels[0];
    HandleClose(device);
    EXPECT_EQ(DxDdiSlotCount(), 0u);
}

}  // namespace
