// Text models drawn from a glyph atlas: each glyph is converted once per (font,
// effect, colour) into shared "ARGB 4444" sheets, and a text line becomes quads
// over those glyphs, so drawing a line rasterises nothing once its glyphs are
// known. The quads sample exactly where a line drawn by GrFontBuildModel
// samples, so the two draw alike wherever glyphs do not touch. Texts the atlas
// cannot draw alike (inverted, underlined, struck, with mnemonic markers) go to
// GrFontBuildModel. Game thread only.
#pragma once
#include <cstdint>

#include "graphics/font/grfont.h"

// Same arguments and model shape (layer 6, format 257, one part per sheet
// used).
HGrModel GrFontBuildAtlasModel(HGrFont font, const char16_t* text, uint32_t length, float size, const FntVec3* pos,
                               const FntRectF* clip, ArgbColor colour, uint32_t flags);
// The same into a model of one geoset part that only its caller holds (a line's model
// it no longer needs, slot 0 the identity): the model takes the line's quads and
// material, and true comes back; false (a line for bands or for several sheets) leaves
// the model as it was.
bool GrFontRefillAtlasModel(HGrModel model, HGrFont font, const char16_t* text, uint32_t length, float size,
                            const FntVec3* pos, const FntRectF* clip, ArgbColor colour, uint32_t flags);
// GrFontMeasure of a line about to be drawn from the same text with the same flags:
// drawing the characters it counted does not place them again.
void GrFontMeasureLine(HGrFont font, const char16_t* text, uint32_t length, float size, float maxWidth,
                       uint32_t flags, uint32_t* count, float* width);
// Glyphs held in the atlas, and the atlas's sheets.
uint32_t GrFontAtlasGlyphCount();
uint32_t GrFontAtlasSheetCount();
// From a font's destruction: its glyphs go; with the last font the sheets go
// too.
void GrFontAtlasForget(uint32_t fontSerial, bool lastFont);
