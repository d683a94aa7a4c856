// The GL device layer drawn headless: clears, every offered texture format through
// locks and a 1:1 quad, buffer locks, level of detail, render-target textures and copies.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "image/dxt/imgdxt.h"
#include "oslayer/d3d/d3dformat.h"
#include "oslayer/d3dgl_test_util.h"

// Allocations the GL driver never frees (not ours): named by module.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer reads one pattern per line of this string and matches it as a substring. A
    // leak is dropped if any frame of its allocation stack matches, so one that passes through
    // these libraries is hidden wherever it started.
    return "leak:libEGL_mesa\nleak:swrast_dri\nleak:libglapi\nleak:libLLVM\nleak:libgallium\n";
}

namespace {

// Builds its own object and device instead of using the fixture, because it checks device creation
// itself: first with an explicit back buffer size and no window, then with the size left to a
// window.
TEST(GlDevice, ClearReadsBackAsBlueGreenRedAlphaBytes) {
    GlKeepDriversLoaded();
    D3dGlSettings settings;
    settings.videoDriver = "offscreen";
    CD3d9* object = D3dGlCreate9(&settings);
    ASSERT_NE(object, nullptr);
    D3dAdapterIdentifier id;
    ASSERT_EQ(object->GetAdapterIdentifier(0, 0, &id), D3dOk);
    // With a start position of 0, rfind can only match at the front, so this is a prefix test.
    EXPECT_EQ(std::string(id.description).rfind("OpenGL ", 0), 0u);
    EXPECT_EQ(id.vendorId, 0u);
    EXPECT_EQ(object->GetAdapterCount(), 1u);
    EXPECT_GT(object->GetAdapterModeCount(0, D3dFmtX8R8G8B8), 0u);
    EXPECT_EQ(object->GetAdapterVideoMemory(0), 256u << 20);

    D3dPresentParams p{};
    p.backBufferWidth = 256;
    p.backBufferHeight = 256;
    p.backBufferFormat = D3dFmtX8R8G8B8;
    p.windowed = 1;
    p.enableAutoDepthStencil = 1;
    p.autoDepthStencilFormat = D3dFmtD24S8;
    CD3d9Device* device = nullptr;
    ASSERT_EQ(object->CreateDevice(0, D3dDevTypeHal, nullptr, D3dCreateHardwareVertexProcessing, &p, &device), D3dOk);
    // The four bytes of the colour all differ, so any swap of channels shows. 0xFF204080 is alpha
    // FF, red 20, green 40, blue 80, and lies in memory lowest byte first as 80 40 20 FF.
    ASSERT_EQ(device->Clear(0, nullptr, D3dClearTarget | D3dClearZBuffer | D3dClearStencil, 0xFF204080, 1, 0), D3dOk);
    CD3d9Surface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(&back), D3dOk);
    CD3d9Surface* copy = nullptr;
    // The back buffer is read through a system-memory surface of the same size and format, which
    // can be locked once GetRenderTargetData has filled it.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(256, 256, D3dFmtX8R8G8B8, D3dPoolSystemMem, &copy), D3dOk);
    ASSERT_EQ(device->GetRenderTargetData(back, copy), D3dOk);
    D3dLockedRect locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3dLockReadOnly), D3dOk);
    const uint8_t* bytes = static_cast<const uint8_t*>(locked.bits);
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0x40);
    EXPECT_EQ(bytes[2], 0x20);
    EXPECT_EQ(bytes[3], 0xFF);
    // 256 texels of 4 bytes make 1024, so the rows carry no padding.
    EXPECT_EQ(locked.pitch, 1024);
    copy->UnlockRect();
    EXPECT_EQ(device->Present(), D3dOk);
    EXPECT_EQ(device->TestCooperativeLevel(), D3dOk);
    copy->Release();
    back->Release();
    device->Release();

    // A device window: the back buffer takes the window's size when none is given,
    // and Present shows it there.
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 32, 24, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    // Zero in both sizes asks for the window's own. The other fields of p keep the values set for
    // the first device.
    p.backBufferWidth = p.backBufferHeight = 0;
    p.deviceWindow = window;
    ASSERT_EQ(object->CreateDevice(0, D3dDevTypeHal, window, D3dCreateHardwareVertexProcessing, &p, &device), D3dOk);
    ASSERT_EQ(device->GetBackBuffer(&back), D3dOk);
    D3dSurfaceDesc desc;
    back->GetDesc(&desc);
    // Width and height differ, so exchanging them would fail here.
    EXPECT_EQ(desc.width, 32u);
    EXPECT_EQ(desc.height, 24u);
    back->Release();
    EXPECT_EQ(device->Clear(0, nullptr, D3dClearTarget, 0xFF00FF00, 1, 0), D3dOk);
    EXPECT_EQ(device->Present(), D3dOk);
    device->Release();
    // The window goes only after the device that presents to it has been released.
    SDL_DestroyWindow(window);
    object->Release();
}

