/*
 * Turns the bands of a text into textured quads laid out from left to right. The band layout
 * supplies page count and sizes, then one pass over the bands fills vertices, indices and page
 * starts together, which relies on bands arriving in page order. Indices count from their page's
 * first vertex, so a draw must add that page's start.
 */
#include "image/font/fntgeo.h"

#include "base/core/edassert.h"

void FntGeoBuild(const FntVec3* pos, const FntRectF* clip, float size, const ImgSize* extent, const FntBand* band,
                 uint32_t bandCount, TArray<FntVertex>* vertices, TArray<uint16_t>* indices,
                 TArray<uint32_t>* pageStarts) {
    uint32_t pageCount = 0;
    ImgSize pageSize, lastSize;
    FntBandLayout(band, &pageCount, &pageSize, &lastSize);
    vertices->SetCapacity(0, 0);
    indices->SetCapacity(0, 0);
    pageStarts->SetCapacity(0, 0);
    vertices->SetCount(4 * bandCount, true);
    indices->SetCount(6 * bandCount, true);
    // One entry more than there are pages: each band overwrites the entry after its page, which
    // ends up as the vertex count so far. Three bands on page 0 leave 12 in entry 1.
    pageStarts->SetCount(pageCount + 1, true);
    float x = pos->x > clip->left ? pos->x : clip->left;
    const float y = pos->y > clip->bottom ? pos->y : clip->bottom;
    const float scale = size / static_cast<float>(extent->height);
    uint32_t lastPage = 0, pageFirst = 0;
    for (uint32_t i = 0; i < bandCount; ++i) {
        FntRect r;
        ED_ASSERT(FntBandRect(band, i, nullptr, &r, nullptr));
        const float cols = static_cast<float>(r.right - r.left), rows = static_cast<float>(r.bottom - r.top);
        const float w = scale * (cols - 1), h = scale * rows;
        uint32_t page;
        ImgSize at;
        FntBandPagePosition(band, i, &page, &at);
        ED_ASSERT(page >= lastPage && page < pageCount);
        // The page's first vertex is recorded when its first band appears.
        if (page != lastPage) pageFirst = 4 * i;
        lastPage = page;
        // The last page can have its own size, and texture coordinates must be divided by the size
        // of the page they refer to.
        const ImgSize ps = page + 1 == pageCount ? lastSize : pageSize;
        const float pw = static_cast<float>(ps.width), ph = static_cast<float>(ps.height);
        const float uA = static_cast<float>(at.width) / pw, uB = (static_cast<float>(at.width) + cols) / pw;
        const float vA = static_cast<float>(at.height) / ph, vB = (static_cast<float>(at.height) + rows) / ph;
        FntVertex* v = &(*vertices)[4 * i];
        // The upper edge takes vA because page rows run downwards while y grows upwards.
        v[0] = {x, y + h, pos->z, uA, vA};
        v[1] = {x + w, y + h, pos->z, uB, vA};
        v[2] = {x, y, pos->z, uA, vB};
        v[3] = {x + w, y, pos->z, uB, vB};
        // Counting from the page's first vertex keeps the values within 16 bits for up to 16384
        // bands on a page.
        const uint16_t k = static_cast<uint16_t>(4 * i - pageFirst);
        const uint16_t quad[6] = {k, uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 2), uint16_t(k + 1),
                                  uint16_t(k + 3)};
        for (int n = 0; n < 6; ++n) (*indices)[6 * i + n] = quad[n];
        (*pageStarts)[page + 1] = 4 * (i + 1);
        x += w;
    }
}
