// The printf family: conversions, the narrow/wide string swap and the truncation rule
// of fixed buffers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "base/core/str.h"

namespace {

std::string FmtA(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    const uint32_t n = StrVPrintfA(buf, sizeof buf, format, args);
    va_end(args);
    EXPECT_EQ(n, strlen(buf));
    return buf;
}

std::u16string Fmt(const char16_t* format, ...) {
    char16_t buf[512];
    va_list args;
    va_start(args, format);
    const uint32_t n = StrVPrintf(buf, 512, format, args);
    va_end(args);
    EXPECT_EQ(n, StrLen(buf));
    return buf;
}

}  // namespace

// The integer conversions agree with the C library's for every flag combination.
TEST(StrPrintf, IntegersMatchTheCLibrary) {
    const char* formats[] = {"%d",   "%5d",  "%-5d|", "%05d", "%+d",  "% d",  "%.3d", "%8.3d", "%-8.3d|", "%.0d",
                             "%x",   "%#x",  "%#X",   "%#o",  "%o",   "%#.0o", "%u",  "%08X",  "%#010x",  "%i",
                             "%+.0d", "%-+6d|", "%06.2d", "% 05d"};
    const int values[] = {0, 1, -1, 42, -42, 255, 1000000, INT_MAX, INT_MIN};
    for (const char* f : formats) {
        for (int v : values) {
            char want[64];
            snprintf(want, sizeof want, f, v);
            EXPECT_EQ(FmtA(f, v), want) << f << " " << v;
        }
    }
}

TEST(StrPrintf, LengthModifiers) {
    EXPECT_EQ(FmtA("%hhd %hd %hu", 300, 70000, 70000), "44 4464 4464");
    EXPECT_EQ(FmtA("%lld %llx", -1234567890123LL, 0xFFFFFFFFFFULL), "-1234567890123 ffffffffff");
    EXPECT_EQ(FmtA("%I64d %I64X %I32u", INT64_MIN, uint64_t(0xABCDEF0123ULL), 7u),
              "-9223372036854775808 ABCDEF0123 7");
    EXPECT_EQ(FmtA("%zu %ld", size_t(12345678901ULL), -5L), "12345678901 -5");
    EXPECT_EQ(FmtA("%p", reinterpret_cast<void*>(0xDEADBEEF)), "00000000DEADBEEF");
}

TEST(StrPrintf, FloatsMatchTheCLibrary) {
    const char* formats[] = {"%f", "%.2f", "%10.3f", "%-10.1f|", "%010.2f", "%+e", "%E", "%g", "%.3g", "%#g", "%a", "%012a"};
    const double values[] = {0.0, 1.5, -2.25, 1e10, 3.14159265, -0.0};
    for (const char* f : formats) {
        for (double v : values) {
            char want[64];
            snprintf(want, sizeof want, f, v);
            EXPECT_EQ(FmtA(f, v), want) << f << " " << v;
        }
    }
    EXPECT_EQ(FmtA("%08f|%-8f|", 1.0 / 0.0, -1.0 / 0.0), "     inf|-inf    |");
    EXPECT_EQ(FmtA("%Lf", 2.5L), "2.500000");
    std::string wide = FmtA("%.100f", 1.0);
    EXPECT_EQ(wide.size(), 102u);
}

TEST(StrPrintf, NarrowAndWideStringsSwapWithTheFormat) {
    // Narrow format: %s narrow, %S wide (written as UTF-8).
    EXPECT_EQ(FmtA("[%s|%S]", "n", u"w\u20AC"), "[n|w\xE2\x82\xAC]");
    EXPECT_EQ(FmtA("[%hs|%ls|%ws]", "n", u"l", u"w"), "[n|l|w]");
    // Wide format: %s wide, %S narrow (read as UTF-8).
    EXPECT_EQ(Fmt(u"[%s|%S]", u"w\u20AC", "n\xC3\xA9"), u"[w\u20AC|n\u00E9]");
    EXPECT_EQ(Fmt(u"[%hs|%ls]", "n", u"l"), u"[n|l]");
    // Bytes that are not UTF-8 are kept as Latin-1.
    EXPECT_EQ(Fmt(u"%S", "caf\xE9!"), u"caf\u00E9!");
    EXPECT_EQ(Fmt(u"%S", "\xE2\x82"), u"\u00E2\u0082");
    // Characters follow the same rule.
    EXPECT_EQ(FmtA("%c%C", 'a', u'\u00E9'), "a\xC3\xA9");
    EXPECT_EQ(Fmt(u"%c%C", u'\u20AC', 'b'), u"\u20ACb");
    // A surrogate pair stays one character in either direction.
    EXPECT_EQ(FmtA("%S", u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Fmt(u"%S", "\xF0\x9F\x98\x80"), u"\U0001F600");
}

TEST(StrPrintf, StringWidthAndPrecision) {
    EXPECT_EQ(FmtA("[%5s|%-5s|%.2s|%*.*s]", "ab", "ab", "abc", 4, 1, "xyz"), "[   ab|ab   |ab|   x]");
    // Precision counts output characters and never splits a sequence.
    EXPECT_EQ(FmtA("[%.2S|%.3S|%4S]", u"\u00E9\u00E9", u"\u00E9\u00E9", u"\u00E9"), "[\xC3\xA9|\xC3\xA9|  \xC3\xA9]");
    EXPECT_EQ(Fmt(u"[%.1S|%3S]", "\xC3\xA9x", "\xC3\xA9"), u"[\u00E9|  \u00E9]");
    EXPECT_EQ(Fmt(u"[%.1s|%.2s]", u"\U0001F600", u"\U0001F600"), u"[|\U0001F600]");
    EXPECT_EQ(FmtA("%s|%S", static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr)), "(null)|(null)");
}

