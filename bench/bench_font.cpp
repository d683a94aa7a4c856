// A 40-character line made into a text model (measuring, kerning, bands, ramps,
// converters, sheet packing, quads, geosets, materials and the model) beside FreeType rendering the same line from
// DejaVu Sans into an 8-bit bitmap at the built-in font's size.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "graphics/font/grfont.h"

namespace {

// The array includes the terminating zero, so 40 characters give 41 elements; a changed line with
// an unchanged kLength stops compilation.
const char16_t kLine[] = u"The quick brown fox jumps over Velmora 4";
constexpr uint32_t kLength = 40;
static_assert(sizeof(kLine) / sizeof(kLine[0]) == kLength + 1);

void BM_GrFontBuildModel(benchmark::State& state) {
    PropSet* previous = ExeGetThreadProps();
    PropSet* set = PropThreadCreate(PropFlagInteractive);
    ExeSetThreadProps(set);
    HGrFont font = GrFontCreateDefault();
    const FntVec3 pos{0, 0, 0};
    // Bounds this wide keep clipping from cutting anything off a line that starts at the origin.
    const FntRectF clip{-1e6f, -1e6f, 1e6f, 1e6f};
    for (auto _ : state) {
        HGrModel model = GrFontBuildModel(font, kLine, kLength, 21, &pos, &clip, 0xFFFFFFFF, 0);
        benchmark::DoNotOptimize(model);
        HandleClose(model);
    }
    // The font is closed while its set is still installed, and the earlier set goes back before
    // this one is destroyed, so the thread never keeps a destroyed set.
    HandleClose(font);
    ExeSetThreadProps(previous);
    PropThreadDestroy(set);
}
BENCHMARK(BM_GrFontBuildModel);

void BM_FreeTypeRenderLine(benchmark::State& state) {
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) ||
        FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face)) {
        state.SkipWithError("DejaVu Sans is missing");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 16);
    std::vector<uint8_t> bitmap(512 * 21);
    for (auto _ : state) {
        // Glyphs are ORed in below, so without clearing, each pass would draw over the last one's
        // pixels.
        std::fill(bitmap.begin(), bitmap.end(), 0);
        int x = 0;
        for (uint32_t i = 0; i < kLength; ++i) {
            if (FT_Load_Char(face, kLine[i], FT_LOAD_RENDER)) continue;
            const FT_GlyphSlot g = face->glyph;
            for (unsigned r = 0; r < g->bitmap.rows; ++r) {
                // The baseline is row 16 and bitmap_top counts rows upward from it: a glyph with
                // bitmap_top 12 starts at row 4, and its row 14 lands on 18. Rows outside 0 to 20
                // are dropped.
                const int y = 16 - g->bitmap_top + int(r);
                if (y < 0 || y >= 21) continue;
                for (unsigned c = 0; c < g->bitmap.width; ++c) {
                    const int px = x + g->bitmap_left + int(c);
                    if (px >= 0 && px < 512) bitmap[size_t(y) * 512 + size_t(px)] |= g->bitmap.buffer[r * g->bitmap.pitch + c];
                }
            }
            // FreeType advances are in 1/64 pixel, so 640 moves the pen 10 pixels.
            x += int(g->advance.x >> 6);
        }
        benchmark::DoNotOptimize(bitmap.data());
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRenderLine);

}  // namespace

BENCHMARK_MAIN();
