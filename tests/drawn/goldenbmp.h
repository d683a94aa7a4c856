// Small golden images of drawn tests: pixels 0x00RRGGBB, top row first, stored as
// BMP files through the image library.
#pragma once
#include <cstdint>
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
