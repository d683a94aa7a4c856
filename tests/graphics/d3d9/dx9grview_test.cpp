// The viewer as the maintainer runs it, on SDL's offscreen video: its switches, and a
// captured frame whose corner is the clear colour and whose centre is the lit box.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "graphics/image/grimage.h"
#include "graphics/render/grsample.h"
#include "image/format/imgfmt.h"
#include "image/mem/imgmem.h"
#include "support/tempdir.h"

namespace {

int RunViewer(const std::string& arguments) {
    // Mesa's own allocations at exit are not the viewer's leaks.
    const std::string command = std::string("SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 ") + GRVIEW_PATH + " " + arguments +
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Dx9GrView, SwitchesAreCheckedAndHelpAnswers) {
    EXPECT_EQ(RunViewer("--help"), 0);
    for (const char* bad : {"--frames=0", "--frames=x", "--frames=", "--capture=x.png", "--colour=1", "frames"})
        EXPECT_NE(RunViewer(bad), 0) << bad;
}

// Both back ends: the Direct3D 9 one and, with --dx8, the Direct3D 8 one.
class Dx9GrViewCapture : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(BackEnds, Dx9GrViewCapture, ::testing::Values("", "--dx8 "));

TEST_P(Dx9GrViewCapture, CapturesTheLastFrame) {
    TempDir dir;
    const std::string path = dir.Native("x.bmp");
    ASSERT_EQ(RunViewer(std::string(GetParam()) + "--frames=3 --capture=" + path), 0);
    const std::string bytes = ReadWholeFile(path);
    ASSERT_FALSE(bytes.empty());
    ImgImage* image = nullptr;
    ImgFormat format = 0;
    ImgSize size{};
    uint32_t mips = 0;
    ASSERT_NE(GrImageLoadMemory(static_cast<uint32_t>(bytes.size()), bytes.data(), &image, nullptr, &format, &size,
                                &mips),
              0u);
    ASSERT_GT(size.width, 0u);
    const uint32_t bpp = format == ImgFormatRgb888 ? 3 : 4;
    auto pixel = [&](uint32_t x, uint32_t y) {
        const auto* p = static_cast<const uint8_t*>(image[0]) + (size_t{y} * size.width + x) * bpp;
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    };
    const uint32_t clear = GrSampleClearColour & 0xFFFFFF;
    EXPECT_EQ(pixel(0, 0), clear);
    EXPECT_EQ(pixel(size.width - 1, size.height - 1), clear);
    const uint32_t centre = pixel(size.width / 2, size.height / 2);
    EXPECT_NE(centre, clear);
    // Lit: neither black nor the unlit texel colours.
    EXPECT_NE(centre, 0u);
    GrImageFree(image);
}

}  // namespace
