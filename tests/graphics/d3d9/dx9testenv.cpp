/*
 * Runs the back end without a game by playing both its neighbours: the engine above, through
 * callbacks over one static table of values, and the Direct3D layer below, through a recorder or
 * the GL layer on the offscreen driver. SetUp registers the layer, Create sends the block that
 * makes a device on it, and further blocks go through Run. The callbacks are plain functions, so
 * what they share with the fixture is static; SetUp renews the table and the recorder's
 * configuration, but api8 has to be chosen before it runs.
 */
#include "graphics/d3d9/dx9testenv.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "graphics/d3d8/dxddi.h"
#include "graphics/d3d8/dxdev.h"
#include "graphics/d3d9/dx9ddi.h"
#include "graphics/d3d9/dx9later.h"
#include "base/time/handle.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/device/grdevcapture.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "image/format/imgfmt.h"
#include "oslayer/d3dgl/d3dgl.h"
#include "oslayer/sdl/sdlinput.h"

D3dRecConfig Dx9Test::config;
bool Dx9Test::api8 = false;
Dx9FakeEngine Dx9Test::engine;

// Allocations the GL driver never frees (not ours): named by module.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL_mesa\nleak:swrast_dri\nleak:libglapi\nleak:libLLVM\nleak:libgallium\n";
}

namespace {

// The recorder made most recently, kept for reading its calls. The GL factories do not set it, so
// Calls() is empty in the GL fixtures.
CD3d9* g_layer = nullptr;

// Mesa's EGL and driver stay loaded so the leak checker can name what they keep.
void KeepDriversLoaded() {
    for (const char* name : {"libEGL_mesa.so.0", "libglapi.so.0", "swrast_dri.so", "kms_swrast_dri.so"}) {
        std::string path = name[0] == 'l' ? name : std::string("/usr/lib/x86_64-linux-gnu/dri/") + name;
        // RTLD_NODELETE keeps the module mapped though its handle is dropped; a failed load is
        // ignored, so a missing driver does not stop the tests.
        dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
    }
}

CD3d9* CreateRec(void*) {
    g_layer = Dx9Test::api8 ? D3dRecCreate8(&Dx9Test::config) : D3dRecCreate9(&Dx9Test::config);
    return g_layer;
}

uint32_t SlotCount() { return Dx9Test::api8 ? DxDdiSlotCount() : Dx9DdiSlotCount(); }
Dx9Device* DeviceAt(uint32_t i) { return Dx9Test::api8 ? DxDdiDevice(i) : Dx9DdiDevice(i); }

// Answers 0 and leaves the output alone when the selected bank is above 2 or the value was not
// set. The index must be below 25. The device id is ignored, so several devices see the same
// values.
uint32_t GetValue(uint32_t, uint32_t index, uint32_t* value) {
    Dx9FakeEngine& e = Dx9Test::engine;
    if (e.bank > 2 || !e.valid[e.bank][index]) return 0;
    *value = e.values[e.bank][index];
    return 1;
}
uint32_t GetBank(uint32_t, uint32_t* bank) {
    *bank = Dx9Test::engine.bank;
    return 1;
}
void* GetParent(uint32_t) { return nullptr; }
const char* GetTitle(uint32_t) {
    // The hook lets a test run code in the middle of the back end call that asks for the title.
    if (Dx9Test::engine.onTitle) Dx9Test::engine.onTitle();
    return "Velmora test";
}
void SetValue(uint32_t, uint32_t bank, uint32_t index, uint32_t value, uint32_t mark) {
    Dx9Test::engine.Set(bank, index, value);
    // The dirty word has one bit per index and does not tell the bank: index 10 gives 0x400.
    if (mark) Dx9Test::engine.dirty |= 1u << index;
}
uint32_t SelectBank(uint32_t, uint32_t bank, uint32_t) {
    const uint32_t previous = Dx9Test::engine.bank;
    Dx9Test::engine.bank = bank;
    return previous;
}
void Restored(uint32_t) { ++Dx9Test::engine.restored; }

constexpr Dx9LayerOps kRecLayer = {&CreateRec, nullptr, "offscreen"};
// The flag must agree with api8, which is what CreateRec looks at when it picks the recorder.
constexpr Dx9LayerOps kRecLayer8 = {&CreateRec, nullptr, "offscreen", true};

}  // namespace

