// Lengths, searches, comparisons, hashing and single-character rules.
#include <gtest/gtest.h>

#include "base/core/str.h"

// The lengths leave out the terminator and the byte sizes include it: u"abc" is 3 units plus one
// terminator at 2 bytes each, so 8, and an empty wide string still takes 2. The two-byte UTF-8
// form of one letter counts as 2 in the narrow length.
TEST(StrLength, CountsUnitsAndBytes) {
    EXPECT_EQ(StrLenA(""), 0u);
    EXPECT_EQ(StrLenA("h\xC3\xA9"), 3u);
    EXPECT_EQ(StrBytesA("abc"), 4u);
    EXPECT_EQ(StrLen(u""), 0u);
    EXPECT_EQ(StrLen(u"h\u00E9\U0001F600"), 4u);  // a surrogate pair is two units
    EXPECT_EQ(StrBytes(u"abc"), 8u);
    EXPECT_EQ(StrBytes(u""), 2u);
}

TEST(StrFind, CharWithinCountFindsTheTerminatorToo) {
    const char16_t* s = u"abcabc";
    EXPECT_EQ(StrFindCharN(s, u'c', StrNoLimit), s + 2);
    // The count is a number of characters examined, not a last index: 'c' stands at index 2, so a
    // count of 2 stops just before it and 3 reaches it. In the same way the terminator at index 6
    // needs a count of 7.
    EXPECT_EQ(StrFindCharN(s, u'c', 2), nullptr);
    EXPECT_EQ(StrFindCharN(s, u'c', 3), s + 2);
    EXPECT_EQ(StrFindCharN(s, u'\0', 7), s + 6);  // terminator inside the count
    EXPECT_EQ(StrFindCharN(s, u'\0', 6), nullptr);
    EXPECT_EQ(StrFindCharN(s, u'z', StrNoLimit), nullptr);
    // The search ends at the terminator: bytes behind it are never read or matched.
    const char buf[] = {'a', 0, 'x', 0};
    EXPECT_EQ(StrFindCharNA(buf, 'x', 4), nullptr);
    EXPECT_EQ(StrFindCharNA(buf, 0, StrNoLimit), buf + 1);
}

TEST(StrFind, ReverseNeverFindsTheTerminator) {
    const char16_t* w = u"a/b/c";
    EXPECT_EQ(StrFindCharRev(w, u'/'), w + 3);
    // Searching backwards for the zero character gives null, whereas StrFindCharN can return the
    // terminator's position, so the two are not interchangeable for finding the end of a string.
    EXPECT_EQ(StrFindCharRev(w, u'\0'), nullptr);
    EXPECT_EQ(StrFindCharRev(w, u'x'), nullptr);
    const char* n = "a\\b\\c";
    EXPECT_EQ(StrFindCharRevA(n, '\\'), n + 3);
    EXPECT_EQ(StrFindCharRevA(n, 0), nullptr);
}

TEST(StrFind, Substrings) {
    const char16_t* w = u"Hello World";
    EXPECT_EQ(StrStr(w, u""), w);
    EXPECT_EQ(StrStr(w, u"World"), w + 6);
    EXPECT_EQ(StrStr(w, u"world"), nullptr);
    EXPECT_EQ(StrStrI(w, u"wORLD"), w + 6);
    EXPECT_EQ(StrStrI(w, u"Worlds"), nullptr);
    EXPECT_EQ(StrStr(u"aab", u"ab") != nullptr, true);
    const char* n = "aaab";
    // A failed partial match must restart one character further on, not after the matched part. At
    // index 0 the first two letters agree and the third does not, yet the match begins at index 1,
    // inside the part already compared.
    EXPECT_EQ(StrStrA(n, "aab"), n + 1);
    EXPECT_EQ(StrStrIA(n, "AAB"), n + 1);
    EXPECT_EQ(StrStrIA(n, ""), n);
    EXPECT_EQ(StrStrIA("\xC9t\xC9", "\xE9"), nullptr);  // only ASCII folds
}

struct CmpCase {
    const char* a;
    const char* b;
    // Upper bound on the characters compared. With 2, "abc" and "abd" are equal, and with 0 any
    // pair is.
    uint32_t count;
    // Expected results of StrCmpNA and StrCmpINA. They are matched exactly, so the functions must
    // return -1, 0 or 1 and not a raw character difference.
    int cmp, cmpI;
};

// The '[' rows fix the direction of folding: '[' is 0x5B, above 'A' (0x41) but below 'a' (0x61),
// so the case-blind result of -1 against "A" needs folding to lower case.
TEST(StrCmp, NarrowSignedCaseBlindAscii) {
    const CmpCase cases[] = {
        {"abc", "abc", StrNoLimit, 0, 0},
        {"abc", "abd", StrNoLimit, -1, -1},
        {"abd", "abc", StrNoLimit, 1, 1},
        {"abc", "abd", 2, 0, 0},
        {"ABC", "abd", 2, -1, 0},
        {"ABC", "abd", StrNoLimit, -1, -1},
        {"ab", "abc", StrNoLimit, -1, -1},
        {"abc", "ab", StrNoLimit, 1, 1},
        {"abc", "xyz", 0, 0, 0},
        {"\xE9", "a", StrNoLimit, -1, -1},  // bytes above 0x7F are negative
        {"[", "a", StrNoLimit, -1, -1},
        {"[", "A", StrNoLimit, 1, -1},  // folding decides the order
    };
    for (const CmpCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(StrCmpNA(c.a, c.b, c.count), c.cmp);
        EXPECT_EQ(StrCmpINA(c.a, c.b, c.count), c.cmpI);
    }
}

