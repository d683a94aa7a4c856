/*
 * Checks what the Direct3D 9 binding derives from the caps a driver reports, and how the adapter
 * and display mode commands answer. Adapter data is worked out when the binding is made, so a test
 * that edits config must bind again before it looks at the result. The commands write through
 * pointers stored in the command block and report failure by their return code.
 */
#include "graphics/d3d9/dx9bind.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/d3d9/dx9ddi.h"
#include "graphics/d3d9/dx9testenv.h"

namespace {

class Dx9Adapters : public Dx9Test {
protected:
    // Drops the current binding and layer, installs the layer again and binds with the edited
    // config. The result is 0 both for an adapter without flags and for a missing one, so tests of
    // absence look at the adapter count instead.
    uint32_t Caps() {
        Dx9BindRestart();
        Dx9SetLayer(nullptr);
        SetUpLayerOnly();
        return Dx9GetDirect3D() && Dx9Adapter(0) ? Dx9Adapter(0)->caps : 0;
    }
    // The base SetUp runs a second time here, so the test's config and engine are saved before it
    // and put back after it. Without that the edits could be lost before the next bind reads them.
    void SetUpLayerOnly() {
        const D3dRecConfig keep = config;
        const Dx9FakeEngine e = engine;
        Dx9Test::SetUp();
        config = keep;
        engine = e;
    }
};

TEST_F(Dx9Adapters, ShaderConstantsAreClamped) {
    // Each pair is the reported count and the expected one: 64 is raised to 96, 8192 is cut to
    // 256, and 200 lies inside the range and stays.
    const uint32_t cases[][2] = {{64, 96}, {8192, 256}, {200, 200}};
    for (const auto& c : cases) {
        config.caps.maxVertexShaderConst = c[0];
        Caps();
        EXPECT_EQ(Dx9Adapter(0)->shaderConstants, c[1]);
        EXPECT_EQ(Dx9Adapter(0)->vertexShaderFlag, 128u);
    }
}

TEST_F(Dx9Adapters, CapabilityFlags) {
    uint32_t caps = Caps();
    EXPECT_EQ(caps & 0x800000, 0x800000u);
    EXPECT_EQ(caps & 0x400000, 0x400000u);
    EXPECT_EQ(caps & (0x40 | 0x80 | 0x100 | 0x2000000), 0x40u | 0x80 | 0x100 | 0x2000000);
    // The mask covers bits 1 to 5, so this also requires that 0x20 is off.
    EXPECT_EQ(caps & 0x3E, 0x2u | 0x4 | 0x8 | 0x10);
    // Vertex shaders without pixel shaders 1.1 are dropped.
    config.caps.pixelShaderVersion = D3dShaderVersion(1, 0, true);
    caps = Caps();
    EXPECT_EQ(caps & (0x800000 | 0x400000 | 0x8000), 0u);
    EXPECT_EQ(Dx9Adapter(0)->shaderConstants, 0u);
    // Without hardware rasterisation the adapter is absent.
    config.caps.devCaps = D3dDevCapsHwTransformAndLight;
    Caps();
    EXPECT_EQ(Dx9AdapterCount(), 0u);
    DdiEnumAdapterCmd cmd{{sizeof cmd, DdiCmdEnumAdapter}, 0, 0, {}, {}, {}};
    EXPECT_EQ(Run(0, Bytes(cmd)), DdiNoDevice);
}

TEST_F(Dx9Adapters, NoLayerAnswersUnavailable) {
    // The creation function returns null, so there is no Direct3D object at all. That answers
    // unavailable, whereas an object without a usable adapter answers no device.
    static const Dx9LayerOps none = {[](void*) -> CD3d9* { return nullptr; }, nullptr, nullptr};
    Dx9SetLayer(&none);
    DdiEnumAdapterCmd cmd{{sizeof cmd, DdiCmdEnumAdapter}, 0, 0, {}, {}, {}};
    EXPECT_EQ(Run(0, Bytes(cmd)), DdiUnavailable);
}

TEST_F(Dx9Adapters, EnumAdapterWritesNameCapsAndMemory) {
    config.videoMemory = 96u << 20;
    // The buffer holds eight characters and the command passes 8 as its size. The name is
    // therefore cut to seven characters plus the terminator, which leaves the space at its end.
    char16_t name[8] = {};
    uint32_t caps = 0, memory = 0;
    DdiEnumAdapterCmd cmd{{sizeof cmd, DdiCmdEnumAdapter}, 0, 8, {}, {}, {}};
    DdiPtrSet(&cmd.name, name);
    DdiPtrSet(&cmd.caps, &caps);
    DdiPtrSet(&cmd.memory, &memory);
    EXPECT_EQ(Run(0, Bytes(cmd)), DdiOk);
    EXPECT_EQ(std::u16string(name), u"OpenGL ");
    EXPECT_EQ(caps, Dx9Adapter(0)->caps);
    EXPECT_EQ(memory, 96u << 20);
}

TEST_F(Dx9Adapters, DisplayModes) {
    config.modes.push_back({320, 200, 70, D3dFmtR5G6B5});
    // The sevens are markers: after a failed query all four must still be 7, which the sum of 28
    // checks.
    uint32_t w = 7, h = 7, bits = 7, rate = 7;
    DdiEnumDisplayModeCmd cmd{{sizeof cmd, DdiCmdEnumDisplayMode}, 0, 1, {}, {}, {}, {}};
    DdiPtrSet(&cmd.width, &w);
    DdiPtrSet(&cmd.height, &h);
    DdiPtrSet(&cmd.bitsPerPixel, &bits);
    DdiPtrSet(&cmd.refreshRate, &rate);
    EXPECT_EQ(Run(0, Bytes(cmd)), DdiOk);
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 600u);
    EXPECT_EQ(bits, 24u);
    EXPECT_EQ(rate, 60u);
    // Modes count from 0, so the count itself is the first index out of range. The R5G6B5 mode
    // added above is not in this count, which covers one format.
    const uint32_t count = Dx9GetDirect3D()->GetAdapterModeCount(0, D3dFmtX8R8G8B8);
    cmd.mode = count;
    w = h = bits = rate = 7;
    EXPECT_EQ(Run(0, Bytes(cmd)), DdiNoSuchMode);
    EXPECT_EQ(w + h + bits + rate, 28u);
    // The mode index is still out of range, but the answer changes to no device, so the adapter is
    // checked before the mode.
    cmd.adapter = 1;
    EXPECT_EQ(Run(0, Bytes(cmd)), DdiNoDevice);
}

