// Bounded copies and appends, duplicates and the UTF-8 encoder: every writer stays
// inside its size and leaves a terminated string whenever the size is above 0.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/core/mem.h"
#include "base/core/str.h"

namespace {

// A buffer with guard bytes on both sides, to see any write outside the size.
template <class C>
struct Guarded {
    static constexpr C kGuard = C(0x5A);
    std::vector<C> raw;
    uint32_t size;
    explicit Guarded(uint32_t n, C fill = C('#')) : raw(4, kGuard), size(n) {
        raw.insert(raw.end(), n, fill);
        raw.insert(raw.end(), 4, kGuard);
    }
    C* data() { return raw.data() + 4; }
    bool GuardsIntact() const {
        for (uint32_t i = 0; i < 4; ++i)
            if (raw[i] != kGuard || raw[4 + size + i] != kGuard) return false;
        return true;
    }
};

}  // namespace

struct CopyCase {
    const char16_t* src;
    uint32_t size;
    const char16_t* want;  // null: nothing written
    uint32_t copied;
};

TEST(StrCopy, AlwaysTerminatesWithinSize) {
    const CopyCase cases[] = {
        {u"hello", 0, nullptr, 0}, {u"hello", 1, u"", 0},        {u"hello", 3, u"he", 2},
        {u"hello", 5, u"hell", 4}, {u"hello", 6, u"hello", 5},   {u"hello", 64, u"hello", 5},
        {u"", 4, u"", 0},
    };
    for (const CopyCase& c : cases) {
        Guarded<char16_t> g(c.size);
        EXPECT_EQ(StrCopyCount(g.data(), c.src, c.size), c.copied);
        EXPECT_TRUE(g.GuardsIntact());
        if (c.want) {
            EXPECT_EQ(std::u16string(g.data()), c.want);
        } else {
            EXPECT_EQ(g.raw[4], g.kGuard);  // size 0 wrote nothing at all
        }

        Guarded<char16_t> g2(c.size);
        EXPECT_EQ(StrCopy(g2.data(), c.src, c.size), g2.data());
        EXPECT_TRUE(g2.GuardsIntact());
        if (c.want) {
            EXPECT_EQ(std::u16string(g2.data()), c.want);
        }
    }
    Guarded<char> n(4);
    StrCopyA(n.data(), "abcdef", 4);
    EXPECT_STREQ(n.data(), "abc");
    EXPECT_TRUE(n.GuardsIntact());
    Guarded<char> none(0);
    StrCopyA(none.data(), "abc", 0);
    EXPECT_TRUE(none.GuardsIntact());
}

TEST(StrCopy, LowerFoldsAsciiOnly) {
    char16_t buf[8];
    StrCopyLower(buf, u"AbC\u00C9xYZ!", 8);
    EXPECT_EQ(std::u16string(buf), u"abc\u00C9xyz");
    char16_t s[] = u"HELLO";
    StrToLowerN(s, 3);  // at most count - 1 characters
    EXPECT_EQ(std::u16string(s), u"heLLO");
    StrToLowerN(s, 0);
    EXPECT_EQ(std::u16string(s), u"heLLO");
    StrToLowerN(s, StrNoLimit);
    EXPECT_EQ(std::u16string(s), u"hello");
}

struct AppendCase {
    const char* dst;
    const char* src;
    uint32_t size;
    const char* want;
};

TEST(StrAppend, TerminatesAndReturnsTheEnd) {
    const AppendCase cases[] = {
        {"ab", "cd", 8, "abcd"},   {"ab", "cdefgh", 5, "abcd"}, {"ab", "cd", 3, "ab"},
        {"", "xyz", 2, "x"},       {"abc", "", 8, "abc"},       {"ab", "c", 4, "abc"},
    };
    for (const AppendCase& c : cases) {
        Guarded<char> g(c.size);
        memcpy(g.data(), c.dst, strlen(c.dst) + 1);
        char* end = StrAppendA(g.data(), c.src, c.size);
        EXPECT_STREQ(g.data(), c.want);
        EXPECT_EQ(end, g.data() + strlen(c.want));
        EXPECT_EQ(*end, 0);
        EXPECT_TRUE(g.GuardsIntact());
    }
}

