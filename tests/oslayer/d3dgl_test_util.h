// Helpers of the GL device layer's drawn tests: one headless object and device per
// suite, pre-transformed quads, and frames read back as ARGB words.
#pragma once
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "oslayer/d3dgl/d3dgl.h"

struct GlVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
constexpr uint32_t GlVertexFvf = D3dFvfXyzRhw | D3dFvfDiffuse | D3dFvfSpecular | (1u << D3dFvfTexCountShift);

inline uint32_t FloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// Covers pixels [l, r) x [t, b) exactly (centres on integers), texture 0..1 across.
inline void GlQuad(CD3d9Device* d, float l, float t, float r, float b, float z, uint32_t diffuse,
                   uint32_t specular = 0xFF000000) {
    GlVertex q[4] = {{l - 0.5f, t - 0.5f, z, 1, diffuse, specular, 0, 0},
                     {r - 0.5f, t - 0.5f, z, 1, diffuse, specular, 1, 0},
                     {l - 0.5f, b - 0.5f, z, 1, diffuse, specular, 0, 1},
                     {r - 0.5f, b - 0.5f, z, 1, diffuse, specular, 1, 1}};
    ASSERT_EQ(d->SetFVF(GlVertexFvf), D3dOk);
    ASSERT_EQ(d->DrawPrimitiveUP(D3dPtTriangleStrip, 2, q, sizeof(GlVertex)), D3dOk);
}

// The pixels of a render-target surface as ARGB words, rows from the top.
inline std::vector<uint32_t> GlRead(CD3d9Device* d, CD3d9Surface* target) {
    D3dSurfaceDesc desc;
    target->GetDesc(&desc);
    CD3d9Surface* copy = nullptr;
    EXPECT_EQ(d->CreateOffscreenPlainSurface(desc.width, desc.height, D3dFmtA8R8G8B8, D3dPoolSystemMem, &copy), D3dOk);
    EXPECT_EQ(d->GetRenderTargetData(target, copy), D3dOk);
    D3dLockedRect locked;
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3dLockReadOnly), D3dOk);
    std::vector<uint32_t> pixels(desc.width * desc.height);
    for (uint32_t y = 0; y < desc.height; ++y)
        memcpy(&pixels[y * desc.width], static_cast<uint8_t*>(locked.bits) + y * locked.pitch, desc.width * 4);
    copy->UnlockRect();
    copy->Release();
    return pixels;
}

inline std::vector<uint32_t> GlReadBack(CD3d9Device* d) {
    CD3d9Surface* back = nullptr;
    EXPECT_EQ(d->GetRenderTarget(0, &back), D3dOk);
    std::vector<uint32_t> pixels = GlRead(d, back);
    back->Release();
    return pixels;
}

// A 1 x 1 A8R8G8B8 texture of one colour.
inline CD3d9Texture* GlSolidTexture(CD3d9Device* d, uint32_t argb) {
    CD3d9Texture* texture = nullptr;
    EXPECT_EQ(d->CreateTexture(1, 1, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &texture), D3dOk);
    if (!texture) return nullptr;
    D3dLockedRect locked;
    texture->LockRect(0, &locked, nullptr, 0);
    *static_cast<uint32_t*>(locked.bits) = argb;
    texture->UnlockRect(0);
    return texture;
}

// Channels of two ARGB words differ by at most `tolerance`.
inline bool GlNear(uint32_t a, uint32_t b, int tolerance = 1) {
    for (int shift = 0; shift < 32; shift += 8) {
        int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
        if (x - y > tolerance || y - x > tolerance) return false;
    }
    return true;
}

// Mesa's EGL and driver keep a few allocations past their unloading; kept loaded,
// the leak checker can name them (see the suppressions in d3dgl_test.cpp).
// A failed test of another suite may leave SDL's video running on the display-less
// driver that has no GL; the GL tests start from a stopped video.
inline void GlKeepDriversLoaded() {
    for (int i = 0; i < 8 && SDL_WasInit(SDL_INIT_VIDEO); ++i) {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || strcmp(driver, "dummy")) break;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    for (const char* name : {"libEGL_mesa.so.0", "libglapi.so.0", "swrast_dri.so", "kms_swrast_dri.so"}) {
        std::string path = name[0] == 'l' ? name : std::string("/usr/lib/x86_64-linux-gnu/dri/") + name;
        dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
    }
}

// Colours as floats, and ARGB words rounded from them (clamped to [0, 1]).
struct Rgba {
    float r, g, b, a;
};
inline Rgba FromArgb(uint32_t c) {
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f};
}
inline uint32_t ToArgb(const Rgba& c) {
    auto q = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return q(c.a) << 24 | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

// A headless object and a 16 x 16 device (A8R8G8B8, D24S8) shared by a suite: a
// Direct3D 9 device, or with CD3d8Device one of the Direct3D 8 shape.
template <class Device>
class GlDeviceTestOf : public ::testing::Test {
protected:
    static D3dPresentParams Params() {
        D3dPresentParams p{};
        p.backBufferWidth = 16;
        p.backBufferHeight = 16;
        p.backBufferFormat = D3dFmtA8R8G8B8;
        p.backBufferCount = 1;
        p.swapEffect = D3dSwapEffectDiscard;
        p.windowed = 1;
        p.enableAutoDepthStencil = 1;
        p.autoDepthStencilFormat = D3dFmtD24S8;
        return p;
    }
    static void SetUpTestSuite() {
        GlKeepDriversLoaded();
        D3dGlSettings settings;
        settings.videoDriver = "offscreen";
        object = D3dGlCreate8(&settings);
        if (!object) return;
        D3dPresentParams p = Params();
        D3dResult r;
        if constexpr (std::is_same_v<Device, CD3d8Device>)
            r = object->CreateDevice8(0, D3dDevTypeHal, nullptr, D3dCreateHardwareVertexProcessing, &p, &device);
        else
            r = object->CreateDevice(0, D3dDevTypeHal, nullptr, D3dCreateHardwareVertexProcessing, &p, &device);
        if (r != D3dOk) device = nullptr;
    }
    static void TearDownTestSuite() {
        if (device) device->Release();
        if (object) object->Release();
        device = nullptr;
        object = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(object, nullptr) << "no GL adapter";
        ASSERT_NE(device, nullptr);
        // Every test starts from the defaults and a cleared frame.
        D3dPresentParams p = Params();
        ASSERT_EQ(device->Reset(&p), D3dOk);
        for (uint32_t s = 0; s < D3dStages; ++s) device->SetTexture(s, nullptr);
        device->Clear(0, nullptr, D3dClearTarget | D3dClearZBuffer | D3dClearStencil, 0, 1.0f, 0);
    }
    static inline CD3d8* object = nullptr;
    static inline Device* device = nullptr;
};
using GlDeviceTest = GlDeviceTestOf<CD3d9Device>;
