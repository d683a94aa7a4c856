/*
 * Splits the visible part of a text bitmap into bands and works out their places on pages.
 * FntBandInit has to run first, as it clips the text and fixes the band size that the other
 * functions read. FntBandLayout then gives the page sizes, and FntBandRect yields the bands for
 * rising indices until it returns false. FntBandPagePosition places a band, and FntBandClear
 * supplies its empty buffer.
 */
#include "image/font/fntband.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"

namespace {

uint32_t Pow2AtLeast4(uint32_t v) { return std::max(4u, std::bit_ceil(std::max(v, 1u))); }

uint32_t BandsPerPage(const FntBand* band) {
    // Divides exactly because FntBandInit makes the height a power of two in 4..256; a height of
    // 32 gives 8 bands.
    const uint32_t n = 256 / band->height;
    ED_ASSERT(band->height * n == 256);
    return n;
}

}  // namespace

void FntBandInit(FntBand* band, float size, const FntVec3* pos, const FntRectF* clip, uint32_t w, uint32_t h) {
    band->x0 = band->y0 = 0;
    band->x1 = w;
    band->y1 = h;
    if (w != 0 && h != 0) {
        const float s = size, e = static_cast<float>(w) * s / static_cast<float>(h);
        if (e != 0 && s != 0) {
            const float fw = static_cast<float>(w), fh = static_cast<float>(h);
            auto clamp = [](float v, uint32_t hi) {
                return v <= 0 ? 0u : v >= static_cast<float>(hi) ? hi : static_cast<uint32_t>(v);
            };
            // Cuts round outwards so that a partly visible pixel stays. With w = 200, h = 20 and
            // size 10 the text is 100 wide on screen, and a clip edge 10.3 inside it gives
            // floor(20.6) = 20.
            if (clip->left > pos->x) band->x0 = clamp(std::floor((clip->left - pos->x) * fw / e), w);
            if (pos->x + e > clip->right)
                band->x1 = clamp(std::ceil(std::max(clip->right - pos->x, 0.0f) * fw / e), w);
            // Rows count downwards while screen y grows upward, so the bottom edge limits y1 and
            // the top edge y0.
            if (clip->bottom > pos->y) band->y1 = h - clamp(std::floor((clip->bottom - pos->y) * fh / s), h);
            if (pos->y + s > clip->top) band->y0 = clamp(std::floor((pos->y + s - clip->top) * fh / s), h);
            // With nothing visible the extent is still 2 x 1, and FntBandRect still yields one
            // band.
            if (band->x0 >= band->x1 || band->y0 >= band->y1) band->x0 = band->y0 = band->x1 = band->y1 = 0;
        }
    }
    const ImgSize extent = FntBandExtent(band);
    band->width = Pow2AtLeast4(std::min(extent.width, 256u));
    band->height = Pow2AtLeast4(std::min(extent.height, 256u));
}

ImgSize FntBandExtent(const FntBand* band) { return {band->x1 - band->x0 + 2, band->y1 - band->y0 + 1}; }

void FntBandLayout(const FntBand* band, uint32_t* pageCount, ImgSize* pageSize, ImgSize* lastPageSize) {
    const uint32_t W = FntBandExtent(band).width;
    // Each band advances 255 columns, so this is (W - 1) / 255 rounded up: 256 columns need one
    // band, 257 two and 600 three.
    const uint32_t bands = (W + 253) / 255;
    const uint32_t perPage = BandsPerPage(band);
    const uint32_t pages = (perPage + bands - 1) / perPage;
    const uint32_t onLast = (bands - 1) % perPage + 1;
    // The loop further down doubles the height until the width is at most eight times as large:
    // 256 x 4 becomes 256 x 32.
    ImgSize last;
    if (onLast == 1) {
        // The columns left for the last band: 600 - 765 + 255 = 90, which becomes a width of 128.
        const uint32_t lastWidth = W > 256 ? W - 255 * bands + 255 : W;
        last = {std::max({std::bit_ceil(std::max(lastWidth, 1u)), band->height, 4u}), band->height};
    } else {
        last = {256, Pow2AtLeast4(onLast * band->height)};
    }
    while (std::bit_width(last.width) > std::bit_width(last.height) + 3) last.height *= 2;
    *pageCount = pages;
    *lastPageSize = last;
    *pageSize = pages > 1 ? ImgSize{256, 256} : last;
}

bool FntBandRect(const FntBand* band, uint32_t index, ImgSize* bandSize, FntRect* rect, int32_t* lastColumn) {
    // Starts one column before x0, so the first band can begin at -1; hence the signed arithmetic.
    const int64_t c0 = int64_t{band->x0} + int64_t{index} * (band->width - 1) - 1;
    // When a band would start exactly at x1, the previous band has already covered that column as
    // its last.
    if (c0 >= int64_t{band->x1}) return false;
    const int64_t left = int64_t{band->x1} + 1 - c0;
    int64_t end = c0 + band->width;
    uint32_t width = band->width;
    // With x0 = 0, x1 = 598 and width 256, band 2 starts at 509 and has 90 columns left, so it
    // ends at 599 with width 128.
    if (left < band->width) {
        end = int64_t{band->x1} + 1;
        width = Pow2AtLeast4(static_cast<uint32_t>(left));
    }
    if (bandSize) *bandSize = {width, band->height};
    if (rect) {
        *rect = {static_cast<int32_t>(c0), static_cast<int32_t>(band->y0), static_cast<int32_t>(end),
                 static_cast<int32_t>(band->y1)};
    }
    if (lastColumn) *lastColumn = static_cast<int32_t>(end - 1);
    return true;
}

void FntBandPagePosition(const FntBand* band, uint32_t index, uint32_t* page, ImgSize* position) {
    const uint32_t perPage = BandsPerPage(band);
    *page = index / perPage;
    *position = {0, band->height * (index % perPage)};
}

uint8_t* FntBandClear(FntBand* band, const ImgSize* bandSize) {
    ED_ASSERT(bandSize->width <= band->width && bandSize->height <= band->height);
    // The whole band size is cleared even for a narrower last band. The previous band's coverage
    // is lost, so it must have been used by then.
    const uint32_t bytes = band->width * band->height;
    band->coverage.SetCount(bytes, false);
    std::memset(band->coverage.Data(), 0, bytes);
    return band->coverage.Data();
}
