// The toolkit's image controls (whole blocks only, transparent texels, shading), the
// built-in images, and line breaking at blanks or, where words have no blanks
// between them, anywhere. On SDL's display-less driver.
#include "client/startup/dndlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/splash/dnimages.h"
#include "oslayer/sdl/sdldraw.h"
#include "support/loglines.h"

namespace {

class DnDlgTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SdlDrawStartup("dummy")); }
    void TearDown() override {
        // The language setting outlives a window, so it is put back for the tests that follow.
        OsWindowSetLanguages(-1, -1);
        SdlDrawShutdown();
    }
};

// Points at the blue byte of a pixel; green and red follow. Rows are packed at three bytes a pixel
// with no padding. The window must have been painted, as the bitmap pointer is not checked here.
const uint8_t* Px(const DnDlg& d, int x, int y) {
    uint32_t w = 0, h = 0;
    const uint8_t* p = OsWindowBitmap(&d, &w, &h);
    return p + (size_t(y) * w + size_t(x)) * 3;
}

TEST_F(DnDlgTest, ImagesTileWholeBlocksSkipTransparentTexelsAndShade) {
    // 4 x 4: red, with a transparent top-left texel and a half-grey bottom-right one.
    auto image = std::make_shared<DnImage>();
    image->width = image->height = 4;
    image->rgba.assign(64, 0);
    for (int i = 0; i < 16; ++i) {
        uint8_t* t = &image->rgba[size_t(i) * 4];
        t[0] = 255, t[3] = 255;
    }
    // Byte 3 is the alpha of texel 0, the top-left one. Texel 15 below keeps the alpha of 255 from
    // the loop and changes only its colour.
    image->rgba[3] = 0;
    uint8_t* grey = &image->rgba[15 * 4];
    grey[0] = grey[1] = grey[2] = 128;

    DnDlg d;
    ASSERT_TRUE(d.Create("t", 16, 12, false));
    d.Add(DnBackground({0, 0, 16, 12}));
    DnControl plain;
    plain.kind = DnCtlKind::Image;
    // 10 / 4 gives two blocks and 6 / 4 gives one, so columns 8 and 9 and rows 4 and 5 keep the
    // background.
    plain.rect = {0, 0, 10, 6};  // two blocks across, one down
    plain.image = image;
    d.Add(plain);
    DnControl shade = plain;
    shade.kind = DnCtlKind::ShadingImage;
    // Exactly one block, with its corner at (8, 8): texel (1, 0) lands on pixel (9, 8) and the
    // grey texel (3, 3) on (11, 11).
    shade.rect = {8, 8, 12, 12};
    d.Add(shade);
    OsWindowRedraw(&d);
    // Blue, green, red.
    EXPECT_EQ(Px(d, 0, 0)[0], 115) << "transparent: the background stays";
    EXPECT_EQ(Px(d, 1, 0)[2], 255);
    EXPECT_EQ(Px(d, 5, 0)[2], 255) << "tiled";
    EXPECT_EQ(Px(d, 4, 0)[2], 115) << "the second tile's transparent texel";
    EXPECT_EQ(Px(d, 8, 0)[2], 115) << "no part of a block";
    EXPECT_EQ(Px(d, 1, 4)[2], 115) << "no part of a block";
    // Shading: (channel x texel + 128) / 255 over the stripes (x = 9: 115, x = 11: 125).
    EXPECT_EQ(Px(d, 9, 8)[2], (115 * 255 + 128) / 255);
    EXPECT_EQ(Px(d, 9, 8)[0], (115 * 0 + 128) / 255);
    // 125 * 128 + 128 = 16128, and divided by 255 that is 63: half-grey halves the background
    // instead of replacing it.
    EXPECT_EQ(Px(d, 11, 11)[1], (125 * 128 + 128) / 255);
}

