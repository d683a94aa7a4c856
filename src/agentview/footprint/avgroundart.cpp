#include "agentview/footprint/avgroundart.h"

#include <algorithm>
#include <cmath>

#include "agentview/footprint/avfootprint.h"
#include "agentview/shadow/avshadow.h"
#include "base/containers/array.h"
#include "image/bmp/imgbmp.h"
#include "image/format/imgfmt.h"

namespace {

constexpr uint32_t kArtBlobSide = 64, kArtPrintSide = 128;
// A sole in its 32 x 64 cell: an ellipse of half-axes 10 and 26 about the middle.
constexpr float kArtSoleA = 10.0f, kArtSoleB = 26.0f;
// The lit atlas's dent: depth in texels at the sole's middle.
constexpr float kArtDentDepth = 12.0f;

template <class Paint>
std::vector<uint8_t> ArtBitmap(uint32_t side, Paint paint) {
    std::vector<uint32_t> pixels(size_t{side} * side);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) pixels[size_t{y} * side + x] = 0xFF000000u | paint(x, y);
    ImgImage image[1] = {pixels.data()};
    const ImgSize size{side, side};
    TArray<uint8_t> bytes;
    ImgBmpWriteBmp(image, nullptr, ImgFormatXrgb8888, &size, 1, &bytes);
    return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Count());
}

// The sole's ellipse measure at a texel: below 1 inside.
float ArtSole(float x, float y) {
    const float cx = std::fmod(x, 32.0f) - 15.5f, cy = std::fmod(y, 64.0f) - 31.5f;
    return (cx * cx) / (kArtSoleA * kArtSoleA) + (cy * cy) / (kArtSoleB * kArtSoleB);
}

// The dent's depth: deepest in the middle, meeting the flat ground smoothly at the rim.
float ArtDent(float x, float y) {
    const float e = ArtSole(x, y);
    return e < 1.0f ? -kArtDentDepth * (1.0f - e) * (1.0f - e) : 0.0f;
}

uint32_t ArtByte(float n) { return uint32_t(std::lround(std::clamp(n * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

std::vector<uint8_t> AvGroundArtBlob() {
    return ArtBitmap(kArtBlobSide, [](uint32_t x, uint32_t y) {
        const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
        return dx * dx + dy * dy < 30.0f * 30.0f ? 0xFFFFFFu : 0u;
    });
}

// The plain prints' material doubles the product of texture and ground: middle grey
// around the sole keeps the ground as it is.
std::vector<uint8_t> AvGroundArtPlainPrints() {
    return ArtBitmap(kArtPrintSide,
                     [](uint32_t x, uint32_t y) { return ArtSole(float(x), float(y)) < 1.0f ? 0x303030u : 0x808080u; });
}

std::vector<uint8_t> AvGroundArtLitPrints() {
    return ArtBitmap(kArtPrintSide, [](uint32_t x, uint32_t y) {
        // Central differences of the dent give the normal (u along x, v down the rows).
        // A print's tangent runs to its toe (towards smaller v), its binormal along u.
        const float fx = float(x), fy = float(y);
        const float du = 0.5f * (ArtDent(fx + 1, fy) - ArtDent(fx - 1, fy));
        const float dv = 0.5f * (ArtDent(fx, fy + 1) - ArtDent(fx, fy - 1));
        const float len = std::sqrt(du * du + dv * dv + 1.0f);
        const float alongTangent = dv / len, alongBinormal = -du / len, alongNormal = 1.0f / len;
        return ArtByte(alongTangent) << 16 | ArtByte(alongBinormal) << 8 | ArtByte(alongNormal);
    });
}

std::map<uint32_t, std::vector<uint8_t>> AvGroundArtFiles() {
    return {{AvShadowBlobFileId, AvGroundArtBlob()},
            {AvFootprintPlainTextureId, AvGroundArtPlainPrints()},
            {AvFootprintLitTextureId, AvGroundArtLitPrints()}};
}
