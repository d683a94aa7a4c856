/*
 * Works on glyphs by decoding their run-length streams afresh on each call; a glyph record keeps
 * the stream's offset, not its pixels. FntGlyphFromStream must fill the record first, since the
 * other operations find the stream through that offset.
 */
#include "image/font/fntglyph.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "image/font/fntrle.h"

namespace {

void Begin(FntRle* rle, const FntGlyph* glyph, FntData data) {
    ED_ASSERT(glyph->offset < data.size);
    // Must be set before FntRleBegin, which carries this field over and resets the rest. At 0 a
    // malformed stream asserts instead of setting the failure flag.
    rle->checked = 0;
    FntRleBegin(rle, data.bytes + glyph->offset, data.bytes + data.size);
}

}  // namespace

uint32_t FntGlyphFromStream(FntGlyph* glyph, FntData data, uint32_t offset, uint32_t range) {
    *glyph = FntGlyph{};
    glyph->offset = offset;
    glyph->range = range;
    FntRle rle;
    Begin(&rle, glyph, data);
    // Skipping stops at the last pixel, so the maximum count runs through the whole stream and
    // leaves the decoder at its end.
    FntRleSkip(&rle, UINT32_MAX);
    const uint8_t* end = FntRleEnd(&rle);
    ED_ASSERT(end <= data.bytes + data.size);
    return static_cast<uint32_t>(end - (data.bytes + offset));
}

void FntGlyphSize(const FntGlyph* glyph, FntData data, uint32_t* width, uint32_t* height) {
    FntRle rle;
    Begin(&rle, glyph, data);
    *width = rle.width;
    *height = rle.height;
}

bool FntIsLetter(uint32_t code) {
    return (code >= 65 && code <= 90) || (code >= 97 && code <= 122) || (code >= 192 && code <= 383);
}

void FntGlyphProfile(FntGlyph* glyph, FntData data, uint32_t cellWidth, uint32_t cellHeight, uint32_t threshold,
                     bool isLetter) {
    (void)cellWidth;
    FntRle rle;
    Begin(&rle, glyph, data);
    FntProfile& p = glyph->profile;
    if (!isLetter) {
        // Without a profile each zone reports the full width, so FntPenAdvance can take the width
        // from zone 0.
        for (int z = 0; z < 4; ++z) p.left[z] = 0, p.extent[z] = rle.width;
        p.hasProfile = 0;
        return;
    }
    // A glyph taller than its cell counts its own rows as the cell.
    const uint32_t cell = std::max(cellHeight, rle.top + rle.height);
    uint32_t lo[4] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX}, hi[4] = {0, 0, 0, 0};
    const uint32_t width = rle.width;
    uint32_t i = 0, v = 0;
    while (FntRleNext(&rle, &v)) {
        const uint32_t r = i / width, c = i % width;
        ++i;
        if (v < threshold) continue;
        // The zone is the quarter of the cell that holds the row: top 4 and row 3 in a cell of 21
        // give 7 * 4 / 21 = 1.
        const uint32_t z = std::min(3u, (rle.top + r) * 4 / cell);
        lo[z] = std::min(lo[z], c);
        hi[z] = std::max(hi[z], c);
    }
    for (int z = 0; z < 4; ++z) {
        // A zone with no pixel at the threshold keeps UINT32_MAX and gets extent 0. Otherwise both
        // end columns count: 2 to 9 is 8 wide.
        p.left[z] = lo[z];
        p.extent[z] = lo[z] == UINT32_MAX ? 0 : hi[z] - lo[z] + 1;
    }
    p.hasProfile = 1;
}

void FntGlyphBlit(const FntGlyph* glyph, FntData data, uint8_t* dst, uint32_t pitch, const FntClip* clip) {
    FntRle rle;
    Begin(&rle, glyph, data);
    const uint32_t colEnd = std::min(clip->columnLimit, rle.width);
    const uint32_t rowStart = std::max(rle.top, clip->firstRow);
    const uint32_t rowEnd = std::min(clip->rowLimit, rle.top + rle.height);
    if (clip->firstColumn >= colEnd || rowStart >= rowEnd) return;
    // Passes the rows above the window and the columns left of it: top 5, first row 7, width 10
    // and first column 2 skip 22 pixels.
    FntRleSkip(&rle, (rowStart - rle.top) * rle.width + clip->firstColumn);
    for (uint32_t row = rowStart; row < rowEnd; ++row) {
        uint8_t* out = dst + (row - clip->firstRow) * pitch;
        for (uint32_t col = clip->firstColumn; col < colEnd; ++col, ++out) {
            uint32_t v = 0;
            FntRleNext(&rle, &v);
            // Keeping the maximum means an empty pixel in this glyph's box does not erase a
            // neighbour that reaches into it.
            if (v > *out) *out = static_cast<uint8_t>(v);
        }
        // Moves to the first drawn column of the next row: width 10, colEnd 8 and first column 2
        // skip 4 pixels. After the last row the skip stops at the stream's end.
        FntRleSkip(&rle, rle.width - colEnd + clip->firstColumn);
    }
}
