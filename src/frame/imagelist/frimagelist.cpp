/*
 * Packs equal-sized image cells into page textures and hands out materials to draw them with. A
 * cell is a plain number; Locate turns it into a page and a pixel origin, and the copy functions
 * write there through PageForWrite, which makes pages on demand. FrImageListGetCell builds one
 * material per page from its one or two layers and caches it, and a page texture made later drops
 * that material so that the next request rebuilds it. Callers allocate a cell before writing or
 * fetching it, and free it once.
 */
#include "frame/imagelist/frimagelist.h"

#include <algorithm>
#include <vector>

#include "base/core/edassert.h"
#include "graphics/material/grmaterial.h"
#include "graphics/texture/grtex2d.h"

namespace {

constexpr uint32_t kPageFlags = 0x70;
constexpr uint32_t kBlankLimit = 512;

struct TexLayer {
    ImgFormat format;
    uint32_t op;
    uint32_t flags;
    std::vector<HGrTexture> pages;
};

class ImageList : public RefObject {
public:
    TexLayer layers[2];
    uint32_t layerCount = 1;
    ImgSize cell{};
    ImgSize page{};
    uint32_t allocated = 0;
    std::vector<uint32_t> freeCells;  // last freed first
    std::vector<HGrMaterial> materials;
    uint32_t materialFlags = 0;
    uint32_t sortOrder = 0;

    ~ImageList() override {
        for (uint32_t l = 0; l < layerCount; ++l)
            for (HGrTexture t : layers[l].pages) HandleCloseSafe(t);
        for (HGrMaterial m : materials) HandleCloseSafe(m);
    }
    uint32_t Columns() const { return page.width / cell.width; }
    uint32_t PerPage() const { return Columns() * (page.height / cell.height); }
    // Closes only the list's own reference; those given out by FrImageListGetCell are separate and
    // are closed by their holders.
    void DropMaterial(uint32_t p) {
        if (p < materials.size() && materials[p]) {
            HandleClose(materials[p]);
            materials[p] = nullptr;
        }
    }
};

ImageList* Get(HFrameImageList list) {
    ImageList* l = HandleGetAs<ImageList>(list, 0);
    ED_ASSERT(l != nullptr);
    return l;
}

// A cell counts as taken when it lies below the allocated mark and is not on the free list, so
// freeing a cell twice is caught here.
void CheckCell(const ImageList* l, uint32_t cell) {
    ED_ASSERT_MSG(cell < l->allocated, "image list: cell not allocated");
    ED_ASSERT_MSG(std::find(l->freeCells.begin(), l->freeCells.end(), cell) == l->freeCells.end(),
                  "image list: cell is free");
}

// Cells run along a row, then down the rows, then on to the next page. With 32 by 32 cells on a
// 128 by 64 page there are 8 to a page, so cell 13 is number 5 of page 1, at x 32 and y 32.
void Locate(const ImageList* l, uint32_t cell, uint32_t* page, ImgPoint* origin) {
    const uint32_t per = l->PerPage(), in = cell % per;
    *page = cell / per;
    *origin = {in % l->Columns() * l->cell.width, in / l->Columns() * l->cell.height};
}

// The page texture of a layer, made empty on first write.
HGrTexture PageForWrite(ImageList* l, uint32_t layer, uint32_t page) {
    TexLayer& t = l->layers[layer];
    if (t.pages.size() <= page) t.pages.resize(page + 1, nullptr);
    if (!t.pages[page]) {
        t.pages[page] = GrTextureCreateEmpty(t.format, &l->page, 0, kPageFlags);
        ED_ASSERT(t.pages[page] != nullptr);
        // A cached material was built without this texture, as happens when the second layer is
        // first written after the page has been drawn, so it has to be made anew.
        l->DropMaterial(page);
    }
    return t.pages[page];
}

HFrameImageList Make(ImageList* l) { return HandleCreate(l, "HFrameImageList", 0, nullptr, nullptr); }

// The smallest power of two not below v: 20 gives 32 and 64 stays 64.
uint32_t PowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

}  // namespace

HFrameImageList FrImageListCreate(ImgFormat format, uint32_t texOp, uint32_t texFlags, const ImgSize* cell,
                                  const ImgSize* page, const char16_t* file, uint32_t cellsInUse) {
    ED_ASSERT(file && cell && page && cell->width && cell->height);
    ED_ASSERT(page->width >= cell->width && page->height >= cell->height);
    auto* l = new ImageList;
    l->layers[0] = {format, texOp, texFlags | 0x180, {}};
    l->cell = *cell;
    l->page = *page;
    // The first cells are already drawn in the file, so they count as taken and
    // FrImageListAllocCell starts at this number.
    l->allocated = cellsInUse;
    l->layers[0].pages.push_back(GrTextureOpen(file, 0x70));
    return Make(l);
}