TEST(StrCmp, WideUnsigned) {
    // The same character code orders the other way in the narrow test: as an unsigned unit 0xE9 is
    // above 'a' (0x61), while as a signed byte it is negative.
    EXPECT_EQ(StrCmpN(u"\u00E9", u"a", StrNoLimit), 1);
    EXPECT_EQ(StrCmpN(u"\uFFFF", u"\u0001", StrNoLimit), 1);
    EXPECT_EQ(StrCmpIN(u"ABC", u"abd", 2), 0);
    EXPECT_EQ(StrCmpIN(u"ABC", u"abd", StrNoLimit), -1);
    EXPECT_EQ(StrCmpIN(u"\u00C9", u"\u00E9", StrNoLimit), -1);
    EXPECT_EQ(StrCmpN(u"same", u"same", StrNoLimit), 0);
    EXPECT_EQ(StrCmpN(u"", u"a", StrNoLimit), -1);
}

// Reference values: the empty string, and hashes that other data stores (template
// tags, fix-up tag names) so the function must reproduce them exactly.
TEST(StrHash, Constants) {
    EXPECT_EQ(StrHashInitResult, 0x325D1EAEu);
    EXPECT_EQ(StrHashInitState, 0xE2C15C9Du);
    EXPECT_EQ(StrHashInitAccum, 0x2170A28Au);
    EXPECT_EQ(StrHashTable[0], 0x92B9A528u);
    EXPECT_EQ(StrHashTable[15], 0x5056AF4Fu);
    // 844963502 is 0x325D1EAE, the value of StrHashInitResult: with no characters to mix in, or a
    // count of 0, the hash is that constant.
    EXPECT_EQ(StrHash(u"", StrNoLimit), 844963502u);
    EXPECT_EQ(StrHashA("", StrNoLimit), 844963502u);
    EXPECT_EQ(StrHashI(u"", StrNoLimit), 844963502u);
    EXPECT_EQ(StrHash(u"abc", 0), 844963502u);
}

TEST(StrHash, KnownValues) {
    struct Known {
        const char16_t* text;
        uint32_t hashI;
    };
    const Known known[] = {
        {u"num1%", 1479139477}, {u"num2%", 2090467940}, {u"num3%", 0xA8306315}, {u"num4%", 2102788450},
        {u"num5%", 615087783},  {u"num6%", 0xA9970028}, {u"str1%", 0x91B35395}, {u"STR2%", 0xEE949334},
        {u"str3%", 288511587},  {u"proper", 0x0C5AEFEC}, {u"the", 0xC067241E},  {u"f:\"", 0x81FF8DB2},
    };
    for (const Known& k : known) EXPECT_EQ(StrHashI(k.text, StrNoLimit), k.hashI);
    EXPECT_EQ(StrHash(u"A", StrNoLimit), 0x5B0236BFu);
    EXPECT_EQ(StrHash(u"abc", StrNoLimit), 0x34EA71C8u);
    EXPECT_EQ(StrHash(u"ABC", StrNoLimit), 0x34EA7428u);
    EXPECT_EQ(StrHash(u"\u20AC", StrNoLimit), 0xFAF29D81u);
    EXPECT_EQ(StrHash(u"\u00E9", StrNoLimit), 0x6F0D9DBDu);
    EXPECT_EQ(StrHashA("\xE9", StrNoLimit), 0x0367A4BDu);  // enters sign-extended
    EXPECT_EQ(StrHashA("abc", StrNoLimit), StrHash(u"abc", StrNoLimit));
}

TEST(StrHash, CountAndCase) {
    EXPECT_EQ(StrHash(u"abcdef", 3), StrHash(u"abc", StrNoLimit));
    EXPECT_EQ(StrHashI(u"num1%xyz", 5), 1479139477u);
    EXPECT_EQ(StrHash(u"ABC", StrNoLimit), StrHashI(u"ABC", StrNoLimit));
    EXPECT_NE(StrHash(u"abc", StrNoLimit), StrHashI(u"abc", StrNoLimit));
    // The case-blind hash folds ASCII to upper case, the opposite of the case-blind comparison.
    // Folding to lower case here would change the stored values in KnownValues.
    EXPECT_EQ(StrHashI(u"aBc", StrNoLimit), StrHash(u"ABC", StrNoLimit));
    EXPECT_NE(StrHashI(u"\u00E9", StrNoLimit), StrHashI(u"\u00C9", StrNoLimit));
}

TEST(StrChars, HexDigitAndLatin1Lower) {
    EXPECT_EQ(HexDigit(0), '0');
    EXPECT_EQ(HexDigit(10), 'A');
    // Just the low four bits choose the digit: 0x1F gives 15, hence 'F', and 0xFFFFFFF9 gives 9,
    // so callers need not mask a shifted value first.
    EXPECT_EQ(HexDigit(0x1F), 'F');
    EXPECT_EQ(HexDigit(0xFFFFFFF9), '9');
    const struct {
        char16_t in, out;
    } cases[] = {
        {u'A', u'a'}, {u'Z', u'z'}, {u'a', u'a'}, {u'@', u'@'}, {u'[', u'['}, {0xBF, 0xBF},
        {0xC0, 0xE0}, {0xD6, 0xF6}, {0xD7, 0xD7}, {0xD8, 0xD8}, {0xD9, 0xF9}, {0xDD, 0xFD},
        {0xDE, 0xDE}, {0xDF, 0xDF}, {0x100, 0x100}, {0x0410, 0x0410},
    };
    for (const auto& c : cases) EXPECT_EQ(CharToLowerLatin1(c.in), c.out) << int(c.in);
}
