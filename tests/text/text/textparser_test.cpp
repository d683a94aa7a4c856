/*
 * Tests the functions that walk an encoded text and turn it into shown characters. Decoding is a
 * loop: collect the references with no unresolved reference inside them, fetch a template for one
 * id, and replace that id with a literal run, which may make an outer reference ready. Number
 * formatting and tag expansion are the steps inside a replacement and are tested alone first. A
 * walk registers its text on the thread and must end before another starts. The fuzz loop at the
 * end joins the walkers with the lenient check that admits their input.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "base/core/str.h"
#include "support/fatal.h"
#include "text/text/text_internal.h"
#include "text/text/text_support.h"
#include "text/text/textgen.h"
#include "text/text/textparser.h"

namespace {

using texttest::Narrow;
using texttest::TextTest;
using texttest::Words;

// Takes every element, so a terminating 0 would show up as a mismatch: formatting and expansion
// append characters without one.
std::u16string Chars(const TArray<char16_t>& a) { return std::u16string(a.begin(), a.end()); }
Words WordsOf(const TArray<char16_t>& a) { return Words(a.begin(), a.end()); }

Words Number(uint64_t v) {
    Words w;
    textgen::AppendNumber(w, v);
    return w;
}

// Lets a table row mix fixed words with numbers whose encoding is computed.
Words Cat(std::initializer_list<Words> parts) {
    Words out;
    for (const Words& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct FormatCase {
    uint32_t value;
    const char* text;
};

class TextFormat : public TextTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextFormat, GroupsDigitsAndMarksAgreement) {
    const Words w = Number(GetParam().value);
    TArray<char16_t> out;
    // The formatter returns the word after the number, here the end of the range.
    EXPECT_EQ(TextFormatNumber(w.data(), w.data() + w.size(), &out), w.data() + w.size());
    EXPECT_EQ(Narrow(Chars(out)), GetParam().text);
}

// Groups after the first keep their zeros, as in 1[sep]000. Only the value 1 is marked [sing]; 0
// counts as plural.
INSTANTIATE_TEST_SUITE_P(Values, TextFormat,
                         ::testing::Values(FormatCase{0, "0[plur]"}, FormatCase{1, "1[sing]"},
                                           FormatCase{7, "7[plur]"}, FormatCase{999, "999[plur]"},
                                           FormatCase{1000, "1[sep]000[plur]"},
                                           FormatCase{1234567, "1[sep]234[sep]567[plur]"},
                                           FormatCase{4294967295u, "4[sep]294[sep]967[sep]295[plur]"}));

// The tag constants are StrHashI values of the five characters after the opening '%'.
TEST(TextTags, HashesAreTheCaseBlindStringHash) {
    // Mixed spellings of the same tags, each five characters long with the closing '%', so that a
    // hash that depended on case would fail.
    const char16_t* tags[] = {u"NUM1%", u"num2%", u"Num3%", u"nUm4%", u"num5%", u"NUM6%",
                              u"str1%", u"STR2%", u"sTr3%"};
    const uint32_t expected[] = {1479139477, 2090467940, 0xA8306315, 2102788450, 615087783,
                                 0xA9970028, 0x91B35395, 0xEE949334, 288511587};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(StrHashI(tags[i], 5), expected[i]) << i;
}

struct ExpandCase {
    const char* name;
    const char16_t* templ;
    Words params;  // the parameters of one reference, then the word that ends them
    const char* expected;
};

// A string tag is answered by a literal or a nested parameter, and the first one in the text wins.
// In NestedAnswersFirst, code 10 holds the runs "b" and "c", which are joined without a gap to
// "bc", and the later literal "a" is ignored. %str3% accepts code 9 in the same way. Number codes
// from 13 up have no tag, so they are skipped.
const ExpandCase kExpandCases[] = {
    {"TagIgnoresCase", u"%NUM1% gold", Cat({{0x101}, Number(2500), {0}}), "2[sep]500[plur] gold"},
    {"DoublePercent", u"100%% done", {0}, "100% done"},
    {"UnclosedTagDropsTheRest", u"50%num1", Cat({{0x101}, Number(5), {0}}), "50"},
    {"MissingParameterYieldsNothing", u"a%num2%b", Cat({{0x101}, Number(5), {0}}), "ab"},
    {"UnknownTagDropped", u"%foo%x", {0}, "x"},
    {"LiteralAnswersFirst", u"[%str1%]", {0x107, 'a', 1, 0x10A, 3, 'b', 1, 1, 0}, "[a]"},
    {"NestedAnswersFirst", u"%str1%", {0x10A, 3, 'b', 1, 2, 3, 'c', 1, 1, 0x107, 'a', 1, 0}, "bc"},
    {"EscapesKept", u"%str1%", {0x107, 'a', '\\', '[', 1, 0}, "a\\["},
    {"ThirdSlot", u"%str3%%num2%", Cat({{0x109, 'z', 1, 0x102}, Number(1), {2}}), "z1[sing]"},
    {"ResolvedNumbersHaveNoTag", u"<%num1%>", Cat({{0x10D}, Number(5), {0}}), "<>"},
    {"ControlCharactersBecomeBlanks", u"a\x01\x09z", {0}, "a  z"},
};

class TextExpand : public TextTest, public ::testing::WithParamInterface<ExpandCase> {};

TEST_P(TextExpand, ReplacesTags) {
    const ExpandCase& c = GetParam();
    TArray<char16_t> out;
    const char16_t* after = TextExpandTemplate(c.params.data(), c.params.data() + c.params.size(), c.templ, &out);
    EXPECT_EQ(Narrow(Chars(out)), c.expected);
    // The walk passes over all parameters, even those the template does not name, and leaves the 0
    // or 2 after them to the caller.
    EXPECT_EQ(after, c.params.data() + c.params.size() - 1);  // at the word after the parameters
}

INSTANTIATE_TEST_SUITE_P(Cases, TextExpand, ::testing::ValuesIn(kExpandCases),
                         [](const auto& info) { return std::string(info.param.name); });

using TextWalk = TextTest;

TEST_F(TextWalk, CollectsInnermostReferencesInOrder) {
    // 1(nested: 2(nested: 3)), then 4(nested literal), then 5.
    const Words text = {0x101, 0x10A, 0x102, 0x10B, 0x103, 1, 1, 2, 0x104, 0x10C, 3, 'x', 1, 1, 2, 0x105, 0};
    TArray<uint32_t> ids;
    // 1 and 2 wait because a reference lies inside them. 4 holds only a literal run, so it is
    // ready, and so are 3 and 5, which have no parameters.
    EXPECT_EQ(TextCollectReady(text.data(), text.data() + text.size(), &ids), text.data() + text.size());
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), (std::vector<uint32_t>{3, 4, 5}));
}

TEST_F(TextWalk, FindKeyTakesTheLastKeyedReference) {
    // String 5 appears three times: with a key, inside string 6 with another key, and last without
    // one. The nested key wins, so the search enters parameters, and a later reference without a
    // key does not clear it. Both values are above 0x7F00, as a key must be to be recognised.
    const Words text = Cat({{0x105}, Number(0x1234567890ull | 0x7F00 * 0x7F00ull), {2, 0x106, 0x10A, 0x105},
                            Number(0xABCDEFull << 20), {1, 2, 0x105, 0}});
    uint64_t key = 0;
    TextFindKey(text.data(), text.data() + text.size(), 5, &key);
    EXPECT_EQ(key, 0xABCDEFull << 20);
    key = 0;
    TextFindKey(text.data(), text.data() + text.size(), 6, &key);
    EXPECT_EQ(key, 0u);
}

// The ready ids are those that this replacement made ready. In TopLevel string 8 was ready before,
// so it is not listed.
struct ReplaceCase {
    const char* name;
    Words text;
    TextStringId id;
    const char16_t* templ;
    Words expected;
    std::vector<uint32_t> readyIds;
};

// In InnerMakesOuterReady the nested 0x107 becomes 3, 'h', 'i', 1 and the 1 that closes the
// parameter stays, which leaves string 8 with nothing to wait for. An outer reference that still
// waits is copied with its key and parameters.
const ReplaceCase kReplaceCases[] = {
    {"TopLevel", Cat({{0x107, 0x101}, Number(3), {2, 0x108, 0}}), 7, u"x%num1%",
     {3, 'x', '3', '[', 'p', 'l', 'u', 'r', ']', 1, 2, 0x108, 0}, {}},
    {"InnerMakesOuterReady", {0x108, 0x10A, 0x107, 1, 0}, 7, u"hi", {0x108, 0x10A, 3, 'h', 'i', 1, 1, 0}, {8}},
    {"OuterWaitsForInner", {0x107, 0x10A, 0x109, 1, 0}, 7, u"t", {0x107, 0x10A, 0x109, 1, 0}, {}},
    // The outer reference to the id waits while its own inner one resolves.
    {"SameIdNested", {0x107, 0x10A, 0x107, 1, 0}, 7, u"t", {0x107, 0x10A, 3, 't', 1, 1, 0}, {7}},
    {"KeyKept", {0x107, 0x8101, 0x100, 0x10A, 0x109, 1, 0}, 9, u"k",
     {0x107, 0x8101, 0x100, 0x10A, 3, 'k', 1, 1, 0}, {7}},
    {"LiteralRunsCopied", {3, 'a', 1, 0x109, 0}, 9, u"b", {3, 'a', 1, 3, 'b', 1, 0}, {}},
};

class TextReplace : public TextTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(TextReplace, ReplacesReadyReferences) {
    const ReplaceCase& c = GetParam();
    TArray<char16_t> out;
    TArray<uint32_t> ids;
    TextReplaceResolved(c.text.data(), c.text.data() + c.text.size(), c.id, c.templ, &out, &ids);
    EXPECT_EQ(WordsOf(out), c.expected);
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), c.readyIds);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextReplace, ::testing::ValuesIn(kReplaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The decoder's loop over the walkers: collect, fetch, replace, until only literal
// runs are left.
std::u16string Resolve(const char16_t* encoded, const std::map<uint32_t, std::u16string>& strings) {
    // The words are copied because each pass replaces the whole text.
    Words text(encoded, TextEnd(encoded));
    // The limit ends the loop if a text does not settle.
    for (int pass = 0; pass < 16; ++pass) {
        TArray<uint32_t> ready;
        TextCollectReady(text.data(), text.data() + text.size(), &ready);
        if (ready.Empty()) break;
        // One id is resolved in each pass; the others are collected again from the new text.
        const uint32_t id = ready[0];
        TArray<char16_t> out;
        TArray<uint32_t> next;
        TextReplaceResolved(text.data(), text.data() + text.size(), id, strings.at(id).c_str(), &out, &next);
        text = WordsOf(out);
    }
    std::u16string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 3) {
            while (text[++i] != 1) shown += text[i];
        }
    }
    return shown;
}

TEST_F(TextWalk, DecodingLoopResolvesNestedStrings) {
    const std::map<uint32_t, std::u16string> strings = {
        {10, u"%str1% found %num1% %str2%"}, {11, u"the %STR1%"}, {12, u"sword"}, {13, u"coins"}};
    const char16_t* sword = TextEncodeStringArgs(11, 10, TextEncodeString(12), 0);
    // Code 8 answers %str2%, code 1 %num1%, and code 10 %str1%. The order of the parameters need
    // not follow the template.
    const char16_t* text = TextEncodeStringArgs(10, 8, u"Ann", 1, 1500, 10, sword, 0);
    const char16_t* both = TextAppendString(text, 13);
    // Four passes: 12 gives "sword", 11 "the sword", 10 the sentence, and 13 "coins", which
    // follows "Ann" directly because a join adds no space.
    EXPECT_EQ(Narrow(Resolve(both, strings)), "the sword found 1[sep]500[plur] Anncoins");
}

TEST_F(TextWalk, FaultDumpsTheTextAndTemplate) {
    // Ten words that end with a 1 and nothing after it, which is the fault.
    const Words text = {0x107, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x10D, 0x100, 1};
    TArray<char16_t> out;
    TArray<uint32_t> ids;
    EXPECT_FATAL(TextReplaceResolved(text.data(), text.data() + text.size(), 7, u"ab", &out, &ids),
                 "data + 1 < term");
    // The dump has eight words to a line in four hex digits, so ten words take two lines. A blank
    // line and the template follow, with 'a' and 'b' as 0061 and 0062.
    const std::vector<std::u16string> expected = {
        u"Text parser data string:", u"0107 0101 0102 0103 0104 0105 0106 010d ", u"0100 0001 ", u"",
        u"Text parser substitute string 7:", u"0061 0062 "};
    EXPECT_EQ(texttest::LoggedLines(), expected);
    // The failed walk left no parse registered.
    TArray<uint32_t> ready;
    const Words ok = {0x105, 0};
    TextCollectReady(ok.data(), ok.data() + ok.size(), &ready);
    EXPECT_EQ(ready.Count(), 1u);
}

TEST_F(TextWalk, ExpansionOfAnUnresolvedNestedParameterIsFatal) {
    // Code 10 still holds a reference to string 5. Expansion accepts only literal runs there, so
    // inner references must be replaced first.
    const Words params = {0x10A, 0x105, 1, 0};
    TArray<char16_t> out;
    EXPECT_FATAL(TextExpandTemplate(params.data(), params.data() + params.size(), u"%str1%", &out),
                 "*data == CONCAT_LITERAL");
}

TEST_F(TextWalk, ParsesDoNotNest) {
    const Words text = {0x105, 0};
    // Keeps a parse registered until the end of the test, so the second one is fatal even in
    // lenient mode.
    TextParseScope outer(text.data(), text.data() + text.size());
    EXPECT_FATAL(TextParseValidate(text.data(), text.data() + text.size(), false), "!parser.active");
}

// Templates come from string files: tags of every case, stray and doubled '%',
// unknown tags and control characters.
std::u16string RandomTemplate(std::mt19937& rng) {
    // Pieces can also combine: "%", "ab" and "%" in a row make the unknown tag %ab%.
    static const char16_t* kPieces[] = {u"%num1%", u"%NUM2%", u"%str1%", u"%Str2%", u"%str3%", u"%%",
                                        u"%", u"%num7%", u"%bogus%", u"ab", u" ", u"\x01", u"\t"};
    std::u16string t;
    for (int i = rng() % 8; i > 0; --i) t += kPieces[rng() % std::size(kPieces)];
    return t;
}

// Every text that passes the lenient check walks without a fault, and every rewrite
// gives a text that validates strictly.
TEST_F(TextWalk, FuzzedTextsThatPassTheLenientCheckWalkCleanly) {
    std::mt19937 rng(3103);
    ScopedFatalCatcher catcher;
    int walked = 0;
    for (int i = 0; i < 4000; ++i) {
        const Words w = rng() % 2 ? textgen::RandomText(rng) : textgen::Mutate(textgen::RandomText(rng), rng);
        const char16_t* end = w.data() + w.size();
        // Only accepted texts go on, because the walkers treat a malformed one as fatal. An empty
        // mutation has no text to walk.
        if (w.empty() || TextParseValidate(w.data(), end, false) != end) continue;
        ++walked;
        TArray<uint32_t> ready;
        ASSERT_EQ(TextCollectReady(w.data(), end, &ready), end);
        uint64_t key = 0;
        TextFindKey(w.data(), end, ready.Empty() ? 0 : ready[0], &key);
        // A text of literal runs alone has nothing to replace; it has already been counted as
        // walked.
        if (ready.Empty()) continue;
        TArray<char16_t> out;
        TArray<uint32_t> next;
        const std::u16string templ = RandomTemplate(rng);
        TextReplaceResolved(w.data(), end, ready[0], templ.c_str(), &out, &next);
        // The rewritten text is input for the next decoding pass, so it has to meet the full
        // grammar whatever the template held.
        TextValidateStrict(out);
    }
    // About half the rounds use unmutated texts, so passing 2000 needs some accepted mutations or
    // a slight surplus of valid ones.
    EXPECT_GT(walked, 2000);
}

}  // namespace
