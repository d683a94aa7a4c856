/*
 * Writes the back buffer to a numbered bitmap on each FrCaptureFrame call. FrCaptureStart sets the
 * device mode and allocates two images; each frame is read into the ARGB one, converted into the
 * RGB one and saved. The stored device doubles as the on switch, and FrCaptureStop frees the
 * images and clears it.
 */
#include "frame/capture/frcapture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "graphics/image/grimage.h"
#include "graphics/state/grdevstate.h"

namespace {

struct CaptureGlobals {
    HGrDevice device = nullptr;
    ImgImage* argb = nullptr;
    ImgImage* rgb = nullptr;
    uint32_t counter = 0;
};

CaptureGlobals& C() {
    static CaptureGlobals globals;
    return globals;
}

constexpr ImgSize kSize{FrCaptureWidth, FrCaptureHeight};

// The back buffer into `target` as "ARGB 8888".
void CaptureBackBuffer(void* target) {
    // A back end that answers nothing leaves a black frame, not old heap bytes.
    std::memset(target, 0, size_t{FrCaptureWidth} * FrCaptureHeight * 4);
    GrDevCaptureScreen(C().device, ImgFormatArgb8888, &kSize, target);
}

}  // namespace

bool FrCaptureStart(HGrDevice device) {
    if (!device) return false;
    std::error_code error;
    // The error_code overload does not throw on a failed lookup, which then counts as no folder.
    if (!std::filesystem::is_directory("Capture", error)) return false;
    auto& g = C();
    // A second start needs a stop in between, or the first pair of images would be lost.
    ED_ASSERT_MSG(!g.argb && !g.rgb, "Capture images exist already");
    GrDevSetModeValue(device, 1, GrDevValueWidth, FrCaptureWidth);
    GrDevSetModeValue(device, 1, GrDevValueHeight, FrCaptureHeight);
    GrDevSetMode(device, 1);
    g.device = device;
    g.argb = GrImageAlloc(ImgFormatArgb8888, &kSize, 1, nullptr);
    g.rgb = GrImageAlloc(ImgFormatRgb888, &kSize, 1, nullptr);
    g.counter = 0;
    LogPrintfA(1, "Frame: capturing frames to Capture");
    return true;
}

void FrCaptureFrame() {
    auto& g = C();
    if (!g.device) return;
    ED_ASSERT(g.argb && g.rgb);
    char16_t name[32];
    char narrow[32];
    // Count 12 gives "Capture/00000012.bmp". The counter advances even if saving fails, leaving a
    // gap in the numbers.
    std::snprintf(narrow, sizeof narrow, "Capture/%08u.bmp", g.counter++);
    // Widens the ASCII name one character at a time; the break follows the copy, so the
    // terminating zero is included.
    for (size_t i = 0; i < sizeof narrow; ++i) {
        name[i] = char16_t(static_cast<unsigned char>(narrow[i]));
        if (!narrow[i]) break;
    }
    CaptureBackBuffer(g.argb[0]);
    GrImageBlt(g.rgb, nullptr, ImgFormatRgb888, g.argb, nullptr, ImgFormatArgb8888, &kSize, 1, 0);
    if (!GrImageSaveFile(name, g.rgb, nullptr, ImgFormatRgb888, &kSize, 1))
        LogPrintfA(2, "FrCaptureScreenshot: cannot write %s", narrow);
}

void FrCaptureStop() {
    auto& g = C();
    if (g.argb) GrImageFree(g.argb);
    if (g.rgb) GrImageFree(g.rgb);
    // Clears the device too, which turns FrCaptureFrame into a no-op; stopping twice is harmless.
    g = CaptureGlobals{};
}

uint32_t FrCaptureIsOn() { return C().device ? 1 : 0; }
