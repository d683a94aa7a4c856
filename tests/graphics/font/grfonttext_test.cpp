// Text pages: one page per band group placed in a shared "ARGB 4444" sheet, quads
// with sheet coordinates and the half-texel correction, the material of a page, and
// golden CRC-32s of the drawn page of "Velmora" in the built-in font.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/font/grfont.h"
#include "graphics/font/grfont_internal.h"
#include "graphics/font/grfontpages_internal.h"
#include "graphics/material/grmaterial.h"
#include "graphics/support/gfxtest.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/texture/grtexsheet.h"
#include "graphics/device/grdevlater.h"
#include "graphics/perf/grperf.h"
#include "image/font/fntcolor.h"

namespace {

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

const FntRectF kNoClip{-1e6f, -1e6f, 1e6f, 1e6f};

class GrFontTextTest : public GfxTest {};

TEST_F(GrFontTextTest, VelmoraPageQuadsAndMaterial) {
    HGrFont h = GrFontCreateDefault();
    const FntVec3 pos{10, 20, 0.25f};
    const struct {
        uint32_t flags;
        uint32_t crc;
    } cases[] = {{0, 0xEF7A9CA1}, {0x10, 0xB0FACF13}};  // checked by eye once: "Velmora", shadowed
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        GrFontText text;
        GrFontBuildPages(h, u"Velmora", 7, 21, &pos, &kNoClip, 0xFFFFFFFF, c.flags, &text);
        ASSERT_EQ(text.pages.Count(), 1u);
        ASSERT_EQ(GrFontSheetCount(), 1u);
        const GrFontPage& page = text.pages[0];
        ASSERT_EQ(page.vertices.Count(), 4u);
        ASSERT_EQ(page.indices.Count(), 6u);
        const uint16_t want[6] = {0, 1, 2, 2, 1, 3};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(page.indices[k], want[k]);
        EXPECT_EQ(page.material->flags, 0x3E0u);
        EXPECT_NE(page.material->sortOrder, 0u) << "asked with 0: the material settles its order";

        // One band: the page holds the text's columns (width + 2) by its 21 rows.
        const uint32_t width = GrFontMeasureText(GrFontFrom(h), u"Velmora", u"Velmora" + 7, UINT64_MAX, c.flags,
                                                 nullptr);
        const float cols = float(width + 1 + 1);
        const FntVertex* v = page.vertices.Data();
        EXPECT_FLOAT_EQ(v[0].x, 10);
        EXPECT_FLOAT_EQ(v[3].y, 20);
        EXPECT_FLOAT_EQ(v[0].z, 0.25f);
        // u = (pw x u + left) / 256 with +-1/512; v likewise with +1/512.
        HGrTextureSheet sheet = GrFontPagesSheet(0);
        HGrTexture whole = GrTextureSheetGetTexture(sheet);
        const GrTextureState s = GrTextureInspect(whole);
        ASSERT_EQ(s.format, uint32_t{ImgFormatArgb4444});
        const float left = float(page.rect.left) / 256, top = float(page.rect.top) / 256;
        EXPECT_EQ(page.rect.bottom - page.rect.top, 24u) << "one band: its rows (21) + 4, low bits cleared";
        EXPECT_EQ(page.rect.right - page.rect.left, 64u);
        EXPECT_FLOAT_EQ(v[0].u, left + 1.0f / 512);
        EXPECT_FLOAT_EQ(v[0].v, top + 1.0f / 512);
        EXPECT_FLOAT_EQ(v[1].u, left + cols / 256 - 1.0f / 512);
        EXPECT_FLOAT_EQ(v[2].u, v[0].u);
        EXPECT_FLOAT_EQ(v[3].u, v[1].u);
        EXPECT_FLOAT_EQ(v[2].v, top + 21.0f / 256 + 1.0f / 512);
        EXPECT_FLOAT_EQ(v[0].v, v[1].v);
        const uint32_t x0 = page.rect.left, y0 = page.rect.top;
        std::vector<uint8_t> pixels;
        const auto* sheetPixels = static_cast<const uint8_t*>(s.pixels[0]);
        for (uint32_t row = 0; row < 21; ++row)
            pixels.insert(pixels.end(), sheetPixels + ((y0 + row) * 256 + x0) * 2,
                          sheetPixels + ((y0 + row) * 256 + x0 + uint32_t(cols)) * 2);
        EXPECT_EQ(Crc32(pixels.data(), pixels.size()), c.crc) << std::hex << Crc32(pixels.data(), pixels.size());
        HandleClose(whole);
    }
    HandleClose(h);
    EXPECT_EQ(GrFontSheetCount(), 0u) << "the last font takes the sheets";
    EXPECT_EQ(FntColorCount(), 0u) << "destroying a font frees the ramps";
}

TEST_F(GrFontTextTest, LongTextsUseFullPagesAndShareSheets) {
    HGrFont h = GrFontCreateDefault();
    std::u16string line;
    for (int i = 0; i < 8; ++i) line += u"Velmora Wq ";
    GrFontText a, b;
    const FntVec3 pos{0, 0, 0};
    GrFontBuildPages(h, line.data(), uint32_t(line.size()), 21, &pos, &kNoClip, 0xFF80C0FF, GrFontShadow, &a);
    ASSERT_EQ(a.pages.Count(), 1u);
    EXPECT_GT(a.pages[0].vertices.Count(), 4u) << "several bands on one page";
    for (uint32_t i = 0; i + 4 <= a.pages[0].vertices.Count(); i += 4) {
        const FntVertex* q = &a.pages[0].vertices[i];
        EXPECT_LT(q[0].u, q[1].u);
        EXPECT_FLOAT_EQ(q[0].y, q[1].y);
    }
    GrFontBuildPages(h, u"Velmora", 7, 21, &pos, &kNoClip, 0xFFFFFFFF, 0, &b);
    EXPECT_EQ(GrFontSheetCount(), 1u) << "a second text goes into the same sheet";
    HandleClose(h);
}

}  // namespace

namespace {

TEST_F(GrFontTextTest, FrameUpkeepCountsSheetsAndSetsTheClock) {
    HGrFont h = GrFontCreateDefault();
    GrFontText text;
    const FntVec3 pos{0, 0, 0};
    GrFontBuildPages(h, u"Velmora", 7, 21, &pos, &kNoClip, 0xFFFFFFFF, 0, &text);
    const uint32_t before = GrPerfGetCounter(3, GrPerfModeSinceTick);
    GrFontFrameUpkeep();
    EXPECT_EQ(GrPerfGetCounter(3, GrPerfModeSinceTick), before + 1);
    // Present runs the upkeep and ages the ramps through the device's table.
    EXPECT_EQ(GrDevLater().fontFrameUpkeep, &GrFontFrameUpkeep);
    EXPECT_EQ(FntColorCount(), 1u);
    GrDevLater().fntColorExpire(1);
    EXPECT_EQ(FntColorCount(), 0u);
    HandleClose(h);
}

}  // namespace
