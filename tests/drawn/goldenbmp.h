// Small golden images of drawn tests: pixels 0x00RRGGBB, top row first, stored as
// BMP files through the image library.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "graphics/image/grimage.h"

inline bool DrawnWriteBmp(const std::string& path, std::vector<uint32_t> pixels, uint32_t width, uint32_t height) {
    const ImgSize size{width, height};
    ImgImage image[1] = {pixels.data()};
    TArray<uint8_t> bytes;
    if (!GrImageSaveMemory(&bytes, u"frame.bmp", image, nullptr, ImgFormatXrgb8888, &size, 1)) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
    return static_cast<bool>(out);
}

// Empty when the file is missing, unreadable or of another size.
inline std::vector<uint32_t> DrawnReadBmp(const std::string& path, uint32_t width, uint32_t height) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImgImage* image = nullptr;
    ImgFormat format = 0;
    ImgSize size{};
    uint32_t mips = 0;
    std::vector<uint32_t> pixels;
    if (!bytes.empty() &&
        GrImageLoadMemory(static_cast<uint32_t>(bytes.size()), bytes.data(), &image, nullptr, &format, &size, &mips) &&
        size.width == width && size.height == height) {
        const auto* p = static_cast<const uint8_t*>(image[0]);
        const uint32_t bpp = format == ImgFormatRgb888 ? 3 : 4;
        for (uint32_t i = 0; i < width * height; ++i, p += bpp)
            pixels.push_back(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16);
    }
    if (image) GrImageFree(image);
    return pixels;
}

// Expects the pixels to match the golden `goldenDir/name.bmp`, each channel within the
// tolerance and, when looseShare is not 0, at most that share of the pixels off by more
// than 1; a mismatch writes them as `outDir/name_actual.bmp` for a look. With
// VL_UPDATE_GOLDEN=1 in the environment the golden is written instead.
inline void DrawnExpectGolden(const std::string& goldenDir, const std::string& outDir, const char* name,
                              const std::vector<uint32_t>& got, uint32_t width, uint32_t height, int tolerance = 4,
                              double looseShare = 0) {
    const std::string golden = goldenDir + "/" + name + ".bmp";
    if (const char* update = std::getenv("VL_UPDATE_GOLDEN"); update && *update == '1') {
        EXPECT_TRUE(DrawnWriteBmp(golden, got, width, height)) << golden;
        return;
    }
    const std::vector<uint32_t> want = DrawnReadBmp(golden, width, height);
    ASSERT_EQ(want.size(), got.size()) << "golden " << golden << " missing or of another size";
    uint32_t off = 0, loose = 0;
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        int most = 0;
        for (uint32_t shift = 0; shift < 24; shift += 8)
            most = std::max(most, std::abs(int(got[i] >> shift & 0xFF) - int(want[i] >> shift & 0xFF)));
        worst = std::max(worst, most);
        off += most > tolerance;
        loose += most > 1;
    }
    const bool tooLoose = looseShare > 0 && double(loose) > looseShare * double(got.size());
    if (off || tooLoose) DrawnWriteBmp(outDir + "/" + name + "_actual.bmp", got, width, height);
    EXPECT_EQ(off, 0u) << "pixels off by more than " << tolerance << " (worst " << worst << ") against " << golden;
    if (looseShare > 0) {
        EXPECT_FALSE(tooLoose) << loose << " of " << got.size() << " pixels off by more than 1 against " << golden;
    }
}