TEST(Dx9Description, SectionText) {
    D3dAdapterIdentifier id{};
    id.vendorId = 0x10DE;
    id.deviceId = 0x322;
    // The version packs four 16-bit fields, highest first: 6, 14, 10 and 5670. The text pads the
    // last two to four digits, giving 6.14.0010.5670.
    id.driverVersion = (uint64_t{6} << 48) | (uint64_t{14} << 32) | (uint64_t{10} << 16) | 5670;
    strcpy(id.description, "Test adapter");
    char text[512];
    // 66689434 bytes are about 63.6 MB and the text says 64, so the size is not simply cut down to
    // whole megabytes.
    Dx9FormatDescription(id, 0x1000209, 66689434, text, sizeof text);
    EXPECT_STREQ(text,
                 "VendorId    = 0x10de\r\nDeviceId    = 0x0322\r\nVersion     = 6.14.0010.5670\r\n"
                 "Description = Test adapter\r\nCompat      = 0x01000209\r\nVidMem      = 64 MB\r\n");
}

TEST_F(Dx9Adapters, ReferencesKeepTheObject) {
    EXPECT_TRUE(Dx9Bind());
    CD3d9* first = Dx9GetDirect3D();
    EXPECT_TRUE(Dx9Bind());
    // Two binds need two unbinds: the first leaves the same object in place, and after the second
    // there are no adapters.
    Dx9Unbind();
    EXPECT_EQ(Dx9GetDirect3D(), first);
    Dx9Unbind();
    EXPECT_EQ(Dx9AdapterCount(), 0u);
}

}  // namespace
