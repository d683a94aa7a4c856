/*
 * Rasterises a text line into page images and builds a model that shows them. GrFontBuildPages
 * measures the line, draws its bands through GrFontRenderBand, colours them by a ramp into ARGB
 * 4444 pages, places those in the shared sheets and moves the quads' texture coordinates to match.
 * GrFontBuildModel passes the pages on as parts to GrFontMakeModel, which makes the geosets,
 * handles and model. The intermediate GrFontText holds its own texture and material references and
 * drops them when it goes.
 */
#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "graphics/font/grfont_internal.h"
#include "graphics/font/grfontpages_internal.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/image/grimage.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex.h"
#include "image/font/fntcolor.h"
#include "image/font/fntconv.h"

namespace {

// Half of 1/256, so it is tied to the sheet size of 256.
constexpr float kHalfTexel = 1.0f / 512;
constexpr uint32_t kTextFormat = GrFvfPosition | GrFvfTex0;
static_assert(kTextFormat == GrFontTextFormat && sizeof(FntVertex) == 20);
constexpr uint32_t kTextLayer = 6;

uint32_t ToPageFormat(ImgFormat target, uint32_t argb) { return ImgFmtConvertPixel(target, ImgFormatArgb8888, argb); }

struct PageImage {
    ImgImage* image = nullptr;
    ImgSize size{};
};

}  // namespace

// Each page owns one reference to its material and one to its texture; members never filled in are
// skipped.
GrFontText::~GrFontText() {
    for (GrFontPage& p : pages) {
        if (p.material) p.material->Release();
        if (p.texture) p.texture->Release();
    }
}

void GrFontBuildPages(HGrFont h, const char16_t* text, uint32_t length, float size, const FntVec3* pos,
                      const FntRectF* clip, ArgbColor colour, uint32_t flags, GrFontText* out) {
    CGrFont* font = GrFontFrom(h);
    ED_ASSERT(text != nullptr && size > 0 && out->pages.Empty());
    const char16_t* end = text + length;
    // No width limit here: the band layout needs the width of the whole text.
    const uint32_t width = GrFontMeasureText(font, text, end, UINT64_MAX, flags, nullptr);

    FntBand band;
    FntBandInit(&band, size, pos, clip, width, font->cell.height);
    uint32_t pageCount = 0;
    ImgSize pageSize, lastSize;
    FntBandLayout(&band, &pageCount, &pageSize, &lastSize);
    TArray<PageImage> images;
    for (uint32_t p = 0; p < pageCount; ++p) {
        PageImage img;
        // Only the last page may differ in size.
        img.size = p + 1 == pageCount ? lastSize : pageSize;
        img.image = GrImageAlloc(ImgFormatArgb4444, &img.size, 1, nullptr);
        // Two bytes per pixel; zero is fully transparent, so parts of a page that no band reaches
        // stay invisible.
        std::memset(img.image[0], 0, size_t{img.size.width} * img.size.height * 2);
        images.Add(img);
    }

    FntColorSetConverter(&ToPageFormat);
    const FntRamp* ramp = FntColorTableGet(ImgFormatArgb4444, colour, font->t[0], font->t[1], font->t[2], font->t[3]);
    // One cursor serves all bands: it carries the pen from band to band and collects the rows
    // used.
    GrFontBandCursor cursor{text};
    FntPenClear(&cursor.pen);
    uint32_t bands = 0;
    ImgSize bandSize;
    while (GrFontRenderBand(font, &band, bands, &bandSize, end, flags, &cursor)) {
        uint32_t page = 0;
        ImgSize at;
        FntBandPagePosition(&band, bands, &page, &at);
        const uint8_t* coverage[1] = {band.coverage.Data()};
        FontConvert(reinterpret_cast<void* const*>(images[page].image), &at, images[page].size.width, coverage,
                    &bandSize, 1, flags, ramp, 2);
        ++bands;
    }

    const ImgSize extent = FntBandExtent(&band);
    TArray<FntVertex> vertices;
    TArray<uint16_t> indices;
    TArray<uint32_t> starts;
    FntGeoBuild(pos, clip, size, &extent, &band, bands, &vertices, &indices, &starts);
    out->pages.SetCount(pageCount, true);
    for (uint32_t p = 0; p < pageCount; ++p) {
        const ImgSize ps = images[p].size;
        ImgSize sub = ps;
        // A single band reserves only the rows it used, rounded up to a multiple of 4 with at
        // least one row to spare: 13 rows give 16, and 16 give 20 if the page is that high.
        // Several bands keep the full page.
        if (bands < 2) {
            const uint32_t rows = cursor.maxRow > cursor.minRow ? cursor.maxRow - cursor.minRow : 0;
            sub.height = std::clamp((rows + 4) & ~3u, 4u, ps.height);
        }
        GrFontPage& page = out->pages[p];
        page.texture = GrFontPagesPlace(images[p].image, &ps, &sub, &page.rect);
        const ImgRect& rect = page.rect;
        GrImageFree(images[p].image);
        for (uint32_t v = starts[p]; v < starts[p + 1]; ++v) {
            FntVertex vx = vertices[v];
            // Maps page coordinates to sheet coordinates by the full page size, even when fewer
            // rows were reserved. A page 128 wide placed at left 64 turns u 0 into 0.25 and u 1
            // into 0.75.
            vx.u = (float(ps.width) * vx.u + float(rect.left)) / 256;
            vx.v = (float(ps.height) * vx.v + float(rect.top)) / 256;
            // Even vertices move right by half a texel and odd ones left, counted from the page's
            // first vertex. v is shifted the same way for all.
            vx.u += (v - starts[p]) % 2 == 0 ? kHalfTexel : -kHalfTexel;
            vx.v += kHalfTexel;
            page.vertices.Add(vx);
        }
        // Each quad has 4 vertices and 6 indices, so vertices 8 to 16 use indices 12 to 24.
        for (uint32_t i = starts[p] / 4 * 6; i < starts[p + 1] / 4 * 6; ++i) page.indices.Add(indices[i]);
        const uint32_t op = 7, stageFlags = 0x19A;
        CGrTexture* textures[1] = {page.texture};
        page.material = GrMaterialNew(1, textures, &op, &stageFlags, nullptr, nullptr, 0x3E0, 0);
    }
}

HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, uint32_t length, float size, const FntVec3* pos,
                          const FntRectF* clip, ArgbColor colour, uint32_t flags) {
    GrFontText built;
    GrFontBuildPages(font, text, length, size, pos, clip, colour, flags, &built);
    TArray<GrFontModelPart> parts;
    // The parts point into `built`, which must therefore outlive the GrFontMakeModel call.
    for (GrFontPage& page : built.pages) parts.Add({&page.vertices, &page.indices, page.material});
    return GrFontMakeModel(parts.Data(), parts.Count());
}

// Builds one geoset per part and joins them in a model on the text layer. A part's own material
// handle is used as it is and stays open for the caller; without one, a temporary handle is made
// from the material and closed here.
HGrModel GrFontMakeModel(const GrFontModelPart* parts, uint32_t count) {
    // The model takes its parts through handles; these local ones go once it holds them.
    // A line uses one or two sheets: its handles stay on the stack.
    constexpr uint32_t kInline = 4;
    HGrGeoset inlineGeosets[kInline];
    HGrMaterial inlineMaterials[kInline];
    TArray<HGrGeoset> moreGeosets;
    TArray<HGrMaterial> moreMaterials;
    HGrGeoset* geosets = inlineGeosets;
    HGrMaterial* materials = inlineMaterials;
    if (count > kInline) {
        geosets = moreGeosets.AddSpace(count);
        materials = moreMaterials.AddSpace(count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const GrFontModelPart& p = parts[i];
        GrGeoset* g = GrGeosetNew(p.vertices->Count(), kTextFormat, p.vertices->Data(), p.indices->Count(),
                                  p.indices->Data(), 0);
        geosets[i] = GrGeosetMakeHandle(g);
        materials[i] = p.handle ? p.handle : HandleCreate(p.material, "HGrMaterial", GrMaterialAccess, nullptr, nullptr);
    }
    GrModel* model = GrModelNew(count, geosets, materials, nullptr, nullptr);
    GrModelResetTransform(model, 0);  // the combiner leaves slots zeroed; quads are already placed
    for (uint32_t i = 0; i < count; ++i) {
        HandleClose(geosets[i]);
        if (!parts[i].handle) HandleClose(materials[i]);
    }
    HGrModel h = GrModelMakeHandle(model);
    GrModelSetLayer(h, kTextLayer);
    return h;
}
