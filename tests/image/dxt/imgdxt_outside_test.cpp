// Our "DXT1" and "DXT5" blocks, wrapped in a DDS file, read by an outside decoder
// (Pillow). Its rounding of the interpolated entries differs from ours by one in
// places, and it gives transparent texels no colour, so the comparison allows one
// level and skips the colour of alpha-0 texels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/blt/imgblt.h"

namespace {

// The DDS header as written: "DDS " then 124 bytes.
//   0 size (124)  4 flags  8 height  12 width  16 linear size  20 depth  24 mip count
//   28 reserved[11]  72 pixel format: size (32), flags (4: four-character code),
//   code, bit count, four masks  104 caps (0x1000)  108 caps2..4, reserved
struct DdsHeader {
    uint32_t size, flags, height, width, linearSize, depth, mipCount, reserved1[11];
    uint32_t pfSize, pfFlags, fourCc, bitCount, masks[4];
    uint32_t caps, caps2, caps3, caps4, reserved2;
};
static_assert(sizeof(DdsHeader) == 124);

std::string FindPillow() {
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(python) + " -c 'import PIL.Image' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return python;
    }
    return {};
}

std::vector<uint8_t> Convert(ImgFormat target, ImgFormat source, const void* pixels, uint32_t side, size_t bytes) {
    std::vector<uint8_t> out(bytes);
    void* dst[1] = {out.data()};
    const void* src[1] = {pixels};
    const ImgSize size{side, side};
    ImgBltImage(dst, nullptr, target, nullptr, src, nullptr, source, nullptr, &size, 1, 0, nullptr);
    return out;
}

TEST(ImgDxtOutside, PillowReadsOurBlocks) {
    const std::string python = FindPillow();
    if (python.empty()) GTEST_SKIP() << "Pillow (Debian package python3-pil) is not installed: no outside decoder";

    char pattern[] = "/tmp/vl_dxt_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;

    constexpr uint32_t kSide = 64;
    std::vector<uint32_t> image(kSide * kSide);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            const uint32_t a = (x / 16 + y / 16) % 4 == 0 ? 0 : (x * 4 + y * 3) & 0xFF;
            image[y * kSide + x] = a << 24 | (x * 4) << 16 | (y * 4) << 8 | ((x * y) & 0xFF);
        }

    for (auto [format, code, blockBytes] : {std::tuple{ImgFormatDxt1, "DXT1", 8u}, {ImgFormatDxt5, "DXT5", 16u}}) {
        const size_t bytes = size_t{kSide / 4} * (kSide / 4) * blockBytes;
        const std::vector<uint8_t> blocks = Convert(format, ImgFormatArgb8888, image.data(), kSide, bytes);
        const std::vector<uint8_t> ours = Convert(ImgFormatArgb8888, format, blocks.data(), kSide, kSide * kSide * 4);

        DdsHeader h{};
        h.size = 124;
        h.flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000;
        h.height = h.width = kSide;
        h.linearSize = static_cast<uint32_t>(bytes);
        h.pfSize = 32;
        h.pfFlags = 0x4;
        std::memcpy(&h.fourCc, code, 4);
        h.caps = 0x1000;
        const std::filesystem::path dds = dir / (std::string(code) + ".dds"), raw = dir / (std::string(code) + ".rgba");
        {
            std::ofstream out(dds, std::ios::binary);
            out.write("DDS ", 4);
            out.write(reinterpret_cast<const char*>(&h), sizeof h);
            out.write(reinterpret_cast<const char*>(blocks.data()), static_cast<std::streamsize>(bytes));
        }
        const std::string command = python + " -c \"import sys, PIL.Image; "
                                             "open(sys.argv[2], 'wb').write(PIL.Image.open(sys.argv[1]).convert('RGBA').tobytes())\" " +
                                    dds.string() + " " + raw.string();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(raw, std::ios::binary);
        std::vector<uint8_t> theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(theirs.size(), size_t{kSide} * kSide * 4) << code;

        uint32_t transparent = 0;
        for (uint32_t i = 0; i < kSide * kSide; ++i) {
            uint32_t argb;
            std::memcpy(&argb, &ours[i * 4], 4);
            const uint8_t* rgba = &theirs[i * 4];
            const int alpha = static_cast<int>(argb >> 24);
            EXPECT_LE(std::abs(alpha - rgba[3]), 1) << code << " texel " << i;
            if (alpha == 0) {
                ++transparent;
                continue;
            }
            EXPECT_LE(std::abs(static_cast<int>(argb >> 16 & 0xFF) - rgba[0]), 1) << code << " texel " << i;
            EXPECT_LE(std::abs(static_cast<int>(argb >> 8 & 0xFF) - rgba[1]), 1) << code << " texel " << i;
            EXPECT_LE(std::abs(static_cast<int>(argb & 0xFF) - rgba[2]), 1) << code << " texel " << i;
        }
        EXPECT_GT(transparent, 0u) << code;  // the skipped colours are a part, not the whole
        EXPECT_LT(transparent, kSide * kSide * 3 / 4) << code;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
