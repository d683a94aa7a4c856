// The drawn windows' fonts over FreeType: DejaVu Sans (bold from its bold face),
// grey-scale glyphs blended onto the 24-bit bitmap, an underline from the face's own
// metrics. Game thread only, like the windows.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include "base/diag/log.h"
#include "oslayer/sdl/sdldraw_internal.h"

namespace {

// Tried in order by OpenFace; the first file that opens is used.
const char* const kRegularFaces[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};
const char* const kBoldFaces[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
};

// Null while FreeType is not running; SdlFontCreate then returns 0.
FT_Library g_library = nullptr;

// Owns its FreeType face. The uintptr_t handle given out is this object's address, with 0 for no
// font.
struct SdlFont {
    FT_Face face;
    bool underline;
    int32_t ascent;          // pixels above the baseline
    int32_t underlineTop;    // below the baseline
    int32_t underlineThickness;
    int16_t advance[256];    // -1 until measured
};

FT_Face OpenFace(bool bold) {
    for (const char* path : bold ? kBoldFaces : kRegularFaces) {
        FT_Face face = nullptr;
        if (FT_New_Face(g_library, path, 0, &face) == 0) return face;
    }
    // A missing bold face is no reason to draw nothing.
    if (bold) return OpenFace(false);
    LogPrintfA(2, "SdlFont: no DejaVu Sans font found");
    return nullptr;
}

// Gives the pen movement in whole pixels. FreeType counts in 1/64 pixel, and adding 32 before the
// shift rounds: 480 (7.5 pixels) gives 8. Units below 256 are cached, and a failed load is cached
// as 0, so it is not tried again.
int32_t Advance(SdlFont* font, char16_t unit) {
    if (unit < 256 && font->advance[unit] >= 0) return font->advance[unit];
    int32_t advance = 0;
    if (FT_Load_Char(font->face, unit, FT_LOAD_DEFAULT) == 0)
        advance = int32_t((font->face->glyph->advance.x + 32) >> 6);
    if (unit < 256) font->advance[unit] = int16_t(advance);
    return advance;
}

// Mixes by coverage: 0 keeps the pixel and 255 gives the colour exactly. A pixel of 100 and a
// colour of 200 at alpha 128 give (12700 + 25600 + 127) / 255 = 150.
void Blend(uint8_t* pixel, const uint8_t colour[3], uint32_t alpha) {
    for (int c = 0; c < 3; ++c)
        pixel[c] = uint8_t((pixel[c] * (255 - alpha) + colour[c] * alpha + 127) / 255);
}

}  // namespace

bool SdlFontStartup() {
    if (g_library) return true;
    if (FT_Init_FreeType(&g_library) != 0) {
        LogPrintfA(2, "SdlFontStartup: FreeType failed to start");
        // Null is what the other functions take as not started, so it is restored after a failure.
        g_library = nullptr;
        return false;
    }
    return true;
}

void SdlFontShutdown() {
    if (!g_library) return;
    // FreeType closes faces still open along with the library, so fonts must be destroyed before
    // this.
    FT_Done_FreeType(g_library);
    g_library = nullptr;
}

uintptr_t SdlFontCreate(int32_t height, bool bold, bool underline) {
    if (!g_library) return 0;
    FT_Face face = OpenFace(bold);
    if (!face) return 0;
    // A negative height is the characters' (the em), a positive one the whole cell's.
    const int32_t cell = face->ascender - face->descender;
    uint32_t em = 12;
    if (height < 0) em = uint32_t(-height);
    else if (height > 0 && cell > 0) em = uint32_t((int64_t(height) * face->units_per_EM + cell / 2) / cell);
    if (!em) em = 1;
    FT_Set_Pixel_Sizes(face, 0, em);
    auto* font = new SdlFont;
    font->face = face;
    font->underline = underline;
    font->ascent = int32_t((face->size->metrics.ascender + 32) >> 6);
    const FT_Fixed scale = face->size->metrics.y_scale;
    // The face's metric is negative below the baseline, while rows count downwards, so the sign is
    // turned.
    font->underlineTop = int32_t(-((FT_MulFix(face->underline_position, scale) + 32) >> 6));
    const int32_t thick = int32_t((FT_MulFix(face->underline_thickness, scale) + 32) >> 6);
    // At small sizes the thickness rounds to 0; one pixel keeps the underline visible.
    font->underlineThickness = thick > 0 ? thick : 1;
    // Filling with 0xFF bytes makes every int16_t entry -1, the mark for not yet measured.
    std::memset(font->advance, 0xFF, sizeof font->advance);
    return reinterpret_cast<uintptr_t>(font);
}

