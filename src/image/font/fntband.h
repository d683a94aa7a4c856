// FntBand: lays a text bitmap out in bands (strips at most 256 wide, overlapping by
// one column) and the bands on pages of at most 256 x 256; owns the coverage buffer
// the bands are drawn into, reused band after band. One text at a time per object.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "image/format/imgfmt.h"

struct FntVec3 {
    float x, y, z;
};
// Screen y grows upward.
struct FntRectF {
    float left, bottom, right, top;
};
// Text pixels: columns from the left, rows from the top; right and bottom exclusive.
struct FntRect {
    int32_t left, top, right, bottom;
};

struct FntBand {
    uint32_t width = 0;   // powers of two, 4..256
    uint32_t height = 0;
    TArray<uint8_t> coverage;
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // visible part of the text bitmap
};

// extent: the measured text (w, h) in pixels; pos is the text's lower left corner.
void FntBandInit(FntBand* band, float size, const FntVec3* pos, const FntRectF* clip, uint32_t w, uint32_t h);
// (x1 - x0 + 2, y1 - y0 + 1).
ImgSize FntBandExtent(const FntBand* band);
void FntBandLayout(const FntBand* band, uint32_t* pageCount, ImgSize* pageSize, ImgSize* lastPageSize);
bool FntBandRect(const FntBand* band, uint32_t index, ImgSize* bandSize, FntRect* rect, int32_t* lastColumn);
void FntBandPagePosition(const FntBand* band, uint32_t index, uint32_t* page, ImgSize* position);
// The zeroed buffer (band width x band height bytes).
uint8_t* FntBandClear(FntBand* band, const ImgSize* bandSize);
