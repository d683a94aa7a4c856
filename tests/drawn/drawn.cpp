/*
 * Composes the picture a test expects in software, draws the real one through the Direct3D 9 layer
 * on an offscreen GL driver, and compares the two pixel by pixel. A canvas keeps two colours for
 * each pixel, and a captured channel passes if it lies between them, give or take the tolerance.
 * Canvases and the frames from FrDrawnCapture start with the bottom row, while FrDrawnModels and
 * FrDrawnProject count from the top. The device has to be open before the frame system is set up
 * on it, and is closed after that system is torn down.
 */
#include "drawn.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "frame/api/frapi.h"
#include "frame/cache/frcache.h"
#include "frame/content/frcontent.h"
#include "frame/cursor/frcursor.h"
#include "frame/loop/frloop.h"
#include "frame/model/frmodel.h"
#include "frame/rect/frrect.h"
#include "graphics/d3d9/dx9bind.h"
#include "graphics/d3d9/dx9ddi.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/image/grimage.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "oslayer/d3dgl/d3dgl.h"
#include "oslayer/sdl/sdlinput.h"
#include "platform/input/osinput_internal.h"

// Allocations the GL driver never frees (not ours): named by module.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL_mesa\nleak:swrast_dri\nleak:libglapi\nleak:libLLVM\nleak:libgallium\n";
}

namespace {

constexpr uint32_t kW = FrCanvas::kWidth, kH = FrCanvas::kHeight;

// Mixes each channel by alpha and rounds to the nearest value: 200 over 100 at alpha 128 is (25600
// + 12700 + 127) / 255 = 150. The top byte of the result is 0, as in all canvas pixels.
uint32_t Blend(uint32_t below, uint32_t argb) {
    const uint32_t a = argb >> 24;
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (argb >> shift) & 0xFF, d = (below >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// Calls fn with the index of every whole pixel the rectangle covers on the screen.
template <class Fn>
void ForEachPixel(const float rect[4], Fn fn) {
    // Clamping comes before the conversion, because a negative float has no defined value as an
    // unsigned. Fractions are cut off and the far edge is left out: 10.6 to 20.6 covers pixels 10
    // to 19. An empty or reversed rectangle covers none.
    const auto x0 = uint32_t(std::clamp(rect[0], 0.0f, float(kW))), x1 = uint32_t(std::clamp(rect[2], 0.0f, float(kW)));
    const auto y0 = uint32_t(std::clamp(rect[1], 0.0f, float(kH))), y1 = uint32_t(std::clamp(rect[3], 0.0f, float(kH)));
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) fn(size_t{y} * kW + x);
}

}  // namespace

// LeakSanitizer can match a suppression by module name only while the module is mapped, and
// RTLD_NODELETE keeps it mapped after the last dlclose. A library that cannot be loaded is passed
// over.
void FrKeepGlDriversLoaded() {
    for (const char* name : {"libEGL_mesa.so.0", "libglapi.so.0", "swrast_dri.so", "kms_swrast_dri.so"}) {
        std::string path = name[0] == 'l' ? name : std::string("/usr/lib/x86_64-linux-gnu/dri/") + name;
        dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
    }
}

namespace {

CD3d9* CreateOffscreenGl(void*) {
    D3dGlSettings settings;
    settings.videoDriver = "offscreen";
    return D3dGlCreate9(&settings);
}

}  // namespace

// other_ is copied from pixels_, so pixels_ must be declared first in the class. Equal pictures
// mean that one exact colour is wanted.
FrCanvas::FrCanvas(uint32_t clear) : pixels_(size_t{kW} * kH, clear & 0xFFFFFF), other_(pixels_) {}

void FrCanvas::Fill(const float rect[4], uint32_t argb) {
    ForEachPixel(rect, [&](size_t i) {
        pixels_[i] = Blend(pixels_[i], argb);
        // Opaque paint makes both pictures equal again and so ends any earlier loosening;
        // translucent paint is blended over each, which carries the range through. Loosen
        // therefore has to come after the opaque fills beneath it.
        other_[i] = (argb >> 24) == 255 ? pixels_[i] : Blend(other_[i], argb);
    });
}

void FrCanvas::Loosen(const float rect[4], uint32_t a, uint32_t b) {
    a &= 0xFFFFFF;
    b &= 0xFFFFFF;
    // pixels_ stays as it is. A pixel of colour a or b gets the range between the two; one of
    // another colour gets the range from itself to a.
    ForEachPixel(rect, [&](size_t i) { other_[i] = pixels_[i] == a ? b : a; });
}

void FrCanvas::Free(const float rect[4]) {
    // The black fill must come first: Loosen then finds black everywhere and sets the other bound
    // to white, so each channel may be anything from 0 to 255.
    Fill(rect, 0xFF000000);
    Loosen(rect, 0x000000, 0xFFFFFF);
}

void FrCanvas::FreeEdges(const float r[4], float band) {
    // Left, right, then the two horizontal edges, each reaching band to both sides and over the
    // corners. For {10, 10, 50, 40} and a band of 2 the first is {8, 8, 12, 42}.
    const float bands[4][4] = {{r[0] - band, r[1] - band, r[0] + band, r[3] + band},
                               {r[2] - band, r[1] - band, r[2] + band, r[3] + band},
                               {r[0] - band, r[1] - band, r[2] + band, r[1] + band},
                               {r[0] - band, r[3] - band, r[2] + band, r[3] + band}};
    for (const auto& b : bands) Free(b);
}

uint32_t FrCanvas::Mismatches(const std::vector<uint32_t>& frame, int tolerance, std::string* where) const {
    // A frame of the wrong size counts as wrong in every pixel.
    if (frame.size() != pixels_.size()) return uint32_t(pixels_.size());
    uint32_t bad = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        bool ok = true;
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const int v = int(frame[i] >> shift & 0xFF), a = int(pixels_[i] >> shift & 0xFF),
                      b = int(other_[i] >> shift & 0xFF);
            // Either picture may hold the larger value, hence min and max. Channels are judged one
            // by one, so a mix of the two colours passes as well. Signed values keep the
            // subtraction of the tolerance from wrapping below 0.
            ok = ok && v >= std::min(a, b) - tolerance && v <= std::max(a, b) + tolerance;
        }
        if (ok) continue;
        // The count goes up for each bad pixel, but only the first five are described, and none if
        // where is null.
        if (++bad <= 5 && where) {
            char line[96];
            std::snprintf(line, sizeof line, " (%zu, %zu) is %06X, wants %06X..%06X;", i % kW, i / kW, frame[i],
                          pixels_[i], other_[i]);
            *where += line;
        }
    }
    return bad;
}

