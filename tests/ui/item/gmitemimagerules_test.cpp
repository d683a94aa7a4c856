// The item icon's rules: digits of quantities (and the most a stack shows), hot-key
// label cells, background and frame cells, sheet cells and the tooltip of each kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fatal.h"
#include "support/loglines.h"
#include "text/item/constitempvp.h"
#include "ui/item/gmitemimage.h"

namespace {

// Returns just the digits written, most significant first, by cutting the buffer at the returned
// count: 37 gives {3, 7}. The array starts at 99, which is no decimal digit, so a slot counted but
// left unwritten shows up as a wrong value.
std::vector<uint32_t> IrDigits(uint32_t n) {
    uint32_t d[3] = {99, 99, 99};
    const uint32_t count = GmItemImageDigits(n, d);
    return std::vector<uint32_t>(d, d + count);
}

// The four tooltip procedures share one body because the tests never call them; they compare
// addresses to see which one was picked.
uint32_t IrTipProc(const FrameMsg*, void*, void*) { return 0; }
uint32_t IrTipQuantityProc(const FrameMsg*, void*, void*) { return 0; }
uint32_t IrTipPvpProc(const FrameMsg*, void*, void*) { return 0; }
uint32_t IrTipUpgradeProc(const FrameMsg*, void*, void*) { return 0; }

}  // namespace

TEST(GmItemImageRulesTest, QuantityDigitsAndTheMostAStackShows) {
    struct Case {
        uint32_t n;
        std::vector<uint32_t> digits;
    };
    // Quantities 0 and 1 give no digits, so a number appears from 2 upwards.
    for (const Case& c : {Case{0, {}}, Case{1, {}}, Case{2, {2}}, Case{9, {9}}, Case{10, {1, 0}}, Case{37, {3, 7}},
                          Case{99, {9, 9}}, Case{100, {1, 0, 0}}, Case{250, {2, 5, 0}}, Case{999, {9, 9, 9}}})
        EXPECT_EQ(IrDigits(c.n), c.digits) << c.n;
    // The capture has to exist before the calls below: a quantity over 999 is cut to 999 and logs
    // a line naming that limit.
    LogLines log(2);
    EXPECT_EQ(IrDigits(1000), (std::vector<uint32_t>{9, 9, 9}));
    EXPECT_EQ(IrDigits(65535), (std::vector<uint32_t>{9, 9, 9}));
    const std::vector<std::string> lines = log.Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("999"), std::string::npos);
}