// Channel helpers for the expected texels.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
// Scales a value of the given number of bits to 0..255, rounding to nearest by adding half the
// divisor. For v = 16 and 5 bits: (16 * 255 + 15) / 31 = 132. The largest value gives 255. bits
// must be at least 1, or the divisor is 0.
uint32_t Expand(uint32_t v, uint32_t bits) { return (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1); }

// One row of the format table. texel is an independent decoder in plain arithmetic, so the
// device's result is checked against something that does not go through GL.
struct FormatCase {
    D3dFormat format;
    const char* name;
    // The ARGB a texel reads as, from the bytes at `p`.
    std::function<uint32_t(const uint8_t* p)> texel;
};

// Joins two bytes low byte first, whatever the host's order and with no alignment needed: 34 12
// gives 0x1234.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Channels a format does not carry read as 255, except that A8 has black for its colour. Luminance
// formats repeat their one value in red, green and blue.
const FormatCase pixelFormats[] = {
    {D3dFmtA8R8G8B8, "A8R8G8B8", [](const uint8_t* p) { return Argb(p[3], p[2], p[1], p[0]); }},
    {D3dFmtX8R8G8B8, "X8R8G8B8", [](const uint8_t* p) { return Argb(255, p[2], p[1], p[0]); }},
    {D3dFmtA4R4G4B4, "A4R4G4B4",
     [](const uint8_t* p) {
         uint16_t w = Word(p);
         // 255 / 15 is exactly 17, so four bits widen without rounding: 15 gives 255 and 8 gives
         // 136.
         return Argb((w >> 12) * 17, ((w >> 8) & 15) * 17, ((w >> 4) & 15) * 17, (w & 15) * 17);
     }},
    {D3dFmtA1R5G5B5, "A1R5G5B5",
     [](const uint8_t* p) {
         uint16_t w = Word(p);
         return Argb((w >> 15) * 255, Expand((w >> 10) & 31, 5), Expand((w >> 5) & 31, 5), Expand(w & 31, 5));
     }},
    {D3dFmtX1R5G5B5, "X1R5G5B5",
     [](const uint8_t* p) {
         uint16_t w = Word(p);
         // Bit 15 is ignored. The test fills it with random data, so a device that took it for
         // alpha would fail.
         return Argb(255, Expand((w >> 10) & 31, 5), Expand((w >> 5) & 31, 5), Expand(w & 31, 5));
     }},
    {D3dFmtR5G6B5, "R5G6B5",
     [](const uint8_t* p) {
         uint16_t w = Word(p);
         // Green has six bits and the others five. The shift by 11 needs no mask because w holds
         // only 16 bits.
         return Argb(255, Expand(w >> 11, 5), Expand((w >> 5) & 63, 6), Expand(w & 31, 5));
     }},
    {D3dFmtA8L8, "A8L8", [](const uint8_t* p) { return Argb(p[1], p[0], p[0], p[0]); }},
    {D3dFmtL8, "L8", [](const uint8_t* p) { return Argb(255, p[0], p[0], p[0]); }},
    {D3dFmtA8, "A8", [](const uint8_t* p) { return Argb(p[0], 0, 0, 0); }},
    {D3dFmtV8U8, "V8U8",
     [](const uint8_t* p) {
         // Signed: negatives clamp to 0 in the target, 127 is 1.
         auto s = [](uint8_t b) {
             // The cast makes bytes 0x80 to 0xFF negative, so they give 0. Byte 64 gives 64 * 255
             // / 127 = 128.5, rounded to 129.
             int v = static_cast<int8_t>(b);
             return v <= 0 ? 0u : static_cast<uint32_t>(std::lround(v * 255.0 / 127.0));
         };
         // The first byte lands in red and the second in green.
         return Argb(255, s(p[0]), s(p[1]), 255);
     }},
    {D3dFmtR32F, "R32F",
     [](const uint8_t* p) {
         // Copied bytewise because p has no float type to read through. The test stores k / 255,
         // so multiplying by 255 and rounding gives k back.
         float f;
         memcpy(&f, p, 4);
         return Argb(255, static_cast<uint32_t>(std::lround(f * 255)), 255, 255);
     }},
};