namespace {
void WriteBmp(const std::string& path, const std::vector<uint32_t>& bottomUp) {
    std::vector<uint32_t> rows(bottomUp.size());
    // Turns the rows over, from the canvas's bottom-first order to top-first for the image saver.
    for (uint32_t y = 0; y < kH; ++y)
        std::copy_n(bottomUp.begin() + ptrdiff_t{y} * kW, kW, rows.begin() + ptrdiff_t{kH - 1 - y} * kW);
    ImgImage image[1] = {rows.data()};
    const ImgSize size{kW, kH};
    TArray<uint8_t> bytes;
    if (!GrImageSaveMemory(&bytes, u"frame.bmp", image, nullptr, ImgFormatXrgb8888, &size, 1)) return;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
}
}  // namespace

void FrCanvas::WriteBoth(const char* name, const std::vector<uint32_t>& frame) const {
    if (frame.size() != pixels_.size()) return;
    WriteBmp(std::string(VL_DRAWN_OUT) + "/" + name + "_actual.bmp", frame);
    // Shows only the pixels_ side, so a loosened area appears in one of its permitted colours.
    WriteBmp(std::string(VL_DRAWN_OUT) + "/" + name + "_wanted.bmp", pixels_);
}

HGrDevice FrDrawnDeviceOpen() {
    FrKeepGlDriversLoaded();
    // Static, so that the pointer handed to Dx9SetLayer stays valid until FrDrawnDeviceClose
    // replaces it.
    static const Dx9LayerOps gl = {&CreateOffscreenGl, nullptr, "offscreen"};
    Dx9SetLayer(&gl);
    Dx9Install();
    GrDevForgetApi();
    HGrDevice device = GrDeviceCreate(3, 0, nullptr);
    EXPECT_NE(device, nullptr);
    // EXPECT_NE records the failure but does not stop, so null is handed on and the caller has to
    // check it.
    if (!device) return nullptr;
    GrDevSetMode(device, 2);
    GrDevSetModeValue(device, 2, GrDevValueWidth, kW);
    GrDevSetModeValue(device, 2, GrDevValueHeight, kH);
    EXPECT_NE(GrDevValidate(device), 0u);
    EXPECT_EQ(GrDevGetCap(device, 10), kW);
    return device;
}

// A null device is allowed: googletest runs TearDown even after a fatal failure in SetUp, and the
// global state below must be reset in that case too.
void FrDrawnDeviceClose(HGrDevice device) {
    if (device) HandleClose(device);
    // The device's window posted its first size into the input queue, which no context
    // read here: a later test's context would take it for its own window and run its
    // frame loop at that size.
    OsInputResetForTest();
    // FrDrawnLookAt leaves its camera on the projection and view stacks, and the next test must
    // not inherit it.
    for (uint32_t stack : {GrTransProjection, GrTransView, GrTransWorld}) GrTransLoadIdentity(stack);
    Dx9Uninstall();
    GrDevForgetApi();
    Dx9SetLayer(nullptr);
}

