#include "agentview/select/avringart.h"

#include <algorithm>
#include <cmath>

#include "agentview/select/avselect.h"
#include "base/containers/array.h"
#include "image/dds/imgdds.h"
#include "image/format/imgfmt.h"

namespace {

constexpr uint32_t kRingSide = 64;
constexpr float kRingMiddle = 31.5f;

// A level (0..1) per texel from its distance to the middle, in half sides: the grey
// and the opacity alike, since the rings' layers blend by the texture's alpha.
template <class Shade>
std::vector<uint8_t> RingBitmap(Shade shade) {
    std::vector<uint32_t> pixels(size_t{kRingSide} * kRingSide);
    for (uint32_t y = 0; y < kRingSide; ++y)
        for (uint32_t x = 0; x < kRingSide; ++x) {
            const float dx = float(x) - kRingMiddle, dy = float(y) - kRingMiddle;
            const float level = std::clamp(shade(std::sqrt(dx * dx + dy * dy) / 32.0f, dx, dy), 0.0f, 1.0f);
            const uint32_t g = uint32_t(std::lround(level * 255.0f));
            pixels[size_t{y} * kRingSide + x] = g << 24 | g << 16 | g << 8 | g;
        }
    ImgImage image[1] = {pixels.data()};
    const ImgSize size{kRingSide, kRingSide};
    TArray<uint8_t> bytes;
    ImgDdsWrite(image, nullptr, ImgFormatArgb8888, &size, 1, &bytes);
    return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Count());
}

// 1 inside the band [inner, outer], falling to 0 over `soft` on either side.
float RingBand(float r, float inner, float outer, float soft) {
    if (r < inner) return 1.0f - (inner - r) / soft;
    if (r > outer) return 1.0f - (r - outer) / soft;
    return 1.0f;
}

}  // namespace

std::vector<uint8_t> AvRingArtWide() {
    return RingBitmap([](float r, float, float) { return RingBand(r, 0.78f, 0.9f, 0.08f); });
}

std::vector<uint8_t> AvRingArtTarget() {
    return RingBitmap([](float r, float dx, float dy) {
        // Notches where the band crosses the axes: the ring reads as turning when spun.
        const bool notch = std::fabs(dx) < 2.0f || std::fabs(dy) < 2.0f;
        return notch ? 0.0f : RingBand(r, 0.84f, 0.9f, 0.05f);
    });
}

std::map<uint32_t, std::vector<uint8_t>> AvRingArtFiles() {
    return {{AvRingTextureA, AvRingArtWide()}, {AvRingTextureB, AvRingArtTarget()}};
}