// Draws an 8 x 8 texture 1:1 into an A8R8G8B8 render-target texture and reads it back.
std::vector<uint32_t> DrawOneToOne(CD3d9Device* d, CD3d9Texture* texture) {
    CD3d9Texture* target = nullptr;
    EXPECT_EQ(d->CreateTexture(8, 8, 1, D3dUsageRenderTarget, D3dFmtA8R8G8B8, D3dPoolDefault, &target), D3dOk);
    CD3d9Surface* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    EXPECT_EQ(d->SetRenderTarget(0, surface), D3dOk);
    // With no depth surface bound, no depth test can drop part of the quad. Only the colour target
    // is explicitly put back below.
    d->SetDepthStencilSurface(nullptr);
    // Clearing to 0 makes any texel the quad misses read as 0 rather than as leftover data.
    d->Clear(0, nullptr, D3dClearTarget, 0, 1, 0);
    d->SetTexture(0, texture);
    // SelectArg1 passes the first argument through unchanged. That argument is not set here, so
    // stage 0 must still have its default, the texture; with diffuse selected the quad would come
    // out plain white.
    d->SetTextureStageState(0, D3dTssColorOp, D3dTopSelectArg1);
    d->SetTextureStageState(0, D3dTssAlphaOp, D3dTopSelectArg1);
    GlQuad(d, 0, 0, 8, 8, 0, 0xFFFFFFFF);
    std::vector<uint32_t> pixels = GlRead(d, surface);
    CD3d9Surface* back = nullptr;
    d->GetBackBuffer(&back);
    // The back buffer becomes the target again before the temporary one is released. GetBackBuffer
    // hands out a reference of its own, hence the Release that follows.
    d->SetRenderTarget(0, back);
    back->Release();
    // Unbinding leaves the caller's texture free to be released once this returns.
    d->SetTexture(0, nullptr);
    surface->Release();
    target->Release();
    return pixels;
}

// Only gives these tests a suite name; object and device come from the base fixture.
class GlFormats : public GlDeviceTest {};

