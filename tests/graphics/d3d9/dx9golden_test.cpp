// The first lit, textured frame: the sample scene's box through the engine, the
// Direct3D 9 back end and the GL layer, headless, read back and compared with its
// golden image (no channel off by more than 3, at most 0.5 % of pixels off by more
// than 1). On a mismatch the frame is written into the build folder for a look;
// VL_UPDATE_GOLDEN=1 writes it over the golden instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "graphics/d3d9/dx9bind.h"
#include "graphics/d3d9/dx9ddi.h"
#include "graphics/d3d9/dx9testenv.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/image/grimage.h"
#include "graphics/light/grlight.h"
#include "graphics/render/grsample.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "image/mem/imgmem.h"

namespace {

constexpr uint32_t kSide = 256;


std::vector<uint32_t> ToXrgb(const ImgImage* image, ImgFormat format, const ImgSize& size) {
    std::vector<uint32_t> out;
    if (!image || size.width != kSide || size.height != kSide) return out;
    const auto* bytes = static_cast<const uint8_t*>(image[0]);
    const uint32_t bpp = format == ImgFormatRgb888 ? 3 : 4;
    for (uint32_t i = 0; i < kSide * kSide; ++i) {
        const uint8_t* p = bytes + size_t{i} * bpp;
        out.push_back(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16);
    }
    return out;
}

bool WriteBmp(const std::string& path, std::vector<uint32_t> pixels) {
    const ImgSize size{kSide, kSide};
    ImgImage image[1] = {pixels.data()};
    TArray<uint8_t> bytes;
    if (!GrImageSaveMemory(&bytes, u"frame.bmp", image, nullptr, ImgFormatXrgb8888, &size, 1)) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
    return static_cast<bool>(out);
}

class Dx9Golden : public Dx9GlTest {
protected:
    void TearDown() override {
        GrLightEndScene();
        // The scene's camera stays on the stacks; later tests start from identity.
        for (uint32_t stack : {GrTransProjection, GrTransView, GrTransWorld}) GrTransLoadIdentity(stack);
        Dx9GlTest::TearDown();
    }
};

TEST_F(Dx9Golden, LitTexturedBoxMatchesItsGolden) {
    HGrDevice device = GrDeviceCreate(3, 0, nullptr);
    ASSERT_NE(device, nullptr);
    GrDevSetMode(device, 2);
    GrDevSetModeValue(device, 2, 10, kSide);
    GrDevSetModeValue(device, 2, 11, kSide);
    ASSERT_NE(GrDevValidate(device), 0u);
    ASSERT_EQ(GrDevGetCap(device, 10), kSide);
    GrSampleScene scene;
    ASSERT_TRUE(GrSampleSceneCreate(&scene));

    std::vector<uint32_t> frame(kSide * kSide, 0xDEADBEEF);
    const ImgSize size{kSide, kSide};
    for (int i = 0; i < 2; ++i) {  // the second frame draws from the caches the first filled
        GrSampleSceneDraw(device, &scene, 0.6f);
        if (i == 1) GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, frame.data());
        GrDevPresent(device);
    }
    GrSampleSceneDestroy(&scene);
    HandleClose(device);
    for (uint32_t& p : frame) p &= 0xFFFFFF;

    const std::string golden = std::string(VL_GOLDEN_DIR) + "/litbox.bmp";
    const std::string actual = std::string(VL_GOLDEN_OUT) + "/litbox_actual.bmp";
    if (const char* update = std::getenv("VL_UPDATE_GOLDEN"); update && *update == '1') {
        ASSERT_TRUE(WriteBmp(golden, frame));
        GTEST_SKIP() << "golden written to " << golden;
    }
    std::ifstream in(golden, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImgImage* image = nullptr;
    ImgFormat format = 0;
    ImgSize goldenSize{};
    uint32_t mips = 0;
    std::vector<uint32_t> want;
    if (!bytes.empty() &&
        GrImageLoadMemory(static_cast<uint32_t>(bytes.size()), bytes.data(), &image, nullptr, &format, &goldenSize,
                          &mips))
        want = ToXrgb(image, format, goldenSize);
    if (image) GrImageFree(image);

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
    const bool match = want.size() == frame.size() && worst <= 3 && offByMoreThanOne * 200 <= frame.size();
    if (!match) WriteBmp(actual, frame);
    EXPECT_TRUE(match) << "golden " << golden << (want.empty() ? " missing or unreadable" : "") << ", worst channel "
                       << worst << ", pixels off by more than 1: " << offByMoreThanOne << "; frame written to "
                       << actual;
    // The corner is the clear colour and the box covers the centre.
    EXPECT_EQ(frame[0], GrSampleClearColour & 0xFFFFFF);
    EXPECT_NE(frame[kSide / 2 * kSide + kSide / 2], GrSampleClearColour & 0xFFFFFF);
}

}  // namespace
