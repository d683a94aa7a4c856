// Composite textures: the cache's sharing, placeholders and their replacement, the
// half-size open and the missing-file line; painting regions at half quality; the
// masked blit's scratch size; where the cape's emblem goes.
#include <gtest/gtest.h>

#include "agentview/composite/cpscomponent.h"
#include "agentview/composite/cpstest.h"
#include "agentview/composite/cpstexture.h"
#include "graphics/texture/grtex2d.h"
#include "model/combine/mdlcombinst.h"
#include "model/modeltest.h"
#include "support/loglines.h"
#include "text/catalog/constregion.h"

namespace {

using namespace cpstest;
using CompositeTextureTest = CpsTest;

// A combine model whose blit textures are new composite textures at the quality.
HModel CpstModel(uint32_t quality) {
    // Only slots 0 to 2 are filled. The others stay null, hence the null-tolerant close once the
    // model has been created.
    HGrTexture t[6] = {};
    for (uint32_t b : {0u, 1u, 2u}) t[b] = CpsCreateBlitTexture(b, quality, CpsTexFlags);
    const Vec3 at{0, 0, 0};
    HModel m = ModelCreateForCombine(FileIdName(SkeletonFile()).c_str(), &at, 256, t);
    for (HGrTexture h : t) HandleCloseSafe(h);
    return m;
}

HGrTexture CpstBlit(HModel m, uint32_t blit) {
    // The caller closes the returned handle.
    HGrTexture t = nullptr;
    ModelGetTexture(m, blit, &t, nullptr);
    return t;
}

TEST_F(CompositeTextureTest, TheCacheSharesOneTexturePerFileAndFlags) {
    const uint32_t id = mdltest::FreshId();
    // Reserves id + 1 for the low-resolution file, so that no later file takes it.
    mdltest::FreshId();
    WriteTexture(id, 32, 16, 0xFF204060, true);
    // Starts as the opposite of the expected answer, so the check fails if the call leaves it
    // unwritten.
    bool stand = true;
    HGrTexture a = CpsTextureCacheGet(id, 0, &stand), b = CpsTextureCacheGet(id, 0, &stand);
    EXPECT_FALSE(stand);
    // Each request returns a handle of its own, so sharing shows only in the texture behind it.
    EXPECT_NE(a, b);
    EXPECT_EQ(GrTextureFromHandle(a), GrTextureFromHandle(b));
    // Flag 1 opens the low-resolution file under its own key.
    HGrTexture low = CpsTextureCacheGet(id, CpsCacheLow, &stand);
    // The size is inspected after the frame work, when the file has been read.
    Pump();
    EXPECT_NE(GrTextureFromHandle(low), GrTextureFromHandle(a));
    EXPECT_EQ(GrTextureInspect(low).size.width, 16u);
    // Three requests make two entries, one for the full file and one for the low one.
    EXPECT_EQ(CpsTextureCacheCount(), 2u);
    // The handles are closed before the flush, which then leaves the cache empty.
    for (HGrTexture h : {a, b, low}) HandleClose(h);
    CpsFlushCaches();
    EXPECT_EQ(CpsTextureCacheCount(), 0u);
}

TEST_F(CompositeTextureTest, AMissingFileStandsInScaledFromItsLowFileUntilItArrives) {
    const uint32_t id = mdltest::FreshId();
    mdltest::FreshId();
    mdltest::WriteStream(id + 1, 0, SolidDds(ImgFormatDxt5, 16, 8, 0xFF00FF00));
    bool stand = false;
    HGrTexture t = CpsTextureCacheGet(id, CpsCacheSynth, &stand);
    EXPECT_TRUE(stand);
    EXPECT_EQ(GrTextureInspect(t).size.width, 32u);
    EXPECT_EQ(GrTextureInspect(t).size.height, 16u);
    EXPECT_TRUE(Near(ArgbAt(t, 20, 10), 0xFF00FF00));
    // Asked again before the file is there: the same stand-in.
    HGrTexture again = CpsTextureCacheGet(id, 0, &stand);
    EXPECT_TRUE(stand);
    EXPECT_EQ(GrTextureFromHandle(again), GrTextureFromHandle(t));
    // The file arrives; the first request without flag 1 replaces the stand-in.
    WriteTexture(id, 64, 32, 0xFFFF0000, false);
    HGrTexture real = CpsTextureCacheGet(id, 0, &stand);
    EXPECT_FALSE(stand);
    EXPECT_NE(GrTextureFromHandle(real), GrTextureFromHandle(t));
    for (HGrTexture h : {t, again, real}) HandleClose(h);
}

TEST_F(CompositeTextureTest, FlagsOneAndTwoHalveTheFullFileAndAMissingFileIsLogged) {
    const uint32_t id = mdltest::FreshId();
    mdltest::FreshId();
    // No low file is written, so the 32 x 16 result can only come from halving the 64 x 32 one.
    WriteTexture(id, 64, 32, 0xFF808080, false);
    HGrTexture half = CpsTextureCacheGet(id, CpsCacheLow | CpsCacheSynth, nullptr);
    Pump();
    EXPECT_EQ(GrTextureInspect(half).size.width, 32u);
    EXPECT_EQ(GrTextureInspect(half).size.height, 16u);
    HandleClose(half);

    LogLines log(2);
    const uint32_t missing = mdltest::FreshId();
    bool stand = true;
    HGrTexture t = CpsTextureCacheGet(missing, 0, &stand);
    EXPECT_FALSE(stand);
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Composite texture file " + std::to_string(missing) + " missing."});
    HandleClose(t);
}

TEST_F(CompositeTextureTest, HalfQualityPaintsEveryRegionAtHalfItsPlace) {
    HModel m = CpstModel(1);
    const ImgSize size{128, 128};  // component 3's blit-0 bounds {256, 0, 512, 256}, halved
    HGrTexture src = GrTextureCreateEmpty(ImgFormatDxt1, &size, 0, CpsTexFlags);
    const uint32_t file = mdltest::FreshId();
    mdltest::WriteStream(file, 0, SolidDds(ImgFormatDxt1, 128, 128, 0xFFC02040));
    HGrTexture solid = CpsTextureCacheGet(file, 0, nullptr);
    CpsBlitRegions(m, solid, 1, 0, 0, 3, 1, 1);
    HGrTexture target = CpstBlit(m, 0);
    uint32_t w = 0;
    const std::vector<uint32_t> p = Argb(target, &w);
    // Half of the full 512 width. The test stops here on a mismatch, since the coordinates below
    // assume this size.
    ASSERT_EQ(w, 256u);
    auto at = [&](uint32_t x, uint32_t y) { return p[size_t{y} * w + x]; };
    // {256, 128, 512, 256} lands on (128, 64)-(256, 128); {384, 0, 512, 128} on (192, 0)-(256, 64).
    for (auto [x, y] : {std::pair{128u, 64u}, {255u, 127u}, {192u, 0u}, {255u, 63u}})
        EXPECT_TRUE(Near(at(x, y), 0xFFC02040)) << x << "," << y << " " << std::hex << at(x, y);
    // Three of these points lie four pixels left of or above a painted corner, the side of one DXT
    // block; the fourth is the texture's far corner.
    for (auto [x, y] : {std::pair{124u, 64u}, {128u, 60u}, {188u, 0u}, {0u, 0u}})
        EXPECT_FALSE(Near(at(x, y), 0xFFC02040)) << x << "," << y;
    for (HGrTexture h : {src, solid, target}) HandleClose(h);
    HandleClose(m);
}

TEST_F(CompositeTextureTest, TheMaskedBlitsScratchIsAPowerOfTwoAtLeastAsWideAsHigh) {
    struct {
        uint32_t w, h, sw, sh;
    } cases[] = {{96, 40, 128, 64}, {40, 96, 128, 128}, {64, 64, 64, 64}, {256, 128, 256, 128}, {3, 5, 8, 8}};
    for (const auto& c : cases) {
        // Both sides round up to a power of two, then the width is raised to the height if
        // smaller: 40 x 96 becomes 64 x 128 and then 128 x 128, while 96 x 40 stays at 128 x 64.
        const ImgSize s = CpsScratchSize(c.w, c.h);
        EXPECT_EQ(s.width, c.sw) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.sh) << c.w << "x" << c.h;
    }
    ImgRect b;
    CpsGetRegionBounds(1, 0, 0, 7, &b);  // no regions: the inverted start rectangle
    // Left lies beyond right here, which is how a caller recognises a component without regions.
    EXPECT_EQ(b, (ImgRect{512, 256, 0, 0}));
}

