// The map's drawn tests compare frames with small goldens: the frame averaged over
// 16 x 16 pixel cells, stored as a BMP in tests/mapdrawn/golden (VL_UPDATE_GOLDEN=1
// rewrites them), each cell within a tolerance per channel.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "drawn/drawn.h"
#include "graphics/image/grimage.h"

// Checks a drawn frame against a stored picture by way of coarse cell averages. The frame is
// reduced to one colour per cell, and that small picture is either written out as the new golden
// or compared with the loaded one, cell by cell. The colour comparison also serves for single
// pixels: it takes the low three bytes one at a time, ignores the top byte, and accepts a
// difference equal to the tolerance, so 0x63 against 0x60 passes at 3.
inline ::testing::AssertionResult EnvDrawnNear(uint32_t got, uint32_t want, int tolerance) {
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const int a = (got >> shift) & 0xFF, b = (want >> shift) & 0xFF;
        if (std::abs(a - b) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "got " << got << ", want " << want;
    }
    return ::testing::AssertionSuccess();
}

// frame: 0x00RRGGBB, top row first, FrCanvas size.
inline std::vector<uint32_t> EnvDrawnCells(const std::vector<uint32_t>& f) {
    constexpr uint32_t w = FrCanvas::kWidth, h = FrCanvas::kHeight;
    std::vector<uint32_t> cells;
    for (uint32_t cy = 0; cy < h / 16; ++cy)
        for (uint32_t cx = 0; cx < w / 16; ++cx) {
            // Indexed from the low byte up: blue, green, red. A full cell sums to at most 256 x
            // 255 = 65280, far inside 32 bits.
            uint32_t sum[3] = {};
            for (uint32_t y = 0; y < 16; ++y)
                for (uint32_t x = 0; x < 16; ++x)
                    for (uint32_t c = 0; c < 3; ++c) sum[c] += (f[size_t{cy * 16 + y} * w + cx * 16 + x] >> (8 * c)) & 0xFF;
            // The division drops the fraction: half the pixels at 255 and half at 0 give 32640 /
            // 256 = 127.
            cells.push_back((sum[0] / 256) | (sum[1] / 256) << 8 | (sum[2] / 256) << 16);
        }
    return cells;
}

inline void EnvDrawnExpectGolden(const char* name, const std::vector<uint32_t>& frame) {
    const std::vector<uint32_t> cells = EnvDrawnCells(frame);
    const ImgSize size{FrCanvas::kWidth / 16, FrCanvas::kHeight / 16};
    const std::string path = std::string(VL_ENV_GOLDEN_DIR) + "/" + name + ".bmp";
    // Only the first character is tested; an update run returns before any comparison.
    if (const char* update = std::getenv("VL_UPDATE_GOLDEN"); update && *update == '1') {
        std::vector<uint32_t> rows = cells;
        ImgImage image[1] = {rows.data()};
        TArray<uint8_t> bytes;
        ASSERT_TRUE(GrImageSaveMemory(&bytes, u"frame.bmp", image, nullptr, ImgFormatXrgb8888, &size, 1));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImgImage* image = nullptr;
    ImgFormat format = 0;
    ImgSize got{};
    // A missing golden reads as zero bytes and fails here with its path; the ASSERT leaves only
    // this function, so the calling test runs on.
    ASSERT_TRUE(!bytes.empty() && GrImageLoadMemory(uint32_t(bytes.size()), bytes.data(), &image, nullptr, &format,
                                                    &got, nullptr))
        << path;
    ASSERT_EQ(got.width, size.width);
    const uint32_t bpp = format == ImgFormatRgb888 ? 3 : 4;
    uint32_t bad = 0;
    for (uint32_t i = 0; i < cells.size(); ++i) {
        const uint8_t* p = static_cast<const uint8_t*>(image[0]) + size_t{i} * bpp;
        // The loaded bytes lie blue, green, red, which rebuilds the 0x00RRGGBB layout of the
        // cells.
        const uint32_t want = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
        if (!EnvDrawnNear(cells[i], want, 4)) ++bad;
    }
    GrImageFree(image);
    EXPECT_EQ(bad, 0u) << name << ": cells off by more than 4";
}