TEST(StrAppend, UnterminatedDestinationIsCut) {
    Guarded<char> g(6, 'x');  // six bytes without a terminator
    char* end = StrAppendA(g.data(), "abc", 6);
    EXPECT_EQ(end, g.data() + 5);
    EXPECT_STREQ(g.data(), "xxxxx");
    EXPECT_TRUE(g.GuardsIntact());

    Guarded<char16_t> w(4, u'x');
    EXPECT_EQ(StrAppend(w.data(), u"abc", 4), w.data() + 3);
    EXPECT_EQ(std::u16string(w.data()), u"xxx");
    EXPECT_TRUE(w.GuardsIntact());

    Guarded<char16_t> zero(0);
    EXPECT_EQ(StrAppend(zero.data(), u"abc", 0), zero.data());
    EXPECT_TRUE(zero.GuardsIntact());
}

TEST(StrDup, CopiesIntoOwnBlock) {
    char16_t* w = StrDup(u"wide \u20AC");
    EXPECT_EQ(std::u16string(w), u"wide \u20AC");
    EXPECT_GE(MemSize(w), 14u);
    MemFree(w);
    char* n = StrDupA("");
    EXPECT_STREQ(n, "");
    MemFree(n);
}

struct Utf8Case {
    const char16_t* src;
    uint32_t size;
    const char* want;
};

TEST(StrUtf8, WholeSequencesOnly) {
    const Utf8Case cases[] = {
        {u"\u20AC", 3, ""},
        {u"\u20AC", 4, "\xE2\x82\xAC"},
        {u"a\u00E9", 3, "a"},
        {u"a\u00E9", 4, "a\xC3\xA9"},
        {u"abc", 0, nullptr},
        {u"abc", 1, ""},
        {u"\u007F\u0080\u07FF\u0800\uFFFF", 64, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        // A surrogate pair is one character of four bytes; it is never split.
        {u"\U0001F600", 5, "\xF0\x9F\x98\x80"},
        {u"\U0001F600", 4, ""},
        // A lone surrogate is still carried through, as three bytes of its own.
        {u"\xD800x", 8, "\xED\xA0\x80x"},
        {u"\xDC00\xD800", 8, "\xED\xB0\x80\xED\xA0\x80"},
    };
    for (const Utf8Case& c : cases) {
        Guarded<char> g(c.size);
        const uint32_t n = StrToUtf8(g.data(), c.src, c.size);
        EXPECT_TRUE(g.GuardsIntact());
        if (!c.want) {
            EXPECT_EQ(n, 0u);
            continue;
        }
        EXPECT_EQ(n, strlen(c.want));
        EXPECT_STREQ(g.data(), c.want);
    }
    EXPECT_EQ(StrUtf8Size(u"abc"), 10u);
    EXPECT_EQ(StrUtf8Size(u""), 1u);
}

// Random units, surrogates included, into every small size: the result must be
// terminated, inside the size, no longer than StrUtf8Size promises, and a prefix of
// the encoding into a large buffer.
TEST(StrUtf8, FuzzSizes) {
    std::mt19937 rng(104);
    const char16_t alphabet[] = {u'a', 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF};
    for (int round = 0; round < 400; ++round) {
        std::u16string s(rng() % 12, u'a');
        for (char16_t& c : s) c = rng() % 3 ? alphabet[rng() % 12] : char16_t(1 + rng() % 0xFFFF);
        std::vector<char> full(StrUtf8Size(s.c_str()));
        const uint32_t fullLen = StrToUtf8(full.data(), s.c_str(), uint32_t(full.size()));
        ASSERT_LT(fullLen, full.size());
        for (uint32_t size = 0; size < fullLen + 2; ++size) {
            Guarded<char> g(size);
            const uint32_t n = StrToUtf8(g.data(), s.c_str(), size);
            ASSERT_TRUE(g.GuardsIntact());
            if (size == 0) continue;
            ASSERT_LT(n, size);
            ASSERT_EQ(g.data()[n], 0);
            ASSERT_EQ(memcmp(g.data(), full.data(), n), 0);
        }
    }
}
