// Text styles as given.
#include <gtest/gtest.h>

#include <string>

#include "support/fatal.h"
#include "text/txtstyle/consttxtstyle.h"

namespace {

// Compares the whole style table, row by row, with the expected values, then checks how a row's
// colour is packed into one 32-bit number. The index passed in must equal the id stored in the
// row, and an index past the last row is fatal.
TEST(ConstTxtStyle, GivenRows) {
    const struct {
        uint32_t fontStyle, flags, r, g, b;
        const char16_t* name;
    } want[] = {
        {0, 0, 240, 240, 240, u"Body"}, {1, 0, 255, 255, 255, u"Emphasis"}, {0, 0, 180, 180, 180, u"Deemphasis"},
        {0, 66, 255, 234, 184, u""},    {0, 66, 160, 160, 160, u""},        {0, 66, 255, 245, 223, u""},
        {2, 64, 255, 241, 215, u""},    {3, 64, 255, 245, 223, u"Header1"}, {4, 64, 255, 234, 184, u"Header2"},
        {6, 16, 235, 215, 160, u"BannerSub"}, {7, 16, 255, 235, 180, u""}, {5, 64, 240, 240, 240, u""},
        {0, 0, 15, 15, 15, u""},        {3, 0, 0, 10, 32, u""},             {4, 0, 0, 21, 71, u""},
    };
    for (uint32_t i = 0; i < ConstTextStyleCount; ++i) {
        const TextStyleRow* s = ConstGetTextStyle(i);
        EXPECT_EQ(s->id, i);
        EXPECT_EQ(s->fontStyle, want[i].fontStyle);
        EXPECT_EQ(s->flags, want[i].flags);
        EXPECT_EQ(s->red, want[i].r);
        EXPECT_EQ(s->green, want[i].g);
        EXPECT_EQ(s->blue, want[i].b);
        // Compares the characters, not the pointers. A style without a name holds an empty string,
        // since a null could not be turned into a std::u16string.
        EXPECT_EQ(std::u16string(s->name), want[i].name);
    }
    // Row 3 is 255, 234, 184, or FF EA B8, below an alpha of FF.
    EXPECT_EQ(ConstTextStyleArgb(3), 0xFFFFEAB8u);
    const uint32_t argb = ConstTextStyleArgb(14);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&argb);
    EXPECT_EQ(bytes[0], 71);  // blue, green, red, alpha in memory
    EXPECT_EQ(bytes[1], 21);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 255);
    EXPECT_FATAL(ConstGetTextStyle(15), "");
}

}  // namespace