void Dx9Test::SetUp() {
    KeepDriversLoaded();
    config = D3dRecDefaultConfig();
    engine = Dx9FakeEngine{};
    engine.Set(2, 10, 640);
    engine.Set(2, 11, 480);
    // Setting 0 still marks the value valid, so GetValue succeeds with 0 instead of reporting it
    // absent.
    engine.Set(2, 4, 0);
    callbacks.DdiGetValue = &GetValue;
    callbacks.DdiGetBank = &GetBank;
    callbacks.DdiGetParentWindow = &GetParent;
    callbacks.DdiGetTitle = &GetTitle;
    callbacks.DdiSetValue = &SetValue;
    callbacks.DdiSelectBank = &SelectBank;
    callbacks.DdiDeviceRestored = &Restored;
    Dx9SetLayer(api8 ? &kRecLayer8 : &kRecLayer);
    g_layer = nullptr;
}

// Devices go first, while their layer and tables are still in place. The post-decrement test lets
// the unsigned index run down to slot 0 and stop. api8 must still hold the test's choice here, as
// it picks the table to walk.
void Dx9Test::TearDown() {
    for (uint32_t i = SlotCount(); i-- > 0;)
        if (DeviceAt(i)) Destroy(i);
    Dx9DdiRestart();
    DxDdiRestart();
    Dx9BindRestart();
    Dx9SetLaterOps(nullptr);
    Dx9SetLayer(nullptr);
    g_layer = nullptr;
}

void Dx9Test::TearDownTestSuite() { SdlInputShutdown(); }

namespace {
CD3d9* CreateOffscreenGl(void*) {
    D3dGlSettings settings;
    settings.videoDriver = "offscreen";
    return D3dGlCreate9(&settings);
}
CD3d9* CreateOffscreenGl8(void*) {
    D3dGlSettings settings;
    settings.videoDriver = "offscreen";
    return D3dGlCreate8(&settings);
}
}  // namespace

// The base registers the recorder, which the GL layer replaces before the back end is installed.
// Forgetting the API keeps an earlier choice from reaching this test.
void Dx9GlTest::SetUp() {
    Dx9Test::SetUp();
    static const Dx9LayerOps gl = {&CreateOffscreenGl, nullptr, "offscreen"};
    static const Dx9LayerOps gl8 = {&CreateOffscreenGl8, nullptr, "offscreen", true};
    Dx9SetLayer(api8 ? &gl8 : &gl);
    if (api8)
        DxInstall();
    else
        Dx9Install();
    GrDevForgetApi();
}

uint32_t Dx9GlTest::Api() { return api8 ? 2 : 3; }

void Dx9GlTest::TearDown() {
    if (api8)
        DxUninstall();
    else
        Dx9Uninstall();
    GrDevForgetApi();
    Dx9Test::TearDown();
}

uint32_t Dx9Test::Run(uint32_t device, const std::vector<uint8_t>& block) {
    const auto process = api8 ? &DxDdiProcess : &Dx9DdiProcess;
    return process(device, static_cast<uint32_t>(block.size()), block.data());
}

// Writes the size, then the code, and leaves the rest zero. The size must be at least 8; the
// default of 8 is a bare header, enough for DestroyDevice.
std::vector<uint8_t> Dx9Test::Header(uint32_t code, uint32_t size) {
    std::vector<uint8_t> bytes(size, 0);
    memcpy(bytes.data(), &size, 4);
    memcpy(bytes.data() + 4, &code, 4);
    return bytes;
}

// The callbacks are a fixture member, so the pointer in the command outlives the block. A failed
// command is recorded without stopping the test, so the result can be null.
Dx9Device* Dx9Test::Create(uint32_t device, bool apply) {
    DdiCreateDeviceCmd cmd{};
    cmd.header = {sizeof cmd, DdiCmdCreateDevice};
    DdiPtrSet(&cmd.callbacks, &callbacks);
    EXPECT_EQ(Run(device, Bytes(cmd)), DdiOk);
    if (apply) {
        EXPECT_EQ(Apply(device, 0xFFFFFFFF), DdiOk);
    }
    return DeviceAt(device);
}

uint32_t Dx9Test::Apply(uint32_t device, uint32_t dirty) {
    DdiApplySettingsCmd cmd{{sizeof cmd, DdiCmdApplySettings}, dirty};
    return Run(device, Bytes(cmd));
}

void Dx9Test::Destroy(uint32_t device) { Run(device, Header(DdiCmdDestroyDevice)); }

CD3d9* Dx9Test::Layer() const { return g_layer; }
std::vector<std::string> Dx9Test::Calls() const { return g_layer ? D3dRecCalls(g_layer) : std::vector<std::string>{}; }
size_t Dx9Test::CallCount(const std::string& prefix) const {
    size_t n = 0;
    // rfind with position 0 matches at the start alone. The prefix "SetTexture" would also count
    // SetTextureStageState calls; add the bracket to tell them apart.
    for (const std::string& c : Calls()) n += c.rfind(prefix, 0) == 0;
    return n;
}

