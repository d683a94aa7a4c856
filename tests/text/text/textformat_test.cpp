/*
 * Tests the word format itself, below the context and its buffers, so no property set is
 * installed. Numbers are encoded and read back, then string references with and without a key are
 * read, and last whole texts are validated. The validator accepts a text by returning the end of
 * the range. On a malformed one the lenient mode returns null where the strict mode is fatal,
 * while a parse that merely stops early returns a pointer before the end in both. The table and
 * the fuzz loop hold the two modes to the same verdict.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fatal.h"
#include "text/text/textgen.h"
#include "text/text/textformat.h"

namespace {

using textgen::Words;

// An empty vector has no data pointer; give its range a real address.
const char16_t* Begin(const Words& w) {
    // Static so the address outlives the call. The range has length 0, so this word lies outside
    // it.
    static const char16_t kNone[1] = {0};
    return w.empty() ? kNone : w.data();
}

// The returned pointer must be compared with the end of the range; a non-null result alone does
// not mean the text is valid.
const char16_t* Validate(const Words& w, bool strict) {
    return TextParseValidate(Begin(w), Begin(w) + w.size(), strict);
}

bool LenientOk(const Words& w) { return Validate(w, false) == w.data() + w.size(); }

// Empty words mean that only the round trip is checked, not the exact encoding.
struct NumberCase {
    uint64_t value;
    Words words;
};

class TextNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TextNumber, EncodesAndReadsBack) {
    const NumberCase& c = GetParam();
    char16_t out[TEXT_NUMBER_WORDS_MAX];
    const uint32_t n = TextEncodeNumber(c.value, out);
    if (!c.words.empty()) {
        EXPECT_EQ(Words(out, out + n), c.words);
    }
    TextReader r{out, out + n, true};
    uint64_t back = 0;
    ASSERT_TRUE(r.ReadNumber64(&back));
    EXPECT_EQ(back, c.value);
    // The reader stops right after the last digit, which is how the next field of a text is found.
    EXPECT_EQ(r.data, out + n);
    // The 32-bit read is tried only with values that fit it.
    if (c.value <= 0xFFFFFFFFu) {
        TextReader r32{out, out + n, true};
        uint32_t back32 = 0;
        ASSERT_TRUE(r32.ReadNumber32(&back32));
        EXPECT_EQ(back32, c.value);
    }
}

// 0x7EFF is the largest one-word number, since 0x7EFF + 0x100 = 0x7FFF leaves bit 0x8000 free;
// 0x7F00 is the first to need two words. The square of 0x7F00 shows that zero digits in the middle
// and at the end are written out.
INSTANTIATE_TEST_SUITE_P(
    Values, TextNumber,
    ::testing::Values(NumberCase{0, {0x100}}, NumberCase{0x7EFF, {0x7FFF}},
                      NumberCase{0x7F00, {0x8101, 0x0100}}, NumberCase{40000, {0x8101, 0x1E40}},
                      // 0xFFFFFFFF = 4 * 0x7F00^2 + 0x808 * 0x7F00 + 0x7FF
                      NumberCase{0xFFFFFFFFu, {0x8104, 0x8908, 0x08FF}},
                      NumberCase{0x7F00ull * 0x7F00ull, {0x8101, 0x8100, 0x0100}},
                      NumberCase{~0ull, {}}, NumberCase{0x123456789ABCull, {}}));

// The bound is exact: the largest 64-bit value fills every word of it.
TEST(TextNumber, LongestNumberFitsTheBound) {
    char16_t out[TEXT_NUMBER_WORDS_MAX];
    EXPECT_EQ(TextEncodeNumber(~0ull, out), TEXT_NUMBER_WORDS_MAX);
}

// The more bit is the only sign of a key, as parameter markers such as 0x101 lack it. A key below
// 0x7F00 would fit one word without that bit and be read as something else.
TEST(TextReader, KeyFollowsIdOnlyWhenTheNextWordCarriesTheMoreBit) {
    // id 5, key 0x7F00 + 2, then parameter 1 = 0.
    const Words keyed = {0x105, 0x8101, 0x0102, 0x101, 0x100, 0};
    TextReader r{keyed.data(), keyed.data() + keyed.size(), true};
    TextStringId id;
    uint64_t key;
    bool hasKey;
    ASSERT_TRUE(r.ReadStringRef(&id, &key, &hasKey));
    EXPECT_EQ(id, 5u);
    EXPECT_TRUE(hasKey);
    EXPECT_EQ(key, 0x7F02u);
    // The reader is left on the marker of parameter 1, past both key words.
    EXPECT_EQ(*r.data, 0x101);

    const Words plain = {0x105, 0x101, 0x100, 0};
    TextReader p{plain.data(), plain.data() + plain.size(), true};
    // The same variables still hold the key 0x7F02 and true from the first read, so the checks
    // below prove that a reference without a key resets both.
    ASSERT_TRUE(p.ReadStringRef(&id, &key, &hasKey));
    EXPECT_FALSE(hasKey);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(*p.data, 0x101);
}

struct ValidateCase {
    const char* name;
    Words words;
    bool valid;
    const char* message;  // strict failure text; null when the parse stops early instead
};

// Each level opens with 0x10A, 0x106 and is closed by one 1 after all are open: Nested(2) is
// 0x105, 0x10A, 0x106, 0x10A, 0x106, 1, 1, 0.
Words Nested(uint32_t depth) {
    Words w = {0x105};
    for (uint32_t i = 0; i < depth; ++i) w.insert(w.end(), {0x10A, 0x106});
    for (uint32_t i = 0; i < depth; ++i) w.push_back(1);
    w.push_back(0);
    return w;
}

// What a word means depends on its place: after marker 0x101 the word 0x105 is the number 5, not a
// reference to string 5. The outermost text counts as a level, so TEXT_MAX_NESTING - 1 nested ones
// pass and one more fails. A 1 must have a word after it, and 0x8105 promises another digit.
const ValidateCase kValidateCases[] = {
    {"OnlyEnd", {0}, true, nullptr},
    {"NumericParamHasNoClosingWord", {0x105, 0x101, 0x105, 0}, true, nullptr},
    {"EscapedLiteralParam", {0x105, 0x107, 'a', '\\', '[', 'b', '\\', ']', 1, 0}, true, nullptr},
    {"LiteralRunOnly", {3, 'a', 1, 0}, true, nullptr},
    {"LineFeedIsTheLowestCharacter", {3, 10, 1, 0}, true, nullptr},
    {"StartsWithConcat", {2, 0x105, 0}, true, nullptr},
    {"LiteralThenReference", {3, 'a', 1, 0x105, 0}, true, nullptr},
    {"JoinedLiteralRun", {0x105, 2, 3, 'a', 1, 0}, true, nullptr},
    {"JoinBeforeEnd", {0x105, 2, 0}, false, "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE"},
    {"JoinBeforeJoin", {0x105, 2, 2, 0x106, 0}, false, "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE"},
    {"TwoReferencesJoined", {0x105, 2, 0x106, 0x101, 0x100, 0}, true, nullptr},
    {"NestedParameter", {0x105, 0x10A, 0x106, 0x101, 0x102, 1, 0}, true, nullptr},
    {"EmptyNestedParameter", {0x105, 0x10A, 1, 0}, true, nullptr},
    {"KeyedReference", {0x105, 0x8101, 0x100, 0x102, 0x100, 0}, true, nullptr},
    {"NestingAtTheLimit", Nested(TEXT_MAX_NESTING - 1), true, nullptr},
    {"EmptyRange", {}, false, "data < term"},
    {"ZeroInTheMiddle", {0x105, 0, 0x106, 0}, false, "data + 1 == term"},
    {"EndsWithOne", {0x105, 1}, false, "data + 1 < term"},
    {"TruncatedNumber", {0x8105}, false, "data < term"},
    {"TruncatedParameter", {0x105, 0x101}, false, "data < term"},
    {"UnclosedLiteralParam", {0x105, 0x107, 'a'}, false, "data < term"},
    {"UnclosedLiteralRun", {3, 'a', 'b'}, false, "data < term"},
    {"UnclosedNested", {0x105, 0x10A, 0x106, 0}, false, "data < term"},
    {"NestedEndsWithOneAsLastWord", {0x105, 0x10A, 0x106, 1}, false, "data + 1 < term"},
    {"ReservedWordStartsAReference", {4, 0}, false, "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE"},
    {"LowContinuationDigit", {0x8105, 0x05, 0}, false, "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE"},
    {"ControlCharacterInLiteral", {3, 'a', 5, 1, 0}, false,
     "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)"},
    {"ReferenceAfterReference", {0x105, 0x205, 0}, false, "IsParam(data)"},
    {"MarkerBeyondCode15", {0x105, 0x110, 0x100, 0}, false, "IsParam(data)"},
    {"NestingTooDeep", Nested(TEXT_MAX_NESTING), false, "depth < TEXT_MAX_NESTING"},
    {"NestedTextAtTopLevel", {1, 0}, false, nullptr},
};

class TextValidate : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(TextValidate, StrictAndLenientAgree) {
    const ValidateCase& c = GetParam();
    const char16_t* end = Begin(c.words) + c.words.size();
    if (c.valid) {
        EXPECT_EQ(Validate(c.words, false), end);
        EXPECT_EQ(Validate(c.words, true), end);
        return;
    }
    // Covers both ways to fail, null and a pointer short of the end.
    EXPECT_NE(Validate(c.words, false), end);
    if (c.message) {
        EXPECT_EQ(Validate(c.words, false), nullptr);
        EXPECT_FATAL(Validate(c.words, true), c.message);
    } else {
        // A lone 1 at the top level ends the parse without a failed check, even in strict mode, so
        // the caller has to notice the early stop.
        EXPECT_NE(Validate(c.words, true), end);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextValidate, ::testing::ValuesIn(kValidateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextValidateFuzz, MalformedTextsNeverCrashAndStrictAgreesWithLenient) {
    std::mt19937 rng(17);
    int accepted = 0, rejected = 0;
    for (int i = 0; i < 20000; ++i) {
        const Words base = textgen::RandomText(rng);
        // Checks the generator: a base that was already broken would make the rejections below
        // meaningless.
        ASSERT_TRUE(LenientOk(base));
        const Words w = textgen::Mutate(base, rng);
        // An exact-size copy, so any read past the end is caught by the sanitizers.
        std::unique_ptr<char16_t[]> exact(new char16_t[w.size()]);
        std::copy(w.begin(), w.end(), exact.get());
        const char16_t* end = exact.get() + w.size();
        const char16_t* lenient = TextParseValidate(exact.get(), end, false);
        if (lenient == end) {
            ++accepted;
            ASSERT_EQ(TextParseValidate(exact.get(), end, true), end);
        } else {
            ++rejected;
            // Only a null result has a strict check behind it; an early stop would not be fatal.
            // Every 16th round is sampled.
            if (i % 16 == 0 && lenient == nullptr) {
                EXPECT_FATAL(TextParseValidate(exact.get(), end, true), nullptr);
            }
        }
    }
    // Both verdicts must occur often enough, or the agreement would have been tested on one side
    // only.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(rejected, 10000);
}

}  // namespace
