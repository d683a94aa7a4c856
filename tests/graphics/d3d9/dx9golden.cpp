/*
 * Captures a rendered frame and compares it with a stored bitmap, pixel by pixel. Both sides are
 * brought to 0x00RRGGBB first: Frames masks off the top byte of the capture, and ReadBmp passes
 * the loaded image through ToXrgb. An empty pixel vector is how a missing, unreadable or wrongly
 * sized golden reaches ExpectGolden, where it fails the size check.
 */
#include "graphics/d3d9/dx9golden.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "base/containers/array.h"
#include "graphics/image/grimage.h"
#include "graphics/state/grdevstate.h"
#include "graphics/light/grlight.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "image/mem/imgmem.h"

namespace {

constexpr uint32_t kSide = Dx9GoldenSide;

std::vector<uint32_t> ToXrgb(const ImgImage* image, ImgFormat format, const ImgSize& size) {
    std::vector<uint32_t> out;
    if (!image || size.width != kSide || size.height != kSide) return out;
    const auto* bytes = static_cast<const uint8_t*>(image[0]);
    // Any format but ImgFormatRgb888 is read as 4 bytes a pixel. The bytes are taken as blue,
    // green, red, so p[0] lands in the low byte.
    const uint32_t bpp = format == ImgFormatRgb888 ? 3 : 4;
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
        const uint8_t* p = bytes + size_t{i} * bpp;
        out.push_back(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16);
    }
    return out;
}

// Takes the pixels by value because the image array needs a writable pointer. Returns false if the
// encoding fails or the stream is in error after the write, which includes a failed open.
bool WriteBmp(const std::string& path, std::vector<uint32_t> pixels) {
    const ImgSize size{kSide, kSide};
    ImgImage image[1] = {pixels.data()};
    TArray<uint8_t> bytes;
    if (!GrImageSaveMemory(&bytes, u"frame.bmp", image, nullptr, ImgFormatXrgb8888, &size, 1)) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
    return static_cast<bool>(out);
}

std::vector<uint32_t> ReadBmp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImgImage* image = nullptr;
    ImgFormat format = 0;
    ImgSize size{};
    uint32_t mips = 0;
    std::vector<uint32_t> pixels;
    if (!bytes.empty() &&
        GrImageLoadMemory(static_cast<uint32_t>(bytes.size()), bytes.data(), &image, nullptr, &format, &size, &mips))
        pixels = ToXrgb(image, format, size);
    if (image) GrImageFree(image);
    return pixels;
}

}  // namespace

void Dx9GoldenTest::TearDown() {
    GrLightEndScene();
    for (uint32_t stack : {GrTransProjection, GrTransView, GrTransWorld}) GrTransLoadIdentity(stack);
    Dx9GlTest::TearDown();
}

HGrDevice Dx9GoldenTest::Open() {
    HGrDevice device = GrDeviceCreate(Api(), 0, nullptr);
    EXPECT_NE(device, nullptr);
    if (!device) return nullptr;
    GrDevSetMode(device, 2);
    GrDevSetModeValue(device, 2, 10, kSide);
    GrDevSetModeValue(device, 2, 11, kSide);
    // Only a failed creation returns null; a failed validation or size check is reported, but the
    // device still comes back.
    EXPECT_NE(GrDevValidate(device), 0u);
    EXPECT_EQ(GrDevGetCap(device, 10), kSide);
    return device;
}

std::vector<uint32_t> Dx9GoldenTest::Frames(HGrDevice device, const std::function<void()>& draw) {
    // The fill value makes a capture that wrote nothing show up as 0xADBEEF after masking, rather
    // than as a plausible black frame.
    std::vector<uint32_t> frame(kSide * kSide, 0xDEADBEEF);
    const ImgSize size{kSide, kSide};
    for (int i = 0; i < 2; ++i) {
        draw();
        // Read before the present, since a back buffer's contents need not survive it.
        if (i == 1) GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, frame.data());
        GrDevPresent(device);
    }
    for (uint32_t& p : frame) p &= 0xFFFFFF;
    return frame;
}

void Dx9GoldenTest::ExpectGolden(const char* name, const std::vector<uint32_t>& frame) {
    const std::string golden = std::string(VL_GOLDEN_DIR) + "/" + name + ".bmp";
    const std::string actual = std::string(VL_GOLDEN_OUT) + "/" + name + "_actual.bmp";
    // Only the first character is tested. Nothing is compared in this mode; the expectation fails
    // only if the write does.
    if (const char* update = std::getenv("VL_UPDATE_GOLDEN"); update && *update == '1') {
        EXPECT_TRUE(WriteBmp(golden, frame)) << golden;
        return;
    }
    const std::vector<uint32_t> want = ReadBmp(golden);
    uint32_t worst = 0, offByMoreThanOne = 0;
    if (want.size() == frame.size()) {
        for (size_t i = 0; i < frame.size(); ++i) {
            uint32_t pixelWorst = 0;
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                const int a = (frame[i] >> shift) & 0xFF, b = (want[i] >> shift) & 0xFF;
                pixelWorst = std::max<uint32_t>(pixelWorst, static_cast<uint32_t>(std::abs(a - b)));
            }
            worst = std::max(worst, pixelWorst);
            offByMoreThanOne += pixelWorst > 1;
        }
    }
    // With 65,536 pixels the last term allows 327 to be off by more than 1, as 327 x 200 = 65,400
    // fits while 328 x 200 = 65,600 does not. The size check is needed because worst stays 0 when
    // the loop above is skipped.
    const bool match = want.size() == frame.size() && worst <= 3 && offByMoreThanOne * 200 <= frame.size();
    if (!match) WriteBmp(actual, frame);
    EXPECT_TRUE(match) << "golden " << golden << (want.empty() ? " missing or unreadable" : "") << ", worst channel "
                       << worst << ", pixels off by more than 1: " << offByMoreThanOne << "; frame written to "
                       << actual;
}