void Dx9Test::ClearCalls() const {
    if (g_layer) D3dRecClearCalls(g_layer);
}

// The mode values go in before GrDevValidate, which makes the device from them. On failure the
// handle is closed here, so the caller has one to close just when the result is not null.
HGrDevice Dx9EngineDevice(uint32_t api, uint32_t width, uint32_t height) {
    HGrDevice device = GrDeviceCreate(api, 0, nullptr);
    if (!device) return nullptr;
    GrDevSetMode(device, 2);
    GrDevSetModeValue(device, 2, 10, width);
    GrDevSetModeValue(device, 2, 11, height);
    if (!GrDevValidate(device)) {
        HandleClose(device);
        return nullptr;
    }
    return device;
}

std::vector<uint32_t> Dx9EngineCapture(HGrDevice device) {
    const uint32_t width = GrDevGetCap(device, 10), height = GrDevGetCap(device, 11);
    // The fill shows up as wrong pixels if the capture writes nothing. The command holds a pointer
    // into this vector, so it must not be resized before GrDevSubmit.
    std::vector<uint32_t> pixels(width * height, 0xDEADBEEF);
    auto* cmd = static_cast<DdiCaptureCmd*>(GrDevAllocCommand(GrDevDefaultId(), 2, sizeof(DdiCaptureCmd)));
    cmd->header.code = DdiCmdCaptureBackBuffer;
    DdiPtrSet(&cmd->convert, reinterpret_cast<const void*>(&GrDevCaptureConvert));
    cmd->format = ImgFormatXrgb8888;
    cmd->width = static_cast<int32_t>(width);
    cmd->height = static_cast<int32_t>(height);
    DdiPtrSet(&cmd->target, pixels.data());
    EXPECT_EQ(GrDevSubmit(device), 1u);
    return pixels;
}

std::vector<uint32_t> Dx9EngineClearedFrame(HGrDevice device, uint32_t argb) {
    GrDevClear(device, 1, &argb);
    GrDevPresent(device);
    GrDevClear(device, 1, &argb);
    const std::vector<uint32_t> pixels = Dx9EngineCapture(device);
    GrDevPresent(device);
    return pixels;
}

uint32_t Dx9PixelsOff(const std::vector<uint32_t>& pixels, uint32_t rgb) {
    uint32_t off = 0;
    // The top byte of the pixel is ignored, so rgb must be given without one: 0xFFC02010 matches
    // 0xC02010.
    for (uint32_t p : pixels) off += (p & 0xFFFFFF) != rgb;
    return off;
}

void Dx9ExpectTargetsReadBack(uint32_t api) {
    HGrDevice device = GrDeviceCreate(api, 0, nullptr);
    ASSERT_NE(device, nullptr);
    GrDevSetMode(device, 2);
    GrDevSetModeValue(device, 2, 10, 64);
    GrDevSetModeValue(device, 2, 11, 48);
    ASSERT_NE(GrDevValidate(device), 0u);
    const ImgSize small{32, 16}, whole{64, 48};
    HGrTexture target = GrTextureCreateRenderTarget(&small, 1);
    HGrTexture copy = GrTextureCreateRenderTarget(&whole, 1);
    // Wider than the back buffer and without alpha: its depth is the private surface.
    const ImgSize wide{128, 32};
    HGrTexture broad = GrTextureCreateRenderTarget(&wide, 0);
    // Reads the current render target, checks that it is one flat colour and returns that without
    // the top byte. An unwritten buffer is flat too, but then 0xADBEEF comes back, which matches
    // none of the colours expected below.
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
    // A capture reads the current target, so the copy has to be bound before its content can be
    // checked.
    GrDevSetRenderTarget(device, copy, 1);
    EXPECT_EQ(Captured(whole), 0x10C020u);
    const uint32_t blue = 0xFF2010C0;
    GrDevSetRenderTarget(device, broad, 1);
    GrDevClear(device, 3, &blue);
    EXPECT_EQ(Captured(wide), 0x2010C0u);
    // The back buffer is selected again before the present, and so that no texture is still the
    // target when it is closed.
    GrDevSetRenderTarget(device, nullptr, 1);
    GrDevPresent(device);
    HandleClose(broad);
    HandleClose(target);
    HandleClose(copy);
    HandleClose(device);
}

