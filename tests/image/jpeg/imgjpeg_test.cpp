// JPEG and raw writers: what they refuse, the raw dump's bytes, and a JPEG that
// ImageMagick decodes close to the source.
#include "image/jpeg/imgjpeg.h"

#include <gtest/gtest.h>

#include <cmath>

#include "image/support/imgfiletest.h"

namespace {

TEST(ImgJpeg, RefusesWhatItCannotEncode) {
    const Bytes pixels = SeededPixels(ImgFormatArgb8888, {4, 4}, 1);
    // Starts at a value that is neither success (1) nor refusal (0), so the first check shows that
    // the writer's result arrived.
    uint32_t result = 9;
    SaveImage(ImgJpegWrite, ImgFormatArgb8888, {4, 4}, pixels, nullptr, &result);
    EXPECT_EQ(result, 0u);
    // Two levels are refused, since a JPEG holds a single image.
    SaveLevels(ImgJpegWrite, ImgFormatXrgb8888, {4, 4}, {&pixels, &pixels}, nullptr, &result);
    EXPECT_EQ(result, 0u);
    SaveImage(ImgJpegWrite, ImgFormatXrgb8888, {0, 0}, pixels, nullptr, &result);
    EXPECT_EQ(result, 0u);
    // 0 x 5 reaches the encoder, which fails: 0, not a crash.
    SaveImage(ImgJpegWrite, ImgFormatXrgb8888, {0, 5}, pixels, nullptr, &result);
    EXPECT_EQ(result, 0u);
    const Bytes file = SaveImage(ImgJpegWrite, ImgFormatXrgb8888, {4, 4}, pixels, nullptr, &result);
    EXPECT_EQ(result, 1u);
    ASSERT_GT(file.size(), 4u);
    // FF D8 opens a JPEG stream and FF D9 closes it, so the file is complete at both ends.
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    EXPECT_EQ(file[file.size() - 2], 0xFF);
    EXPECT_EQ(file[file.size() - 1], 0xD9);
}

TEST(ImgJpeg, MagickDecodesCloseToTheSource) {
    const std::string magick = Magick();
    if (magick.empty()) GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is not installed";
    const ImgSize size{64, 48};
    Bytes pixels(size_t{size.width} * size.height * 4);
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x) {
            uint8_t* p = &pixels[(size_t{y} * size.width + x) * 4];
            // The colours are smooth and the two ramps do not wrap (63 x 4 = 252, 47 x 5 = 235),
            // which keeps the coding loss small.
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t(128 + 100 * std::sin(x * 0.2 + y * 0.1));
            p[3] = uint8_t(x * 7);  // ignored
        }
    const Bytes file = SaveImage(ImgJpegWrite, ImgFormatXrgb8888, size, pixels);
    ASSERT_FALSE(file.empty());
    TempDir dir;
    WriteBytes(dir.Native("ours.jpg"), file);
    const std::vector<uint32_t> decoded = MagickArgb(magick, dir.Native("ours.jpg"), dir);
    ASSERT_EQ(decoded.size(), size_t{size.width} * size.height);
    double squared = 0;
    for (size_t i = 0; i < decoded.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            // Source bytes are stored blue first, so byte c matches bits 8c and up of the decoded
            // ARGB value.
            const double d = double(pixels[4 * i + c]) - double((decoded[i] >> (8 * c)) & 0xFF);
            squared += d * d;
        }
    // Peak signal-to-noise ratio over the three colour channels. The 35 dB limit allows a mean
    // squared error of about 20.6, or roughly 4.5 levels per channel. An exact match gives
    // infinity and passes.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (decoded.size() * 3)));
    EXPECT_GE(psnr, 35.0);
}

TEST(ImgRaw, DumpsLevelZero) {
    const Bytes pixels = SeededPixels(ImgFormatRgb565, {3, 3}, 1);
    const Bytes file = SaveImage(ImgRawWrite, ImgFormatRgb565, {3, 3}, pixels);
    EXPECT_EQ(file, pixels);
    // 3 x 3 pixels of 2 bytes make 18: the dump has no header and no row padding.
    EXPECT_EQ(file.size(), 18u);
    uint32_t result = 9;
    // Palette images and images with more than one level are refused with 0.
    SaveImage(ImgRawWrite, ImgFormatP8, {3, 3}, SeededPixels(ImgFormatP8, {3, 3}, 1), nullptr, &result);
    EXPECT_EQ(result, 0u);
    SaveLevels(ImgRawWrite, ImgFormatRgb565, {3, 3}, {&pixels, &pixels}, nullptr, &result);
    EXPECT_EQ(result, 0u);
}

}  // namespace
