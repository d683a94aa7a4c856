// Number parsing and the tokenizer, which both read text from outside.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/containers/array.h"
#include "base/core/str.h"
#include "support/fatal.h"

namespace {

// Lets one narrow table drive the wide parsers too. The unsigned char step keeps a byte such as
// 0xE9 at 0x00E9 instead of sign-extending it.
std::u16string Widen(const char* s) {
    std::u16string w;
    for (; *s; ++s) w.push_back(char16_t(static_cast<unsigned char>(*s)));
    return w;
}

}  // namespace

struct IntCase {
    const char* text;
    int32_t value;
    int used;  // characters taken
};

// The text picks the base: a 0x prefix means hexadecimal and a leading 0 octal. So 09 yields 0 and
// takes one character, as 9 is no octal digit, and 0xg falls back to the lone 0. Blanks and a sign
// count as used only if a digit follows: "  -17x" uses 5, "-" uses 0. Values out of range clamp to
// the int32 limits, yet the remaining digits are consumed.
TEST(StrParse, IntBaseFromPrefix) {
    const IntCase cases[] = {
        {"42", 42, 2},          {"  -17x", -17, 5},      {"+8", 8, 2},           {"0x1F", 31, 4},
        {"0X1fg", 31, 4},       {"010", 8, 3},           {"09", 0, 1},           {"0", 0, 1},
        {"0x", 0, 1},           {"0xg", 0, 1},           {"", 0, 0},             {"abc", 0, 0},
        {"-", 0, 0},            {"  ", 0, 0},            {"2147483647", INT32_MAX, 10},
        {"2147483648", INT32_MAX, 10},                   {"-2147483648", INT32_MIN, 11},
        {"-99999999999999999999", INT32_MIN, 21},        {"\t\n12", 12, 4},
    };
    for (const IntCase& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(StrToIntA(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.used) << c.text;
        const std::u16string w = Widen(c.text);
        const char16_t* wend = nullptr;
        EXPECT_EQ(StrToInt(w.c_str(), &wend), c.value) << c.text;
        EXPECT_EQ(wend - w.c_str(), c.used) << c.text;
    }
    EXPECT_EQ(StrToIntA("123", nullptr), 123);
    EXPECT_EQ(StrToInt(u"\uFF11", nullptr), 0);  // only ASCII digits count
}

struct UIntCase {
    const char* text;
    uint32_t base;
    uint32_t value;
    int used;
};

// Base 0 chooses by prefix, base 16 tolerates a 0x prefix, and base 10 stops at the x. In base 8,
// 778 gives 7 * 8 + 7 = 63 and leaves the 8. Too large a value clamps to UINT32_MAX, whereas -1
// reaches the same number by wrapping. Bases 1 and 37 are invalid: the result is 0 and nothing is
// used.
TEST(StrParse, UnsignedExplicitBase) {
    const UIntCase cases[] = {
        {"ff", 16, 255, 2},          {"0xff", 16, 255, 4},        {"0xff", 10, 0, 1},
        {"777", 8, 511, 3},          {"778", 8, 63, 2},           {"z", 36, 35, 1},
        {"101", 2, 5, 3},            {"0x10", 0, 16, 4},          {"017", 0, 15, 3},
        {"4294967295", 10, UINT32_MAX, 10},                       {"4294967296", 10, UINT32_MAX, 10},
        {"-1", 10, UINT32_MAX, 2},   {"12", 1, 0, 0},             {"12", 37, 0, 0},
    };
    for (const UIntCase& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(StrToUIntA(c.text, &end, c.base), c.value) << c.text << " base " << c.base;
        EXPECT_EQ(end - c.text, c.used) << c.text;
        const std::u16string w = Widen(c.text);
        const char16_t* wend = nullptr;
        EXPECT_EQ(StrToUInt(w.c_str(), &wend, c.base), c.value);
        EXPECT_EQ(wend - w.c_str(), c.used);
    }
}

// Parsing stops at the first character that cannot extend the number: 1,5 gives 1, and 1e gives 1
// with the e left unread because no exponent digits follow. Text without a number gives 0 and uses
// nothing.
TEST(StrParse, Float) {
    const struct {
        const char16_t* text;
        double value;
        int used;
    } cases[] = {
        {u"1.5", 1.5, 3},       {u"  -2.5e2x", -250.0, 8}, {u"3.", 3.0, 2},  {u".25", 0.25, 3},
        {u"1,5", 1.0, 1},       {u"abc", 0.0, 0},          {u"", 0.0, 0},    {u"0x10", 16.0, 4},
        {u"7\u00E9", 7.0, 1},  {u"1e", 1.0, 1},
    };
    for (const auto& c : cases) {
        const char16_t* end = nullptr;
        EXPECT_DOUBLE_EQ(StrToFloat(c.text, &end), c.value);
        EXPECT_EQ(end - c.text, c.used);
    }
    EXPECT_TRUE(std::isinf(StrToFloat(u"inf", nullptr)));
    // NaN is unequal to itself, so comparing it with an expected value could not work.
    EXPECT_TRUE(std::isnan(StrToFloat(u"nan", nullptr)));
}

namespace {

// Collects tokens until the tokenizer reports none, by which time the cursor must be on the
// terminator. The extra element past size is a sentinel that shows a write beyond the limit.
std::vector<std::u16string> TokenizeAll(const char16_t* text, const char16_t* seps, uint32_t size = 64) {
    std::vector<std::u16string> tokens;
    const char16_t* cursor = text;
    std::vector<char16_t> out(size + 1, u'#');
    while (StrTokenize(&cursor, out.data(), size, seps)) {
        EXPECT_EQ(out[size], u'#');
        // With size 0 no terminator is written to out, so building a string from it would run off
        // the buffer.
        tokens.push_back(size ? std::u16string(out.data()) : u"");
    }
    EXPECT_EQ(*cursor, 0);
    return tokens;
}

using Tokens = std::vector<std::u16string>;

}  // namespace

TEST(StrTokenize, QuotedTokens) {
    // A blank, a quoted "a b", a blank and c.
    EXPECT_EQ(TokenizeAll(u" \"a b\" c", u" \""), (Tokens{u"a b", u"c"}));
    EXPECT_EQ(TokenizeAll(u"\"\" x", u" \""), (Tokens{u"", u"x"}));  // an empty quoted token counts
    EXPECT_EQ(TokenizeAll(u"\"open ended", u" \""), (Tokens{u"open ended"}));
    // The quote ends a as a separator and then opens the next token.
    EXPECT_EQ(TokenizeAll(u"a\"b c\"", u" \""), (Tokens{u"a", u"b c"}));
    // Without the quote among the separators, quotes are ordinary characters.
    EXPECT_EQ(TokenizeAll(u" \"a b\" c", u" "), (Tokens{u"\"a", u"b\"", u"c"}));
}

TEST(StrTokenize, SeparatorsAndCursor) {
    EXPECT_EQ(TokenizeAll(u",,a,,b,", u","), (Tokens{u"a", u"b"}));
    EXPECT_EQ(TokenizeAll(u"", u","), Tokens{});
    EXPECT_EQ(TokenizeAll(u" ,\t", u" ,\t"), Tokens{});

    // The separator that ends a token stays under the cursor; a closing quote does not.
    const char16_t* text = u"key=value \"q\";";
    const char16_t* cursor = text;
    char16_t out[16];
    ASSERT_TRUE(StrTokenize(&cursor, out, 16, u"="));
    EXPECT_EQ(std::u16string(out), u"key");
    EXPECT_EQ(*cursor, u'=');
    // With only a blank as separator, the = left under the cursor is an ordinary character and
    // joins the token.
    ASSERT_TRUE(StrTokenize(&cursor, out, 16, u" "));
    EXPECT_EQ(std::u16string(out), u"=value");
    EXPECT_EQ(*cursor, u' ');
    ASSERT_TRUE(StrTokenize(&cursor, out, 16, u" \";"));
    EXPECT_EQ(std::u16string(out), u"q");
    EXPECT_EQ(*cursor, u';');
}

TEST(StrTokenize, LongTokensAreConsumedButCut) {
    // Size 4 leaves room for three characters and the terminator; d, e and f are skipped rather
    // than returned as another token.
    EXPECT_EQ(TokenizeAll(u"abcdef gh", u" ", 4), (Tokens{u"abc", u"gh"}));
    EXPECT_EQ(TokenizeAll(u"abcdef gh", u" ", 1), (Tokens{u"", u""}));
    EXPECT_EQ(TokenizeAll(u"abcdef \"gh\"", u" \"", 0), (Tokens{u"", u""}));
}

TEST(StrTokenize, IntoGrowableString) {
    const char16_t* cursor = u" \"a b\" c";
    TArray<char16_t> token;
    ASSERT_TRUE(StrTokenizeArray(&cursor, &token, u" \""));
    // Count includes the terminator: a, blank, b and 0.
    EXPECT_EQ(token.Count(), 4u);
    EXPECT_EQ(std::u16string(token.Data()), u"a b");
    // The array must be empty on entry, so it is cut back before the next call.
    token.Truncate(0);
    ASSERT_TRUE(StrTokenizeArray(&cursor, &token, u" \""));
    EXPECT_EQ(std::u16string(token.Data()), u"c");
    token.Truncate(0);
    EXPECT_FALSE(StrTokenizeArray(&cursor, &token, u" \""));
    EXPECT_EQ(token.Count(), 1u);  // terminated even when nothing was found

    const std::u16string longToken(5000, u'q');
    cursor = longToken.c_str();
    token.Truncate(0);
    ASSERT_TRUE(StrTokenizeArray(&cursor, &token, u" "));
    EXPECT_EQ(token.Count(), 5001u);

    EXPECT_FATAL(StrTokenizeArray(&cursor, &token, u" "), nullptr);  // not empty
}

// Seeded mutation loop over hostile text: the parsers stop at the terminator, stay
// inside their buffers (the sanitizers watch) and always make progress.
TEST(StrParse, FuzzLoop) {
    std::mt19937 rng(1104);
    const char16_t pieces[] = {u'"', u' ', u',', u'0', u'x', u'-', u'+', u'9', u'f', u'.', u'e', u'\t', 0xD800, 0xFFFF, u'n', u'('};
    for (int round = 0; round < 3000; ++round) {
        std::u16string s(rng() % 24, u' ');
        for (char16_t& c : s) c = pieces[rng() % 16];
        std::string n;
        // Narrowing keeps the low byte, so 0xD800 becomes 0 and ends the narrow text early; the
        // parser may then stop well before the end of n.
        for (char16_t c : s) n.push_back(char(c));

        const char16_t* wend;
        const char* nend;
        StrToInt(s.c_str(), &wend);
        ASSERT_LE(wend, s.c_str() + s.size());
        StrToIntA(n.c_str(), &nend);
        ASSERT_LE(nend, n.c_str() + n.size());
        // Bases 0 to 39 include the invalid 1 and those above 36.
        StrToUInt(s.c_str(), &wend, rng() % 40);
        ASSERT_LE(wend, s.c_str() + s.size());
        StrToFloat(s.c_str(), &wend);
        ASSERT_LE(wend, s.c_str() + s.size());

        const uint32_t size = rng() % 6;
        std::vector<char16_t> out(size + 1, u'#');
        const char16_t* cursor = s.c_str();
        for (size_t guard = 0; StrTokenize(&cursor, out.data(), size, u" \","); ++guard) {
            // A token has to use up at least one character, so this bound catches a cursor that
            // stands still.
            ASSERT_LE(guard, s.size());
            ASSERT_EQ(out[size], u'#');
            // Size 0 writes nothing, so there is no string to measure.
            if (size) {
                ASSERT_LT(StrLen(out.data()), size);
            }
        }
        ASSERT_EQ(*cursor, 0);
    }
}
