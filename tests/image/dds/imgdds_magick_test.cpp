// Our DDS files read by an outside tool (ImageMagick) and its files read by us,
// compared texel by texel. Its DXT decoder rounds the interpolated entries its own
// way, so block formats may differ by a few levels; plain formats must match exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/core/mem.h"
#include "image/blt/imgblt.h"
#include "image/calc/imgcalc.h"
#include "image/dds/imgdds.h"
#include "image/support/imgfiletest.h"

namespace {

// Level 0 of a file as ImageMagick shows it, "ARGB 8888".
std::vector<uint32_t> MagickPixels(const std::string& magick, const std::string& file, const TempDir& dir) {
    // The [0] suffix picks the first picture of the file, so the smaller mip levels do not come
    // back as further pictures.
    return MagickArgb(magick, file + "[0]", dir);
}

// Converts through the library's own blit, which also unpacks block formats. `level` must hold a
// whole level of `size`; source and target are passed as tables with one entry because the blit is
// asked for one level.
std::vector<uint32_t> Decode(const void* level, ImgFormat format, ImgSize size) {
    std::vector<uint32_t> out(size_t{size.width} * size.height);
    void* dst[1] = {out.data()};
    const void* src[1] = {level};
    ImgBltImage(dst, nullptr, ImgFormatArgb8888, nullptr, src, nullptr, format, nullptr, &size, 1, 0, nullptr);
    return out;
}

void ExpectClose(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs, int tolerance) {
    // Has to come before the loop, which indexes both pictures by the length of the first.
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        // Where both sides are fully transparent the colour is not visible and decoders may leave
        // different values in it, so such texels are not compared.
        if ((ours[i] >> 24) == 0 && (theirs[i] >> 24) == 0) continue;
        // Each 8-bit channel is held to the tolerance by itself, alpha included: 0x10 against 0x18
        // passes at 8, 0x10 against 0x19 does not.
        for (int shift = 0; shift < 32; shift += 8) {
            int a = ours[i] >> shift & 0xFF, b = theirs[i] >> shift & 0xFF;
            ASSERT_LE(std::abs(a - b), tolerance) << "texel " << i << std::hex << " ours " << ours[i] << " theirs " << theirs[i];
        }
    }
}

// Looks up the tool before each test; a skip in SetUp keeps the test body from running. A fresh
// fixture object is made for each test, so the two tests do not share a directory.
class ImgDdsMagick : public testing::Test {
protected:
    void SetUp() override {
        magick_ = Magick();
        if (magick_.empty()) GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is not installed";
        ASSERT_FALSE(dir_.path.empty());
    }
    std::string magick_;
    TempDir dir_;
};

TEST_F(ImgDdsMagick, ReadsOurFiles) {
    const ImgSize size{16, 16};
    std::vector<uint32_t> picture(256);
    // Each channel gets its own ramp: alpha 0 to 255 and green 255 down to 135 along x, red 0 to
    // 240 along y, blue x * y up to 225. Swapped channels or axes therefore show up.
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) picture[y * 16 + x] = (x * 17) << 24 | (y * 16) << 16 | (255 - x * 8) << 8 | (x * y);
    for (ImgFormat format : {ImgFormatDxt1, ImgFormatDxt5, ImgFormatArgb8888, ImgFormatL8}) {
        SCOPED_TRACE(format);
        ImgImage* image = ImgMemAlloc(format, &size, 1, nullptr);
        const void* src[1] = {picture.data()};
        ImgBltImage(image, nullptr, format, nullptr, src, nullptr, ImgFormatArgb8888, nullptr, &size, 1, 0, nullptr);
        TArray<uint8_t> out;
        ASSERT_EQ(ImgDdsWrite(image, nullptr, format, &size, 1, &out), 1u);
        const std::string file = dir_.Native("ours" + std::to_string(format) + ".dds");
        WriteBytes(file, {out.begin(), out.end()});
        // The reference is the encoded level decoded again, not `picture`, so compression loss
        // does not use up the tolerance. It must be decoded before the image is freed.
        std::vector<uint32_t> ours = Decode(image[0], format, size);
        MemFree(image);
        std::vector<uint32_t> theirs = MagickPixels(magick_, file, dir_);
        // ImageMagick shows luminance as grey without alpha.
        if (format == ImgFormatL8)
            for (uint32_t& p : ours) p |= 0xFF000000u;
        // The test for block formats relies on ImgFormatDxt1 and ImgFormatDxt5 being numbered
        // after the plain formats used here.
        ExpectClose(ours, theirs, format >= ImgFormatDxt1 ? 8 : 0);
    }
}

TEST_F(ImgDdsMagick, WeReadItsFiles) {
    struct Case {
        const char* compression;
        const char* alpha;
        ImgFormat format;
    } cases[] = {{"none", "", ImgFormatRgb888},
                 {"none", "-alpha set -channel A -fx 'i/w' +channel", ImgFormatArgb8888},
                 {"dxt1", "", ImgFormatDxt1},
                 {"dxt5", "-alpha set -channel A -fx 'i/w' +channel", ImgFormatDxt5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        // The extra "a" keeps the two uncompressed cases apart, as none.dds and nonea.dds.
        const std::string file = dir_.Native(std::string(c.compression) + (c.alpha[0] ? "a" : "") + ".dds");
        ASSERT_TRUE(RunQuiet(magick_ + " -size 16x8 gradient:red-blue " + c.alpha + " -define dds:compression=" +
                             c.compression + " '" + file + "'"));
        std::vector<uint8_t> bytes = ReadBytes(file);
        ImgFormat format = ImgFormatNone;
        ImgSize size{};
        uint32_t levels = 0;
        ASSERT_EQ(ImgDdsProbe(bytes.data(), uint32_t(bytes.size()), &format, &size, &levels, nullptr), 1u);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(size.width, 16u);
        // The tool adds a mip chain by itself: 16, 8, 4, 2 and 1 make five levels.
        EXPECT_EQ(levels, 5u);
        // A level count of 0 asks for the full chain, which leaves room for the five levels read
        // next.
        ImgImage* image = ImgMemAlloc(format, &size, 0, nullptr);
        ASSERT_TRUE(ImgDdsRead(bytes.data(), uint32_t(bytes.size()), format, &size, levels, image, nullptr));
        std::vector<uint32_t> ours = Decode(image[0], format, size);
        MemFree(image);
        ExpectClose(ours, MagickPixels(magick_, file, dir_), format >= ImgFormatDxt1 ? 8 : 0);
    }
}

}  // namespace
