// Painting a full-quality composite player: every component's blit-0 and blit-1
// layers tinted and copied into the 512 x 256 "DXT1" and 512 x 512 "DXT5" composite
// textures, as one update does, beside the landed DXT encoder encoding the same two
// areas from ARGB (goal: at most 3 times the encoding).
#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

#include "agentview/composite/cpstexture.h"
#include "benchmodel.h"
#include "graphics/texture/grtex2d.h"
#include "image/blt/imgblt.h"
#include "image/mem/imgmem.h"
#include "model/combine/mdlcombinst.h"
#include "model/instance/mdlinstance.h"
#include "model/write/mdlsamplecomb.h"
#include "model/write/mdlwrite.h"

namespace {

// Times a full repaint of a combined model's textures against plain DXT encoding. The painting
// side builds a solid DXT5 texture for each component and blit whose region is not empty, creates
// a model over its blit textures, and in each pass blits the parts that exist and then runs the
// texture upkeep. The reference needs no model: it encodes one ARGB buffer at two sizes and
// formats. Setup and closing stay outside the timed loops.
constexpr uint32_t kCpbSkeleton = 1;

// A null handle marks a component with no area in that blit, and the painting loop skips it.
struct CpbPart {
    HGrTexture colour[2] = {};  // blit 0, blit 1
};

// Solid part textures the size of each component's region bounds.
std::vector<CpbPart> CpbParts() {
    std::vector<CpbPart> parts(CpsComponents);
    for (uint32_t comp = 0; comp < CpsComponents; ++comp)
        for (uint32_t blit : {0u, 1u}) {
            ImgRect b;
            CpsGetRegionBounds(1, 0, blit, comp, &b);
            if (b.left >= b.right) continue;
            // Rounded up to powers of two: a region 100 by 64 gets a 128 by 64 texture.
            const ImgSize size{std::bit_ceil(b.right - b.left), std::bit_ceil(b.bottom - b.top)};
            // One flat colour per component; the OR keeps alpha at 0xFF even when the product
            // carries past 24 bits, as it does at component 8 (0x1010100).
            std::vector<uint32_t> argb(size_t{size.width} * size.height, 0xFF000000u | comp * 0x202020u);
            ImgImage* image = ImgMemAlloc(ImgFormatDxt5, &size, 1, nullptr);
            const void* src[1] = {argb.data()};
            ImgBltImage(image, nullptr, ImgFormatDxt5, nullptr, src, nullptr, ImgFormatArgb8888, nullptr, &size, 1, 0,
                        nullptr);
            // The hand-over flag passes the image to the texture, so it is not freed here.
            parts[comp].colour[blit] = GrTextureCreate(image, ImgFormatDxt5, &size, 1, CpsTexFlags | GrTexFlagHandOver);
        }
    return parts;
}

void BM_CompositePaintFullQuality(benchmark::State& state) {
    const std::u16string skeleton = BenchStoreModel("bench_composite", kCpbSkeleton, MdlWriteModel(MdlSampleCombineBase()));
    GrTextureSetBudget(0);
    const std::vector<CpbPart> parts = CpbParts();
    HGrTexture textures[6] = {};
    for (uint32_t b : {0u, 1u, 2u}) textures[b] = CpsCreateBlitTexture(b, 0, CpsTexFlags);
    const Vec3 at{0, 0, 0};
    HModel model = ModelCreateForCombine(skeleton.c_str(), &at, 256, textures);
    const CompositeTint skin{{0.1f, 0.9f, 0.3f, 1.1f, 0.95f}};
    for (auto _ : state) {
        for (uint32_t comp = 0; comp < CpsComponents; ++comp) {
            if (parts[comp].colour[0])
                CpsTextureBlit(model, parts[comp].colour[0], 1, 0, 0, comp, 0, 1, &skin, nullptr);
            if (parts[comp].colour[1])
                CpsTextureBlit(model, parts[comp].colour[1], 1, 0, 1, comp, 0, 0, &skin, nullptr);
        }
        GrTextureUpkeep();
    }
    HandleClose(model);
    // Slots 3 to 5 were never filled, so this loop also meets null handles.
    for (HGrTexture t : textures) HandleCloseSafe(t);
    for (const CpbPart& p : parts)
        for (HGrTexture t : p.colour) HandleCloseSafe(t);
}

void BM_CompositeEncodeReference(benchmark::State& state) {
    const ImgSize sizes[2] = {{512, 512}, {512, 256}};
    const ImgFormat formats[2] = {ImgFormatDxt5, ImgFormatDxt1};
    std::vector<uint32_t> argb(512 * 512);
    // Opaque pixels that differ from their neighbours: i = 1 gives 0xFF9E3779.
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    // DXT5 takes 16 bytes per 4 x 4 block, so 512 x 512 needs exactly 262144 bytes; the DXT1
    // result needs 65536 and overwrites the front.
    std::vector<uint8_t> blocks(512 * 512);
    for (auto _ : state) {
        for (uint32_t k = 0; k < 2; ++k) {
            void* dst[1] = {blocks.data()};
            const void* src[1] = {argb.data()};
            ImgBltImage(dst, nullptr, formats[k], nullptr, src, nullptr, ImgFormatArgb8888, nullptr, &sizes[k], 1, 0,
                        nullptr);
        }
        benchmark::DoNotOptimize(blocks.data());
    }
}

}  // namespace

BENCHMARK(BM_CompositePaintFullQuality)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeEncodeReference)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
