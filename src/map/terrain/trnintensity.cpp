// The sun term of every sample from the normals of the four triangles around it.
#include <cmath>
#include <memory>

#include "base/core/edassert.h"
#include "map/terrain/trntex.h"

namespace {
struct V3 {
    float x, y, z;
};
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A vector without length becomes straight up instead of a division by zero.
V3 Unit(V3 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0 ? V3{v.x / len, v.y / len, v.z / len} : V3{0, 0, 1};
}
V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
}  // namespace

void TrnTexIntensity(uint32_t w, uint32_t h, const float sun[3], const float* heights, TArray<uint8_t>* out) {
    ED_ASSERT(sun[1] == 0);
    if (h < 32) return;
    ED_ASSERT(w % 32 == 0 && h % 32 == 0);
    // The result is appended: what out already holds stays in front of it.
    const uint32_t base = out->Count();
    out->SetCount(base + w * h, false);
    uint8_t* dst = out->Data() + base;
    const uint32_t cx = w / 32;
    for (uint32_t j = 0; j < h; ++j) {
        for (uint32_t i = 0; i < w; ++i) {
            const float z = heights[uint64_t(j) * w + i];
            // A neighbour beyond the grid takes the sample's own height; rows count
            // downwards, so the row above lies at +96 in y.
            const float zl = i > 0 ? heights[uint64_t(j) * w + i - 1] : z;
            const float zr = i + 1 < w ? heights[uint64_t(j) * w + i + 1] : z;
            const float zu = j > 0 ? heights[uint64_t(j - 1) * w + i] : z;
            const float zd = j + 1 < h ? heights[uint64_t(j + 1) * w + i] : z;
            const V3 l{-96, 0, zl - z}, r{96, 0, zr - z}, u{0, 96, zu - z}, d{0, -96, zd - z};
            // The order of each product makes the normals point up: for flat ground u x l is (0,
            // 0, 9216). Each is brought to unit length first, so a steep triangle counts no more
            // than a flat one.
            V3 n = Add(Add(Unit(Cross(u, l)), Unit(Cross(r, u))), Add(Unit(Cross(l, d)), Unit(Cross(d, r))));
            n = Unit(n);
            float k = n.x * sun[0] + n.y * sun[1] + n.z * sun[2];
            k = std::clamp(k, 0.0f, 1.0f);
            // The fourth power keeps middling light bright: k = 0.5 gives dark = 0.0625 and the
            // byte 239.
            const float dark = (1 - k) * (1 - k) * (1 - k) * (1 - k);
            const uint8_t byte = static_cast<uint8_t>(std::lround(255.0f * (1 - dark)));
            // The heights come in rows but the bytes go out by chunk: with w = 64, sample (33, 1)
            // lands at 1 * 1024 + 32 + 1 = 1057.
            const uint64_t page = uint64_t(j / 32) * cx + i / 32;
            dst[page * 1024 + (j % 32) * 32 + i % 32] = byte;
        }
    }
}