TEST_F(GlFormats, EveryPixelFormatRoundTripsThroughLockAndOneToOneQuad) {
    // A fixed seed repeats the same texels on every run, so a reported failure can be reproduced.
    std::mt19937 random(7);
    for (const FormatCase& c : pixelFormats) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(object->CheckDeviceFormat(0, D3dDevTypeHal, D3dFmtX8R8G8B8, 0, D3dRtypeTexture, c.format), D3dOk);
        CD3d9Texture* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, c.format, D3dPoolManaged, &texture), D3dOk);
        D3dFormatLayout layout;
        ASSERT_TRUE(D3dFormatLayoutOf(c.format, &layout));
        D3dLockedRect locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3dOk);
        std::vector<uint32_t> expected;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                // Rows are stepped by the pitch the lock returned, not by 8 * unitBytes, since the
                // two need not be equal.
                uint8_t* p = static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * layout.unitBytes;
                if (c.format == D3dFmtR32F) {
                    // Random bits could form a NaN or a value outside 0..1, which an 8-bit target
                    // cannot show. Multiples of 1 / 255 map to whole byte values.
                    float f = static_cast<float>(random() % 256) / 255.0f;
                    memcpy(p, &f, 4);
                } else {
                    for (uint32_t i = 0; i < layout.unitBytes; ++i) p[i] = static_cast<uint8_t>(random());
                }
                // Decoded from the bytes just written and pushed row by row, so entry y * 8 + x
                // lines up with the same texel in drawn.
                expected.push_back(c.texel(p));
            }
        ASSERT_EQ(texture->UnlockRect(0), D3dOk);
        std::vector<uint32_t> drawn = DrawOneToOne(device, texture);
        for (size_t i = 0; i < drawn.size(); ++i)
            ASSERT_TRUE(GlNear(drawn[i], expected[i])) << "texel " << i << std::hex << " drawn " << drawn[i]
                                                       << " expected " << expected[i];
        texture->Release();
    }
}

TEST_F(GlFormats, BlockFormatsReadAsTheImageLibraryDecodesThem) {
    struct BlockCase {
        D3dFormat format;
        DxtAlphaType alpha;
        uint32_t blockBytes;
    };
    // Dxt2 and Dxt3 share one alpha layout, as do Dxt4 and Dxt5, so each pair decodes alike. A 4 x
    // 4 block takes 8 bytes in Dxt1 and 16 in the others.
    const BlockCase cases[] = {{D3dFmtDxt1, DxtAlphaOneBit, 8},       {D3dFmtDxt2, DxtAlphaExplicit, 16},
                               {D3dFmtDxt3, DxtAlphaExplicit, 16},    {D3dFmtDxt4, DxtAlphaInterpolated, 16},
                               {D3dFmtDxt5, DxtAlphaInterpolated, 16}};
    std::mt19937 random(11);
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.format);
        CD3d9Texture* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, c.format, D3dPoolManaged, &texture), D3dOk);
        D3dLockedRect locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3dOk);
        // The pitch of a block format spans a row of blocks, not of texels. Eight texels are two
        // blocks: 16 bytes for Dxt1, 32 for the rest.
        ASSERT_EQ(locked.pitch, static_cast<int32_t>(2 * c.blockBytes));
        std::vector<uint32_t> expected(64);
        for (uint32_t by = 0; by < 2; ++by)
            for (uint32_t bx = 0; bx < 2; ++bx) {
                uint8_t* block = static_cast<uint8_t*>(locked.bits) + by * locked.pitch + bx * c.blockBytes;
                for (uint32_t i = 0; i < c.blockBytes; ++i) block[i] = static_cast<uint8_t>(random());
                // Blocks with alpha always decode four colours; the library's reader
                // agrees for those whose first end point is the larger.
                if (c.alpha != DxtAlphaOneBit && block[9] <= block[11]) {
                    // Bytes 9 and 11 are the high bytes of the two colour end points, so making
                    // byte 9 larger orders them whatever the low bytes hold. If byte 11 is 0x35,
                    // byte 9 becomes 0xB5.
                    block[9] = static_cast<uint8_t>(block[11] | 0x80);
                    // When byte 11 already has its top bit set, say 0xC2, the line above yields an
                    // equal 0xC2. Zeroing byte 11 then restores the strict order.
                    if (block[9] == block[11]) block[11] = 0;
                }
                ArgbColor pixels[16];
                ImgDxtDecodeBlock(pixels, block, c.alpha, DxtModePlain);
                // Places texel i of block (bx, by) in the 8 x 8 image. For by = 1, bx = 0, i = 6
                // the index is (4 + 1) * 8 + 0 + 2 = 42, which is row 5, column 2.
                for (uint32_t i = 0; i < 16; ++i) expected[(by * 4 + i / 4) * 8 + bx * 4 + i % 4] = pixels[i];
            }
        ASSERT_EQ(texture->UnlockRect(0), D3dOk);
        std::vector<uint32_t> drawn = DrawOneToOne(device, texture);
        for (size_t i = 0; i < drawn.size(); ++i) {
            // A transparent texel of the three-colour mode is black in hardware; the
            // library keeps the midpoint colour under alpha 0. Both draw nothing.
            uint32_t mask = expected[i] >> 24 == 0 && c.format == D3dFmtDxt1 ? 0xFF000000 : 0xFFFFFFFF;
            ASSERT_TRUE(GlNear(drawn[i] & mask, expected[i] & mask))
                << "texel " << i << std::hex << " drawn " << drawn[i] << " expected " << expected[i];
        }
        texture->Release();
    }
}