TEST_F(CompositeTextureTest, TheCapesEmblemStartsAtItsColumnAtEitherQuality) {
    LogLines log(2);
    const TabardShape shape = ConstGetTabardShape(0);
    WriteTexture(shape.file1, 256, 128, 0xFF202020, true);
    // The pattern is fully transparent and the shape one flat colour, so a change along a row
    // marks an edge of the emblem.
    WriteTexture(ConstGetTabardPattern(0), 256, 128, 0x00000000, true);
    WriteTexture(ConstGetEmblemFileId(0), 64, 64, 0xFFFFFFFF, true);
    for (uint32_t quality : {0u, 1u}) {
        SCOPED_TRACE(quality);
        // Half quality halves both the column and the side: 104 and 64 become 52 and 32.
        const uint32_t x = quality ? 52 : 104, side = quality ? 32 : 64;
        HGrTexture cape = CpsCreateCapeTexture(quality);
        const CpsCapeRecord record{0x11, 0x22, 0xC8, 0, 0, 0, 0};  // the emblem in another hue and shade
        CpsBlitTexture(cape, quality, &record, 0);
        uint32_t w = 0;
        const std::vector<uint32_t> p = Argb(cape, &w);
        ASSERT_EQ(w, quality ? 128u : 256u);
        // Row 4 is read across the emblem. At full quality its columns are 104 to 167, so 103 and
        // 168 must differ from it; at half quality they are 52 to 83.
        const size_t row = size_t{4} * w;
        EXPECT_NE(p[row + x - 1], p[row + x]);
        EXPECT_EQ(p[row + x], p[row + x + side - 1]);
        EXPECT_NE(p[row + x + side - 1], p[row + x + side]);
        // The column just left of the emblem matches column 0, so the background is even up to the
        // edge.
        EXPECT_EQ(p[row + x - 1], p[row + 0]);
        HandleClose(cape);
    }
    // An empty log shows that no file was reported missing at either quality.
    EXPECT_EQ(log.Take(), std::vector<std::string>{});
}

}  // namespace
