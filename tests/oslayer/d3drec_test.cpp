// The recording implementation of the device seam, and the memory layouts both
// implementations share: injected results, the call log, kept bytes, pitches and
// vertex layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "oslayer/d3d/d3dformat.h"
#include "oslayer/d3d/d3drec.h"
#include "oslayer/d3d/d3dshader.h"
#include "support/loglines.h"

namespace {

// Fields not set here stay zero from the value initialisation. Tests that need another device
// size, or a second device, build on the same parameters.
D3dPresentParams Params(uint32_t w, uint32_t h) {
    D3dPresentParams p{};
    p.backBufferWidth = w;
    p.backBufferHeight = h;
    p.backBufferFormat = D3dFmtX8R8G8B8;
    p.windowed = 1;
    p.enableAutoDepthStencil = 1;
    p.autoDepthStencilFormat = D3dFmtD24S8;
    return p;
}

class RecTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log belongs to the object, not the device: calls made on the device are read back
        // and cleared through it.
        object = D3dRecCreate9(nullptr);
        D3dPresentParams p = Params(64, 32);
        ASSERT_EQ(object->CreateDevice(0, D3dDevTypeHal, nullptr, D3dCreateHardwareVertexProcessing, &p, &device),
                  D3dOk);
        // Creating the device is itself a recorded call, so the log is emptied to let a test
        // compare it with its own calls alone.
        D3dRecClearCalls(object);
    }
    void TearDown() override {
        // The device goes before the object that created it.
        device->Release();
        object->Release();
    }
    CD3d9* object = nullptr;
    CD3d9Device* device = nullptr;
};

TEST_F(RecTest, ClearAndPresentLogExactlyTheCallsMade) {
    device->BeginScene();
    device->Clear(0, nullptr, D3dClearTarget | D3dClearZBuffer, 0xFF204080, 1.0f, 0);
    device->EndScene();
    device->Present();
    // The log text is compared literally: a null pointer prints as null, flags and colours print
    // in hex, and the float 1.0f prints as 1. The two clear flags combine to 0x3. A change to the
    // recorder's formatting breaks this list.
    const std::vector<std::string> expected = {"BeginScene()", "Clear(0, null, 0x3, 0xff204080, 1, 0)", "EndScene()",
                                               "Present()"};
    EXPECT_EQ(D3dRecCalls(object), expected);
}