// A side past the context's largest texture is refused at creation, not left to GL.
TEST_F(GlFormats, TexturesLargerThanTheContextHoldsAreRefused) {
    CD3d9Texture* texture = nullptr;
    // Width and height are tried separately, so a check on one side alone would not pass.
    EXPECT_EQ(device->CreateTexture(1u << 20, 4, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &texture), D3dErrInvalidCall);
    EXPECT_EQ(device->CreateTexture(4, 1u << 20, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &texture), D3dErrInvalidCall);
    EXPECT_EQ(texture, nullptr);
    CD3d9CubeTexture* cube = nullptr;
    EXPECT_EQ(device->CreateCubeTexture(1u << 20, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &cube), D3dErrInvalidCall);
    EXPECT_EQ(cube, nullptr);
    // The counterpart: an ordinary long, narrow texture must still be accepted.
    ASSERT_EQ(device->CreateTexture(1024, 4, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &texture), D3dOk);
    texture->Release();
}

TEST_F(GlFormats, RefusedFormatsAreNotAvailableAndTheirFallbacksAre) {
    // "RGB 888" falls back to "ARGB 8888", "AL 44" to "AL 88" (the engine's order).
    const std::pair<D3dFormat, D3dFormat> refused[] = {{D3dFmtR8G8B8, D3dFmtA8R8G8B8}, {D3dFmtA4L4, D3dFmtA8L8}};
    for (const auto& [format, fallback] : refused) {
        // The query and the creation must agree, so that a caller who skips the query meets the
        // same refusal.
        EXPECT_EQ(object->CheckDeviceFormat(0, D3dDevTypeHal, D3dFmtX8R8G8B8, 0, D3dRtypeTexture, format),
                  D3dErrNotAvailable);
        CD3d9Texture* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, format, D3dPoolManaged, &texture), D3dErrNotAvailable);
        EXPECT_EQ(object->CheckDeviceFormat(0, D3dDevTypeHal, D3dFmtX8R8G8B8, 0, D3dRtypeTexture, fallback), D3dOk);
    }
    // Render targets: only the two 32-bit formats, with both depth formats.
    const std::pair<D3dFormat, D3dResult> targets[] = {{D3dFmtA8R8G8B8, D3dOk},
                                                       {D3dFmtX8R8G8B8, D3dOk},
                                                       {D3dFmtR5G6B5, D3dErrNotAvailable},
                                                       {D3dFmtA4R4G4B4, D3dErrNotAvailable}};
    for (const auto& [format, result] : targets) {
        EXPECT_EQ(object->CheckDeviceFormat(0, D3dDevTypeHal, D3dFmtX8R8G8B8, D3dUsageRenderTarget, D3dRtypeTexture,
                                            format),
                  result);
        // The depth match has to give the same verdict as the format query above. D16 is the depth
        // format tried here.
        EXPECT_EQ(object->CheckDepthStencilMatch(0, D3dDevTypeHal, D3dFmtX8R8G8B8, format, D3dFmtD16), result);
    }
    uint32_t quality = 9;
    EXPECT_EQ(object->CheckDeviceMultiSampleType(0, D3dDevTypeHal, D3dFmtX8R8G8B8, true, D3dMultiSample(2), &quality),
              D3dErrNotAvailable);
}

