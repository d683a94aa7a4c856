/*
 * Checks the conversions between UTF-16 and narrow text, in the ANSI code page and in UTF-8. The
 * size passed is the destination's room in its own elements, terminator included, and the result
 * is the count written without the terminator. Fixed cases pin the cutting, the byte mapping and
 * the misuse checks, and a random run with a fixed seed then tests the bounds in both directions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/os/osstr.h"
#include "support/fatal.h"

namespace {

using U16 = std::u16string;

TEST(OsStr, NarrowingCutsToSizeAndCounts) {
    char out[6];
    EXPECT_EQ(OsToNarrow(out, u"abcdefghij", sizeof(out)), 5u);
    EXPECT_STREQ(out, "abcde");
    EXPECT_EQ(OsToNarrow(out, u"", sizeof(out)), 0u);
    EXPECT_STREQ(out, "");
    char16_t wide[6];
    EXPECT_EQ(OsToWide(wide, "abcdefghij", 6), 5u);
    EXPECT_EQ(U16(wide), u"abcde");
}

TEST(OsStr, AnsiIsWindows1252ByTable) {
    char out[16];
    // Euro sign, curly quotes, e acute, a character outside the code page, and a pair.
    EXPECT_EQ(OsToNarrow(out, u"\u20AC\u201C\u00E9\u4E2D\U0001F600", sizeof(out)), 5u);
    // Six UTF-16 units give five bytes, because the surrogate pair becomes one question mark, not
    // two.
    EXPECT_EQ(std::string(out), "\x80\x93\xE9??");

    // Every byte survives a round trip, the five undefined ones included.
    char all[256];
    // Byte b sits at index b - 1. Zero is left out because it would end the string at once.
    for (int i = 1; i < 256; ++i) all[i - 1] = char(i);
    all[255] = 0;
    char16_t wide[256];
    EXPECT_EQ(OsToWide(wide, all, 256), 255u);
    EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
    EXPECT_EQ(wide[0x9F - 1], u'\u0178');
    EXPECT_EQ(wide[0x81 - 1], u'\u0081');
    char back[256];
    EXPECT_EQ(OsToNarrow(back, wide, sizeof(back)), 255u);
    EXPECT_EQ(std::memcmp(back, all, 256), 0);
}

TEST(OsStr, Utf8CodePage) {
    char out[16];
    EXPECT_EQ(OsWideToCodePage(out, u"\u00E9\u20AC", sizeof(out), OsCodePageUtf8), 5u);
    EXPECT_EQ(std::string(out), "\xC3\xA9\xE2\x82\xAC");
    // Whole sequences only: the euro sign's three bytes do not fit after the e acute.
    char small[5];
    // The e acute takes two bytes, so the euro sign would need 2 + 3 + 1 = 6 bytes and only five
    // are there.
    EXPECT_EQ(OsWideToCodePage(small, u"\u00E9\u20AC", sizeof(small), OsCodePageUtf8), 2u);
    char16_t wide[8];
    EXPECT_EQ(OsCodePageToWide(wide, "\xC3\xA9x", 8, OsCodePageUtf8), 2u);
    EXPECT_EQ(U16(wide), u"\u00E9x");
    EXPECT_EQ(OsCodePageToWide(wide, "abc", 8, 437), 0u);  // a code page this layer lacks
    EXPECT_EQ(wide[0], 0);
}

TEST(OsStr, MisuseIsFatal) {
    char out[4];
    char16_t wide[4];
    EXPECT_FATAL(OsToNarrow(nullptr, u"a", 4), nullptr);
    EXPECT_FATAL(OsToNarrow(out, u"a", 0xFFFFFFFF), nullptr);
    EXPECT_FATAL(OsToWide(wide, "a", 0), nullptr);
}

TEST(OsStr, RandomTextNeverOverflows) {
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        char16_t text[40];
        const int length = int(random() % 39);
        // Units run from 1 to 0xFFFF, so unpaired surrogates occur but no early terminator does.
        for (int i = 0; i < length; ++i) text[i] = char16_t(1 + random() % 0xFFFF);
        text[length] = 0;
        const uint32_t size = 1 + random() % 20;
        char out[24];
        std::memset(out, 0x55, sizeof(out));
        const uint32_t codePage = (round & 1) ? OsCodePageUtf8 : OsCodePageAnsi;
        const uint32_t n = OsWideToCodePage(out, text, size, codePage);
        ASSERT_LT(n, size);
        ASSERT_EQ(out[n], 0);
        // The size is at most 20, so this guard byte lies inside the 24-byte buffer and changes if
        // the conversion writes one byte too many.
        ASSERT_EQ(out[size], 0x55);
        char16_t back[24];
        const uint32_t m = OsCodePageToWide(back, out, size, codePage);
        ASSERT_LT(m, size);
    }
}

}  // namespace
