/*
 * Checks that FontConvert picks the right converter for a set of effect bits and writes band
 * coverage through a colour ramp into a page. The ramp is marked so that each output pixel reveals
 * which row and value were looked up. The row comes from neighbouring coverage (shadow, outline,
 * glow) and the value from the pixel itself. Other tests cover the fallback for unknown
 * combinations and the registry of converters by pixel size and effect.
 */
#include "image/font/fntconv.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/fatal.h"
#include "support/loglines.h"

namespace {

struct RampBox {
    FntRamp t;
};

// Entry [r][v] = r << 8 | v, so each output names the row and value it came from.
std::unique_ptr<RampBox> Marked() {
    auto ramp = std::make_unique<RampBox>();
    for (uint32_t r = 0; r < 17; ++r)
        for (uint32_t v = 0; v < 256; ++v) ramp->t[r][v] = r << 8 | v;
    // The largest entry is 16 << 8 | 255 = 0x10FF, so a 16-bit page pixel keeps both parts.
    return ramp;
}

struct Out {
    std::vector<uint16_t> page;
    uint16_t At(uint32_t row, uint32_t col) const { return page[row * 8 + col]; }
};

// Converts one band into an 8 x 8 page of 2-byte pixels at column 2, row 1. The page is prefilled
// with 0xEEEE so that a write outside the band shows. The ramp is built once and shared by later
// calls.
Out Convert(const uint8_t* coverage, uint32_t effects, ImgSize band = {4, 4}) {
    static const auto ramp = Marked();
    Out out;
    out.page.assign(8 * 8, 0xEEEE);
    void* levels[1] = {out.page.data()};
    const uint8_t* src[1] = {coverage};
    const ImgSize pos{2, 1};
    FontConvert(levels, &pos, 8, src, &band, 1, effects, &ramp->t, 2);
    return out;
}

// Coverage rows of a 4 x 4 band.
const uint8_t kSpot[16] = {255, 0, 0, 0,  //
                           0, 15, 0, 0,   //
                           0, 0, 40, 0,   //
                           0, 0, 0, 0};

TEST(FontConvert, EffectsPickTheirConvertersAndRows) {
    // Rows and columns count within the band. A neighbour of 255 gives shadow row 255 / 16 + 1 =
    // 16, so the pixel of value 15 becomes 0x100F; with no covered neighbour the row stays 0.
    const struct {
        uint32_t effects;
        uint32_t row, col;
        uint16_t want;
    } cases[] = {
        {0x00, 0, 0, 0x00FF},          // plain
        {0x02, 1, 1, 0x000F},          // mnemonic bit is no effect
        {0x81, 0, 1, 0x00FF},          // bold: max(left 255, 0)
        {0x04, 0, 0, 0x0000},          // inverted
        {0x04, 3, 3, 0x00FF},
        {0x10, 1, 1, 0x100F},          // shadow down-right under 255: row 16
        {0x10, 2, 2, 0x0128},          // under 15: row 1
        {0x20, 1, 1, 0x030F},          // shadow up-left: 40 / 16 + 1 = 3
        {0x20, 3, 3, 0x0000},          // last row: no neighbour
        {0x08, 0, 1, 0x0900},          // outline: 255 + 15 = 270 -> 270 / 32 + 1
        {0x40, 3, 3, 0x0100 | 0},      // glow: 15 + 40 = 55 -> 55 / 192 + 1 = 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effects);
        const Out out = Convert(kSpot, c.effects);
        EXPECT_EQ(out.At(1 + c.row, 2 + c.col), c.want);
        EXPECT_EQ(out.At(0, 0), 0xEEEE) << "outside the band stays";
        EXPECT_EQ(out.At(1, 6), 0xEEEE);
    }
}

TEST(FontConvert, MissingConverterLogsAndFallsBackToPlain) {
    LogLines log(2);
    // 0x24 joins inverted with the up-left shadow. Each has a converter alone, but the pair has
    // none, so the output is that of effects 0.
    const Out out = Convert(kSpot, 0x24);
    EXPECT_EQ(out.At(1, 2), 0x00FF);
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("FontConvert(): No converter available for effects 0x24"), std::string::npos);
    // Bit 0x02 is ignored in the lookup, so it must not log a missing converter.
    Convert(kSpot, 0x02);
    EXPECT_TRUE(log.Take().empty());
}

TEST(FontConvert, RegistryHoldsTheListedPairsOnly) {
    for (uint32_t e : {0u, 4u, 16u}) {
        EXPECT_NE(FntConvFind(1, e), nullptr);
        EXPECT_NE(FntConvFind(4, e), nullptr);
    }
    for (uint32_t e : {0u, 1u, 4u, 8u, 16u, 32u, 64u}) EXPECT_NE(FntConvFind(2, e), nullptr);
    EXPECT_EQ(FntConvFind(1, 1), nullptr);
    EXPECT_EQ(FntConvFind(4, 64), nullptr);
    EXPECT_EQ(FntConvFind(3, 0), nullptr);
    EXPECT_FATAL(Convert(kSpot, 0, {16, 4}), nullptr);  // page narrower than the band
}

}  // namespace
