/*
 * Packs text pages into a shared list of texture sheets that grows when no sheet has room and is
 * closed with the last reference.
 */
#include "graphics/font/grfontpages_internal.h"

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "graphics/font/grfont.h"
#include "graphics/texture/grtexsheet.h"

namespace {

struct Pages {
    uint32_t refs = 0;
    TArray<HGrTextureSheet> sheets{64};
};
Pages g_pages;

}  // namespace

void GrFontPagesAddRef() { ++g_pages.refs; }

void GrFontPagesRelease() {
    ED_ASSERT(g_pages.refs > 0);
    if (--g_pages.refs > 0) return;
    for (HGrTextureSheet sheet : g_pages.sheets) HandleClose(sheet);
    g_pages.sheets.SetCapacity(0, 0);
}

uint32_t GrFontSheetCount() { return g_pages.sheets.Count(); }

CGrTexture* GrFontPagesPlace(const ImgImage* page, const ImgSize* pageSize, const ImgSize* size, ImgRect* rect) {
    for (HGrTextureSheet sheet : g_pages.sheets)
        if (CGrTexture* t = GrTextureSheetAllocPixels(sheet, size, page, ImgFormatArgb4444, pageSize, 1, rect))
            return t;
    // GrFontBuildPages divides texture coordinates by 256, so this size and that divisor must
    // change together.
    const ImgSize sheetSize{256, 256};
    HGrTextureSheet sheet = IGrTextureSheetCreate(&sheetSize, ImgFormatArgb4444, GrTexFlagSingleLevel);
    g_pages.sheets.Add(sheet);
    CGrTexture* t = GrTextureSheetAllocPixels(sheet, size, page, ImgFormatArgb4444, pageSize, 1, rect);
    // An empty sheet must take the page, so a size above 256 in either direction stops here.
    ED_ASSERT(t != nullptr);
    return t;
}

HGrTextureSheet GrFontPagesSheet(uint32_t index) { return g_pages.sheets[index]; }