TEST_F(RecTest, InjectedResultsReachTheCallerOnceEach) {
    // The name must match what the recorder calls the method, since that is how an injected result
    // finds its call. The function makes that call and undoes its effects, because it runs twice
    // in a row.
    struct Case {
        const char* call;
        D3dResult result;
        std::function<D3dResult()> make;
    };
    CD3d9Texture* texture = nullptr;
    // Made before anything is injected, so that the LockRect case has a texture and the
    // CreateTexture case cannot affect it.
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &texture), D3dOk);
    D3dLockedRect locked;
    const Case cases[] = {
        {"CreateDevice", D3dErrNotAvailable,
         [&] {
             D3dPresentParams p = Params(8, 8);
             CD3d9Device* d = nullptr;
             D3dResult r = object->CreateDevice(0, D3dDevTypeHal, nullptr, 0, &p, &d);
             // The injected failure leaves nothing to release, while the second, successful run
             // does. The creation cases below follow the same pattern.
             if (d) d->Release();
             return r;
         }},
        {"Present", D3dErrDeviceLost, [&] { return device->Present(); }},
        {"TestCooperativeLevel", D3dErrDeviceNotReset, [&] { return device->TestCooperativeLevel(); }},
        {"Reset", D3dErrDeviceLost,
         [&] {
             D3dPresentParams p = Params(64, 32);
             return device->Reset(&p);
         }},
        {"DrawIndexedPrimitive", D3dErrDriverInternalError,
         [&] { return device->DrawIndexedPrimitive(D3dPtTriangleList, 0, 0, 3, 0, 1); }},
        {"CreateTexture", D3dErrOutOfVideoMemory,
         [&] {
             CD3d9Texture* t = nullptr;
             D3dResult r = device->CreateTexture(4, 4, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged, &t);
             if (t) t->Release();
             return r;
         }},
        {"CreateVertexBuffer", D3dErrOutOfMemory,
         [&] {
             CD3d9VertexBuffer* b = nullptr;
             D3dResult r = device->CreateVertexBuffer(64, D3dUsageDynamic, 0, D3dPoolDefault, &b);
             if (b) b->Release();
             return r;
         }},
        {"CheckDeviceFormat", D3dErrInvalidCall,
         [&] { return object->CheckDeviceFormat(0, D3dDevTypeHal, D3dFmtX8R8G8B8, 0, D3dRtypeTexture, D3dFmtDxt1); }},
        {"GetRenderTargetData", D3dErrDeviceLost,
         [&] {
             // The injection names GetRenderTargetData alone, so both surfaces are created even in
             // the failing run and are released without a check. The copy has the size and format
             // of the back buffer.
             CD3d9Surface *back = nullptr, *copy = nullptr;
             device->GetBackBuffer(&back);
             device->CreateOffscreenPlainSurface(64, 32, D3dFmtX8R8G8B8, D3dPoolSystemMem, &copy);
             D3dResult r = device->GetRenderTargetData(back, copy);
             copy->Release();
             back->Release();
             return r;
         }},
        {"LockRect", D3dErrDriverInternalError, [&] {
             D3dResult r = texture->LockRect(0, &locked, nullptr, 0);
             // The unlock must follow a successful lock, as a level that is still locked refuses
             // another one. After the injected failure there is nothing to unlock.
             if (r == D3dOk) texture->UnlockRect(0);
             return r;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // An injected result is used up by the next call of that name. The first run must return
        // it and the second must succeed, which also shows that the failed call left nothing
        // behind that blocks a retry.
        D3dRecInject(object, c.call, c.result);
        EXPECT_EQ(c.make(), c.result);
        EXPECT_EQ(c.make(), D3dOk);
    }
    texture->Release();
}

TEST_F(RecTest, LockedBytesAreKeptAndLocksAreChecked) {
    CD3d9VertexBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, D3dUsageDynamic, 0, D3dPoolDefault, &buffer), D3dOk);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 16, &data, D3dLockDiscard), D3dOk);
    memset(data, 0xAB, 16);
    ASSERT_EQ(buffer->Unlock(), D3dOk);
    // Covers bytes 16 to 31 and must leave the 0xAB bytes of the first lock alone.
    ASSERT_EQ(buffer->Lock(16, 16, &data, D3dLockNoOverwrite), D3dOk);
    memset(data, 0xCD, 16);
    ASSERT_EQ(buffer->Unlock(), D3dOk);
    // Offset 0 with size 0 locks the whole buffer, which is why bytes beyond both earlier ranges
    // can be read here. Byte 32 was never written and is expected to be 0, so the recorder has to
    // hand out zeroed storage.
    ASSERT_EQ(buffer->Lock(0, 0, &data, D3dLockReadOnly), D3dOk);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[31], 0xCD);
    EXPECT_EQ(bytes[32], 0);
    buffer->Unlock();
    // 60 + 8 = 68 exceeds the 64 bytes. The refused lock must not count as one, so the Unlock that
    // follows is refused as well.
    EXPECT_EQ(buffer->Lock(60, 8, &data, 0), D3dErrInvalidCall);  // past the end
    EXPECT_EQ(buffer->Unlock(), D3dErrInvalidCall);                // not locked
    buffer->Release();

    // Texture levels: sizes halve, a level locks once, rectangles must lie inside.
    CD3d9Texture* texture = nullptr;
    // A level count of 0 asks for the full chain: 16x8, 8x4, 4x2, 2x1 and 1x1, five levels. The
    // shorter side stops at 1 while the longer one goes on halving.
    ASSERT_EQ(device->CreateTexture(16, 8, 0, 0, D3dFmtDxt1, D3dPoolManaged, &texture), D3dOk);
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    D3dSurfaceDesc desc;
    ASSERT_EQ(texture->GetLevelDesc(4, &desc), D3dOk);
    EXPECT_EQ(desc.width, 1u);
    EXPECT_EQ(desc.height, 1u);
    D3dLockedRect locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3dOk);
    // DXT1 stores 4 by 4 blocks of 8 bytes, so 16 texels are 4 blocks and the pitch is 32 bytes
    // per row of blocks.
    EXPECT_EQ(locked.pitch, 32);
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3dErrInvalidCall);
    EXPECT_EQ(texture->UnlockRect(0), D3dOk);
    // The order is left, top, right, bottom. Compressed levels lock in whole blocks, so a left
    // edge of 2 is refused where 4 is accepted, and a right edge of 20 passes the width of 16.
    const D3dRect inside = {4, 4, 8, 8}, unaligned = {2, 0, 4, 4}, outside = {0, 0, 20, 4};
    ASSERT_EQ(texture->LockRect(0, &locked, &inside, 0), D3dOk);
    texture->UnlockRect(0);
    EXPECT_EQ(texture->LockRect(0, &locked, &unaligned, 0), D3dErrInvalidCall);
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3dErrInvalidCall);
    EXPECT_EQ(texture->LockRect(5, &locked, nullptr, 0), D3dErrInvalidCall);
    // SetLOD returns the previous value, not the new one, hence 0 here and 2 from GetLOD.
    EXPECT_EQ(texture->SetLOD(2), 0u);
    EXPECT_EQ(texture->GetLOD(), 2u);
    texture->Release();
}

