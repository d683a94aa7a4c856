/*
 * Fills a tightly packed target image from captured pixels, leaving the format conversion to
 * ImgBltImage.
 */
#include "graphics/device/grdevcapture.h"

#include <algorithm>
#include <type_traits>
#include <cstring>

#include "graphics/cmd/ddicmd.h"
#include "image/blt/imgblt.h"
#include "image/format/imgfmt.h"

// Stops the build when the signature no longer matches the function type the back end calls
// through.
static_assert(std::is_same_v<decltype(&GrDevCaptureConvert), DdiCaptureConvertFn>);

void GrDevCaptureConvert(void* target, uint32_t format, uint32_t width, uint32_t height, const void* pixels,
                         uint32_t pixelFormat, uint32_t pixelWidth, uint32_t pixelHeight, uint32_t pitch) {
    // Widened to 64 bits before multiplying; 100 pixels at 16 bits give 200 bytes.
    const uint64_t rowBytes = uint64_t{width} * ImgFmtBitsPerPixel(format) / 8;
    if (!pixels) {
        // Bytes of the wanted format, not 32-bit words: a 16-bit target holds half as many.
        memset(target, 0, rowBytes * height);
        return;
    }
    // Capturing 800x600 into 640x480 converts 640x480; in a larger target the pixels outside the
    // overlap keep their contents.
    const ImgSize size = {std::min(width, pixelWidth), std::min(height, pixelHeight)};
    if (!size.width || !size.height) return;
    void* dstLevels[1] = {target};
    const void* srcLevels[1] = {pixels};
    const uint32_t dstPitch = static_cast<uint32_t>(rowBytes);
    uint32_t passes = 0;
    ImgBltImage(dstLevels, nullptr, format, &dstPitch, srcLevels, nullptr, pixelFormat, &pitch, &size, 1, 0, &passes);
}