TEST(GmItemImageRulesTest, HotKeyCellsAndArtCells) {
    struct Case {
        uint32_t code;
        int32_t cell;
    };
    // Two runs of codes share cells 0 to 8: 49 to 57 and 96 to 104, tested at their ends. The
    // codes just past them, 58 and 105, have no cell and give -1.
    for (const Case& c : {Case{49, 0}, Case{57, 8}, Case{96, 0}, Case{104, 8}, Case{48, 9}, Case{95, 9}, Case{32, 10},
                          Case{43, 21}, Case{44, -1}, Case{0, -1}, Case{58, -1}, Case{105, -1}})
        EXPECT_EQ(GmItemImageHotKeyCell(c.code), c.cell) << c.code;

    EXPECT_EQ(GmItemImageBackgroundCell(0), 0u);
    EXPECT_EQ(GmItemImageBackgroundCell(GmItemImageCell3), 3u);
    // The background flag wins over the cell flag when both are set.
    EXPECT_EQ(GmItemImageBackgroundCell(GmItemImageCell3 | GmItemImageBackground2), 2u);
    EXPECT_EQ(GmItemImageFrameCell(0), 0u);
    EXPECT_EQ(GmItemImageFrameCell(GmItemImageFrame1), 1u);
    EXPECT_EQ(GmItemImageFrameCell(GmItemImageFrame1 | GmItemImageDimmed), 2u);
    EXPECT_EQ(GmItemImageFrameCell(GmItemImageCell3 | GmItemImageDimmed), 3u);

    float uv[2];
    // Background sheet 128 x 128 of 52 x 64 cells: 2 x 2, half-texel inset.
    GmItemImageCellOrigin(128, 128, 52, 64, 3, true, uv);
    // Cell 3 in two columns is column 3 % 2 = 1, row 3 / 2 = 1, so its origin is (52, 64) plus
    // half a texel.
    EXPECT_FLOAT_EQ(uv[0], 52.5f / 128);
    EXPECT_FLOAT_EQ(uv[1], 64.5f / 128);
    // Digit sheet 128 x 64 of 20 x 20 cells: 6 x 3, no inset.
    GmItemImageCellOrigin(128, 64, 20, 20, 7, false, uv);
    // Column 7 % 6 = 1 and row 7 / 6 = 1 give the origin (20, 20).
    EXPECT_FLOAT_EQ(uv[0], 20.0f / 128);
    EXPECT_FLOAT_EQ(uv[1], 20.0f / 64);
    // Mark A is cell 11 of that sheet.
    GmItemImageCellOrigin(128, 64, 20, 20, 11, false, uv);
    EXPECT_FLOAT_EQ(uv[0], 100.0f / 128);
    EXPECT_FLOAT_EQ(uv[1], 20.0f / 64);
    // The sheet holds 6 x 3 = 18 cells, numbered 0 to 17, so 18 is the first index past the end.
    EXPECT_FATAL(GmItemImageCellOrigin(128, 64, 20, 20, 18, false, uv), nullptr);
}

TEST(GmItemImageRulesTest, TooltipsByKindOnceTheItemWindowsInstallThem) {
    // None installed: no procedure.
    EXPECT_EQ(GmItemImageTipFor(0, 5, -1).proc, nullptr);
    const GmItemTipOps ops{&IrTipProc, &IrTipQuantityProc, &IrTipPvpProc, &IrTipUpgradeProc};
    GmItemImageSetTipOps(&ops);
    struct Case {
        uint32_t kind;
        int32_t quantity;
        FrameProc proc;
        std::vector<uint32_t> words;
    };
    // The words are the item, then the quantity, then 255. Only kind 0 with a quantity adds the
    // middle word and changes procedure; kind 1 ignores a quantity, and kind 3 has no tooltip at
    // all.
    const Case cases[] = {
        {0, -1, &IrTipProc, {5, 255}},
        {0, 12, &IrTipQuantityProc, {5, 12, 255}},
        {1, -1, &IrTipPvpProc, {5, 255}},
        {1, 12, &IrTipPvpProc, {5, 255}},
        {2, -1, &IrTipUpgradeProc, {5, 255}},
        {3, -1, nullptr, {}},
    };
    for (const Case& c : cases) {
        const GmItemImageTip tip = GmItemImageTipFor(c.kind, 5, c.quantity);
        EXPECT_EQ(tip.proc, c.proc) << c.kind;
        EXPECT_EQ(std::vector<uint32_t>(tip.words, tip.words + tip.count), c.words) << c.kind;
    }
    // The table is a local of this test, so it is uninstalled before it goes out of scope.
    GmItemImageSetTipOps(nullptr);
}

TEST(GmItemImageRulesTest, IconFilesOfPvpRows) {
    EXPECT_EQ(GmItemImageIconFile(GmItemImagePvpItem, 1), ConstGetPvpItem(1)->file);
    EXPECT_EQ(GmItemImageIconFile(GmItemImagePvpUpgrade, 1), ConstGetPvpUpgrade(1)->file);
    // Row 0 and the unknown kind 3 are fatal rather than giving an empty file.
    EXPECT_FATAL(GmItemImageIconFile(GmItemImagePvpItem, 0), nullptr);
    EXPECT_FATAL(GmItemImageIconFile(3, 1), nullptr);
}