TEST_F(RecTest, AdapterAnswersComeFromTheConfiguration) {
    D3dRecConfig config = D3dRecDefaultConfig();
    config.adapterCount = 2;
    config.textureFormats = {D3dFmtA8R8G8B8};
    // The configuration is given at creation, so this test makes an object of its own and leaves
    // the fixture's alone.
    CD3d9* other = D3dRecCreate9(&config);
    EXPECT_EQ(other->GetAdapterCount(), 2u);
    EXPECT_EQ(other->CheckDeviceFormat(1, D3dDevTypeHal, D3dFmtX8R8G8B8, 0, D3dRtypeTexture, D3dFmtA8R8G8B8), D3dOk);
    EXPECT_EQ(other->CheckDeviceFormat(1, D3dDevTypeHal, D3dFmtX8R8G8B8, 0, D3dRtypeTexture, D3dFmtDxt1),
              D3dErrNotAvailable);
    // With two adapters the valid ordinals are 0 and 1. A bad ordinal is an invalid call, while a
    // format missing from the configured list is merely not available; callers can tell the two
    // apart.
    EXPECT_EQ(other->CheckDeviceFormat(2, D3dDevTypeHal, D3dFmtX8R8G8B8, 0, D3dRtypeTexture, D3dFmtA8R8G8B8),
              D3dErrInvalidCall);
    D3dCaps caps;
    ASSERT_EQ(other->GetDeviceCaps(1, D3dDevTypeHal, &caps), D3dOk);
    EXPECT_EQ(caps.adapterOrdinal, 1u);
    EXPECT_EQ(caps.maxTextureBlendStages, 8u);
    EXPECT_EQ(other->GetDeviceCaps(0, D3dDevTypeRef, &caps), D3dErrNotAvailable);
    D3dDisplayMode mode;
    // Mode indices start at 0, so the count itself is the first index past the end.
    EXPECT_EQ(other->EnumAdapterModes(0, D3dFmtX8R8G8B8, other->GetAdapterModeCount(0, D3dFmtX8R8G8B8), &mode),
              D3dErrInvalidCall);
    other->Release();
}

