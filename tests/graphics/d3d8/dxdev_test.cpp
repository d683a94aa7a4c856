// The Direct3D 8 forms of the device's copies and targets over the recording layer:
// captures through an image surface and a rectangle copy (no resolve), the target
// and its depth surface set in one call, the private depth surface without discard,
// read back of a target texture with CopyRects, the render-target format rule, no
// "R 32F", and what goes before a render target's second creation try.
#include <gtest/gtest.h>

#include <map>

#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d8/dxkey.h"
#include "graphics/d3d8/dxshadconst.h"
#include "graphics/d3d9/dx9buffer.h"
#include "graphics/d3d9/dx9later.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/d3d9/dx9texture.h"
#include "image/format/imgfmt.h"

namespace {

// The engine's textures by id: size, flags and candidate formats (format, bits).
struct DxDevTexture {
    uint32_t width = 64, height = 64, flags = 0x10000;
    std::vector<std::pair<uint32_t, uint32_t>> candidates{{0, 32}};
};
std::map<uint32_t, DxDevTexture> g_dxDevTextures;

uint32_t DxDevTexKind(uint32_t) { return 0; }
void DxDevTexInfo(uint32_t id, uint32_t size[2], uint32_t* levels, uint32_t* flags) {
    const DxDevTexture& t = g_dxDevTextures[id];
    size[0] = t.width;
    size[1] = t.height;
    *levels = 1;
    *flags = t.flags;
}
uint32_t DxDevTexFormat(uint32_t id, uint32_t attempt, uint32_t* format, uint32_t* bits) {
    const DxDevTexture& t = g_dxDevTextures[id];
    if (attempt >= t.candidates.size()) return 0;
    *format = t.candidates[attempt].first;
    *bits = t.candidates[attempt].second;
    return 1;
}

uint32_t g_dxDevConverted = 0;
void DxDevConvert(void*, uint32_t, uint32_t, uint32_t, const void* pixels, uint32_t, uint32_t, uint32_t, uint32_t) {
    g_dxDevConverted += pixels != nullptr;
}

class DxDevForms : public Dx8Test {
protected:
    Dx9Device* dev = nullptr;
    void SetUp() override {
        Dx8Test::SetUp();
        g_dxDevTextures.clear();
        callbacks.DdiGetTextureKind = &DxDevTexKind;
        callbacks.DdiGetTextureInfo = &DxDevTexInfo;
        callbacks.DdiGetTextureLevelFormat = &DxDevTexFormat;
    }
    void Make() {
        dev = Create();
        ASSERT_NE(dev, nullptr);
        ASSERT_EQ(dev->backBufferDesc.format, D3dFmtX8R8G8B8);
        ClearCalls();
    }
    uint32_t Capture() {
        DdiCaptureCmd cmd{};
        cmd.header = {sizeof cmd, DdiCmdCaptureBackBuffer};
        DdiPtrSet(&cmd.convert, reinterpret_cast<const void*>(&DxDevConvert));
        cmd.format = ImgFormatXrgb8888;
        return Dx9DevCommand(dev, &cmd.header);
    }
    uint32_t Target(int32_t id, uint32_t flags) {
        DdiSetRenderTargetCmd cmd{{sizeof cmd, DdiCmdSetRenderTarget}, id, flags};
        return Dx9DevCommand(dev, &cmd.header);
    }
    // The one line of `call`, or "" when there is none or more.
    std::string Only(const std::string& call) const {
        std::string found;
        for (const std::string& line : Calls())
            if (line.rfind(call, 0) == 0) {
                if (!found.empty()) return "";
                found = line;
            }
        return found;
    }
};

TEST_F(DxDevForms, CaptureCopiesIntoAnImageSurfaceWithoutResolving) {
    Make();
    dev->multiSample = static_cast<D3dMultiSample>(2);  // read as it is all the same
    struct Case {
        D3dResult injected;
        uint32_t result;
    } cases[] = {{D3dOk, DdiOk},
                 {D3dErrDeviceLost, DdiDeviceLost},
                 {D3dErrNotAvailable, DdiFailed},
                 {D3dErrInvalidCall, DdiUnknownCode}};
    for (const Case& c : cases) {
        if (c.injected != D3dOk) D3dRecInject(Layer(), "CopyRects", c.injected);
        g_dxDevConverted = 0;
        EXPECT_EQ(Capture(), c.result) << c.injected;
        EXPECT_EQ(g_dxDevConverted, 1u);
        EXPECT_EQ(CallCount("CopyRects("), 1u);
        EXPECT_EQ(CallCount("GetRenderTargetData("), 0u);
        EXPECT_EQ(CallCount("CreateRenderTarget("), 0u);
        EXPECT_EQ(CallCount("StretchRect("), 0u);
        ClearCalls();
    }
    dev->multiSample = D3dMultiSampleNone;
    // The image surface was made once, in the display format, and is kept.
    ClearCalls();
    dev->capture->Release();
    dev->capture = nullptr;
    EXPECT_EQ(Capture(), DdiOk);
    EXPECT_EQ(Only("CreateImageSurface("), "CreateImageSurface(640, 480, 22)");
    EXPECT_EQ(CallCount("CreateOffscreenPlainSurface("), 0u);
    EXPECT_EQ(Capture(), DdiOk);
    EXPECT_EQ(CallCount("CreateImageSurface("), 1u);
}

TEST_F(DxDevForms, TargetAndDepthGoInOneCall) {
    Make();
    g_dxDevTextures[1] = {64, 64, 0x10000, {{0, 32}}};
    g_dxDevTextures[2] = {1024, 512, 0x10000, {{0, 32}}};  // wider than the back buffer
    struct Case {
        const char* name;
        int32_t id;
        uint32_t flags;
        const char* depth;  // "kept", "private", "null"
    } cases[] = {
        {"small with depth", 1, 1, "kept"},  {"small without depth", 1, 0, "null"},
        {"large with depth", 2, 1, "private"}, {"back buffer", -1, 0, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearCalls();
        EXPECT_EQ(Target(c.id, c.flags), DdiOk);
        EXPECT_EQ(CallCount("SetRenderTarget("), 0u);
        EXPECT_EQ(CallCount("SetDepthStencilSurface("), 0u);
        const std::string line = Only("SetRenderTarget8(");
        ASSERT_FALSE(line.empty());
        const std::string depth = line.substr(line.find(", ") + 2);
        if (std::string(c.depth) == "null") {
            EXPECT_EQ(depth, "null)");
        } else {
            EXPECT_NE(depth, "null)");
        }
        if (std::string(c.depth) == "private") {
            // Made in the device's depth format, without multisampling and without discard.
            EXPECT_EQ(Only("CreateDepthStencilSurface("),
                      "CreateDepthStencilSurface(1024, 512, " + std::to_string(dev->depthFormat) + ", 0, 0, 0)");
            EXPECT_EQ(dev->privateDepthWidth, 1024u);
        }
    }
    // A driver internal error of the one call: result 3 and the flag for after the present.
    D3dRecInject(Layer(), "SetRenderTarget8", D3dErrDriverInternalError);
    EXPECT_EQ(Target(1, 1), DdiDriverError);
    EXPECT_TRUE(dev->driverErrorPending);
    dev->driverErrorPending = false;
    EXPECT_EQ(Target(-1, 0), DdiOk);
}

TEST_F(DxDevForms, TargetTextureReadsBackWithCopyRects) {
    Make();
    struct Case {
        D3dResult injected;
        uint32_t result;
    } cases[] = {{D3dOk, DdiOk},
                 {D3dErrDeviceLost, DdiDeviceLost},
                 {D3dErrDriverInternalError, DdiDriverError},
                 {D3dErrNotAvailable, DdiFailed}};
    uint32_t id = 1;
    for (const Case& c : cases) {
        g_dxDevTextures[id] = {8, 8, 0x10000, {{0, 32}}};
        if (c.injected != D3dOk) D3dRecInject(Layer(), "CopyRects", c.injected);
        ClearCalls();
        CD3d9Surface* surface = nullptr;
        uint32_t w = 0, h = 0, format = 0;
        EXPECT_EQ(Dx9TextureGetTarget(dev, id, Dx9TargetRequired | Dx9TargetReadBack, &surface, &w, &h, &format),
                  c.result)
            << c.injected;
        EXPECT_EQ(surface != nullptr, c.result == DdiOk);
        EXPECT_EQ(CallCount("CreateTexture(8, 8, 1, 0x0, 21, 2)"), 1u);  // the system-memory copy
        EXPECT_EQ(CallCount("CopyRects("), 1u);
        EXPECT_EQ(CallCount("GetRenderTargetData("), 0u);
        EXPECT_EQ(dev->driverErrorPending, c.injected == D3dErrDriverInternalError);
        if (surface) surface->Release();
        dev->driverErrorPending = false;
        Dx9TextureRelease(dev, id++);
    }
}

// A target whose first candidate has no alpha is made in the back buffer's format
// (X8R8G8B8 here) even where the device renders to an earlier candidate.
TEST_F(DxDevForms, TargetWithoutAlphaTakesTheBackBufferFormat) {
    config.renderTargetFormats = {D3dFmtA8R8G8B8, D3dFmtX8R8G8B8, D3dFmtR5G6B5};
    Make();
    constexpr uint32_t kArgb = 0, kXrgb = 1, kRgb565 = 5, kNone = 23;
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> candidates;
        uint32_t flags;
        uint32_t format;
    } cases[] = {
        {{{kRgb565, 16}, {kArgb, 32}, {kXrgb, 32}}, 0x10000, kXrgb},
        {{{kArgb, 32}, {kRgb565, 16}}, 0x10000, kArgb},       // the first has alpha: no rule
        {{{kRgb565, 16}, {kArgb, 32}}, 0x10000, kNone},        // nothing in the back buffer's format
        {{{kRgb565, 16}, {kArgb, 32}}, 0, kRgb565},            // an ordinary texture
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        g_dxDevTextures[id] = {16, 16, c.flags, c.candidates};
        const Dx9Texture* t = Dx9TextureGet(dev, id);
        EXPECT_EQ(t->format, c.format) << id;
        if (c.format == kNone) {
            EXPECT_FALSE(t->flags & 0x10000);  // a placeholder, no longer a target
            EXPECT_EQ(t->width, 4u);
        }
        Dx9TextureRelease(dev, id++);
    }
}

// "R 32F" has no Direct3D 8 format: never probed, a texture asking for it first takes
// its next candidate even where the adapter would offer it.
TEST_F(DxDevForms, R32fFallsBackToTheNextCandidate) {
    config.textureFormats.push_back(D3dFmtR32F);
    Make();
    EXPECT_FALSE((Dx9Textures(dev)->textureMask >> 7) & 1);
    g_dxDevTextures[1] = {16, 16, 0, {{7, 32}, {0, 32}}};
    EXPECT_EQ(Dx9TextureGet(dev, 1)->format, 0u);
    EXPECT_EQ(Only("CreateTexture("), "CreateTexture(16, 16, 1, 0x0, 21, 1)");
    Dx9TextureRelease(dev, 1);
}

// A render target that cannot be made: the resource manager is asked to discard, and
// outside a batch the buffers and every shader go before the second try; inside a
// batch only the discard happens.
TEST_F(DxDevForms, FailedTargetFreesBuffersAndShadersBeforeTheSecondTry) {
    Make();
    DxDevice* d = DxDev(dev);
    for (bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "inside a batch" : "outside a batch");
        Dx9BufferAllocVertices(dev, 0x2, 12, 16, false);
        ASSERT_NE(DxShadCreate(d, DxTestKey(0x12, 1, 0), false), nullptr);
        ASSERT_FALSE(Dx9Buffers(dev)->all.empty());
        const uint32_t id = inside ? 2 : 1;
        g_dxDevTextures[id] = {32, 32, 0x10000, {{0, 32}}};
        D3dRecInject(Layer(), "CreateTexture", D3dErrOutOfVideoMemory);
        ClearCalls();
        dev->insideBatch = inside;
        const Dx9Texture* t = Dx9TextureGet(dev, id);
        dev->insideBatch = false;
        EXPECT_NE(t->texture, nullptr);
        const std::vector<std::string> calls = Calls();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[0].rfind("CreateTexture(32, 32, 1, 0x1, 21, 0)", 0), 0u) << calls[0];
        EXPECT_EQ(calls[1], "ResourceManagerDiscardBytes(0)");
        EXPECT_EQ(CallCount("EvictManagedResources("), 0u);
        EXPECT_EQ(CallCount("CreateTexture(32, 32, 1, 0x1, 21, 0)"), 2u);
        EXPECT_EQ(CallCount("DeleteVertexShader8("), inside ? 0u : 1u);
        EXPECT_EQ(DxShadEntryCount(d), inside ? 1u : 0u);
        EXPECT_EQ(Dx9Buffers(dev)->all.empty(), !inside);
        Dx9TextureRelease(dev, id);
        DxShadShutdown(d);
        Dx9BufferDestroyAll(dev);
    }
}

}  // namespace
