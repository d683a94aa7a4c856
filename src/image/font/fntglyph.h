// FntGlyph operations on a range's data: reading a glyph's record from its stream,
// its size, its kerning profile and blitting its coverage into a band. The data was
// checked when the range loaded (or is the program's own), so a malformed stream
// here is a programmer error. Pure computation on the calling thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/font/fnthash.h"

struct FntData {
    const uint8_t* bytes;
    size_t size;
};

// Column and row window of a blit: columns first..limit, cell rows firstRow..rowLimit.
struct FntClip {
    uint32_t firstColumn;
    uint32_t firstRow;
    uint32_t columnLimit;
    uint32_t rowLimit;
};

// Records the stream at `offset`; returns its length in bytes.
uint32_t FntGlyphFromStream(FntGlyph* glyph, FntData data, uint32_t offset, uint32_t range);
void FntGlyphSize(const FntGlyph* glyph, FntData data, uint32_t* width, uint32_t* height);
// Codes 65-90, 97-122 and 192-383.
bool FntIsLetter(uint32_t code);
void FntGlyphProfile(FntGlyph* glyph, FntData data, uint32_t cellWidth, uint32_t cellHeight, uint32_t threshold,
                     bool isLetter);
// Combines coverage into dst by maximum; dst row 0 is clip->firstRow, dst points at
// the first drawn column.
void FntGlyphBlit(const FntGlyph* glyph, FntData data, uint8_t* dst, uint32_t pitch, const FntClip* clip);
