// Fonts: sets of glyph ranges (files loaded on first use, or memory) with automatic
// or fixed styles, measuring texts with profile kerning and drawing them into
// "ARGB 4444" pages packed in shared 256 x 256 texture sheets, made into models.
// Handles "HGrFont", key 'grfo'. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/time/handle.h"
#include "image/font/fntgeo.h"
#include "image/rect/imgbltrect.h"

class CGrTexture;
class GrMaterial;

using HGrFont = Handle;
using HGrModel = Handle;
constexpr uint32_t GrFontAccess = HandleKey("grfo");

// Text flags (measuring and drawing); 0x1, 0x4 .. 0x40 are the glyph effects.
enum : uint32_t {
    GrFontBold = 0x1,
    GrFontMnemonics = 0x2,  // underscores mark the next character
    GrFontInverted = 0x4,
    GrFontOutline = 0x8,
    GrFontShadow = 0x10,
    GrFontShadowUpLeft = 0x20,
    GrFontGlow = 0x40,
    GrFontStrike = 0x80,
    GrFontUnderline = 0x100,
};

HGrFont GrFontCreate(bool automaticStyle, const ImgSize* cell);
// The built-in glyphs (codes 33..126), cell 18 x 21.
HGrFont GrFontCreateDefault();
// Codes first..end-1 from the file, loaded on first use.
void GrFontAddRange(HGrFont font, uint32_t first, uint32_t end, const char16_t* fileName);
// Reading range files: open, arrived, read all, free, close. A file that has not
// arrived leaves its range to be read at a later lookup; a failed open fails it for
// good. The interface installs ops that fetch archive files; tests install their own.
struct GrFontFileOps {
    void* (*open)(const char16_t* name);
    bool (*arrived)(void* file);
    const void* (*readAll)(void* file, uint32_t* size);
    void (*freeBuffer)(void* file, const void* data);
    void (*close)(void* file);
};
// Null restores the file layer.
void GrFontSetFileOps(const GrFontFileOps* ops);
ImgSize GrFontGetSize(HGrFont font);
// Text ends at `length` or a 0; sizes are in units where the cell height is `size`.
void GrFontMeasure(HGrFont font, const char16_t* text, uint32_t length, float size, float maxWidth,
                   uint32_t flags, uint32_t* count, float* width);

// One drawn text before it becomes a model: per page its sub-texture (in a sheet),
// its material and its quads (texture coordinates already in the sheet).
struct GrFontPage {
    CGrTexture* texture = nullptr;  // one reference
    GrMaterial* material = nullptr;  // one reference
    ImgRect rect{};                  // the page's place in its sheet
    TArray<FntVertex> vertices;
    TArray<uint16_t> indices;
};
struct GrFontText {
    TArray<GrFontPage> pages;
    ~GrFontText();
};
void GrFontBuildPages(HGrFont font, const char16_t* text, uint32_t length, float size, const FntVec3* pos,
                      const FntRectF* clip, ArgbColor colour, uint32_t flags, GrFontText* out);
// The drawable text: a model (layer 6) with one part per page, each a geoset of
// positions and one texture pair (format 257) and the page's material.
HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, uint32_t length, float size, const FntVec3* pos,
                          const FntRectF* clip, ArgbColor colour, uint32_t flags);

// From the device's present step and destruction.
void GrFontFrameUpkeep();
// Unloads file ranges idle for more than 300000 ms.
void GrFontPurgeRanges();
// Texture sheets holding text pages.
uint32_t GrFontSheetCount();
