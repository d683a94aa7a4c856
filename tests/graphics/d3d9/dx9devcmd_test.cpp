// The device's smaller commands on the recording layer: clears, descriptions,
// capability changes, fog and haze, viewport, cursor and capture results.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/d3d9/dx9ddi.h"
#include "graphics/d3d9/dx9testenv.h"
#include "image/format/imgfmt.h"
#include "support/fatal.h"

namespace {

class Dx9DevCmd : public Dx9Test {
protected:
    // Returns the latest recorded call that contains the text, or an empty string if there is
    // none. Tests that expect no call compare with the empty string and clear the record first.
    std::string LastWith(const char* what) {
        std::string last;
        for (const std::string& c : Calls())
            if (c.find(what) != std::string::npos) last = c;
        return last;
    }
};

// The command's bits 1, 2 and 4 stand for colour, depth and stencil, as in Direct3D. Stencil is
// dropped when the device has none, and compatibility flag 0x80000 adds colour to a depth clear,
// turning 2 into 3.
TEST_F(Dx9DevCmd, ClearFlags) {
    Dx9Device* dev = Create();
    struct Case {
        uint32_t flags, compat;
        bool stencil;
        const char* want;
    } cases[] = {
        {1, 0x1, true, "Clear(0, null, 0x1, 0xff204080, 1, 0)"},
        {2 | 4, 0x1, true, "Clear(0, null, 0x6, 0xff204080, 1, 0)"},
        {2 | 4, 0x1, false, "Clear(0, null, 0x2, 0xff204080, 1, 0)"},
        {2, 0x80001, true, "Clear(0, null, 0x3, 0xff204080, 1, 0)"},
    };
    for (const Case& c : cases) {
        dev->adapter.compat = c.compat;
        dev->stencil = c.stencil;
        DdiClearCmd clear{{sizeof clear, DdiCmdClear}, c.flags, 0xFF204080};
        EXPECT_EQ(Run(0, Bytes(clear)), DdiOk);
        EXPECT_EQ(LastWith("Clear("), c.want);
        // A clear also opens the scene if none is open.
        EXPECT_TRUE(dev->sceneOpen);
    }
    dev->depthless = true;
    DdiClearCmd depth{{sizeof depth, DdiCmdClear}, 2, 0};
    // Asking for a depth clear on a device without a depth buffer is fatal.
    EXPECT_FATAL(Run(0, Bytes(depth)), "");
    dev->depthless = false;
}

TEST_F(Dx9DevCmd, Description) {
    Dx9Device* dev = Create();
    // 14 bytes are the six letters and the terminating zero at two bytes each.
    memcpy(dev->adapter.familyName, u"nvidia", 14);
    struct Case {
        uint32_t compat, capacity, current;
        std::u16string name;
    } cases[] = {{0x1, 16, 1, u"nvidia"}, {0x400001, 4, 0, u"nvi"}};
    for (const Case& c : cases) {
        dev->adapter.compat = c.compat;
        // Starts at 7, so that both expected answers, 0 and 1, must really have been written.
        uint32_t current = 7;
        char16_t name[16];
        DdiGetDescriptionCmd cmd{};
        cmd.header = {sizeof cmd, DdiCmdGetDescription};
        // The capacity counts the terminating zero: with 4, the name is cut to "nvi".
        cmd.nameCapacity = c.capacity;
        DdiPtrSet(&cmd.current, &current);
        DdiPtrSet(&cmd.name, name);
        EXPECT_EQ(Run(0, Bytes(cmd)), DdiOk);
        EXPECT_EQ(current, c.current);
        EXPECT_EQ(std::u16string(name), c.name);
    }
}

TEST_F(Dx9DevCmd, ClearCapFlags) {
    Dx9Device* dev = Create();
    const uint32_t caps = dev->adapter.caps;
    // The bit has to be set at the start, or clearing it would prove nothing.
    ASSERT_TRUE(caps & 0x800000);
    DdiClearCapFlagsCmd cmd{{sizeof cmd, DdiCmdClearCapFlags}, 0x800000};
    EXPECT_EQ(Run(0, Bytes(cmd)), DdiOk);
    // Clearing 0x800000 takes 0x400000 away with it, and the value published to the engine follows
    // at once.
    EXPECT_EQ(dev->adapter.caps, caps & ~0xC00000u);
    EXPECT_EQ(engine.Get(2, 19), (caps & ~0xC00000u) | 0x200000);
    cmd.flags = 0x10;
    // A flag that may not be cleared is fatal instead of being ignored.
    EXPECT_FATAL(Run(0, Bytes(cmd)), "");
}

TEST_F(Dx9DevCmd, FogAndHaze) {
    Dx9Device* dev = Create();
    DdiSetFogCmd fog{{sizeof fog, DdiCmdSetFog}, 0xFF336699, 10, 30, 0};
    Run(0, Bytes(fog));
    EXPECT_TRUE(dev->fogOn);
    EXPECT_FLOAT_EQ(dev->fogColour[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(dev->fogColour[2], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(dev->fogColour[3], 1);
    // With start 10 and end 30 the scale is 1 / (30 - 10), and the scaled end is 30 / 20 = 1.5.
    EXPECT_FLOAT_EQ(dev->fogScale, 1 / 20.0f);
    EXPECT_FLOAT_EQ(dev->fogEndScale, 1.5f);
    // An end of 0 switches the fog off.
    fog.end = 0;
    Run(0, Bytes(fog));
    EXPECT_FALSE(dev->fogOn);
    DdiSetHazeCmd haze{{sizeof haze, DdiCmdSetHaze}, 2, 6, 0};
    Run(0, Bytes(haze));
    EXPECT_TRUE(dev->hazeOn);
    // With low 2 and high 6 the half scale is 0.5 / (6 - 2) = 1/8, and the scaled high end is 6 /
    // 4 = 1.5.
    EXPECT_FLOAT_EQ(dev->hazeHalfScale, 1 / 8.0f);
    EXPECT_FLOAT_EQ(dev->hazeHighScale, 1.5f);
    dev->adapter.compat |= 0x8;
    haze.low = 9;
    Run(0, Bytes(haze));
    EXPECT_TRUE(dev->hazeOn);  // ignored with flag 0x8
}

TEST_F(Dx9DevCmd, ViewportAppliedOnTheBackBuffer) {
    Create();
    DdiSetViewportCmd cmd{{sizeof cmd, DdiCmdSetViewport}, {0, 0.5f, 1, 1}, 1};
    EXPECT_EQ(Run(0, Bytes(cmd)), DdiOk);
    // The lower edge at 0.5 leaves the upper half of the 640 x 480 back buffer, so y is 0 and the
    // height 240.
    EXPECT_EQ(LastWith("SetViewport("), "SetViewport(0, 0, 640, 240, 0, 1)");
}

TEST_F(Dx9DevCmd, CursorNeedsAHardwareDevice) {
    Dx9Device* dev = Create();
    // Capability bit 0x40 decides: without it the command fails, with it the hot spot is stored.
    dev->adapter.caps &= ~0x40u;
    DdiSetCursorCmd cmd{{sizeof cmd, DdiCmdSetCursor}, -1, 1, 2};
    EXPECT_EQ(Run(0, Bytes(cmd)), DdiFailed);
    dev->adapter.caps |= 0x40;
    EXPECT_EQ(Run(0, Bytes(cmd)), DdiOk);
    EXPECT_EQ(dev->hotY, 2);
}

uint32_t g_converted = 0;
const void* g_pixels = nullptr;
// Stands in for the caller's converter. It checks that the pixels come as 32-bit ARGB at the back
// buffer's size, although the command names Xrgb8888.
void Convert(void*, uint32_t, uint32_t, uint32_t, const void* pixels, uint32_t format, uint32_t width, uint32_t height,
             uint32_t) {
    ++g_converted;
    g_pixels = pixels;
    EXPECT_EQ(format, ImgFormatArgb8888);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
}

TEST_F(Dx9DevCmd, CaptureResults) {
    Create();
    struct Case {
        D3dResult injected;
        uint32_t result;
    } cases[] = {{D3dOk, DdiOk}, {D3dErrDeviceLost, DdiDeviceLost}, {D3dErrNotAvailable, DdiFailed},
                 {D3dErrInvalidCall, DdiUnknownCode}};
    for (const Case& c : cases) {
        // The failure is injected into the copy from the render target, so the tested result is
        // the one this copy maps to.
        if (c.injected != D3dOk) D3dRecInject(Layer(), "GetRenderTargetData", c.injected);
        g_converted = 0;
        DdiCaptureCmd cmd{};
        cmd.header = {sizeof cmd, DdiCmdCaptureBackBuffer};
        DdiPtrSet(&cmd.convert, reinterpret_cast<const void*>(&Convert));
        cmd.format = ImgFormatXrgb8888;
        // A lost device is not reported to the caller: Run answers DdiOk for it, while the other
        // failures keep their codes. The converter is still called once in each case.
        EXPECT_EQ(Run(0, Bytes(cmd)), c.result == DdiDeviceLost ? DdiOk : c.result) << c.injected;
        EXPECT_EQ(g_converted, 1u);
        EXPECT_NE(g_pixels, nullptr);
    }
}

TEST_F(Dx9DevCmd, NoDeviceAnswers) {
    // The record exists but the settings were never applied, so there is no Direct3D device yet.
    Create(0, false);
    const uint32_t codes[] = {DdiCmdClear, DdiCmdResetDevice, DdiCmdShowPerfHud, DdiCmdPresent,
                              DdiCmdCaptureBackBuffer, DdiCmdSetRenderTarget, DdiCmdPrepareMaterial};
    // One block size of 40 bytes serves all the codes, as the missing device is reported before
    // their contents matter.
    for (uint32_t code : codes) EXPECT_EQ(Run(0, Header(code, 40)), DdiNoDevice) << code;
}

}  // namespace

namespace {

TEST_F(Dx9DevCmd, ClipPlanesGoToTheLayerOnlyWithoutFlag1) {
    Dx9Device* dev = Create();
    std::vector<uint8_t> cmd = Header(DdiCmdSetClipPlanes, 32);
    const uint32_t head[2] = {1, 1};
    const float plane[4] = {0, 1, 0, -2};
    // After the 8-byte header come two words, both 1 here, and then the plane's four floats at
    // offset 16.
    memcpy(cmd.data() + 8, head, 8);
    memcpy(cmd.data() + 16, plane, 16);
    dev->adapter.compat = 0x1;
    ClearCalls();
    EXPECT_EQ(Run(0, cmd), DdiOk);
    // With flag 0x1 the planes are noted as applied in the record, but no call reaches the layer.
    EXPECT_EQ(dev->clipPlanesApplied, 1u);
    EXPECT_EQ(LastWith("ClipPlane"), "");
    dev->adapter.compat = 0;
    EXPECT_EQ(Run(0, cmd), DdiOk);
    EXPECT_NE(LastWith("SetClipPlane("), "");
    // The plane as a row vector times the matrix.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1};
    ClearCalls();
    EXPECT_EQ(Dx9SetClipPlaneMatrix(dev, 4, m), DdiOk);
    EXPECT_EQ(dev->clipMatrixId, 4);
    // The matrix moves y by 3. The plane (0, 1, 0, -2) gives y = 1 * 1 + -2 * 3 = -5 and w = -2 *
    // 1 = -2.
    EXPECT_EQ(LastWith("SetClipPlane(0"), "SetClipPlane(0, 0, -5, 0, -2)");
    // Id -1 means no matrix, and a null pointer is accepted with it.
    EXPECT_EQ(Dx9SetClipPlaneMatrix(dev, -1, nullptr), DdiOk);
    EXPECT_EQ(dev->clipMatrixId, -1);
}

}  // namespace