TEST(StrPrintf, OddSpecifications) {
    EXPECT_EQ(FmtA("100%%"), "100%");
    EXPECT_EQ(FmtA("%y|%d", 5), "%y|5");  // shown as written; no argument taken
    EXPECT_EQ(FmtA("trail%"), "trail%");
    EXPECT_EQ(FmtA("trail%-5"), "trail%-5");
    int target = 77;
    EXPECT_EQ(FmtA("ab%ncd%d", &target, 9), "abcd9");
    EXPECT_EQ(target, 77);  // "%n" never writes
    EXPECT_EQ(FmtA("%*d|%-*d|", -4, 1, 3, 2), "1   |2  |");
    EXPECT_EQ(FmtA("%.*d", -1, 7), "7");
    EXPECT_EQ(Fmt(u"\u00E9%d\u20AC", 3), u"\u00E93\u20AC");
    EXPECT_EQ(Fmt(u"%#x %5.1f", 255u, 2.25), u"0xff   2.2");
}

struct TruncCase {
    uint32_t size;
    uint32_t ret;
    const char* text;  // null: nothing written
};

// The text is "abcdef" (6 characters).
TEST(StrPrintf, FixedBufferTruncatesSilently) {
    const TruncCase cases[] = {
        {0, 0, nullptr}, {1, 0, ""}, {2, 1, "a"}, {6, 5, "abcde"}, {7, 6, "abcdef"}, {20, 6, "abcdef"},
    };
    for (const TruncCase& c : cases) {
        std::vector<char> buf(c.size + 2, '#');
        EXPECT_EQ(StrPrintfA(buf.data(), c.size, "%s%s", "abc", "def"), c.ret) << c.size;
        EXPECT_EQ(buf[c.size], '#');  // nothing written past the size
        if (c.text) {
            EXPECT_STREQ(buf.data(), c.text);
        } else {
            EXPECT_EQ(buf[0], '#');
        }

        std::vector<char16_t> wbuf(c.size + 2, u'#');
        EXPECT_EQ(StrPrintf(wbuf.data(), c.size, u"%s%d", u"abcde", 7), c.ret);
        EXPECT_EQ(wbuf[c.size], u'#');
        if (c.text) {
            EXPECT_EQ(std::u16string(wbuf.data()).size(), c.ret);
        }
    }
    // A long padded field never needs room of its own size.
    char small[8];
    EXPECT_EQ(StrPrintfA(small, sizeof small, "%2000000000d", 1), 7u);
    EXPECT_STREQ(small, "       ");
}

TEST(StrAppendPrintf, KeepsOneTerminatorAtTheEnd) {
    TArray<char> text;
    EXPECT_EQ(StrAppendPrintfA(&text, "%s=%d", "a", 1), 3u);
    EXPECT_EQ(text.Count(), 4u);
    EXPECT_STREQ(text.Data(), "a=1");
    EXPECT_EQ(StrAppendPrintfA(&text, ", %S", u"b\u00E9"), 5u);
    EXPECT_EQ(text.Count(), 9u);
    EXPECT_STREQ(text.Data(), "a=1, b\xC3\xA9");
    EXPECT_EQ(StrAppendPrintfA(&text, ""), 0u);
    EXPECT_EQ(text.Count(), 9u);

    // Text that does not end in a terminator is kept whole.
    TArray<char> raw;
    raw.Add('x');
    StrAppendPrintfA(&raw, "%c", 'y');
    EXPECT_EQ(raw.Count(), 3u);
    EXPECT_STREQ(raw.Data(), "xy");

    TArray<char16_t> wide;
    StrAppendPrintf(&wide, u"%s", u"\u20AC");
    StrAppendPrintf(&wide, u"%S%d", "n", 2);
    EXPECT_EQ(wide.Count(), 4u);
    EXPECT_EQ(std::u16string(wide.Data()), u"\u20ACn2");
}

// Lengths around the window sizes: the window grows 128, 256, 512... until the text
// fits below it, so 127 fits the first window and 128 needs the second; the array
// takes each window in turn by its growth rule (step 256 for bytes).
TEST(StrAppendPrintf, GrowsUntilTheTextFits) {
    const struct {
        uint32_t prefix, len, capacity;
    } cases[] = {{0, 127, 128}, {0, 128, 256}, {0, 300, 512}, {10, 5000, 8448}, {200, 10, 512}};
    for (const auto& c : cases) {
        TArray<char> text;
        std::string want(c.prefix, 'p');
        if (c.prefix) StrAppendPrintfA(&text, "%s", want.c_str());
        const std::string body(c.len, 'x');
        EXPECT_EQ(StrAppendPrintfA(&text, "%s", body.c_str()), c.len);
        want += body;
        EXPECT_EQ(text.Count(), want.size() + 1);
        EXPECT_EQ(std::string(text.Data()), want);
        EXPECT_EQ(text.Capacity(), c.capacity) << c.prefix << "+" << c.len;
    }
    TArray<char16_t> wide;
    StrAppendPrintf(&wide, u"%0300d", 7);
    EXPECT_EQ(wide.Count(), 301u);
    EXPECT_EQ(wide[299], u'7');
}

TEST(StrPrintf, ZeroCharacterIsWrittenAndCounted) {
    char buf[8];
    EXPECT_EQ(StrPrintfA(buf, sizeof buf, "a%cb|%-3c|", 0, 'x'), 7u);
    EXPECT_EQ(std::string(buf, 7), std::string("a\0b|x  ", 7));
}
