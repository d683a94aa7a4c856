// Authored terrain tiles for the tests and benchmarks: 256 x 256 DXT3 images of four
// 128 x 128 quadrants, each a colour with a shape in alpha, encoded with the image
// library's encoder and written as DDS files.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/image/grimage.h"
#include "image/dxt/imgdxt.h"

namespace trntest {

// An authored tile: a 256 x 256 DXT3 image of four quadrants, each a colour with a
// shape in alpha (a disc, a bar, a corner and a ring), written as a DDS file.
inline std::vector<uint8_t> Authored(ImgFormat format = ImgFormatDxt3, uint32_t side = 256, bool uniform = false) {
    const ImgSize size{side, side};
    ImgImage* image = GrImageAlloc(format, &size, 1, nullptr);
    static constexpr ArgbColor kColours[4] = {0x00C04020, 0x0020A040, 0x004020C0, 0x00A0A0A0};
    const DxtCodes codes = ImgDxtCodes(format);
    const uint32_t across = side / 4, half = side / 2;
    for (uint32_t by = 0; by < across; ++by)
        for (uint32_t bx = 0; bx < across; ++bx) {
            ArgbColor px[16];
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t x = 4 * bx + i % 4, y = 4 * by + i / 4, q = (x >= half) + 2 * (y >= half);
                const int dx = int(x % half) - 64, dy = int(y % half) - 64;
                const bool in = q == 0 ? dx * dx + dy * dy < 40 * 40 : q == 1 ? std::abs(dy) < 20
                                : q == 2 ? dx < 0 && dy < 0 : std::abs(dx * dx + dy * dy - 45 * 45) < 400;
                px[i] = (uniform ? kColours[0] : kColours[q]) | (uniform || in ? 0xFF000000u : 0x30000000u);
            }
            uint32_t words = 0;
            ImgDxtEncodeBlock(static_cast<uint8_t*>(image[0]) + (by * across + bx) * 16, &words, px, codes.alphaType, codes.mode);
        }
    TArray<uint8_t> out;
    GrImageSaveMemory(&out, u"dds", image, nullptr, format, &size, 1);
    GrImageFree(image);
    return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace trntest