// The page is the cell's size rounded up to a power of two, so each page holds exactly one cell: a
// 20 by 20 cell gets a 32 by 32 page. Pages are made when first needed.
HFrameImageList FrImageListCreateBlank(ImgFormat format, uint32_t texOp, uint32_t texFlags, const ImgSize* cell,
                                       uint32_t) {
    ED_ASSERT(cell && cell->width && cell->height);
    const ImgSize page{std::min(PowerOfTwo(cell->width), kBlankLimit), std::min(PowerOfTwo(cell->height), kBlankLimit)};
    // A cell larger than the limit would leave a page without a cell.
    ED_ASSERT(page.width >= cell->width && page.height >= cell->height);
    auto* l = new ImageList;
    l->layers[0] = {format, texOp, texFlags | 0x180, {}};
    l->cell = *cell;
    l->page = page;
    return Make(l);
}

void FrImageListAddLayer(HFrameImageList list, ImgFormat format, uint32_t texOp, uint32_t texFlags) {
    ImageList* l = Get(list);
    ED_ASSERT_MSG(l->layerCount == 1, "image list: a third layer");
    l->layers[1] = {format, texOp, texFlags | 0x180, {}};
    l->layerCount = 2;
}

// Set these before cells are fetched, since they are read at the moment a page's material is made.
void FrImageListSetMaterial(HFrameImageList list, uint32_t materialFlags, uint32_t sortOrder) {
    ImageList* l = Get(list);
    l->materialFlags = materialFlags;
    l->sortOrder = sortOrder;
}

void FrImageListGetCellSize(float out[2], HFrameImageList list) {
    ImageList* l = Get(list);
    out[0] = float(l->cell.width);
    out[1] = float(l->cell.height);
}

// A reused cell still shows its former pixels until it is written, as freeing does not touch the
// texture.
uint32_t FrImageListAllocCell(HFrameImageList list) {
    ImageList* l = Get(list);
    if (!l->freeCells.empty()) {
        uint32_t c = l->freeCells.back();
        l->freeCells.pop_back();
        return c;
    }
    return l->allocated++;
}

void FrImageListFreeCell(HFrameImageList list, uint32_t cell) {
    ImageList* l = Get(list);
    CheckCell(l, cell);
    l->freeCells.push_back(cell);
}

void FrImageListBltCellRect(HFrameImageList list, uint32_t cell, ImgPoint dstOffset, HGrTexture source,
                            const ImgRect* srcRect, uint32_t copyFlag, uint32_t layerFlags) {
    ImageList* l = Get(list);
    CheckCell(l, cell);
    ED_ASSERT(source && srcRect);
    // Bit 1 picks the layer and bit 0 goes on to the copy call: 2 writes layer 1 with 0 there, 3
    // writes layer 1 with 1.
    const uint32_t layer = (layerFlags >> 1) & 1;
    ED_ASSERT_MSG(layer < l->layerCount, "image list: no such layer");
    uint32_t page;
    ImgPoint origin;
    Locate(l, cell, &page, &origin);
    // Nothing lands outside the cell.
    ImgRect r = *srcRect;
    // This test must precede the clipping, where cell size minus offset would otherwise fall to
    // zero or below. With a 32 wide cell and an offset of 20, a source from 0 to 32 is cut to 0 to
    // 12.
    if (dstOffset.x >= l->cell.width || dstOffset.y >= l->cell.height) return;
    r.right = std::min(r.right, r.left + (l->cell.width - dstOffset.x));
    r.bottom = std::min(r.bottom, r.top + (l->cell.height - dstOffset.y));
    // Leaving here, before PageForWrite, keeps an empty copy from creating a page.
    if (r.right <= r.left || r.bottom <= r.top) return;
    HGrTexture dst = PageForWrite(l, layer, page);
    GrTextureCopyRect(dst, ImgPoint{origin.x + dstOffset.x, origin.y + dstOffset.y}, source, &r, copyFlag,
                      layerFlags & 1);
}

void FrImageListBltCell(HFrameImageList list, uint32_t cell, HGrTexture source, ImgPoint srcPos, uint32_t copyFlag,
                        uint32_t layerFlags) {
    ImageList* l = Get(list);
    const ImgRect r{srcPos.x, srcPos.y, srcPos.x + l->cell.width, srcPos.y + l->cell.height};
    FrImageListBltCellRect(list, cell, ImgPoint{0, 0}, source, &r, copyFlag, layerFlags);
}

