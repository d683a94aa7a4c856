// The font object, its ranges and the operations the font modules share.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "graphics/font/grfont.h"
#include "image/font/fntband.h"
#include "image/font/fntglyph.h"
#include "image/font/fntpen.h"

enum : uint32_t {
    GrFontRangeLoaded = 0,
    GrFontRangeFailed = 1,
    GrFontRangeRegistered = 2,
    GrFontRangeMemory = 3,
    GrFontRangeUnloaded = 4,
};

struct GrFontRange {
    uint32_t state = GrFontRangeRegistered;
    TArray<char16_t> fileName;
    uint32_t first = 0;
    uint32_t lastUse = 0;
    uint32_t end = 0;
    TArray<uint8_t> data;
    FntHash glyphs;
    FntData Data() const { return {data.Data(), data.Count()}; }
};

class CGrFont final : public RefObject {
public:
    CGrFont(ImgSize cell, uint32_t style);
    uint32_t metricsDirty = 1;
    uint32_t serial = 0;
    GrFontRange* lastRange = nullptr;
    GrFontRange* prevRange = nullptr;
    ImgSize cell{};
    uint32_t style = 0;
    uint8_t t[4] = {0, 255, 255, 255};
    uint32_t spacing = 0;
    uint32_t spaceWidth = 0;
    uint32_t kerning = 0;
    TArray<GrFontRange*> ranges{4};
    // Glyphs of codes below 128 as found while g_grFontGlyphEpoch was directEpoch (null:
    // not looked up since): lines of plain text skip the range search and the hash.
    static constexpr uint32_t kDirectCodes = 128;
    struct DirectGlyph {
        FntHashSlot* slot;
        GrFontRange* range;
    };
    uint32_t directEpoch = 0;
    DirectGlyph direct[kDirectCodes] = {};

private:
    ~CGrFont() override;
};

// The font clock (ms), as the frame upkeep sets it.
void GrFontSetClock(uint32_t ms);

// Moves on whenever any font's glyphs, ranges or profiles change: places kept from
// one walk along a text hold only while it stays.
extern uint32_t g_grFontGlyphEpoch;

CGrFont* GrFontFrom(HGrFont font);
// The glyph of a code and its range, or null (space, uncovered, failed).
FntHashSlot* GrFontFindGlyph(CGrFont* font, uint32_t code, GrFontRange** range);
void GrFontUpdateMetrics(CGrFont* font);

struct GrFontSpacing {
    uint32_t glyph, plain;
};
GrFontSpacing GrFontSpacingFor(const CGrFont* font, uint32_t flags);

// Measures text..end within maxWidth pixels: width, with the counted characters.
uint32_t GrFontMeasureText(CGrFont* font, const char16_t* text, const char16_t* end, uint64_t maxWidth,
                           uint32_t flags, uint32_t* count);

// One part of a text model: its quads and the material drawing them; `handle`, when
// given, is a handle its owner keeps to that material (none is made for the model).
struct GrFontModelPart {
    TArray<FntVertex>* vertices;
    TArray<uint16_t>* indices;
    GrMaterial* material;
    Handle handle = nullptr;
};
// Text vertices: a position and one texture pair.
inline constexpr uint32_t GrFontTextFormat = 257;
// The text model of the parts (layer 6, format 257, slot 0 identity).
HGrModel GrFontMakeModel(const GrFontModelPart* parts, uint32_t count);

// A glyph placed along a line (spaces and missing glyphs advance without one).
struct GrFontPlacedGlyph {
    FntHashSlot* slot;
    GrFontRange* range;
    uint32_t code;
    uint32_t x;
};
// GrFontMeasureText that keeps the places of the characters it counted, so that placing
// them (or their first ones) next does not walk them again.
uint32_t GrFontMeasureTextKept(CGrFont* font, const char16_t* text, const char16_t* end, uint64_t maxWidth,
                               uint32_t flags, uint32_t* count);
// Places text..end as drawing places it (mnemonic markers skipped); returns the width.
uint32_t GrFontPlaceText(CGrFont* font, const char16_t* text, const char16_t* end, uint32_t flags,
                         TArray<GrFontPlacedGlyph>* out);

// Band drawing state carried from band to band.
struct GrFontBandCursor {
    const char16_t* text;
    FntPen pen{};                // the whole pen, so a glyph on two bands is placed alike
    bool previousProfiled = true;
    bool afterMarker = false;
    uint32_t minRow = 256, maxRow = 0;
};
// Draws band `index` into the band buffer; false when there is no such band.
bool GrFontRenderBand(CGrFont* font, FntBand* band, uint32_t index, ImgSize* bandSize, const char16_t* end,
                      uint32_t flags, GrFontBandCursor* cursor);
