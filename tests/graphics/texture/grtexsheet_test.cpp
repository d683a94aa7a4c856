// Texture sheets: where rectangles land, merging on release, the quarter-area
// answer of CanFit, sub-textures outliving their sheet, pixels placed on the sheet.
#include "graphics/texture/grtexsheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/core/mem.h"
#include "graphics/support/gfxtest.h"
#include "graphics/texture/grrectsheet.h"
#include "graphics/texture/grtex2d.h"

namespace {

// Turns a node's edges into one value that can be compared whole. Right and bottom lie one past
// the last pixel, as in {0, 0, 256, 16} for a piece 16 high.
ImgRect R(const GrRectNode* n) { return {n->left, n->top, n->right, n->bottom}; }

// Follows the tree cut by cut. A request as wide as the free piece needs one cut, while a smaller
// one first takes a strip of its own height and then cuts that strip side by side.
TEST(GrRectSheet, SplitsFollowTheRequestShape) {
    CIGrRectangleSheet sheet(256, 256);
    GrRectNode* strip = sheet.AllocRect(256, 16);
    ASSERT_NE(strip, nullptr);
    const GrRectNode* root = sheet.Root();
    EXPECT_EQ(R(root->first), (ImgRect{0, 0, 256, 16}));   // one above the other
    EXPECT_EQ(R(root->second), (ImgRect{0, 16, 256, 256}));
    GrRectNode* small = sheet.AllocRect(32, 16);
    ASSERT_NE(small, nullptr);
    const GrRectNode* rest = root->second;
    EXPECT_EQ(R(rest->first), (ImgRect{0, 16, 256, 32}));   // a 16-high strip
    EXPECT_EQ(R(rest->second), (ImgRect{0, 32, 256, 256}));
    EXPECT_EQ(R(rest->first->first), (ImgRect{0, 16, 32, 32}));  // side by side
    EXPECT_EQ(R(rest->first->second), (ImgRect{32, 16, 256, 32}));
    EXPECT_EQ(small, rest->first->first);
    // 65536 - 4096 - 512 = 60928: the area counts what was handed out, not how the rest is cut up.
    EXPECT_EQ(sheet.FreeArea(), 256u * 256 - 256 * 16 - 32 * 16);
    // Giving both back merges everything into the root again.
    sheet.FreeNode(small);
    sheet.FreeNode(strip);
    // A root without children is a single free piece again. The full-size request below could not
    // succeed if any cut were left.
    EXPECT_EQ(sheet.Root()->first, nullptr);
    EXPECT_NE(sheet.AllocRect(256, 256), nullptr);
}

TEST(GrRectSheet, CanFitLooksOnlyBelowAQuarter) {
    CIGrRectangleSheet sheet(256, 256);
    // Strips of 16 x 256 side by side, every second one given back: half the area
    // is free, no free piece is wider than 16.
    std::vector<GrRectNode*> strips;
    // Sixteen strips of width 16 fill the 256 columns exactly.
    for (int n = 0; n < 16; ++n) strips.push_back(sheet.AllocRect(16, 256));
    // Each freed strip keeps a used neighbour on either side, so the eight of them cannot join
    // into a wider piece.
    for (int n = 0; n < 16; n += 2) sheet.FreeNode(strips[n]);
    // The free area is 32768 and a quarter of the sheet is 16384. 128 x 128 is exactly that
    // quarter and gets a yes although AllocRect then fails, so a yes from CanFit is no promise and
    // callers must still check for null.
    struct Case {
        uint32_t w, h, canFit;
        bool allocs;
    } cases[] = {
        {128, 128, 1, false},  // a quarter: answered from the area alone
        {32, 32, 0, false},    // looked for, not found
        {16, 64, 1, true},
        {512, 512, 0, false},  // more than the free area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        // Asking must not reserve anything, so the area has to be the same after CanFit.
        const uint32_t before = sheet.FreeArea();
        EXPECT_EQ(sheet.CanFit(c.w, c.h), c.canFit);
        EXPECT_EQ(sheet.FreeArea(), before);
        GrRectNode* node = sheet.AllocRect(c.w, c.h);
        EXPECT_EQ(node != nullptr, c.allocs);
        // Given back so that the next case meets the same pattern of strips.
        if (node) sheet.FreeNode(node);
    }
}

class GrTexSheetTest : public GfxTest {};

TEST_F(GrTexSheetTest, SubTexturesGiveTheirRectanglesBack) {
    const ImgSize side{256, 256}, half{128, 256};
    HGrTextureSheet sheet = GrTextureSheetCreate(&side);
    ImgRect a{}, b{};
    // The rectangle comes back through the last argument. The handle stands for the backing
    // texture, so a caller needs both to draw its part.
    HGrTexture ta = GrTextureSheetAlloc(sheet, &half, &a);
    HGrTexture tb = GrTextureSheetAlloc(sheet, &half, &b);
    ASSERT_TRUE(ta && tb);
    EXPECT_EQ(a, (ImgRect{0, 0, 128, 256}));
    EXPECT_EQ(b, (ImgRect{128, 0, 256, 256}));
    EXPECT_EQ(GrTextureSheetIsFull(sheet), 1u);
    ImgRect none{};
    // Two halves have used up the sheet, so the third request returns null.
    EXPECT_EQ(GrTextureSheetAlloc(sheet, &half, &none), nullptr);
    // Both draw the whole backing texture.
    HGrTexture whole = GrTextureSheetGetTexture(sheet);
    EXPECT_EQ(GrTextureFromHandle(ta)->data, GrTextureFromHandle(whole)->data);
    HandleClose(ta);
    HandleClose(tb);
    // Closing the sub-textures alone gave their rectangles back. Both must have merged for a 256 x
    // 256 request to fit again.
    EXPECT_EQ(GrTextureSheetCanFit(sheet, &side), 1u);
    ImgRect all{};
    HGrTexture full = GrTextureSheetAlloc(sheet, &side, &all);
    EXPECT_EQ(all, (ImgRect{0, 0, 256, 256}));
    HandleClose(full);
    HandleClose(whole);
    HandleClose(sheet);
}

TEST_F(GrTexSheetTest, SubTexturesOutliveTheirSheet) {
    const ImgSize side{64, 64}, quarter{32, 32};
    HGrTextureSheet sheet = GrTextureSheetCreate(&side);
    ImgRect r{};
    HGrTexture t = GrTextureSheetAlloc(sheet, &quarter, &r);
    // A sub-texture's id is that of the backing texture, which is why the size read below is 64
    // and not 32.
    const uint32_t id = GrTextureFromHandle(t)->data->Id();
    // The sheet goes first on purpose: the sub-texture has to keep the backing texture alive by
    // itself until it is closed too.
    HandleClose(sheet);
    EXPECT_EQ(DdiTextureExists(id), 1u);
    uint32_t size[2], levels, flags;
    DdiGetTextureInfo(id, size, &levels, &flags);
    EXPECT_EQ(size[0], 64u);
    HandleClose(t);
    EXPECT_EQ(DdiTextureExists(id), 0u);
}

TEST_F(GrTexSheetTest, PixelsLandInTheirRectangle) {
    const ImgSize side{64, 64}, piece{16, 16};
    HGrTextureSheet sheet = IGrTextureSheetCreate(&side, ImgFormatArgb8888, 0x20);
    ImgImage* pixels = ImgMemAlloc(ImgFormatArgb8888, &piece, 1, nullptr);
    std::vector<uint32_t> fill(16 * 16, 0xFF336699u);
    // 256 pixels of 4 bytes, 1024 bytes in all, which fills the piece exactly.
    memcpy(pixels[0], fill.data(), fill.size() * 4);
    ImgRect first{}, second{};
    // This call returns the texture object and not a handle, so the two are let go with Release
    // below.
    CGrTexture* a = GrTextureSheetAllocPixels(sheet, &piece, pixels, ImgFormatArgb8888, &piece, 1, &first);
    CGrTexture* b = GrTextureSheetAllocPixels(sheet, &piece, pixels, ImgFormatArgb8888, &piece, 1, &second);
    // The source goes before the sheet is inspected, so the pixels found there are the sheet's
    // own.
    MemFree(pixels);
    ASSERT_TRUE(a && b);
    HGrTexture whole = GrTextureSheetGetTexture(sheet);
    const GrTextureState s = GrTextureInspect(whole);
    ASSERT_NE(s.pixels, nullptr);
    const auto* p = static_cast<const uint32_t*>(s.pixels[0]);
    // Rows of the sheet are 64 pixels apart, not 16, so an index is top * 64 + left.
    EXPECT_EQ(p[second.top * 64 + second.left], 0xFF336699u);
    // The last pixel of the piece's top row, 15 to the right of its corner.
    EXPECT_EQ(p[first.top * 64 + first.left + 15], 0xFF336699u);
    // The bottom right corner of the sheet lies outside both pieces and must still be zero.
    EXPECT_EQ(p[63 * 64 + 63], 0u);
    a->Release();
    b->Release();
    HandleClose(whole);
    HandleClose(sheet);
}

}  // namespace
