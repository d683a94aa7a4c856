// Fonts and text styles of the frame engine: a style names a font id, effect flags
// and a colour; a font id resolves to a graphics-engine font through the font table
// of the current interface language and size step. Changing either throws the
// resolved fonts away so that texts are laid out again. Game thread only.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "frame/api/frapi.h"

using HGrFont = Handle;

inline constexpr uint32_t FrameMsgFontChanged = 47;
inline constexpr uint32_t FrFontDefaultLineHeight = 14;

// One glyph range of a face: codes first..last, both included.
struct FrFontRange {
    uint32_t first, last;
};
// A first face with an empty name over exactly these codes stands for the engine's
// built-in glyphs: the font is the built-in one with the further faces added, and its
// line height is the definition's height (the built-in cell is drawn at any height).
inline constexpr uint32_t FrFontBuiltinFirst = 33, FrFontBuiltinLast = 126;

void FrFontDefine(uint32_t language, uint32_t sizeStep, uint32_t fontId, uint32_t value, const uint32_t size[2],
                  uint32_t faceCount, const char16_t* const* faceNames, const FrFontRange* faceRanges);
// The colour's alpha byte must be non-zero; indices skipped over stay undefined.
void FrTextDefineStyle(uint32_t style, uint32_t fontId, uint32_t effectFlags, uint32_t colour, const char16_t* name);
int32_t FrTextFindStyle(const char16_t* name);
// Style resolved (lowered to the nearest defined one): its font id, effects and colour.
void FrTextGetStyle(int32_t style, uint32_t* fontId, uint32_t* effectFlags, uint32_t* colour);

// Any output may be null; the font is a new reference; the line height is in frame units.
void FrFontGet(uint32_t fontId, HGrFont* font, float* lineHeight, uint32_t* value);
// The same with the font lent, not referenced: valid until the fonts are flushed.
void FrFontPeek(uint32_t fontId, HGrFont* font, float* lineHeight, uint32_t* value);
float FrFontGetHeight(int32_t style);
float FrameGetFontHeight(FrameId frame);
void FrameSetFont(FrameId frame, int32_t style);
int32_t FrameGetFont(FrameId frame);

void FrFontSetLanguage(uint32_t language);
void FrFontSetSizeStep(int32_t step);
float FrFontGetScale();
void FrFontFlush();
// Changes whenever a definition, a style or a resolved font may have changed: texts laid
// out under one value lay out the same again while it holds.
uint32_t FrFontEpoch();
// Forgets every definition and style too (shut-down and tests).
void FrFontReset();
