// Atlas text models: drawn through the engine and the GL layer they match the
// same line drawn by bands (plain, bold, clipped; halo effects keep bands);
// glyphs are converted once per font, effect and colour; texts the atlas cannot
// draw alike go to bands; a font's glyphs go with it and the sheets with the
// last font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "graphics/d3d9/dx9golden.h"
#include "graphics/font/grfont.h"
#include "graphics/font/grfontatlas.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/render/grsample.h"
#include "graphics/xform/grtrans.h"

namespace {

using GrFontAtlasDrawn = Dx9GoldenTest;

const FntRectF kAtlasNoClip{-1e6f, -1e6f, 1e6f, 1e6f};

void AtlasDraw(HGrDevice device, HGrModel model) {
    const uint32_t colour = GrSampleClearColour;
    GrDevClear(device, 3, &colour);
    const float screen[4] = {0, 0, float(Dx9GoldenSide), float(Dx9GoldenSide)};
    GrTransLoadIdentity(GrTransProjection);
    GrTransOrtho(GrTransProjection, screen, 1);
    GrTransLoadIdentity(GrTransView);
    GrTransLoadIdentity(GrTransWorld);
    GrModelSetTransform(model, 0);
    GrModelCaptureView(model);
    GrDevRenderModels(device, 1, &model, 0);
}

struct AtlasCase {
    const char16_t* text;
    float size;
    uint32_t flags;
    ArgbColor colour;
    FntRectF clip;
};

TEST_F(GrFontAtlasDrawn, AtlasLinesDrawAsBandedLines) {
    const AtlasCase cases[] = {
        {u"Item 1234", 21, 0, 0xFFFFFFFF, kAtlasNoClip},
        {u"Velmora, the quick fox", 33, 0, 0xFFFFC080, kAtlasNoClip},
        {u"Shadowed (text)", 24, GrFontShadow, 0xFFFFFFFF, kAtlasNoClip},
        {u"Outlined glyphs", 30, GrFontOutline, 0xFF80FF80, kAtlasNoClip},
        {u"Bold and glowing", 17, GrFontBold, 0xFFFFFFFF, kAtlasNoClip},
        {u"Glow", 40, GrFontGlow, 0xFFFFFFFF, kAtlasNoClip},
        // Cut on all four sides through glyphs.
        {u"Clipped at both ends", 36, 0, 0xFFFFFFFF, {31.5f, 104, 190, 126}},
    };
    HGrDevice device = Open();
    ASSERT_NE(device, nullptr);
    HGrFont font = GrFontCreateDefault();
    for (const AtlasCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " size " << c.size);
        uint32_t length = 0;
        while (c.text[length]) ++length;
        const FntVec3 at{20.25f, 100, 0.5f};
        HGrModel banded = GrFontBuildModel(font, c.text, length, c.size, &at, &c.clip, c.colour, c.flags);
        HGrModel atlas = GrFontBuildAtlasModel(font, c.text, length, c.size, &at, &c.clip, c.colour, c.flags);
        const auto want = Frames(device, [&] { AtlasDraw(device, banded); });
        const auto got = Frames(device, [&] { AtlasDraw(device, atlas); });
        HandleClose(banded);
        HandleClose(atlas);
        ASSERT_EQ(want.size(), got.size());
        uint32_t off = 0, lit = 0;
        int worst = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            lit += want[i] != (GrSampleClearColour & 0xFFFFFF);
            int d = 0;
            for (int shift : {0, 8, 16})
                d = std::max(d, std::abs(int(want[i] >> shift & 0xFF) - int(got[i] >> shift & 0xFF)));
            off += d > 2;
            worst = std::max(worst, d);
        }
        EXPECT_GT(lit, 100u);
        // Between two touching glyphs a line filters their merged coverage, glyph
        // quads blend each one's filtered edge: slightly fainter there, alike
        // elsewhere.
        EXPECT_LE(off * 50, lit) << off << " of " << lit << " drawn pixels differ";
        EXPECT_LE(worst, 24);
    }
    HandleClose(font);
    HandleClose(device);
}

TEST(GrFontAtlas, GlyphsAreConvertedOncePerFontEffectAndColour) {
    HGrFont font = GrFontCreateDefault();
    const uint32_t before = GrFontAtlasGlyphCount();
    const FntVec3 at{0, 0, 0};
    auto build = [&](const char16_t* text, uint32_t length, uint32_t flags, ArgbColor colour) {
        HandleClose(GrFontBuildAtlasModel(font, text, length, 14, &at, &kAtlasNoClip, colour, flags));
        return GrFontAtlasGlyphCount() - before;
    };
    EXPECT_EQ(build(u"abca b", 6, 0, 0xFFFFFFFF), 3u);  // the space draws nothing
    EXPECT_EQ(build(u"cab", 3, 0, 0xFFFFFFFF), 3u);
    EXPECT_EQ(build(u"ab", 2, 0, 0xFF00FF00), 5u);
    EXPECT_EQ(build(u"ab", 2, GrFontBold, 0xFFFFFFFF), 7u);
    // Drawn by bands: halo effects, inverted, underlined, struck, with a mnemonic
    // marker.
    EXPECT_EQ(build(u"xyz", 3, GrFontShadow, 0xFFFFFFFF), 7u);
    EXPECT_EQ(build(u"xyz", 3, GrFontGlow, 0xFFFFFFFF), 7u);
    EXPECT_EQ(build(u"xyz", 3, GrFontInverted, 0xFFFFFFFF), 7u);
    EXPECT_EQ(build(u"xyz", 3, GrFontUnderline, 0xFFFFFFFF), 7u);
    EXPECT_EQ(build(u"xyz", 3, GrFontStrike, 0xFFFFFFFF), 7u);
    EXPECT_EQ(build(u"x_yz", 4, GrFontMnemonics, 0xFFFFFFFF), 7u);
    EXPECT_EQ(build(u"xyz", 3, GrFontMnemonics, 0xFFFFFFFF), 10u);
    // A second font converts its own; closing a font takes only its glyphs.
    HGrFont other = GrFontCreateDefault();
    HandleClose(GrFontBuildAtlasModel(other, u"ab", 2, 14, &at, &kAtlasNoClip, 0xFFFFFFFF, 0));
    EXPECT_EQ(GrFontAtlasGlyphCount() - before, 12u);
    HandleClose(other);
    EXPECT_EQ(GrFontAtlasGlyphCount() - before, 10u);
    HandleClose(font);
    if (before == 0) {
        EXPECT_EQ(GrFontAtlasGlyphCount(), 0u);
        EXPECT_EQ(GrFontAtlasSheetCount(), 0u);
    }
}

TEST(GrFontAtlas, ModelsOutliveTheirFontAndSheets) {
    HGrFont font = GrFontCreateDefault();
    const FntVec3 at{0, 0, 0};
    HGrModel model = GrFontBuildAtlasModel(font, u"kept", 4, 14, &at, &kAtlasNoClip, 0xFFFFFFFF, 0);
    ASSERT_NE(model, nullptr);
    HandleClose(font);
    // The model's material holds the sheet's texture: closing it last frees
    // cleanly.
    HandleClose(model);
}

}  // namespace