// Shader creation: refusals are invalid calls logged at level 2; the version's limits
// apply only with validation on.
TEST(RecShaders, CreationChecksStreamsAndLimits) {
    std::string longText = "vs_1_1\n";
    // Each m4x4 takes four instruction slots, so 32 of them make 128, the vs_1_1 limit, and the
    // final mov is the one too many.
    for (int i = 0; i < 32; ++i) longText += "m4x4 r0, v0, c0\n";
    longText += "mov oPos, r0\n";
    std::vector<uint32_t> tooLong, thirteenTemps, ps, vs;
    std::string error;
    ASSERT_TRUE(D3dShaderAssemble(longText, &tooLong, &error)) << error;
    // vs_1_1 has twelve temporaries, r0 to r11, so r12 is the first one beyond the limit.
    ASSERT_TRUE(D3dShaderAssemble("vs_1_1\nmov r12, v0\nmov oPos, r12\n", &thirteenTemps, &error)) << error;
    ASSERT_TRUE(D3dShaderAssemble("ps_1_1\ntex t0\nmul r0, t0, v0\n", &ps, &error)) << error;
    ASSERT_TRUE(D3dShaderAssemble("vs_1_1\nmov oPos, v0\n", &vs, &error)) << error;
    // A valid version token and end token around an unknown instruction, so the opcode is what
    // gets this stream refused.
    const std::vector<uint32_t> garbage = {0xFFFE0101u, 0x12345678u, 0x0000FFFFu};
    // The flag chooses which create call receives the tokens, so a stream can be handed to the
    // wrong one on purpose. Two expected results are kept because the slot and temporary limits
    // depend on validation, while a wrong program type or unknown opcode is refused either way.
    const struct {
        const char* name;
        const std::vector<uint32_t>* tokens;
        bool pixel;
        D3dResult validated, unvalidated;
    } cases[] = {
        {"129 slots", &tooLong, false, D3dErrInvalidCall, D3dOk},
        {"13th temporary", &thirteenTemps, false, D3dErrInvalidCall, D3dOk},
        {"pixel program", &ps, true, D3dOk, D3dOk},
        {"pixel program as a vertex program", &ps, false, D3dErrInvalidCall, D3dErrInvalidCall},
        {"vertex program as a pixel program", &vs, true, D3dErrInvalidCall, D3dErrInvalidCall},
        {"unknown opcode", &garbage, false, D3dErrInvalidCall, D3dErrInvalidCall},
    };
    for (bool validate : {true, false}) {
        // Validation is part of the configuration given at creation, so each setting needs its own
        // object and device.
        D3dRecConfig config = D3dRecDefaultConfig();
        config.validateShaders = validate;
        CD3d9* object = D3dRecCreate9(&config);
        D3dPresentParams p = Params(16, 16);
        CD3d9Device* device = nullptr;
        ASSERT_EQ(object->CreateDevice(0, D3dDevTypeHal, nullptr, D3dCreateHardwareVertexProcessing, &p, &device),
                  D3dOk);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (validate ? " validated" : ""));
            // A fresh capture for each case, so the line count below covers this one create call.
            LogLines log(2);
            const D3dResult want = validate ? c.validated : c.unvalidated;
            const uint32_t n = uint32_t(c.tokens->size());
            D3dResult r;
            if (c.pixel) {
                CD3d9PixelShader* shader = nullptr;
                r = device->CreatePixelShader(c.tokens->data(), n, &shader);
                // The out pointer must agree with the result: set on success and still null on a
                // refusal.
                EXPECT_EQ(shader != nullptr, r == D3dOk);
                if (shader) shader->Release();
            } else {
                CD3d9VertexShader* shader = nullptr;
                r = device->CreateVertexShader(c.tokens->data(), n, &shader);
                EXPECT_EQ(shader != nullptr, r == D3dOk);
                if (shader) shader->Release();
            }
            EXPECT_EQ(r, want);
            const std::vector<std::string> lines = log.Take();
            // A refusal logs exactly one line and a success none, so an accepted shader must not
            // leave a warning either.
            EXPECT_EQ(lines.size(), want == D3dOk ? 0u : 1u);
            const char* expected = c.pixel ? "CreatePixelShader: shader refused" : "CreateVertexShader: shader refused";
            // The size check above does not stop the test when it fails, so lines[0] needs its own
            // guard.
            if (!lines.empty()) {
                EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
            }
        }
        device->Release();
        object->Release();
    }
}