class GlResources : public GlDeviceTest {};

TEST_F(GlResources, DiscardThenNoOverwriteKeepsTheBytesAlreadyWritten) {
    CD3d9VertexBuffer* buffer = nullptr;
    // Room for two quads of four vertices, each written under a lock of its own.
    ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(GlVertex), D3dUsageDynamic | D3dUsageWriteOnly, 0,
                                         D3dPoolDefault, &buffer),
              D3dOk);
    auto quad = [](GlVertex* v, float l, float r, uint32_t colour) {
        const float t = 0, b = 16;
        // Corners go top left, top right, bottom left, bottom right, as a strip needs. Direct3D 9
        // puts pixel centres on whole coordinates, so the half-pixel shift makes a quad from 0 to
        // 8 cover exactly columns 0 to 7.
        v[0] = {l - 0.5f, t - 0.5f, 0, 1, colour, 0xFF000000, 0, 0};
        v[1] = {r - 0.5f, t - 0.5f, 0, 1, colour, 0xFF000000, 1, 0};
        v[2] = {l - 0.5f, b - 0.5f, 0, 1, colour, 0xFF000000, 0, 1};
        v[3] = {r - 0.5f, b - 0.5f, 0, 1, colour, 0xFF000000, 1, 1};
    };
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 4 * sizeof(GlVertex), &data, D3dLockDiscard), D3dOk);
    quad(static_cast<GlVertex*>(data), 0, 8, 0xFFFF0000);
    ASSERT_EQ(buffer->Unlock(), D3dOk);
    // Offset and size are in bytes, and data points at the locked offset, so the quad is again
    // written from its index 0. If this lock gave the buffer new storage, the red quad would be
    // lost and the check at column 3 would fail.
    ASSERT_EQ(buffer->Lock(4 * sizeof(GlVertex), 4 * sizeof(GlVertex), &data, D3dLockNoOverwrite), D3dOk);
    quad(static_cast<GlVertex*>(data), 8, 16, 0xFF00FF00);
    ASSERT_EQ(buffer->Unlock(), D3dOk);
    // A second Unlock with no lock open is an error.
    EXPECT_EQ(buffer->Unlock(), D3dErrInvalidCall);

    device->SetTextureStageState(0, D3dTssColorOp, D3dTopSelectArg1);
    device->SetTextureStageState(0, D3dTssColorArg1, D3dTaDiffuse);
    device->SetFVF(GlVertexFvf);
    device->SetStreamSource(0, buffer, 0, sizeof(GlVertex));
    // A strip of two triangles reads four vertices: start 0 uses 0 to 3 and start 4 uses 4 to 7.
    // Start 6 would need vertex 9 of a buffer that ends at 7.
    ASSERT_EQ(device->DrawPrimitive(D3dPtTriangleStrip, 0, 2), D3dOk);
    ASSERT_EQ(device->DrawPrimitive(D3dPtTriangleStrip, 4, 2), D3dOk);
    EXPECT_EQ(device->DrawPrimitive(D3dPtTriangleStrip, 6, 2), D3dErrInvalidCall);  // past the end
    std::vector<uint32_t> frame = GlReadBack(device);
    // Frames are indexed as row * 16 + column. Column 3 lies in the first quad and column 12 in
    // the second; the mask leaves alpha out.
    EXPECT_EQ(frame[5 * 16 + 3] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(frame[5 * 16 + 12] & 0xFFFFFF, 0x00FF00u);

    // Indexed: the base vertex selects the second quad.
    CD3d9IndexBuffer* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, D3dUsageWriteOnly, D3dFmtIndex16, D3dPoolDefault, &indices), D3dOk);
    // A size of 0 locks the whole buffer, here six 16-bit indices.
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3dOk);
    // The second triangle starts 2, 1 so that both wind the same way and culling treats them
    // alike.
    const uint16_t list[6] = {0, 1, 2, 2, 1, 3};
    memcpy(data, list, sizeof list);
    ASSERT_EQ(indices->Unlock(), D3dOk);
    // Removes the red quad of the earlier draws, so that column 3 can prove it was not drawn
    // again.
    device->Clear(0, nullptr, D3dClearTarget, 0, 1, 0);
    device->SetStreamSource(0, buffer, 0, sizeof(GlVertex));
    device->SetIndices(indices);
    // The base vertex 4 is added to each index, so 0 to 3 fetch vertices 4 to 7.
    ASSERT_EQ(device->DrawIndexedPrimitive(D3dPtTriangleList, 4, 0, 4, 0, 2), D3dOk);
    frame = GlReadBack(device);
    EXPECT_EQ(frame[5 * 16 + 3] & 0xFFFFFF, 0u);
    EXPECT_EQ(frame[5 * 16 + 12] & 0xFFFFFF, 0x00FF00u);
    // The device lets go of both buffers before the test drops its own references.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    indices->Release();
    buffer->Release();
}

