#include "text/rules/chatrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fatal.h"

namespace {

struct Filtered {
    std::u16string text;
    uint32_t result;
    uint32_t flags;
};

Filtered Filter(const std::u16string& in, int32_t cls, bool allowAll = false, uint32_t n = 122) {
    std::vector<char16_t> out(n, u'?');
    uint32_t flags = 0xFFFF;
    const uint32_t result = GmChatTextFilter(out.data(), in.c_str(), n, cls, allowAll, &flags);
    return {std::u16string(out.data()), result, flags};
}

TEST(ChatRules, ClassesKeepTheirCharacters) {
    const std::u16string western = u"Hi \u00E9\u03A9\u0416\u2026!";  // ASCII, Latin-1, Greek, Cyrillic, ellipsis
    const struct { std::u16string in; int32_t cls; bool allowAll; std::u16string out; uint32_t flags; } cases[] = {
        {western, 0, false, western, 0},
        {u"a\uAC00b", 0, false, u"a#b", 0x08},           // Hangul refused by class 0
        {u"a\uAC00b", 1, false, u"a\uAC00b", 0},          // and kept by class 1
        {u"a\tb", 7, false, u"a#b", 0x02},                // a tab is a control character
        {u"a\u0080b", 7, false, u"a#b", 0x02},            // outside every range
        {u"\u3042\uAC00\u4E00\u0416", 7, false, u"\u3042\uAC00\u4E00\u0416", 0},
        {u"\u0416", 1, false, u"#", 0x08},                // Cyrillic is not Korean
        {u"\u3042\u30A2", 4, false, u"\u3042\u30A2", 0},  // kana in class 4
        {u"\u3105", 3, false, u"\u3105", 0},              // Bopomofo in class 3
        {u"\u3105", 4, false, u"#", 0x08},
        // Ideographs by set: U+56FD is GB 2312 and JIS level 1, U+570B is Big5, KS X 1001, JIS level 2.
        {u"\u56FD", 5, false, u"\u56FD", 0},
        {u"\u56FD", 3, false, u"#", 0x08},
        {u"\u570B", 3, false, u"\u570B", 0},
        {u"\u570B", 1, false, u"\u570B", 0},
        {u"\u56FD", 1, false, u"#", 0x08},
        // U+5070 is Korean beyond KS X 1001 (bit 1) and GBK beyond GB 2312.
        {u"\u5070", 1, false, u"\u5070", 0},
        {u"\u5070", 6, false, u"\u5070", 0},
        {u"\u5070", 3, false, u"#", 0x08},
        {u"\u570B\u56FD", 4, false, u"\u570B\u56FD", 0},
        {u"\u4E02", 6, false, u"\u4E02", 0},              // GBK beyond GB 2312 in class 6
        {u"\u4E02", 4, false, u"#", 0x08},
        {u"\uAC00\u4E02\t", 0, true, u"\uAC00\u4E02#", 0x02},  // allow-all keeps all but controls
        {u"", 0, false, u"", 0},
    };
    for (const auto& c : cases) {
        const Filtered f = Filter(c.in, c.cls, c.allowAll);
        EXPECT_EQ(f.text, c.out) << c.cls;
        EXPECT_EQ(f.flags, c.flags) << c.cls;
        EXPECT_EQ(f.result, c.flags ? 138u : 0u);
    }
}

TEST(ChatRules, OtherClassNumbersActAsClassZero) {
    for (int32_t cls : {9, -2, 8, -1, 1000}) {
        const Filtered f = Filter(u"ok\uAC00\u3042\u0416", cls);
        EXPECT_EQ(f.text, u"ok##\u0416") << cls;
        EXPECT_EQ(f.result, 138u);
        EXPECT_EQ(f.flags, 0x08u);
    }
}

TEST(ChatRules, LengthLimit) {
    Filtered f = Filter(u"abcd", 0, false, 5);
    EXPECT_EQ(f.text, u"abcd");
    EXPECT_EQ(f.result, 0u);
    f = Filter(u"abcde", 0, false, 5);
    EXPECT_EQ(f.text, u"abcd");
    EXPECT_EQ(f.flags, 0x01u);
    EXPECT_EQ(f.result, 138u);
    f = Filter(u"ab\tde", 0, false, 5);
    EXPECT_EQ(f.text, u"ab#d");
    EXPECT_EQ(f.flags, 0x03u);
}

TEST(ChatRules, RepeatedCharactersAreEachJudged) {
    EXPECT_EQ(Filter(u"\uAC00\uAC00a\uAC00", 0).text, u"##a#");
    EXPECT_EQ(Filter(u"\t\t", 7).text, u"##");
}

TEST(ChatRules, MisuseIsFatal) {
    char16_t out[4];
    uint32_t flags;
    EXPECT_FATAL(GmChatTextFilter(nullptr, u"a", 4, 0, false, &flags), nullptr);
    EXPECT_FATAL(GmChatTextFilter(out, nullptr, 4, 0, false, &flags), nullptr);
    EXPECT_FATAL(GmChatTextFilter(out, u"a", 0, 0, false, &flags), nullptr);
    EXPECT_FATAL(GmChatTextFilter(out, u"a", 4, 0, false, nullptr), nullptr);
}

}  // namespace