TEST_F(DnDlgTest, BuiltInImagesDecodeAndABadRecordIsRefused) {
    for (DnImageId id : {DnImageId::Logo, DnImageId::Folder, DnImageId::Emblem, DnImageId::Band}) {
        const DnImageRecord& r = DnBuiltinImage(id);
        DnImage image;
        ASSERT_TRUE(DnImageDecode(r, &image)) << int(id);
        EXPECT_EQ(image.rgba.size(), size_t(r.width) * r.height * 4);
        // DXT1 stores each 4 x 4 block in 8 bytes, so a 16 x 16 image takes 4 * 4 * 8 = 128.
        EXPECT_EQ(r.size, r.width / 4 * (r.height / 4) * 8);
    }
    DnImage folder;
    ASSERT_TRUE(DnImageDecode(DnBuiltinImage(DnImageId::Folder), &folder));
    EXPECT_EQ(folder.rgba[3], 0) << "the icon's corner is transparent";
    EXPECT_EQ(folder.rgba[(8 * 16 + 8) * 4 + 3], 255);
    // The second logo belongs to one language setting.
    OsWindowSetLanguages(3, 6);
    EXPECT_NE(&DnBuiltinImage(DnImageId::Logo), &DnBuiltinImage(DnImageId::Folder));
    // Records are told apart by address, so the pointer taken under one language setting can be
    // compared after the setting changes.
    const DnImageRecord* alt = &DnBuiltinImage(DnImageId::Logo);
    OsWindowSetLanguages(0, 0);
    EXPECT_NE(alt, &DnBuiltinImage(DnImageId::Logo));

    LogLines log(2);
    DnImageRecord bad = DnBuiltinImage(DnImageId::Emblem);
    // The record is a copy, so the built-in one stays whole. Its compressed data is untouched
    // here; only the stated size disagrees with width and height.
    bad.size -= 8;  // one block short of the size
    DnImage out;
    EXPECT_FALSE(DnImageDecode(bad, &out));
    bad = DnBuiltinImage(DnImageId::Emblem);
    std::vector<uint8_t> damaged(bad.data, bad.data + bad.compressedSize);
    damaged.resize(damaged.size() / 2);
    // The record only points at the vector, which must not be resized again or go away before the
    // decode.
    bad.data = damaged.data();
    bad.compressedSize = uint32_t(damaged.size());
    EXPECT_FALSE(DnImageDecode(bad, &out));
    EXPECT_TRUE(out.rgba.empty());
    // Two records were refused, and between them they must have logged at least two lines.
    EXPECT_GE(log.Take().size(), 2u);
}

// Lays a text out during a paint.
class CWrapProbe : public DnDlg {
public:
    std::string text;
    std::vector<std::string> lines;
    // Set text before asking for a redraw; lines then holds the result of the latest paint,
    // wrapped to 60 of the window's 64 pixels.
    void Draw(uint8_t* pixels, uint32_t width) override {
        DnDlg::Draw(pixels, width);
        lines = WrapLines(Font(0), text, true, 60);
    }
};

TEST_F(DnDlgTest, LinesBreakAtBlanksOrAnywhereWhereWordsHaveNoBlanks) {
    CWrapProbe d;
    ASSERT_TRUE(d.Create("t", 64, 16, false));
    d.text = "aa bbbbbbbbbbbbbbbb\ncc";
    OsWindowSetLanguages(0, 0);
    OsWindowRedraw(&d);
    ASSERT_GE(d.lines.size(), 3u);
    EXPECT_EQ(d.lines[0], "aa") << "after the last blank that fits";
    EXPECT_EQ(d.lines.back(), "cc") << "a line feed breaks too";
    OsWindowSetLanguages(3, 6);
    OsWindowRedraw(&d);
    ASSERT_GE(d.lines.size(), 3u);
    // "aa " is three characters, so a longer first line must have been broken inside the run of
    // b's, where the other setting stopped after "aa".
    EXPECT_GT(d.lines[0].size(), 3u) << "filled up to the width: " << d.lines[0];
    EXPECT_EQ(d.lines[0].rfind("aa b", 0), 0u);
}

}  // namespace