TEST_F(GlResources, SetLodSamplesTheChosenLevel) {
    CD3d9Texture* texture = nullptr;
    // A level count of 0 asks for the full chain: 16, 8, 4, 2 and 1 texels a side, five levels.
    ASSERT_EQ(device->CreateTexture(16, 16, 0, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &texture), D3dOk);
    ASSERT_EQ(texture->GetLevelCount(), 5u);
    for (uint32_t level = 0; level < 5; ++level) {
        D3dLockedRect locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3dOk);
        uint32_t size = 16 >> level;
        // Each level is one flat red of level * 50, from 0 to 200, so the colour read back tells
        // which level was sampled and a blend of two would match neither.
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] =
                    0xFF000000 | (level * 50) << 16;
        texture->UnlockRect(level);
    }
    // Pairs of the level asked for and the level expected. 9 is past the end of the chain and is
    // held to the last level, 4.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {2, 2}, {4, 4}, {9, 4}};
    for (const auto& [lod, level] : cases) {
        texture->SetLOD(lod);
        EXPECT_EQ(texture->GetLOD(), level);
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, D3dTssColorOp, D3dTopSelectArg1);
        // The quad is as large as level 0, so without the LOD setting the sampler would choose
        // level 0 each time.
        GlQuad(device, 0, 0, 16, 16, 0, 0xFFFFFFFF);
        std::vector<uint32_t> frame = GlReadBack(device);
        EXPECT_EQ(frame[8 * 16 + 8], 0xFF000000 | (level * 50) << 16) << "lod " << lod;
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GlResources, RenderTargetTextureDrawnAndStretchedReadsBackAsDrawn) {
    CD3d9Texture* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3dUsageRenderTarget, D3dFmtX8R8G8B8, D3dPoolDefault, &target), D3dOk);
    CD3d9Surface* surface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3dOk);
    D3dLockedRect locked;
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3dErrInvalidCall);  // render targets are not lockable
    CD3d9Surface* back = nullptr;
    device->GetBackBuffer(&back);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3dOk);
    device->Clear(0, nullptr, D3dClearTarget, 0xFF0000FF, 1, 0);
    device->SetTextureStageState(0, D3dTssColorOp, D3dTopSelectArg1);
    device->SetTextureStageState(0, D3dTssColorArg1, D3dTaDiffuse);
    // With the depth test off, nothing left in a depth buffer can reject the quad.
    device->SetRenderState(D3dRsZEnable, 0);
    GlQuad(device, 0, 0, 8, 4, 0, 0xFFFFFF00);  // the top-left corner, yellow
    // The texture must stop being the render target before it is sampled further down.
    device->SetRenderTarget(0, back);

    // Copy it scaled 1:1 into a second target, and draw the first as a texture.
    CD3d9Surface* copy = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(16, 16, D3dFmtA8R8G8B8, D3dMultiSampleNone, 0, false, &copy), D3dOk);
    ASSERT_EQ(device->StretchRect(surface, nullptr, copy, nullptr, D3dTexfPoint), D3dOk);
    std::vector<uint32_t> copied = GlRead(device, copy);
    // Read back into a level of a system-memory texture, as the staging copy of a target.
    CD3d9Texture* staging = nullptr;
    // The staging texture has an alpha channel and the target does not, yet the read-back is
    // expected to succeed, with alpha FF.
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3dFmtA8R8G8B8, D3dPoolSystemMem, &staging), D3dOk);
    CD3d9Surface* stagingLevel = nullptr;
    staging->GetSurfaceLevel(0, &stagingLevel);
    ASSERT_EQ(device->GetRenderTargetData(surface, stagingLevel), D3dOk);
    D3dLockedRect stagingBits;
    ASSERT_EQ(staging->LockRect(0, &stagingBits, nullptr, D3dLockReadOnly), D3dOk);
    // Both texels are in row 0, so the pitch is not needed. Column 0 is inside the yellow corner
    // and column 15 outside it.
    EXPECT_EQ(static_cast<uint32_t*>(stagingBits.bits)[0], 0xFFFFFF00u);
    EXPECT_EQ(static_cast<uint32_t*>(stagingBits.bits)[15], 0xFF0000FFu);
    staging->UnlockRect(0);
    stagingLevel->Release();
    staging->Release();
    device->SetTexture(0, target);
    // The stage was set to diffuse for the yellow quad; left so, this one would be plain white.
    device->SetTextureStageState(0, D3dTssColorArg1, D3dTaTexture);
    GlQuad(device, 0, 0, 16, 16, 0, 0xFFFFFFFF);
    std::vector<uint32_t> drawn = GlReadBack(device);
    // The copy and the drawn frame must show the same picture. Column 7 of row 3 is the last
    // yellow texel; the ones below and to its right are blue. An image turned upside down would
    // fail at index 0.
    for (const std::vector<uint32_t>* frame : {&copied, &drawn}) {
        EXPECT_EQ((*frame)[0], 0xFFFFFF00u);
        EXPECT_EQ((*frame)[3 * 16 + 7], 0xFFFFFF00u);
        EXPECT_EQ((*frame)[4 * 16 + 7], 0xFF0000FFu);
        EXPECT_EQ((*frame)[3 * 16 + 8], 0xFF0000FFu);
    }
    // Half size with a rectangle: the yellow corner becomes 4 x 2.
    D3dRect half = {0, 0, 8, 8};
    device->SetTexture(0, nullptr);
    ASSERT_EQ(device->StretchRect(surface, nullptr, copy, &half, D3dTexfPoint), D3dOk);
    copied = GlRead(device, copy);
    // Halving turns the 8 x 4 corner into 4 x 2, so column 3 is yellow in row 1 and blue in row 2.
    EXPECT_EQ(copied[1 * 16 + 3], 0xFFFFFF00u);
    EXPECT_EQ(copied[2 * 16 + 3], 0xFF0000FFu);
    // A surface cannot be stretched onto itself.
    EXPECT_EQ(device->StretchRect(surface, nullptr, surface, nullptr, D3dTexfPoint), D3dErrInvalidCall);
    copy->Release();
    back->Release();
    surface->Release();
    target->Release();
}

}  // namespace