// Only the source's first layer is read; the layer flags choose the layer written in the
// destination.
void FrImageListCopyCell(HFrameImageList list, uint32_t cell, HFrameImageList source, uint32_t sourceCell,
                         uint32_t layerFlags) {
    ImageList* l = Get(list);
    ImageList* s = Get(source);
    ED_ASSERT_MSG(l->cell.width == s->cell.width && l->cell.height == s->cell.height,
                  "image list: cell sizes differ");
    CheckCell(s, sourceCell);
    uint32_t page;
    ImgPoint origin;
    Locate(s, sourceCell, &page, &origin);
    if (page >= s->layers[0].pages.size() || !s->layers[0].pages[page]) return;  // never written: blank
    const ImgRect r{origin.x, origin.y, origin.x + s->cell.width, origin.y + s->cell.height};
    FrImageListBltCellRect(list, cell, ImgPoint{0, 0}, s->layers[0].pages[page], &r, 0, layerFlags);
}

HGrMaterial FrImageListGetCell(HFrameImageList list, uint32_t cell, float uvSize[2], float uvOrigin[2]) {
    ImageList* l = Get(list);
    CheckCell(l, cell);
    uint32_t page;
    ImgPoint origin;
    Locate(l, cell, &page, &origin);
    const float pw = float(l->page.width), ph = float(l->page.height);
    // The rectangle runs between the centres of the cell's edge texels, so that filtering does not
    // mix in the neighbouring cell. For a 32 wide cell at x 32 on a 128 wide page it starts at
    // 32.5/128 and, being 31/128 long, ends at 63.5/128.
    uvOrigin[0] = float(origin.x) / pw + 0.5f / pw;
    uvOrigin[1] = float(origin.y) / ph + 0.5f / ph;
    uvSize[0] = float(l->cell.width - 1) / pw;
    uvSize[1] = float(l->cell.height - 1) / ph;
    if (l->materials.size() <= page) l->materials.resize(page + 1, nullptr);
    if (!l->materials[page]) {
        HGrTexture textures[2];
        uint32_t ops[2], flags[2], n = 0;
        for (uint32_t i = 0; i < l->layerCount; ++i) {
            // A page never written still draws: it is made empty.
            if (i == 0) PageForWrite(l, 0, page);
            const TexLayer& t = l->layers[i];
            // The second layer may have no texture for this page; it is left out and the material
            // gets just one.
            if (page >= t.pages.size() || !t.pages[page]) continue;
            textures[n] = t.pages[page];
            ops[n] = t.op;
            flags[n] = t.flags;
            ++n;
        }
        l->materials[page] =
            GrMaterialCreate(n, textures, ops, flags, nullptr, nullptr, l->materialFlags | 0x3E0, l->sortOrder);
        ED_ASSERT(l->materials[page] != nullptr);
    }
    return HandleDuplicate(l->materials[page]);
}

// Copies the cell's layers over each other into a new texture that the caller owns. Its sides are
// powers of two, so a 20 wide cell gets a 32 wide texture, a size of 19/32 and a half texel of
// 0.5/32, which is also where the image starts.
HGrTexture FrImageListGetCellUv(HFrameImageList list, uint32_t cell, float uvSize[2], float halfTexel[2]) {
    ImageList* l = Get(list);
    CheckCell(l, cell);
    uint32_t page;
    ImgPoint origin;
    Locate(l, cell, &page, &origin);
    const ImgSize size{PowerOfTwo(l->cell.width), PowerOfTwo(l->cell.height)};
    HGrTexture out = GrTextureCreateEmpty(ImgFormatArgb8888, &size, 0, 0x70);
    ED_ASSERT(out != nullptr);
    const ImgRect r{origin.x, origin.y, origin.x + l->cell.width, origin.y + l->cell.height};
    for (uint32_t i = 0; i < l->layerCount; ++i) {
        const TexLayer& t = l->layers[i];
        if (page < t.pages.size() && t.pages[page]) GrTextureCopyRect(out, ImgPoint{0, 0}, t.pages[page], &r, 0, i);
    }
    uvSize[0] = float(l->cell.width - 1) / float(size.width);
    uvSize[1] = float(l->cell.height - 1) / float(size.height);
    halfTexel[0] = 0.5f / float(size.width);
    halfTexel[1] = 0.5f / float(size.height);
    return out;
}

// Plain arithmetic on the number: the cell need not be allocated, nor its page exist.
void FrImageListLocate(HFrameImageList list, uint32_t cell, uint32_t* page, ImgPoint* origin) {
    Locate(Get(list), cell, page, origin);
}

ImgSize FrImageListPageSize(HFrameImageList list) { return Get(list)->page; }