TEST(D3dFormat, PitchesRowsAndLevels) {
    struct Case {
        D3dFormat format;
        uint32_t width, height, pitch, rows;
    };
    // Plain formats round a row up to 4 bytes: 5 texels of 3 bytes are 15, giving 16, and 3 of 2
    // bytes are 6, giving 8. Compressed ones count whole blocks: DXT1 at 5 by 5 needs 2 by 2
    // blocks of 8 bytes, so pitch 16 and 2 rows; DXT5 at 1 by 1 still takes one 16-byte block.
    const Case cases[] = {
        {D3dFmtA8R8G8B8, 5, 3, 20, 3}, {D3dFmtR8G8B8, 5, 3, 16, 3}, {D3dFmtR5G6B5, 3, 2, 8, 2},
        {D3dFmtL8, 5, 1, 8, 1},        {D3dFmtDxt1, 5, 5, 16, 2},   {D3dFmtDxt5, 1, 1, 16, 1},
        {D3dFmtDxt3, 8, 12, 32, 3},    {D3dFmtR32F, 2, 2, 8, 2},
    };
    for (const Case& c : cases) {
        D3dFormatLayout layout;
        ASSERT_TRUE(D3dFormatLayoutOf(c.format, &layout)) << c.format;
        EXPECT_EQ(D3dFormatPitch(layout, c.width), c.pitch) << c.format;
        EXPECT_EQ(D3dFormatRows(layout, c.height), c.rows) << c.format;
    }
    D3dFormatLayout layout;
    EXPECT_FALSE(D3dFormatLayoutOf(D3dFmtD24S8, &layout));
    // The longer side decides the chain: 256 halves eight times before reaching 1, which makes
    // nine levels.
    EXPECT_EQ(D3dFullChain(256, 1), 9u);
    EXPECT_EQ(D3dLevelSize(5, 2), 1u);
    // A level of 40 is more than the 32 bits of the width, and shifting by that much is undefined
    // in C++. The size must still come out as 1, so the function cannot rely on a bare shift.
    EXPECT_EQ(D3dLevelSize(5, 40), 1u);
}

TEST(D3dFormat, VertexCodesGiveTheirLayouts) {
    struct Case {
        uint32_t fvf;
        uint32_t size;
        std::vector<std::pair<uint8_t, uint16_t>> usageOffsets;
    };
    // Sizes follow from the parts in order. In 0x252 a position and a normal of 12 bytes each, a
    // colour of 4 and two coordinate pairs of 8 add up to 44. In the first two rows the blend
    // indices take 4 bytes at 12, so the coordinates start at 16.
    const Case cases[] = {
        {0x8106, 24, {{D3dDeclUsagePosition, 0}, {D3dDeclUsageBlendIndices, 12}, {D3dDeclUsageTexCoord, 16}}},
        {0x1106, 24, {{D3dDeclUsagePosition, 0}, {D3dDeclUsageBlendIndices, 12}, {D3dDeclUsageTexCoord, 16}}},
        {0x44, 20, {{D3dDeclUsagePositionT, 0}, {D3dDeclUsageColor, 16}}},
        {0x144, 28, {{D3dDeclUsagePositionT, 0}, {D3dDeclUsageColor, 16}, {D3dDeclUsageTexCoord, 20}}},
        {0x252, 44,
         {{D3dDeclUsagePosition, 0}, {D3dDeclUsageNormal, 12}, {D3dDeclUsageColor, 24}, {D3dDeclUsageTexCoord, 28},
          {D3dDeclUsageTexCoord, 36}}},
        {0x6, 0, {}},      // a beta without its reading
        {0x10002, 0, {}},  // declaration-only bits are not vertex codes
        {0x902, 0, {}},    // nine texture sets
    };
    for (const Case& c : cases) {
        D3dVertexElement elements[16];
        ASSERT_EQ(D3dFvfElements(c.fvf, elements), c.size) << std::hex << c.fvf;
        // A size of 0 means the code was refused, so there are no elements to look at.
        if (!c.size) continue;
        for (size_t i = 0; i < c.usageOffsets.size(); ++i) {
            EXPECT_EQ(elements[i].usage, c.usageOffsets[i].first) << std::hex << c.fvf << " " << i;
            EXPECT_EQ(elements[i].offset, c.usageOffsets[i].second) << std::hex << c.fvf << " " << i;
        }
        // The end marker must come straight after the last expected element, which proves that no
        // extra one was produced.
        EXPECT_EQ(elements[c.usageOffsets.size()].stream, 0xFF);
    }
}

