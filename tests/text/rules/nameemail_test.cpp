/*
 * Checks the e-mail pattern test, the per-character test and the word normalizer of the name
 * rules. Tables pair an input with a result number and the exact text left behind: 0 accepts, 27
 * means a bad shape, 28 a refused character and 30 a name that does not fit. Refused characters
 * come back as '#', so the output is compared even when the result is a failure. The table cases
 * go through one helper that supplies the output buffer, while the in-place and noise tests call
 * the validator directly to control the memory themselves.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fatal.h"
#include "text/rules/namerules.h"

namespace {

struct Pattern {
    uint32_t result;
    std::u16string out;
};

// The buffer is one unit longer than the n passed on, with a zero in that spare unit, so reading
// the result back stops even if the validator left its n units unterminated. The '?' fill makes
// units it did not write show up in the comparison.
Pattern Email(const std::u16string& name, uint32_t flags = 0, uint32_t n = 64) {
    std::vector<char16_t> out(n + 1, u'?');
    out[n] = 0;
    const uint32_t result = GmNameValidatePattern(out.data(), name.c_str(), n, flags);
    return {result, std::u16string(out.data())};
}

TEST(NameEmail, Patterns) {
    // Shape outranks characters: a\b.c without the backslash flag has its '\' replaced by '#', yet
    // the result is 27 and not 28, because no '@' is left.
    const struct { std::u16string name; uint32_t flags; uint32_t result; std::u16string out; } cases[] = {
        {u"a@b.c", 0, 0, u"a@b.c"},
        {u"player.one_2@mail-host.example", 0, 0, u"player.one_2@mail-host.example"},
        {u"a@bc", 0, 27, u"a@bc"},            // no '.' after the '@'
        {u"abc", 0, 27, u"abc"},
        {u"@b.c", 0, 27, u"@b.c"},            // a leading '@'
        {u"aB@c.d", 0, 28, u"a#@c.d"},        // capitals are refused
        {u"a@b.C", 0, 28, u"a@b.#"},
        {u"a@b@c.d", 0, 28, u"a@b#c.d"},      // a second '@'
        {u"a+x@b.c", 0, 0, u"a+x@b.c"},       // '+' before the '@'
        {u"a@b+x.c", 0, 28, u"a@b#x.c"},      // and after it
        {u"a@b.c.", 0, 28, u"a@b.c#"},        // ends in '.'
        {u"a@.b.c", 0, 28, u"a@#b.c"},        // '.' after '@'
        {u"a..b@c.d", 0, 28, u"a.#b@c.d"},    // '.' after '.'
        {u"a@b", GmNamePatternNoDot, 0, u"a@b"},
        {u"a", GmNamePatternNoDot, 27, u"a"},
        {u"a\\b.c", GmNamePatternBackslash, 0, u"a\\b.c"},  // '\' stands for '@'
        {u"a\\b.c", 0, 27, u"a#b.c"},
        {u"a;b@c.d", GmNamePatternBackslash, 0, u"a;b@c.d"},
        {u"a;b@c.d", 0, 28, u"a#b@c.d"},
        {u"\u00E9@b.c", 0, 28, u"#@b.c"},
        {u"", 0, 27, u""},
    };
    for (const auto& c : cases) {
        const Pattern got = Email(c.name, c.flags);
        EXPECT_EQ(got.result, c.result) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(got.out, c.out) << std::string(c.name.begin(), c.name.end());
    }
}

TEST(NameEmail, TooLongAndInPlace) {
    // The name has 10 characters and n is 5, so 4 characters and the terminator are kept.
    Pattern got = Email(u"abcdef@g.h", 0, 5);
    EXPECT_EQ(got.result, 30u);
    EXPECT_EQ(got.out, u"abcd");
    got = Email(u"abcd", 0, 5);  // exactly n - 1 characters: a bad shape, not too long
    EXPECT_EQ(got.result, 27u);

    // Input and output may be the same buffer. The 7 counts the six characters and the terminator.
    char16_t same[] = u"aB@c.d";
    EXPECT_EQ(GmNameValidatePattern(same, same, 7, 0), 28u);
    EXPECT_EQ(std::u16string(same), u"a#@c.d");
}

TEST(NameEmail, CharAllowed) {
    for (char16_t ch = 0; ch < 0x200; ++ch) {
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '+' ||
                           ch == '-' || ch == '.' || ch == '@' || ch == '_';
        EXPECT_EQ(GmNameCharAllowed(ch, 0), plain ? 1u : 0u) << int(ch);
        EXPECT_EQ(GmNameCharAllowed(ch, 0x04), plain || ch == ';' || ch == '\\' ? 1u : 0u) << int(ch);
    }
    EXPECT_EQ(GmNameCharAllowed(0xFF41, 0x04), 0u);
}

TEST(NameEmail, TypedNoiseStaysBounded) {
    std::mt19937 rng(2727);
    const char16_t alphabet[] = {u'a', u'Z', u'@', u'.', u'+', u'\\', u';', u'9', 0xE9, 0};
    for (int round = 0; round < 3000; ++round) {
        // The alphabet contains 0, so some names end early and others fill all n units with no
        // terminator.
        const uint32_t n = 1 + rng() % 24;
        std::vector<char16_t> name(n);
        for (auto& ch : name) ch = alphabet[rng() % std::size(alphabet)];
        std::vector<char16_t> out(n + 1, 0x7777);
        const uint32_t result = GmNameValidatePattern(out.data(), name.data(), n, rng() % 8);
        ASSERT_TRUE(result == 0 || result == 27 || result == 28 || result == 30);
        // The spare unit at n must keep its marker, and a terminator must lie inside the first n
        // units.
        ASSERT_EQ(out[n], 0x7777);
        ASSERT_NE(std::u16string(out.data(), n).find(u'\0'), std::u16string::npos);
    }
}

TEST(NameNormalize, WordsAndBlanks) {
    // The text is rewritten even when the result is 27: "x" is refused but still comes back as
    // "X".
    const struct { std::u16string in; uint32_t result; std::u16string out; } cases[] = {
        {u"  aBC \t\r\n  dEF   ", 0, u"Abc Def"},
        {u"Ab", 0, u"Ab"},
        {u"x", 27, u"X"},
        {u" \t ", 27, u""},
        {u"\u00E9T\u00C9", 0, u"\u00E9t\u00C9"},  // only ASCII letters change case
        {u"a  b", 0, u"A B"},
    };
    for (const auto& c : cases) {
        std::vector<char16_t> buf(c.in.begin(), c.in.end());
        buf.push_back(0);
        EXPECT_EQ(GmNameNormalize(buf.data(), uint32_t(buf.size())), c.result);
        EXPECT_EQ(std::u16string(buf.data()), c.out);
    }
    // A name without a terminator inside its buffer is cut to fit.
    char16_t unterminated[4] = {u'a', u'b', u'c', u'd'};
    // The fourth unit is given up for the terminator, so 'd' is lost and the result is still 0.
    EXPECT_EQ(GmNameNormalize(unterminated, 4), 0u);
    EXPECT_EQ(std::u16string(unterminated), u"Abc");
}

}  // namespace
