/*
 * Hands out rectangles of one shared backing texture and takes them back when their textures are
 * released. An allocation gets a node from the rectangle sheet, ties it to a SheetRecord and wraps
 * the backing data in a new texture whose release callback carries that record. The callback frees
 * the node and keeps the record for reuse, or just deletes the record if the sheet has gone first.
 * Sheet and records hold plain pointers to each other, so the sheet's destructor must cut those
 * links.
 */
#include "graphics/texture/grtexsheet.h"

#include <vector>

#include "base/core/edassert.h"
#include "base/time/prop.h"
#include "graphics/texture/grrectsheet.h"
#include "graphics/texture/grtex2d_internal.h"

namespace {

class CGrTextureSheet;

// Belongs to the sheet's `live` list while its texture exists, then to `spare`. It is never in
// both, or the destructor would delete a record that a callback still uses.
struct SheetRecord {
    SheetRecord* prev = nullptr;
    SheetRecord* next = nullptr;
    GrRectNode* node = nullptr;
    CGrTextureSheet* sheet = nullptr;  // null once the sheet is gone
};

class CGrTextureSheet final : public RefObject {
public:
    CGrTextureSheet(const ImgSize* size, ImgFormat f, uint32_t fl) : format(f), flags(fl), rects(size->width, size->height),
                                                                     size(*size) {}
    ~CGrTextureSheet() override {
        if (backing) backing->Release();
        for (SheetRecord* r : spare) delete r;
        // Live records are orphaned, not deleted, because their textures still hold them as
        // callback data. The null `sheet` tells RecordReleased to delete them, and `next` is saved
        // before the links are cleared.
        for (SheetRecord* r = live; r;) {
            SheetRecord* next = r->next;
            r->sheet = nullptr;
            r->prev = r->next = nullptr;
            r->node = nullptr;
            r = next;
        }
    }

    void Link(SheetRecord* r) {
        r->prev = nullptr;
        r->next = live;
        if (live) live->prev = r;
        live = r;
    }
    void Unlink(SheetRecord* r) {
        if (r->prev) r->prev->next = r->next;
        else live = r->next;
        if (r->next) r->next->prev = r->prev;
        r->prev = r->next = nullptr;
    }

    // Created on first use, so a sheet that has handed nothing out has no texture. The modifiable
    // flag is added because rectangles are filled later and many textures share the data.
    CGrTex2dData* Backing() {
        if (!backing) {
            auto* data = new CGrTex2dData(flags | GrTexFlagModifiable);
            data->Init(nullptr, format, &size, 0, (flags & GrTexFlagSingleLevel) ? 1 : 0, false, nullptr);
            backing = GrTextureWrap(data, 0);
        }
        return static_cast<CGrTex2dData*>(backing->data);
    }

    ImgFormat format;
    uint32_t flags;
    CIGrRectangleSheet rects;
    ImgSize size;
    SheetRecord* live = nullptr;
    std::vector<SheetRecord*> spare;
    CGrTexture* backing = nullptr;
};

void RecordReleased(CGrTexture*, void* user) {
    auto* r = static_cast<SheetRecord*>(user);
    CGrTextureSheet* sheet = r->sheet;
    if (!sheet) {
        delete r;
        return;
    }
    // The record leaves the live list before it joins `spare`, and freeing the node makes the
    // rectangle available again.
    sheet->Unlink(r);
    sheet->rects.FreeNode(r->node);
    r->node = nullptr;
    sheet->spare.push_back(r);
}

CGrTextureSheet* SheetOf(HGrTextureSheet h) {
    auto* sheet = HandleGetAs<CGrTextureSheet>(h, GrTextureSheetAccess);
    ED_ASSERT_MSG(sheet, "texture sheet handle is null");
    return sheet;
}

// Wraps the backing data anew for each rectangle, so release is noticed per rectangle. The caller
// receives the texture with a reference to give up.
CGrTexture* HandOut(CGrTextureSheet* sheet, GrRectNode* node) {
    SheetRecord* r;
    if (sheet->spare.empty()) {
        r = new SheetRecord;
    } else {
        r = sheet->spare.back();
        sheet->spare.pop_back();
    }
    r->node = node;
    r->sheet = sheet;
    sheet->Link(r);
    CGrTexture* texture = GrTextureWrap(sheet->Backing(), 0);
    GrTextureSetReleaseCallback(texture, &RecordReleased, r);
    return texture;
}

}  // namespace

HGrTextureSheet IGrTextureSheetCreate(const ImgSize* size, ImgFormat format, uint32_t flags) {
    PROP_ASSERT_INTERACTIVE();
    return HandleCreate(new CGrTextureSheet(size, format, flags), "HGrTextureSheet", GrTextureSheetAccess, nullptr,
                        nullptr);
}

HGrTextureSheet GrTextureSheetCreate(const ImgSize* size) {
    return IGrTextureSheetCreate(size, ImgFormatArgb8888, 0x10110);
}

HGrTexture GrTextureSheetAlloc(HGrTextureSheet h, const ImgSize* size, ImgRect* rect) {
    CGrTextureSheet* sheet = SheetOf(h);
    GrRectNode* node = sheet->rects.AllocRect(size->width, size->height);
    // With no room `rect` is left unwritten and no backing is created.
    if (!node) return nullptr;
    *rect = {node->left, node->top, node->right, node->bottom};
    CGrTexture* texture = HandOut(sheet, node);
    HGrTexture handle = GrTextureHandle(texture);
    texture->Release();
    return handle;
}

uint32_t GrTextureSheetCanFit(HGrTextureSheet h, const ImgSize* size) {
    return SheetOf(h)->rects.CanFit(size->width, size->height);
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet h) {
    CGrTextureSheet* sheet = SheetOf(h);
    // Called for its effect: `backing` is null until then. The sheet keeps its own reference, so
    // none is released here.
    sheet->Backing();
    return GrTextureHandle(sheet->backing);
}

// False does not promise room: the free area may be split into pieces too small for a request,
// which GrTextureSheetCanFit tests by size.
uint32_t GrTextureSheetIsFull(HGrTextureSheet h) { return SheetOf(h)->rects.FreeArea() == 0; }

CGrTexture* GrTextureSheetAllocPixels(HGrTextureSheet h, const ImgSize* size, const ImgImage* pixels,
                                      ImgFormat format, const ImgSize* pixelSize, uint32_t levelCount,
                                      ImgRect* rect) {
    CGrTextureSheet* sheet = SheetOf(h);
    ED_ASSERT_MSG(pixelSize->width >= size->width && pixelSize->height >= size->height,
                  "sheet pixels smaller than the rectangle");
    ED_ASSERT_MSG(!(sheet->flags & GrTexFlagSingleLevel) || levelCount == 1, "one level on a single-level sheet");
    GrRectNode* node = sheet->rects.AllocRect(size->width, size->height);
    if (!node) return nullptr;
    *rect = {node->left, node->top, node->right, node->bottom};
    // Only the top left part of the pixels is used: a 30 x 20 rectangle takes the first 30 columns
    // and 20 rows of a 32 x 32 image.
    const ImgRect src{0, 0, size->width, size->height};
    GrTexBltMemory(sheet->Backing(), pixels, format, pixelSize, levelCount, {node->left, node->top}, &src);
    return HandOut(sheet, node);
}