void SdlFontDestroy(uintptr_t handle) {
    auto* font = reinterpret_cast<SdlFont*>(handle);
    if (!font) return;
    FT_Done_Face(font->face);
    delete font;
}

int32_t SdlFontMeasure(uintptr_t handle, const char16_t* text, uint32_t count, int32_t maxWidth,
                       uint32_t* fit) {
    auto* font = reinterpret_cast<SdlFont*>(handle);
    int32_t width = 0;
    uint32_t fitting = 0;
    for (uint32_t i = 0; i < count; ++i) {
        width += font ? Advance(font, text[i]) : 0;
        // Returns the whole text's width and reports separately how many units fit. Advances of 7,
        // 7 and 7 with a maximum of 15 give a fit of 2 and a width of 21.
        if (width <= maxWidth) fitting = i + 1;
    }
    if (fit) *fit = fitting;
    return width;
}

void SdlFontDraw(uintptr_t handle, const OsDrawTarget& target, int32_t x, int32_t y, const OsRect& clip,
                 const char16_t* text, uint32_t count, const uint8_t colour[3]) {
    auto* font = reinterpret_cast<SdlFont*>(handle);
    if (!font || !target.pixels) return;
    // What may be written: the clip within the bitmap.
    const int32_t left = clip.left > 0 ? clip.left : 0;
    const int32_t top = clip.top > 0 ? clip.top : 0;
    const int32_t right = clip.right < target.width ? clip.right : target.width;
    const int32_t bottom = clip.bottom < target.height ? clip.bottom : target.height;
    const int32_t baseline = y + font->ascent;
    int32_t pen = x;
    for (uint32_t i = 0; i < count; ++i) {
        if (FT_Load_Char(font->face, text[i], FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot glyph = font->face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            const int32_t gx = pen + glyph->bitmap_left, gy = baseline - glyph->bitmap_top;
            for (uint32_t row = 0; row < bitmap.rows; ++row) {
                const int32_t py = gy + int32_t(row);
                // Right and bottom are exclusive. These tests keep writes inside the bitmap when a
                // glyph starts outside it.
                if (py < top || py >= bottom) continue;
                const uint8_t* src = bitmap.buffer + int64_t(row) * bitmap.pitch;
                for (uint32_t col = 0; col < bitmap.width; ++col) {
                    const int32_t px = gx + int32_t(col);
                    if (px < left || px >= right || !src[col]) continue;
                    Blend(target.pixels + (int64_t(py) * target.width + px) * 3, colour, src[col]);
                }
            }
        }
        // Must follow the blending: Advance may load a glyph into the face's only slot and replace
        // the bitmap just read. Using the same rounding as SdlFontMeasure keeps drawn and measured
        // widths alike.
        pen += Advance(font, text[i]);
    }
    if (!font->underline) return;
    for (int32_t t = 0; t < font->underlineThickness; ++t) {
        const int32_t py = baseline + font->underlineTop + t;
        if (py < top || py >= bottom) continue;
        // Runs from the text's start to the final pen position, so spaces are underlined too.
        for (int32_t px = x > left ? x : left; px < pen && px < right; ++px)
            Blend(target.pixels + (int64_t(py) * target.width + px) * 3, colour, 255);
    }
}
