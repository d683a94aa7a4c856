/*
 * Remaps the alpha of image levels in place through unpackers held in a hash registry keyed by
 * format and variant. ImgUnpack looks the pair up once, then runs that unpacker on each level
 * while halving the size. The unpackers take their variant from their own key, so one class serves
 * both halves of the range.
 */
#include "image/unpack/imgunpack.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "image/dxt/imgdxt.h"
#include "image/registry/imgregistry.h"

namespace {

using UnpackRegistry = ImgRegistry<ImgUnpacker, ImgUnpackKey, ImgUnpackKeyHash>;

// Rewrites the top byte of each pixel: 0x40112233 becomes 0x80112233 for the lower variant and
// 0x00112233 for the upper.
class UnpackArgb8888 final : public ImgUnpacker {
public:
    using ImgUnpacker::ImgUnpacker;
    void Unpack(void* pixels, const ImgSize* size) const override {
        auto* p = static_cast<uint32_t*>(pixels);
        const uint32_t variant = RegKey().variant;
        for (size_t i = 0, n = size_t{size->width} * size->height; i < n; ++i)
            p[i] = (p[i] & 0xFFFFFFu) | ImgUnpackAlpha(p[i] >> 24, variant) << 24;
    }
};

class UnpackDxt5 final : public ImgUnpacker {
public:
    using ImgUnpacker::ImgUnpacker;
    void Unpack(void* pixels, const ImgSize* size) const override {
        auto* block = static_cast<uint8_t*>(pixels);
        // Rounds up to whole 4x4 blocks: 5x3 pixels take 2 blocks, and a 1x1 level still takes
        // one.
        const size_t blocks = size_t{(size->width + 3) / 4} * ((size->height + 3) / 4);
        const uint32_t variant = RegKey().variant;
        for (size_t b = 0; b < blocks; ++b, block += 16) {
            // A block whose first end value is 0 is left as it is, whatever its indices say.
            if (block[0] == 0) continue;
            ArgbColor texels[16] = {};
            ImgDxtDecodeAlpha5(texels, block);
            for (ArgbColor& t : texels) t = (t & 0xFFFFFFu) | ImgUnpackAlpha(t >> 24, variant) << 24;
            ImgDxtEncodeAlpha5(block, texels);
        }
    }
};

// The unpackers are static because Find hands out pointers to them.
const UnpackRegistry& UnpackRegistryGet() {
    static const UnpackRegistry* const registry = [] {
        static UnpackRegistry r;
        static UnpackArgb8888 argbLow(ImgUnpackKey{ImgFormatArgb8888, ImgUnpackLower});
        static UnpackArgb8888 argbHigh(ImgUnpackKey{ImgFormatArgb8888, ImgUnpackUpper});
        static UnpackDxt5 dxt5Low(ImgUnpackKey{ImgFormatDxt5, ImgUnpackLower});
        static UnpackDxt5 dxt5High(ImgUnpackKey{ImgFormatDxt5, ImgUnpackUpper});
        r.Add(&argbLow);
        r.Add(&argbHigh);
        r.Add(&dxt5Low);
        r.Add(&dxt5High);
        return &r;
    }();
    return *registry;
}

// Forces the build during static initialisation; an earlier caller still gets a full registry,
// since the function builds it on demand.
struct UnpackRegistryAtStart {
    UnpackRegistryAtStart() { UnpackRegistryGet(); }
} g_unpackRegistryAtStart;

}  // namespace

// Different keys can collide: format 6 with variant 0 and format 3 with variant 1 both give 6.
uint32_t ImgUnpackKeyHash(const ImgUnpackKey& key) { return key.format << (key.variant != 0 ? 1 : 0); }

const ImgUnpacker* ImgUnpackFind(const ImgUnpackKey& key) { return UnpackRegistryGet().Find(key); }

void ImgUnpack(void* const* levels, ImgFormat format, const ImgSize* size, uint32_t levelCount, uint32_t variant) {
    const ImgUnpacker* unpacker = ImgUnpackFind({format, variant});
    ED_ASSERT(unpacker != nullptr);
    ImgSize s = *size;
    for (uint32_t level = 0; level < levelCount; ++level) {
        unpacker->Unpack(levels[level], &s);
        // 8x2 runs 8x2, 4x1, 2x1, 1x1.
        s = {std::max(1u, s.width / 2), std::max(1u, s.height / 2)};
    }
}
