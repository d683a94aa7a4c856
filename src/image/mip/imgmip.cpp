/*
 * Makes each mip level from the one above it with the builder registered for the format, and holds
 * the texel filter that the pixel and block builders share. A static object fills the registry
 * before main, and lookups then only read it. The level loop passes each destination's size and
 * pitch on as the next source, so levels are made in order and level first - 1 must already hold
 * its pixels.
 */
#include "image/mip/imgmip.h"

#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "image/mip/imgmip_internal.h"
#include "image/registry/imgregistry.h"

namespace imgmip {

Texel Filter(Rule rule, const Texel* in, uint32_t n, uint32_t fields, int alpha, uint32_t alphaMax) {
    Texel out{};
    bool alphasEqual = true;
    if (alpha >= 0)
        for (uint32_t i = 1; i < n; ++i) alphasEqual &= in[i].f[alpha] == in[0].f[alpha];
    // Adding n / 2 rounds halves up: 1 and 2 give (3 + 1) / 2 = 2.
    auto roundedAverage = [&](uint32_t k) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) sum += in[i].f[k];
        return (sum + n / 2) / n;
    };
    if (rule == Rule::Plain || alpha < 0 || alphasEqual) {
        for (uint32_t k = 0; k < fields; ++k) out.f[k] = roundedAverage(k);
        if (rule != Rule::Plain && alpha >= 0) out.f[alpha] = in[0].f[alpha];
        return out;
    }
    if (rule == Rule::Weighted) {
        uint32_t alphaSum = 0;
        for (uint32_t i = 0; i < n; ++i) alphaSum += in[i].f[alpha];
        // Cannot fire here: the alphas differ, so at least one is above zero.
        ED_ASSERT(alphaSum != 0);
        for (uint32_t k = 0; k < fields; ++k) {
            if (static_cast<int>(k) == alpha) continue;
            uint32_t sum = 0;
            for (uint32_t i = 0; i < n; ++i) sum += in[i].f[k] * in[i].f[alpha];
            // Transparent texels lend no colour, and the division truncates: 200 at alpha 255 with
            // 100 at alpha 85 gives 59500 / 340 = 175.
            out.f[k] = sum / alphaSum;
        }
        out.f[alpha] = alphaSum / n;
        return out;
    }
    // One-bit alpha with both kinds present.
    if (n == 2) return in[0].f[alpha] != 0 ? in[0] : in[1];
    // Four texels of mixed alpha leave 1 to 3 opaque ones, so the division below never meets zero.
    uint32_t opaque = 0;
    for (uint32_t i = 0; i < n; ++i) opaque += in[i].f[alpha] != 0;
    for (uint32_t k = 0; k < fields; ++k) {
        if (static_cast<int>(k) == alpha) continue;
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i)
            if (in[i].f[alpha] != 0) sum += in[i].f[k];
        out.f[k] = sum / opaque;
    }
    // One opaque texel in four still sets the colour, but the result is transparent; two are
    // enough for opaque.
    out.f[alpha] = opaque >= 2 ? alphaMax : 0;
    return out;
}

}  // namespace imgmip

namespace {

using namespace imgmip;

uint32_t FormatHash(const ImgFormat& format) { return HashUInt32(&format); }
using MipRegistry = ImgRegistry<ImgMipBuilder, ImgFormat, FormatHash>;

const MipRegistry& Registry() {
    static const MipRegistry* const registry = [] {
        static MipRegistry r;
        uint32_t count;
        ImgMipBuilder* const* pixel = PixelBuilders(&count);
        for (uint32_t i = 0; i < count; ++i) r.Add(pixel[i]);
        ImgMipBuilder* const* block = BlockBuilders(&count);
        for (uint32_t i = 0; i < count; ++i) r.Add(block[i]);
        return &r;
    }();
    return *registry;
}

struct RegistryAtStart {
    RegistryAtStart() { Registry(); }
} g_registryAtStart;

}  // namespace

const ImgMipBuilder* ImgMipFind(ImgFormat format) { return Registry().Find(format); }

void ImgMipBuild(void* const* levels, ImgFormat format, const ImgSize* size, const uint32_t* pitches,
                 uint32_t first, uint32_t count) {
    ED_ASSERT(!(ImgFmtFlags(format) & ImgFormatFlagPalettized));
    ED_ASSERT(first != 0);
    ED_ASSERT(first <= count);
    const ImgMipBuilder* builder = ImgMipFind(format);
    ED_ASSERT(builder != nullptr);
    // The size of level first - 1: a 64 x 16 image with first 3 starts from 16 x 4.
    ImgSize src{std::max(1u, size->width >> (first - 1)), std::max(1u, size->height >> (first - 1))};
    uint32_t srcPitch = pitches ? pitches[first - 1] : 0;
    for (uint32_t level = first; level < count; ++level) {
        ED_ASSERT(src.width == 1 || src.width % 2 == 0);
        ED_ASSERT(src.height == 1 || src.height % 2 == 0);
        ED_ASSERT(src.width > 1 || src.height > 1);
        const ImgSize dst{std::max(1u, src.width / 2), std::max(1u, src.height / 2)};
        const uint32_t dstPitch = pitches ? pitches[level] : 0;
        // Once a side reaches 1 only the other shrinks: 8 x 2 goes to 4 x 1, 2 x 1, then 1 x 1.
        if (src.width > 1 && src.height > 1)
            builder->Halve2x2(levels[level], dstPitch, &dst, levels[level - 1], srcPitch);
        else if (src.width > 1)
            builder->HalveWidth(levels[level], dstPitch, &dst, levels[level - 1], srcPitch);
        else
            builder->HalveHeight(levels[level], dstPitch, &dst, levels[level - 1], srcPitch);
        src = dst;
        srcPitch = dstPitch;
    }
}
