// Image lists: cell allocation order, freeing checks, cell geometry on pages, blank
// pages, the cell's uv on its page, writes that create pages, and the cell texture.
#include "frame/imagelist/frimagelist.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/material/grmaterial.h"
#include "graphics/material/grmattex.h"
#include "graphics/texture/grtex2d.h"
#include "image/mem/imgmem.h"
#include "support/fatal.h"

namespace {

// Makes a list with no page size given, so the page follows from the cell. The caller closes the
// handle.
HFrameImageList Blank(uint32_t w, uint32_t h) {
    const ImgSize cell{w, h};
    return FrImageListCreateBlank(ImgFormatArgb8888, 7, 0, &cell, 0);
}

// Freed cells come back last in, first out: after freeing 1 and then 0, the next calls give 0 and
// 1. Only when no freed cell is left does the list go on to a new index, 3.
TEST(FrImageList, AllocationReusesTheMostRecentlyFreedCell) {
    HFrameImageList l = Blank(16, 16);
    EXPECT_EQ(FrImageListAllocCell(l), 0u);
    EXPECT_EQ(FrImageListAllocCell(l), 1u);
    EXPECT_EQ(FrImageListAllocCell(l), 2u);
    FrImageListFreeCell(l, 1);
    FrImageListFreeCell(l, 0);
    EXPECT_EQ(FrImageListAllocCell(l), 0u);
    EXPECT_EQ(FrImageListAllocCell(l), 1u);
    EXPECT_EQ(FrImageListAllocCell(l), 3u);
    HandleClose(l);
}

// An index is valid only while allocated: cell 0 has been freed and cell 5 was never handed out,
// so using either is fatal, as is freeing twice.
TEST(FrImageList, FreedOrUnallocatedCellsAreFatal) {
    HFrameImageList l = Blank(16, 16);
    FrImageListAllocCell(l);
    FrImageListFreeCell(l, 0);
    EXPECT_FATAL(FrImageListFreeCell(l, 0), nullptr);
    float size[2], origin[2];
    EXPECT_FATAL(FrImageListGetCell(l, 0, size, origin), nullptr);
    EXPECT_FATAL(FrImageListGetCell(l, 5, size, origin), nullptr);
    HandleClose(l);
}

TEST(FrImageList, CellGeometryOnPages) {
    const ImgSize cell{32, 32}, page{256, 256};
    // A list created with a cell count has those cells ready, so cells 9 and 10 are fetched below
    // without an allocation call.
    HFrameImageList l = FrImageListCreate(ImgFormatArgb8888, 7, 0, &cell, &page, u"Art/Icons.dds", 70);
    // A 256 pixel page holds 8 cells of 32 across and 64 in all, filled row by row. Cell 9 is
    // column 1, row 1, hence (32, 32); cell 69 is the sixth on page 1, hence x = 5 * 32 = 160.
    struct Case {
        uint32_t cell, page, x, y;
    } cases[] = {{0, 0, 0, 0}, {9, 0, 32, 32}, {63, 0, 224, 224}, {64, 1, 0, 0}, {69, 1, 160, 0}};
    for (const Case& c : cases) {
        uint32_t p;
        ImgPoint o;
        FrImageListLocate(l, c.cell, &p, &o);
        EXPECT_EQ(p, c.page) << "cell " << c.cell;
        EXPECT_EQ(o.x, c.x) << "cell " << c.cell;
        EXPECT_EQ(o.y, c.y) << "cell " << c.cell;
    }
    // uv origin = pixel / page + 0.5 / page, size = (cell - 1) / page.
    float size[2], origin[2];
    HGrMaterial m = FrImageListGetCell(l, 9, size, origin);
    ASSERT_NE(m, nullptr);
    // The uv range runs from texel centre to texel centre: it starts at 32.5 / 256 and, with a
    // size of 31 / 256, ends at 63.5 / 256, so it stops half a texel short of the neighbouring
    // cell.
    EXPECT_FLOAT_EQ(origin[0], 32.0f / 256 + 0.5f / 256);
    EXPECT_FLOAT_EQ(origin[1], 32.0f / 256 + 0.5f / 256);
    EXPECT_FLOAT_EQ(size[0], 31.0f / 256);
    EXPECT_FLOAT_EQ(size[1], 31.0f / 256);
    HGrMaterial again = FrImageListGetCell(l, 10, size, origin);
    // Compares the materials behind the handles, because each call returns a handle that has to be
    // closed separately.
    EXPECT_EQ(GrMaterialFromHandle(m), GrMaterialFromHandle(again)) << "one material per page";
    EXPECT_EQ(GrMaterialFromHandle(m)->flags, 0x3E0u);
    HandleClose(m);
    HandleClose(again);
    HandleClose(l);
}

TEST(FrImageList, BlankPagesAreOneCellRoundedToPowersOfTwo) {
    // Each side is rounded up on its own, 40 to 64 and 20 to 32, and a side that is already a
    // power of two stays as it is. A width of 600 would need 1024, beyond the 512 reached here.
    struct Case {
        uint32_t w, h, pw, ph;
    } cases[] = {{40, 20, 64, 32}, {32, 32, 32, 32}, {1, 3, 1, 4}, {300, 512, 512, 512}};
    for (const Case& c : cases) {
        HFrameImageList l = Blank(c.w, c.h);
        ImgSize p = FrImageListPageSize(l);
        EXPECT_EQ(p.width, c.pw) << c.w << " x " << c.h;
        EXPECT_EQ(p.height, c.ph) << c.w << " x " << c.h;
        HandleClose(l);
    }
    EXPECT_FATAL(Blank(600, 10), nullptr);  // larger than any blank page
}

TEST(FrImageList, WritesLandInTheCellAndTheCellTextureHoldsBothLayers) {
    HFrameImageList l = Blank(4, 4);
    // The list starts with one layer and takes one more; a further layer is fatal.
    FrImageListAddLayer(l, ImgFormatArgb8888, 7, 0);
    EXPECT_FATAL(FrImageListAddLayer(l, ImgFormatArgb8888, 7, 0), nullptr);
    const uint32_t cell = FrImageListAllocCell(l);
    // Source: 8 x 8, top-left quarter red, the rest blue.
    const ImgSize ss{8, 8};
    ImgImage* px = ImgMemAlloc(ImgFormatArgb8888, &ss, 1, nullptr);
    auto* p = static_cast<uint32_t*>(px[0]);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) p[y * 8 + x] = (x < 4 && y < 4) ? 0xFFFF0000u : 0xFF0000FFu;
    // The hand-over flag passes the pixel memory to the texture, so px is not freed here.
    HGrTexture src = GrTextureCreate(px, ImgFormatArgb8888, &ss, 1, GrTexFlagHandOver);
    // Reading from source (0, 0) fills the 4 x 4 cell with exactly the red quarter.
    FrImageListBltCell(l, cell, src, ImgPoint{0, 0}, 0, 0);
    // Layer 1 (bit 1) gets the blue corner at offset (2, 2), clipped to the cell.
    const ImgRect blue{4, 4, 8, 8};
    // The 4 x 4 blue rectangle starts at (2, 2) in a 4 x 4 cell, so only its first 2 x 2 pixels
    // fit.
    FrImageListBltCellRect(l, cell, ImgPoint{2, 2}, src, &blue, 0, 2);
    float size[2], half[2];
    HGrTexture t = FrImageListGetCellUv(l, cell, size, half);
    const GrTextureState st = GrTextureInspect(t);
    EXPECT_EQ(st.size.width, 4u);
    ASSERT_NE(st.pixels, nullptr);
    const auto* q = static_cast<const uint32_t*>(st.pixels[0]);
    EXPECT_EQ(q[0], 0xFFFF0000u);
    // (1, 1) is the last red pixel on the diagonal and (2, 2) the first blue one, so the pair pins
    // the edge of the clipped write.
    EXPECT_EQ(q[1 * 4 + 1], 0xFFFF0000u);
    EXPECT_EQ(q[2 * 4 + 2], 0xFF0000FFu) << "layer 1 copied over layer 0";
    EXPECT_EQ(q[3 * 4 + 3], 0xFF0000FFu);
    // The cell fills its whole 4 pixel page, so the size is (4 - 1) / 4 and the half texel 0.5 /
    // 4.
    EXPECT_FLOAT_EQ(size[0], 3.0f / 4);
    EXPECT_FLOAT_EQ(half[0], 0.5f / 4);
    // The page material names both layers.
    float uvSize[2], uvOrigin[2];
    HGrMaterial m = FrImageListGetCell(l, cell, uvSize, uvOrigin);
    // The cell texture merges the layers into one image, whereas the page material keeps a texture
    // for each.
    EXPECT_EQ(GrMaterialFromHandle(m)->textures->Count(), 2u);
    HandleClose(m);
    HandleClose(t);
    HandleClose(src);
    HandleClose(l);
}

}  // namespace
