/*
 * Checks the three rule sets for names: what their validators report, the tables of flags and
 * length limits behind them, and the lists of scripts. A validator copies a name of at most n
 * units, puts '#' in place of refused characters, and returns a set of problem bits together with
 * the length still free. The table test reads the limits and flags directly, and its numbers
 * explain the remaining lengths seen in the validator cases. The last two tests cover calls that
 * must be fatal and random input that must stay inside the buffers.
 */
#include "text/rules/namerules.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fatal.h"

namespace {

using Validator = void (*)(char16_t*, const char16_t*, uint32_t, uint32_t, uint32_t*, uint32_t*);

// Gathers the three outputs of one validator call, so that a case can compare them separately.
struct Checked {
    std::u16string out;
    uint32_t flags;
    uint32_t remaining;
};

// Both counters start at 0xDEAD, a value no case expects, so a validator that forgets to write one
// of them fails the comparison.
Checked Check(Validator v, const std::u16string& name, uint32_t script, uint32_t n = 64) {
    std::vector<char16_t> out(n + 1, u'?');
    out[n] = 0;  // only for reading the result back; the check writes at most n
    uint32_t flags = 0xDEAD, remaining = 0xDEAD;
    v(out.data(), name.c_str(), n, script, &flags, &remaining);
    return {std::u16string(out.data()), flags, remaining};
}

std::u16string Repeat(char16_t ch, uint32_t count) { return std::u16string(count, ch); }

TEST(NameRules, ScriptChecks) {
    // Hangul counts one unit each in script 4, whose limit in the first set is 19. The 20th
    // syllable is therefore the one replaced by '#'.
    const std::u16string hangul20 = Repeat(0xAC00, 20);
    const std::u16string hangul19 = Repeat(0xAC01, 19);
    // U+4E00 is in GB 2312 (0x40), Big5 (0x10) and JIS level 1 (0x04); U+4E02 only in GBK.
    const std::u16string ideographs8 = Repeat(0x4E00, 8);
    const struct {
        Validator v;
        const char* set;
        std::u16string name;
        uint32_t script;
        // Apart from cutting at n, a refused character is replaced in place, so the output keeps
        // the length of the name and the position of the fault can be read from it.
        std::u16string out;
        // Bits add up. "A" in script 2 gives 0x0A: 0x02 for too short and 0x08 for having no
        // second word. An empty name in script 4 gives 0x06, where 0x04 stands for no character of
        // the script itself.
        uint32_t flags;
        // Upper limit minus the length used, stopping at 0. "Ab Cd" in script 2 leaves 19 - 5 =
        // 14. Four kana in script 3 leave 16 - 8 = 8, because they count double there, while in
        // the third set four ideographs use just 4.
        uint32_t remaining;
    } cases[] = {
        {GmNameValidate, "0", u"Ab Cd", 2, u"Ab Cd", 0, 14},
        {GmNameValidate, "0", u"Abcd", 2, u"Abcd", 0x08, 15},
        {GmNameValidate, "0", u"Ab  Cd", 2, u"Ab #Cd", 0x10, 13},
        {GmNameValidate, "0", u"AbCd Ef", 2, u"Ab#d Ef", 0x10, 12},
        {GmNameValidate, "0", u"Ab Cd ", 2, u"Ab Cd#", 0x10, 13},
        {GmNameValidate, "0", u"Ab cd", 2, u"Ab #d", 0x10, 14},      // a word starts with a capital
        {GmNameValidate, "0", u" Ab Cd", 2, u"#Ab Cd", 0x10, 13},    // a leading space
        {GmNameValidate, "0", u"Ab C9", 2, u"Ab C#", 0x20, 14},      // digits are not Latin
        {GmNameValidate, "0", u"Ab C!", 2, u"Ab C#", 0x10, 14},
        {GmNameValidate, "0", u"A", 2, u"A", 0x0A, 18},
        {GmNameValidate, "0", u"", 2, u"", 0x0A, 19},
        {GmNameValidate, "0", u"", 4, u"", 0x06, 19},
        {GmNameValidate, "0", hangul19, 4, hangul19, 0, 0},
        {GmNameValidate, "0", hangul20, 4, Repeat(0xAC00, 19) + u"#", 0x01, 0},
        {GmNameValidate, "0", u"Ab Cd", 4, u"Ab Cd", 0x04, 14},       // no Hangul
        {GmNameValidate, "0", u"\uAC00b 12", 4, u"\uAC00b 12", 0x00, 14},
        {GmNameValidate, "0", ideographs8, 0, ideographs8, 0, 0},
        {GmNameValidate, "0", Repeat(0x4E00, 9), 0, Repeat(0x4E00, 8) + u"#", 0x01, 0},
        {GmNameValidate, "0", u"\u4E00\u4E02", 0, u"\u4E00#", 0x12, 13},  // not in the set; short
        {GmNameValidate, "0", u"Ab", 0, u"Ab", 0x06, 14},
        {GmNameValidate, "0", u"\u4E00 \u4E00", 0, u"\u4E00#\u4E00", 0x40, 11},
        {GmNameValidate, "0", u"\u4E00\u4E00", 1, u"\u4E00\u4E00", 0, 12},
        // Script 3: kana, the long-vowel mark after kana, the middle dot between words.
        {GmNameValidate, "0", u"\u30A2\u30FB\u30A4\u30FC", 3, u"\u30A2\u30FB\u30A4\u30FC", 0, 8},
        {GmNameValidate, "0", u"\u30A2\u30FC\u30FB\u30A4", 3, u"\u30A2\u30FC#\u30A4", 0x10, 8},
        {GmNameValidate, "0", u"\u30FC\u30A2", 3, u"#\u30A2", 0x10, 12},
        {GmNameValidate, "0", u"\u30A2\u30A2\u30FB", 3, u"\u30A2\u30A2#", 0x10, 10},
        {GmNameValidate, "0", u"\u30A2\u30FB\u30FB\u30A2", 3, u"\u30A2\u30FB#\u30A2", 0x10, 8},
        {GmNameValidate, "0", u"Abcd", 3, u"Abcd", 0x04, 12},
        {GmNameValidate2, "1", Repeat(u'a', 1) + u"b Cdefghijklmnopqrstuvwxyzab", 2,
         u"#b Cdefghijklmnopqrstuvwxyzab", 0x10, 2},
        {GmNameValidate2, "1", u"Abcdefghijklmnop Qrstuvwxyzabcdef", 2,
         u"Abcdefghijklmnop Qrstuvwxyzabcd##", 0x01, 0},
        // Rule set 2: four letters in any script; spaces are refused; any case may start.
        {GmNameValidate3, "2", u"Abcd", 0, u"Abcd", 0, 0},
        {GmNameValidate3, "2", u"abcd", 2, u"abcd", 0, 0},
        {GmNameValidate3, "2", u"Abcd", 4, u"Abcd", 0, 0},
        {GmNameValidate3, "2", u"AbCd", 2, u"AbCd", 0, 0},
        {GmNameValidate3, "2", u"Abcde", 2, u"Abcd#", 0x01, 0},
        {GmNameValidate3, "2", u"A Bc", 2, u"A#Bc", 0x40, 0},
        {GmNameValidate3, "2", u"A Bc", 4, u"A#Bc", 0x40, 0},
        {GmNameValidate3, "2", u"A", 1, u"A", 0x02, 3},
        {GmNameValidate3, "2", u"\u4E00\u4E00\u4E00\u4E00", 0, u"\u4E00\u4E00\u4E00\u4E00", 0, 0},
        {GmNameValidate3, "2", u"\uAC00\uAC00", 4, u"\uAC00\uAC00", 0, 2},
    };
    for (const auto& c : cases) {
        const Checked got = Check(c.v, c.name, c.script);
        // The loop variable is a reference into the array, so its distance from the start gives
        // the index of the failing case.
        const std::string where = std::string("rule set ") + c.set + ", script " + std::to_string(c.script) +
                                  ", case " + std::to_string(&c - cases);
        EXPECT_EQ(got.out, c.out) << where;
        EXPECT_EQ(got.flags, c.flags) << where;
        EXPECT_EQ(got.remaining, c.remaining) << where;
    }
}

TEST(NameRules, NameLongerThanTheOutput) {
    // Not ended within n characters: too long, cut to n - 1.
    const Checked got = Check(GmNameValidate, u"Abcdefgh Ijklmnop", 2, 6);
    EXPECT_EQ(got.flags, 0x01u);
    EXPECT_EQ(got.out, u"Abcde");
}

TEST(NameRules, Tables) {
    // One row per rule set, one column per script. The bits are those the validators report: only
    // script 2 of the first two sets has 0x08, the second-word rule, and it lacks 0x04. Script 4
    // there lacks 0x20, which is why digits pass in a Hangul name.
    const uint32_t flags[3][5] = {{0x77, 0x77, 0x3B, 0x77, 0x17}, {0x77, 0x77, 0x3B, 0x77, 0x17},
                                  {0x73, 0x73, 0x73, 0x73, 0x73}};
    // Pairs of lowest and highest length, in the same row and column order. The second set differs
    // from the first only in scripts 2 and 4, where 31 replaces 19.
    const uint32_t limits[3][5][2] = {{{4, 16}, {3, 16}, {3, 19}, {4, 16}, {3, 19}},
                                      {{4, 16}, {3, 16}, {3, 31}, {4, 16}, {3, 31}},
                                      {{2, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4}}};
    uint32_t (*kinds[3])(uint32_t) = {GmNameKindFlags, GmNameKindFlags2, GmNameKindFlags3};
    void (*lims[3])(uint32_t, uint32_t*, uint32_t*) = {GmNameLengthLimits, GmNameLengthLimits2,
                                                       GmNameLengthLimits3};
    for (uint32_t set = 0; set < 3; ++set) {
        // Runs one past the last script: script 5 must give 0 for the flags and both limits and is
        // not fatal here, unlike in the validators.
        for (uint32_t script = 0; script < 6; ++script) {
            // Starting at 99 shows that the zeros for an unknown script are really written.
            uint32_t lo = 99, hi = 99;
            lims[set](script, &lo, &hi);
            EXPECT_EQ(kinds[set](script), script < 5 ? flags[set][script] : 0u);
            EXPECT_EQ(lo, script < 5 ? limits[set][script][0] : 0u);
            EXPECT_EQ(hi, script < 5 ? limits[set][script][1] : 0u);
        }
    }
    uint32_t lo;
    EXPECT_FATAL(GmNameLengthLimits(0, &lo, nullptr), nullptr);

    // Script lists by row. The first two sets share one table, which adds script 2 to rows that
    // lead with another script; the third set keeps just the leading one.
    const std::vector<uint32_t> a[7] = {{2}, {4, 2}, {2}, {1, 2}, {3, 2}, {0, 2}, {0, 2}};
    const std::vector<uint32_t> b[7] = {{2}, {4}, {2}, {1}, {3}, {0}, {0}};
    for (int32_t t = -1; t < 9; ++t) {
        // An index outside 0 to 6 falls back to row 0, so -1, 7 and 8 all give the list {2}.
        const int32_t row = t >= 0 && t < 7 ? t : 0;
        uint32_t count = 0;
        const uint32_t* list = GmNameScripts(t, &count);
        EXPECT_EQ(std::vector<uint32_t>(list, list + count), a[row]) << t;
        list = GmNameScripts2(t, &count);
        EXPECT_EQ(std::vector<uint32_t>(list, list + count), a[row]) << t;
        list = GmNameScripts3(t, &count);
        EXPECT_EQ(std::vector<uint32_t>(list, list + count), b[row]) << t;
    }
}

// One misuse per call: an unknown script, a zero n, no output buffer, and no place for the
// remaining length.
TEST(NameRules, MisuseIsFatal) {
    char16_t out[8];
    uint32_t f, r;
    EXPECT_FATAL(GmNameValidate(out, u"Ab", 8, 5, &f, &r), nullptr);
    EXPECT_FATAL(GmNameValidate(out, u"Ab", 0, 2, &f, &r), nullptr);
    EXPECT_FATAL(GmNameValidate2(nullptr, u"Ab", 8, 2, &f, &r), nullptr);
    EXPECT_FATAL(GmNameValidate3(out, u"Ab", 8, 2, &f, nullptr), nullptr);
}

// Whatever a player types, the check stays inside its n characters and terminates the output.
TEST(NameRules, TypedNoiseStaysBounded) {
    std::mt19937 rng(27);
    // Mixes characters that are valid in different scripts with ones that are awkward anywhere,
    // such as a lone surrogate (0xD800) and 0xFFFF.
    const char16_t alphabet[] = {u'A', u'b', u' ', u'1', u'!', 0xAC00, 0x4E00, 0x4E02, 0x30A2,
                                 0x30FB, 0x30FC, 0x3042, 0xFFFF, 0xD800, u'#', u'\t'};
    for (int round = 0; round < 3000; ++round) {
        const uint32_t n = 1 + rng() % 40;
        std::vector<char16_t> name(n);  // often without a terminator
        for (auto& ch : name) ch = alphabet[rng() % std::size(alphabet)];
        // The alphabet has no zero, so this line alone decides whether the name ends inside its n
        // units.
        if (rng() % 2) name[rng() % n] = 0;
        std::vector<char16_t> out(n + 1, 0x7777);
        uint32_t flags, remaining;
        const Validator v = round % 3 == 0 ? GmNameValidate : round % 3 == 1 ? GmNameValidate2 : GmNameValidate3;
        v(out.data(), name.data(), n, rng() % 5, &flags, &remaining);
        // The unit just past n must keep its marker, which catches a write one too far.
        ASSERT_EQ(out[n], 0x7777);
        ASSERT_NE(std::u16string(out.data(), n).find(u'\0'), std::u16string::npos);
        ASSERT_EQ(flags & ~0x7Fu, 0u);
        // 31 is the highest limit in any of the three sets, so a subtraction that wrapped below
        // zero would show here.
        ASSERT_LE(remaining, 31u);
    }
}

}  // namespace