// The Direct3D 8 shape records its calls and makes the GL layer's checks.
TEST(Rec8, Direct3D8CallsAreLoggedAndChecked) {
    CD3d8* object = D3dRecCreate8(nullptr);
    D3dPresentParams p = Params(32, 32);
    CD3d8Device* device = nullptr;
    ASSERT_EQ(object->CreateDevice8(0, D3dDevTypeHal, nullptr, 0, &p, &device), D3dOk);
    D3dRecClearCalls(object);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // World matrices are numbered from 256, so this one is logged as 259. The log shows four
    // values of a matrix instead of all sixteen.
    EXPECT_EQ(device->SetTransform(D3dTsWorldMatrix + 3, identity), D3dOk);
    EXPECT_EQ(device->SetTransform(1, identity), D3dErrInvalidCall);
    D3dLight8 light{};
    light.type = D3dLightPoint;
    EXPECT_EQ(device->SetLight(2, &light), D3dOk);
    // Eight lights are numbered 0 to 7, so the count itself is the first index refused.
    EXPECT_EQ(device->SetLight(D3dLights, &light), D3dErrInvalidCall);
    EXPECT_EQ(device->LightEnable(2, true), D3dOk);
    const uint32_t decl[] = {0x20000000u, 0x40020000u, 0xFFFFFFFFu};
    const uint32_t function[] = {0xFFFE0101u, 0x00000001u, 0xC00F0000u, 0x90E40000u, 0x0000FFFFu};  // mov oPos, v0
    uint32_t handle = 0;
    // The 5 counts the words of the function. The declaration is passed without a length, as its
    // end token closes it.
    EXPECT_EQ(device->CreateVertexShader8(decl, function, 5, &handle), D3dOk);
    EXPECT_EQ(device->SetVertexShader8(handle), D3dOk);
    // The same call takes a created handle or a vertex format code. Here 0x2 | 0x10 gives the 0x12
    // seen in the log.
    EXPECT_EQ(device->SetVertexShader8(D3dFvfXyz | D3dFvfNormal), D3dOk);
    EXPECT_EQ(device->DeleteVertexShader8(handle), D3dOk);
    // Deleting a shader retires its handle, so the value that was accepted two calls earlier is
    // now refused.
    EXPECT_EQ(device->SetVertexShader8(handle), D3dErrInvalidCall);
    const uint32_t badFunction[] = {0xFFFE0101u, 0x0000003Fu, 0x0000FFFFu};
    EXPECT_EQ(device->CreateVertexShader8(decl, badFunction, 3, &handle), D3dErrInvalidCall);
    uint32_t passes = 0;
    EXPECT_EQ(device->ValidateDevice(&passes), D3dOk);
    EXPECT_EQ(passes, 1u);
    CD3d9Surface* image = nullptr;
    EXPECT_EQ(device->CreateImageSurface(8, 8, D3dFmtA8R8G8B8, &image), D3dOk);
    EXPECT_EQ(device->SetIndices8(nullptr, 40), D3dOk);
    EXPECT_EQ(device->ResourceManagerDiscardBytes(0), D3dOk);
    // Refused calls are logged like accepted ones, in call order: the transform 1, the light 8,
    // the deleted handle and the bad function each have an entry. Rejecting a call before
    // recording it would break this list.
    const std::vector<std::string> want = {
        "SetTransform(259, 1 1 1 1)", "SetTransform(1, 1 1 1 1)", "SetLight(2, 1)", "SetLight(8, 1)",
        "LightEnable(2, 1)", "CreateVertexShader8(ptr, 5 words)", "SetVertexShader8(0x1)", "SetVertexShader8(0x12)",
        "DeleteVertexShader8(1)", "SetVertexShader8(0x1)", "CreateVertexShader8(ptr, 3 words)", "ValidateDevice()",
        "CreateImageSurface(8, 8, 21)", "SetIndices8(null, 40)", "ResourceManagerDiscardBytes(0)"};
    EXPECT_EQ(D3dRecCalls(object), want);
    image->Release();
    device->Release();
    object->Release();
}

