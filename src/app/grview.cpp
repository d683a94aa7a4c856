// grview: the maintainer's look at the back ends. Opens the game window through the
// engine and the Direct3D 9 back end (or the Direct3D 8 one) and draws the sample
// scene, the lit checker box turning over the clear colour, until the window closes.
//   grview [--dx8] [--frames=N] [--capture=FILE.bmp]
//   --dx8             the Direct3D 8 back end
//   --frames=N        stop after N frames
//   --capture=FILE    save the last frame (a .bmp through the image services)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "base/time/handle.h"
#include "graphics/d3d8/dxddi.h"
#include "graphics/d3d9/dx9ddi.h"
#include "graphics/device/grdev.h"
#include "graphics/image/grimage.h"
#include "graphics/render/grsample.h"
#include "graphics/state/grdevstate.h"
#include "image/format/imgfmt.h"
#include "platform/input/osinput.h"

namespace {

// Draws the sample scene in a loop through one of two back ends. The order of the set-up matters:
// the back end is installed before the device is made, the window size is set before
// GrDevValidate, and the scene is created on a working device. The picture for --capture is read
// into memory during the last frame and written to disk only after the loop. The exit code is 2
// for a bad command line and 1 when the device, the scene or the capture fails.
constexpr uint32_t kWidth = 512, kHeight = 512;

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: grview [--dx8] [--frames=N] [--capture=FILE.bmp]\n"
                 "  draws the back end's sample scene (a lit, textured box turning) in the game window\n"
                 "  --dx8           through the Direct3D 8 back end (else Direct3D 9)\n"
                 "  --frames=N      stop after N frames (N >= 1)\n"
                 "  --capture=FILE  save the last frame as a .bmp\n"
                 "  --help          this text\n");
}

// Widens byte by byte without decoding UTF-8, so an accented letter in a path becomes two units.
// The unsigned type keeps bytes above 127 from being sign-extended. The file itself is opened with
// the original path.
std::u16string Wide(const std::string& s) {
    std::u16string w;
    for (unsigned char c : s) w += char16_t(c);
    return w;
}

// Written through the image services into memory, then to the native path (the
// viewer starts no file layer).
bool SaveCapture(const std::string& path, HGrDevice device, const std::vector<uint32_t>& pixels) {
    // Capabilities 10 and 11 are the width and height, the same two that main sizes the pixel
    // buffer by.
    const ImgSize size{GrDevGetCap(device, 10), GrDevGetCap(device, 11)};
    ImgImage image[1] = {const_cast<uint32_t*>(pixels.data())};
    TArray<uint8_t> bytes;
    if (!GrImageSaveMemory(&bytes, Wide(path).c_str(), image, nullptr, ImgFormatXrgb8888, &size, 1)) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.Data(), 1, bytes.Count(), f) == bytes.Count();
    return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    // Negative means no limit: the loop then runs until the window closes.
    long frames = -1;
    std::string capture;
    bool dx8 = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            Usage(stdout);
            return 0;
        }
        if (!std::strcmp(a, "--dx8")) {
            dx8 = true;
        } else if (!std::strncmp(a, "--frames=", 9)) {
            char* end = nullptr;
            frames = std::strtol(a + 9, &end, 10);
            // Refuses an empty number, trailing characters and anything outside 1..1000000.
            if (!*(a + 9) || *end || frames < 1 || frames > 1000000) {
                std::fprintf(stderr, "grview: bad frame count \"%s\"\n", a + 9);
                return 2;
            }
        } else if (!std::strncmp(a, "--capture=", 10) && a[10]) {
            capture = a + 10;
            // The length is tested first because size() - 4 would wrap around for a shorter name.
            // The comparison is case-sensitive, so ".BMP" is refused.
            if (capture.size() < 4 || capture.compare(capture.size() - 4, 4, ".bmp")) {
                std::fprintf(stderr, "grview: the capture must be a .bmp file\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "grview: unknown switch \"%s\"\n", a);
            Usage(stderr);
            return 2;
        }
    }

    if (dx8)
        DxInstall();
    else
        Dx9Install();
    // The first argument has to match the back end installed above, 2 for Direct3D 8 and 3 for
    // Direct3D 9.
    HGrDevice device = GrDeviceCreate(dx8 ? 2 : 3, 0, nullptr);
    if (!device) {
        std::fprintf(stderr, "grview: the engine refused a device on the Direct3D %d back end\n", dx8 ? 8 : 9);
        return 1;
    }
    GrDevSetMode(device, 2);
    GrDevSetModeValue(device, 2, 10, kWidth);
    GrDevSetModeValue(device, 2, 11, kHeight);
    if (!GrDevValidate(device)) {
        std::fprintf(stderr, "grview: no window or device (is OpenGL 3.3 available?)\n");
        HandleClose(device);
        return 1;
    }
    GrSampleScene scene;
    if (!GrSampleSceneCreate(&scene)) {
        std::fprintf(stderr, "grview: the sample scene could not be made\n");
        HandleClose(device);
        return 1;
    }
    // Asks the device for its size instead of relying on kWidth and kHeight, so the buffer fits
    // what is captured.
    const uint32_t width = GrDevGetCap(device, 10), height = GrDevGetCap(device, 11);
    std::vector<uint32_t> pixels(size_t{width} * height);
    const ImgSize size{width, height};
    uint32_t quit = 0;
    for (long frame = 0; (frames < 0 || frame < frames) && !quit; ++frame) {
        // Empties the message queue before each frame and stops at a quit. The current frame is
        // still drawn then, and the loop ends after it.
        while (OsInputPumpMessage(&quit) && !quit) {
        }
        // Depends on the frame number and not on the clock: frame 50 gets 1.6 on any machine, so
        // captures with the same --frames value show the same moment.
        GrSampleSceneDraw(device, &scene, 0.6f + 0.02f * static_cast<float>(frame));
        // Without --frames, frames is -1 and this never matches.
        if (!capture.empty() && frame + 1 == frames) GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, pixels.data());
        GrDevPresent(device);
    }
    int result = 0;
    if (!capture.empty()) {
        // After a quit the last frame may not have been reached and the buffer may still be all
        // zeros, so nothing is saved.
        if (frames < 0 || quit) {
            std::fprintf(stderr, "grview: no frame captured (the capture needs --frames and a frame to end on)\n");
            result = 1;
        } else if (!SaveCapture(capture, device, pixels)) {
            std::fprintf(stderr, "grview: cannot write %s\n", capture.c_str());
            result = 1;
        }
    }
    // The scene goes before the device it was drawn with.
    GrSampleSceneDestroy(&scene);
    HandleClose(device);
    return result;
}