// Runs two whole frames and captures the second, after drawing and before presenting. If the
// capture wrote nothing, the pixels would come back as ADBEEF.
std::vector<uint32_t> FrDrawnCapture(HGrDevice device, uint32_t clear, bool cursor) {
    std::vector<uint32_t> shot(size_t{kW} * kH, 0xDEADBEEF);
    const ImgSize size{kW, kH};
    for (int i = 0; i < 2; ++i) {
        FrProcessPositionQueue();
        GrDevValidate(device);
        if (cursor) FrCursorDeviceUpdate();
        FrContentUpdate(0.016f);
        GrDevClear(device, 3, &clear);
        FrCacheDraw(0.016f);
        if (cursor) FrCursorFrameUpdate();
        if (i == 1) GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, shot.data());
        GrDevPresent(device);
    }
    // The capture's first row is the screen's top.
    std::vector<uint32_t> frame(shot.size());
    // Row 0 of the result is the bottom of the screen, to match the canvas. The top byte is
    // dropped because canvas pixels have none.
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) frame[size_t{y} * kW + x] = shot[size_t{kH - 1 - y} * kW + x] & 0xFFFFFF;
    return frame;
}

void FrDrawnLookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
    GrTransLoadIdentity(GrTransProjection);
    GrTransPerspective(GrTransProjection, 1.0f, 100000.0f);
    GrTransLoadIdentity(GrTransView);
    GrTransLookAt(GrTransView, &eye, &target, &up);
}

// Uses the camera FrDrawnLookAt set last. The results count from the top left, so they index a
// FrDrawnModels picture directly. A point off the screen returns false but still writes x and y;
// one behind the eye leaves them alone.
bool FrDrawnProject(const Vec3& p, int* x, int* y) {
    Vec3 v = p;
    GrTransTransformPoints(GrTransView, 0, 1, &v);
    float q[1][4] = {{v.x, v.y, v.z, 1}};
    GrTransProjectPoints(1, q);
    // At or behind the eye, the division would fail or mirror the point onto the screen.
    if (q[0][3] <= 0) return false;
    *x = int(std::floor((q[0][0] / q[0][3] + 1) / 2 * float(kW)));
    *y = int(std::floor((1 - q[0][1] / q[0][3]) / 2 * float(kH)));
    return *x >= 0 && *y >= 0 && *x < int(kW) && *y < int(kH);
}

std::vector<uint32_t> FrDrawnModels(HGrDevice device, const Vec3& eye, const Vec3& target, const Vec3& up,
                                    uint32_t count, const HGrModel* models, uint32_t clear) {
    std::vector<uint32_t> shot(size_t{kW} * kH, 0xDEADBEEF);
    const ImgSize size{kW, kH};
    for (int i = 0; i < 2; ++i) {
        GrDevValidate(device);
        // The camera is set again in each pass, before the models capture their view.
        FrDrawnLookAt(eye, target, up);
        for (uint32_t k = 0; k < count; ++k) GrModelCaptureView(models[k]);
        GrDevClear(device, 3, &clear);
        GrDevRenderModels(device, count, models, 0);
        GrDevFlush(device);
        if (i == 1) GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, shot.data());
        GrDevPresent(device);
    }
    // Rows are not turned over here, so unlike FrDrawnCapture the result starts with the screen's
    // top row.
    for (uint32_t& p : shot) p &= 0xFFFFFF;
    return shot;
}

void FrameDrawnTest::SetUp() {
    device = FrDrawnDeviceOpen();
    ASSERT_NE(device, nullptr);
    FrRootCreate();
    FrLoopSetDevice(device);
    FrCursorSetDevice(device);
    FrSetScreenSize(kW, kH);
    FrProcessPositionQueue();
}

void FrameDrawnTest::TearDown() {
    // Any collected line fails the test, even if its own checks passed.
    for (const std::string& line : failures.Take()) ADD_FAILURE() << line;
    FrRootDestroy();
    FrCacheReset();
    FrFlushTextureCache();
    FrLoopSetDevice(nullptr);
    FrCursorSetDevice(nullptr);
    FrRecycleIds();
    // Comes last: the root, the caches and the loop's and cursor's device pointers are dropped
    // while the device still exists.
    FrDrawnDeviceClose(device);
}

// Runs once after the suite's last test, not between tests.
void FrameDrawnTest::TearDownTestSuite() { SdlInputShutdown(); }

std::vector<uint32_t> FrameDrawnTest::Draw(uint32_t clear) { return FrDrawnCapture(device, clear, true); }

// Widens byte by byte, so the path has to be plain ASCII.
std::u16string FrTestPath(const std::string& native) { return std::u16string(native.begin(), native.end()); }
