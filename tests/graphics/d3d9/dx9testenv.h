// The Direct3D 9 back end's test fixture: the recording layer behind the back end,
// an engine played by a small table of device values (the callbacks a CreateDevice
// hands over), blocks built and run through the back end's entry, and a clean
// table, binding and window count after each test. The game window is a real SDL
// window on the offscreen driver.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/cmd/ddicallbacks.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/d3d9/dx9bind.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/device/grdev.h"
#include "oslayer/d3d/d3drec.h"

// The engine's side of the callbacks: three banks of values with valid bits.
struct Dx9FakeEngine {
    uint32_t values[3][25] = {};
    bool valid[3][25] = {};
    uint32_t bank = 2;
    uint32_t dirty = 0;
    uint32_t restored = 0;
    void (*onTitle)() = nullptr;
    void Set(uint32_t b, uint32_t index, uint32_t value) {
        values[b][index] = value;
        valid[b][index] = true;
    }
    uint32_t Get(uint32_t b, uint32_t index) const { return values[b][index]; }
};

class Dx9Test : public ::testing::Test {
public:
    static D3dRecConfig config;
    static Dx9FakeEngine engine;
    // The fixture drives the Direct3D 8 back end over the Direct3D 8 recording layer.
    static bool api8;

protected:
    void SetUp() override;
    void TearDown() override;
    static void TearDownTestSuite();

    // Runs one block made of the given commands' bytes.
    uint32_t Run(uint32_t device, const std::vector<uint8_t>& block);
    template <class T>
    static std::vector<uint8_t> Bytes(const T& cmd) {
        const auto* p = reinterpret_cast<const uint8_t*>(&cmd);
        return std::vector<uint8_t>(p, p + sizeof cmd);
    }
    static std::vector<uint8_t> Header(uint32_t code, uint32_t size = 8);
    // CreateDevice on adapter 0, then ApplySettings with every bit; the record.
    Dx9Device* Create(uint32_t device = 0, bool apply = true);
    uint32_t Apply(uint32_t device, uint32_t dirty);
    void Destroy(uint32_t device);
    // The layer object the back end loaded (null before).
    CD3d9* Layer() const;
    std::vector<std::string> Calls() const;
    void ClearCalls() const;
    // How many of the calls begin with `prefix`.
    size_t CallCount(const std::string& prefix) const;

    DdiCallbacks callbacks{};
};

// The same fixture for the Direct3D 8 back end (graphics/d3d8).
class Dx8Test : public Dx9Test {
protected:
    void SetUp() override {
        api8 = true;
        Dx9Test::SetUp();
    }
    void TearDown() override {
        Dx9Test::TearDown();
        api8 = false;
    }
};

// The same fixture with a device made (all settings applied) and the calls cleared.
class Dx8DeviceTest : public Dx8Test {
protected:
    Dx9Device* dev = nullptr;
    void SetUp() override {
        Dx8Test::SetUp();
        dev = Create();
        ClearCalls();
    }
};

// Through the engine: a device on `api` made by validation in bank 2 at the size given
// (0 when validation failed), and a capture of its back buffer as "XRGB 8888".
HGrDevice Dx9EngineDevice(uint32_t api, uint32_t width, uint32_t height);
std::vector<uint32_t> Dx9EngineCapture(HGrDevice device);
// A cleared frame presented, the next one cleared, captured and presented.
std::vector<uint32_t> Dx9EngineClearedFrame(HGrDevice device, uint32_t argb);
// Pixels whose red, green and blue are not exactly `rgb`.
uint32_t Dx9PixelsOff(const std::vector<uint32_t>& pixels, uint32_t rgb);
// Through the engine on `api`: render-target textures (one smaller than the back
// buffer, one wider with its depth cleared too) and the back buffer copied into a
// target texture, each captured and found in its clear colour.
void Dx9ExpectTargetsReadBack(uint32_t api);

// The whole engine on the GL layer, headless: the back end installed as API 3 over
// SDL's offscreen driver (with api8, the Direct3D 8 one as API 2 over the layer's
// Direct3D 8 shape), the engine's API choice forgotten around each test.
class Dx9GlTest : public Dx9Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The API number of the back end under test.
    static uint32_t Api();
};

// The same for the Direct3D 8 back end.
class Dx8GlTest : public Dx9GlTest {
protected:
    void SetUp() override {
        api8 = true;
        Dx9GlTest::SetUp();
    }
    void TearDown() override {
        Dx9GlTest::TearDown();
        api8 = false;
    }
};
