#include "map/env/envproject.h"

#include <cmath>

#include "base/file/fileid.h"
#include "graphics/image/grimage.h"
#include "image/dds/imgdds.h"
#include "map/env/envchunk.h"

std::vector<uint8_t> EnvProjectChunk() {
    EnvChunkWriter w = EnvChunkWriterWithDefaults();
    // The default settings carry the cloud layer: 60 % opaque at 1600, repeated 4 times.
    w.clouds[0] = {154, 0, 1600, 51, 128, 0};
    w.winds[0] = {32, 0, 64, 4};
    // The dome's base is the sky texture (dependency 1): without one the dome shows the
    // empty texture, black wherever the fog does not cover it.
    w.skies[0].base = 1;
    // The water's surface at z 10; z grows downwards, so ground lower than that is under it.
    w.waters[0].level = EnvProjectWaterLevel;
    // A bluish fog closing in around the start: 1500 across, fading over 500 more.
    w.fogs.push_back({{150, 110, 80}, 1500, 9000, -1000, -1000});
    w.regions.push_back({{{0, 0, 1, 0, 0, 0, 0, 0}}, 0, 0, 1500, 2000});
    TArray<uint8_t> bytes;
    EnvChunkWrite(w, &bytes);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::u16string> EnvProjectDeps() {
    char16_t name[3];
    FileIdToName(EnvProjectCloudTextureId, name);
    std::vector<std::u16string> deps{std::u16string(name)};
    FileIdToName(EnvProjectSkyTextureId, name);
    deps.emplace_back(name);
    return deps;
}

std::vector<uint8_t> EnvProjectCloudTexture() {
    constexpr uint32_t kSide = 64;
    const ImgSize size{kSide, kSide};
    ImgImage* image = GrImageAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    auto* px = static_cast<uint32_t*>(image[0]);
    constexpr float kTau = 6.2831853f;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            // Three tiling waves make soft patches; the texture repeats without seams.
            const float u = kTau * float(x) / kSide, v = kTau * float(y) / kSide;
            const float s = std::sin(u) * std::cos(v) + 0.5f * std::sin(2 * u + 1) * std::sin(3 * v) +
                            0.25f * std::cos(5 * u - 4 * v);
            const float a = std::fmax(0.0f, std::fmin(1.0f, 0.5f + 0.6f * s));
            px[y * kSide + x] = uint32_t(a * 255.0f) << 24 | 0xFFFFFFu;
        }
    TArray<uint8_t> out;
    ImgDdsWrite(image, nullptr, ImgFormatArgb8888, &size, 1, &out);
    GrImageFree(image);
    return {out.begin(), out.end()};
}

std::vector<uint8_t> EnvProjectSkyTexture() {
    constexpr uint32_t kWide = 8, kHigh = 64;
    const ImgSize size{kWide, kHigh};
    ImgImage* image = GrImageAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    auto* px = static_cast<uint32_t*>(image[0]);
    // Zenith (48, 96, 200) to horizon (176, 204, 236); the square of the row keeps the
    // deep blue over most of the dome, as the dome's rows crowd towards the horizon.
    for (uint32_t y = 0; y < kHigh; ++y) {
        const float t = float(y) / float(kHigh - 1), k = t * t;
        const auto mix = [k](float top, float low) { return uint32_t(top + (low - top) * k + 0.5f); };
        const uint32_t argb = 0xFF000000u | mix(48, 176) << 16 | mix(96, 204) << 8 | mix(200, 236);
        for (uint32_t x = 0; x < kWide; ++x) px[y * kWide + x] = argb;
    }
    TArray<uint8_t> out;
    ImgDdsWrite(image, nullptr, ImgFormatArgb8888, &size, 1, &out);
    GrImageFree(image);
    return {out.begin(), out.end()};
}