// Declaration tokens by hand: register elements laid out in order with skips; every
// other token kind, a second use of a register and a missing end are refused.
TEST(D3dFormat, Direct3D8DeclarationsGiveRegisterElements) {
    // Room for the 16 elements a declaration may have plus the end marker.
    D3dVertexElement e[17];
    uint32_t count = 0;
    std::string error;
    // Register 0 takes three floats, 12 bytes, and the skip token adds one 4-byte word, so
    // register 5 starts at 16. Its colour takes 4 bytes, which puts register 7 at 20. The register
    // number ends up in the usage field.
    const uint32_t decl[] = {0x20000000u, 0x40020000u, 0x50010000u, 0x40040005u, 0x40010007u, 0xFFFFFFFFu};
    ASSERT_TRUE(D3dDecl8Elements(decl, e, &count, &error)) << error;
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(e[0].offset, 0);
    EXPECT_EQ(e[0].usage, 0);
    EXPECT_EQ(e[0].type, D3dDeclFloat3);
    EXPECT_EQ(e[1].offset, 16);  // 12 bytes, then one skipped word
    EXPECT_EQ(e[1].usage, 5);
    EXPECT_EQ(e[1].type, D3dDeclD3dColor);
    EXPECT_EQ(e[2].offset, 20);
    EXPECT_EQ(e[2].usage, 7);
    EXPECT_EQ(e[2].type, D3dDeclFloat2);
    EXPECT_EQ(e[3].stream, 0xFF);
    const std::vector<std::vector<uint32_t>> refused = {
        {0x40020000u, 0xFFFFFFFFu},                            // no stream
        {0x20000001u, 0x40020000u, 0xFFFFFFFFu},               // stream 1
        {0x20000000u, 0x40020000u, 0x40030000u, 0xFFFFFFFFu},  // register 0 twice
        {0x20000000u, 0x40060000u, 0xFFFFFFFFu},               // type 6
        {0x20000000u, 0x40020010u, 0xFFFFFFFFu},               // register 16
        {0x20000000u, 0x60000000u, 0xFFFFFFFFu},               // tessellation
        {0x20000000u, 0x80000000u, 0xFFFFFFFFu},               // constants
    };
    for (const auto& r : refused) EXPECT_FALSE(D3dDecl8Elements(r.data(), e, &count, &error)) << r[1];
    // Sixty-four zero words hold no end token, so the parser must give up at its limit instead of
    // reading on past the vector.
    std::vector<uint32_t> unended(64, 0u);
    EXPECT_FALSE(D3dDecl8Elements(unended.data(), e, &count, &error));
    EXPECT_EQ(error, "no end within 64 words");
    // Mutations of a good declaration: never more than 16 elements, never past 64 words.
    std::mt19937 rng(8);
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint32_t> t(decl, decl + 6);
        // The padding consists of end tokens, so a mutation that destroys the original end usually
        // still meets another. The vector holds exactly 64 words, the parser's limit.
        t.resize(64, 0xFFFFFFFFu);
        // One flipped bit keeps a token close to a valid one and so reaches deep into the parser,
        // while the random word on the next line may land anywhere in the 64 and be of any kind.
        t[rng() % 6] ^= 1u << (rng() % 32);
        t[rng() % 64] = rng();
        // A mutated declaration may be accepted or refused. What is checked is that an accepted
        // one stays within 16 elements and names registers below 16.
        if (D3dDecl8Elements(t.data(), e, &count, &error)) {
            ASSERT_LE(count, 16u);
            for (uint32_t k = 0; k < count; ++k) ASSERT_LT(e[k].usage, 16);
        }
    }
}

}  // namespace
