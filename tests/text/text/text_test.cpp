/*
 * Checks the public text calls by comparing the exact words they return, each test running on the
 * fresh context that the fixture installs. Encode, append and concat calls are tried first, then
 * their fatal misuse, the life of pooled buffers, secure ids and the split between property sets.
 * The later tests feed outside text to the lenient check and to substitution, where bad input must
 * end in a plain result and a log line instead of a fatal check. Returned pointers are pooled, so
 * every test reads them before it releases the buffers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "support/fatal.h"
#include "text/text/text.h"
#include "text/text/text_internal.h"
#include "text/text/text_support.h"
#include "text/text/textgen.h"

namespace {

using texttest::TextTest;
using texttest::Words;
using texttest::WordsOf;

const char16_t kInner[] = {0x106, 0};                 // string 6
// A number is a row of base-0x7F00 digits, highest first, each stored plus 0x100, with bit 0x8000
// on every word but the last. So 0x8101, 0x100 reads as 1 * 0x7F00 + 0.
const char16_t kKeyed[] = {0x105, 0x8101, 0x100, 0};  // string 5 with key 0x7F00
const char16_t kEmpty[] = {0};
// Word 3 opens a run of literal characters and word 1 closes it.
const char16_t kLiteral[] = {3, 'a', 'b', 1, 0};

// The call is held as a function so that it runs in the test body, after SetUp has installed the
// context. A pointer stored in this static table would be made before any context of the test
// existed.
struct EncodeCase {
    const char* name;
    std::function<const char16_t*()> encode;
    Words expected;
};

// Each case runs inside a fresh context, so pooled buffers never leak between them.
const EncodeCase kEncodeCases[] = {
    {"PlainId", [] { return TextEncodeString(5); }, {0x105, 0}},
    {"NumberAndEscapedLiteral", [] { return TextEncodeStringArgs(5, 1, 40000, 7, u"x]", 0); },
     {0x105, 0x101, 0x8101, 0x1E40, 0x107, 'x', '\\', ']', 1, 0}},
    {"EveryEscape", [] { return TextEncodeStringArgs(5, TextParamStr2, u"a[b\\", 0); },
     {0x105, 0x108, 'a', '\\', '[', 'b', '\\', '\\', 1, 0}},
    {"ControlCharactersInLiteralBecomeBlanks", [] { return TextEncodeStringArgs(5, 7, u"a\tb\x01", 0); },
     {0x105, 0x107, 'a', ' ', 'b', ' ', 1, 0}},
    {"EmptyLiteral", [] { return TextEncodeStringArgs(5, 9, u"", 0); }, {0x105, 0x109, 1, 0}},
    {"NestedText", [] { return TextEncodeStringArgs(5, 10, kInner, 0); }, {0x105, 0x10A, 0x106, 1, 0}},
    {"ListWithoutClosingCode", [] { return TextEncodeStringArgs(5, 13, 0x7F00); },
     {0x105, 0x10D, 0x8101, 0x100, 0}},
    {"AppendToEmptyText", [] { return TextAppendString(kEmpty, 9); }, {2, 0x109, 0}},
    {"AppendJoins", [] { return TextAppendStringArgs(TextEncodeString(5), 9, 1, 2, 0); },
     {0x105, 2, 0x109, 0x101, 0x102, 0}},
    {"ConcatJoinsTwoTexts", [] { return TextConcat(kInner, TextEncodeStringArgs(7, 1, 1)); },
     {0x106, 2, 0x107, 0x101, 0x101, 0}},
    {"ConcatOfLiteralRun", [] { return TextConcat(kInner, kLiteral); }, {0x106, 2, 3, 'a', 'b', 1, 0}},
    {"ConcatOntoEmptyText", [] { return TextConcat(kEmpty, kInner); }, {2, 0x106, 0}},
    {"RefArgsCopiesIdAndKey", [] { return TextEncodeRefArgs(kKeyed, 1, 3, 0); },
     {0x105, 0x8101, 0x100, 0x101, 0x103, 0}},
    {"ToFormsWriteTheCallersArray",
     [] {
         // Static because the returned pointer is read after the lambda has ended.
         static TArray<char16_t> array;
         array.Truncate(0);
         array.Add(0x1234);  // emptied first
         // Encoding replaces the 0x1234 already in the array, while the next two calls keep what
         // is there and join with word 2: 0x105, then 2, 0x106, 0x102, 0x109, then 2, 0x106.
         TextEncodeStringTo(&array, 5);
         TextAppendStringArgsTo(&array, 6, 2, 9, 0);
         const char16_t* result = TextConcatTo(&array, kInner);
         EXPECT_EQ(result, array.Data());
         return result;
     },
     {0x105, 2, 0x106, 0x102, 0x109, 2, 0x106, 0}},
};

class TextEncode : public TextTest, public ::testing::WithParamInterface<EncodeCase> {};

TEST_P(TextEncode, GivesTheWords) {
    EXPECT_EQ(WordsOf(GetParam().encode()), GetParam().expected);
    EXPECT_TRUE(texttest::LoggedLines().empty());
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TextEncode, ::testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

using TextApi = TextTest;

TEST_F(TextApi, MisuseIsFatal) {
    // Word 1 closes a nested text that was not opened, so the parse stops there and the 0 is not
    // where it should end.
    const char16_t bad[] = {0x105, 1, 0};
    const char16_t literalOnly[] = {3, 'a', 1, 0};
    TArray<char16_t> unterminated;
    unterminated.Add(0x105);
    EXPECT_FATAL(TextEncodeStringArgs(5, 7, nullptr, 0), "null literal parameter");
    EXPECT_FATAL(TextEncodeStringArgs(5, 10, nullptr, 0), "null nested parameter");
    // The list may end without a closing 0, but not between a code and its value.
    EXPECT_FATAL(TextEncodeStringArgs(5, 1), "parameter value missing");
    EXPECT_FATAL(TextEncodeStringArgs(5, 1, u"x", 0), "numeric parameter needs a number");
    EXPECT_FATAL(TextAppendString(bad, 6), nullptr);
    EXPECT_FATAL(TextAppendString(nullptr, 6), "null text");
    // Only the second text is refused when empty; an empty first text is accepted and gives a
    // result that starts with the joining word 2.
    EXPECT_FATAL(TextConcat(kInner, kEmpty), "empty text");
    EXPECT_FATAL(TextConcat(kInner, bad), "data + 1 == term");
    // This call copies an id and its key from the front of the text, and a literal run has
    // neither.
    EXPECT_FATAL(TextEncodeRefArgs(literalOnly, 0), "text must start with a string reference");
    EXPECT_FATAL(TextAppendStringTo(&unterminated, 6), "data < term");
    // A code beyond 15 makes a marker the grammar does not know.
    EXPECT_FATAL(TextEncodeStringArgs(5, 16, 1, 0), "IsParam(data)");
    // A failed check leaves no parse registered on the thread.
    EXPECT_EQ(WordsOf(TextEncodeString(5)), (Words{0x105, 0}));
}

TEST_F(TextApi, BuffersLiveUntilReleaseAndSixteenStaySpare) {
    const char16_t* a = TextEncodeString(5);
    const char16_t* b = TextEncodeString(6);
    EXPECT_NE(a, b);
    EXPECT_EQ(WordsOf(a), (Words{0x105, 0}));
    EXPECT_EQ(WordsOf(b), (Words{0x106, 0}));
    // 38 calls for i = 2 to 39, which with a and b make 40 live buffers.
    for (int i = 2; i < 40; ++i) TextEncodeStringArgs(i, 1, i, 0);
    uint32_t spare = 0;
    EXPECT_EQ(TextDebugBufferCounts(&spare), 40u);
    EXPECT_EQ(spare, 0u);
    // Ends the life of a and b too. Of the 40 buffers 16 are kept for reuse, and the next encode
    // takes one of them, leaving 15.
    TextReleaseBuffers();
    EXPECT_EQ(TextDebugBufferCounts(&spare), 0u);
    EXPECT_EQ(spare, 16u);
    TextEncodeString(7);
    EXPECT_EQ(TextDebugBufferCounts(&spare), 1u);
    EXPECT_EQ(spare, 15u);
}

TEST_F(TextApi, SecureIdEncodesAsZeroWithOneLogLine) {
    // One bit for each id, 32 ids to a word: id 33 is bit 1 of the second word.
    static const uint32_t bits[2] = {1u << 5, 1u << (33 - 32)};  // ids 5 and 33
    // The count 40 covers ids 0 to 39; an id past it, such as 41 below, is encoded as usual.
    TextSetSecurityBits(40, bits);
    EXPECT_EQ(WordsOf(TextEncodeString(5)), (Words{0x100, 0}));
    ASSERT_EQ(texttest::LoggedLines().size(), 1u);
    EXPECT_EQ(texttest::LoggedLines()[0], u"Text: Encoding encrypted string (5). Check this string's security field.");
    EXPECT_EQ(WordsOf(TextAppendString(TextEncodeString(4), 33)), (Words{0x104, 2, 0x100, 0}));
    EXPECT_EQ(WordsOf(TextEncodeString(41)), (Words{0x129, 0}));  // beyond the set
    // A reference that carries its key may name the string.
    EXPECT_EQ(WordsOf(TextEncodeRefArgs(kKeyed, 0)), (Words{0x105, 0x8101, 0x100, 0}));
    // Ids 5 and 33 logged one line each; id 41 and the keyed reference added none.
    EXPECT_EQ(texttest::LoggedLines().size(), 2u);
    // Setting the bits again is allowed as long as the count stays the same.
    TextSetSecurityBits(40, bits);
    EXPECT_FATAL(TextSetSecurityBits(41, bits), "security bit count changed");
}

TEST_F(TextApi, ContextsAreSeparatePerPropertySet) {
    TextSetLanguage(3);
    TextSetFemale(1);
    // A set made without creators gets its context on first use.
    PropSet* other = PropThreadCreate(PropFlagInteractive | PropFlagNoCreators);
    ExeSetThreadProps(other);
    EXPECT_EQ(TextGetLanguage(), 0u);
    EXPECT_EQ(TextGetFemale(), 0u);
    TextEncodeString(5);  // a buffer the destroyer must free
    // The first set goes back on the thread before the other is destroyed, so the thread is not
    // left with a dead set, and the reads below see the first context again.
    ExeSetThreadProps(set_);
    PropThreadDestroy(other);
    EXPECT_EQ(TextGetLanguage(), 3u);
    EXPECT_EQ(TextGetFemale(), 1u);
    EXPECT_FATAL(TextSetFemale(2), nullptr);
}

struct IsEncodedCase {
    const char* name;
    Words words;
    int expected;
};

// A text must validate and also start with a reference. {3, 'a', 1, 0}, {0} and {2, 0x105, 0} are
// well formed for the validator but are refused here.
const IsEncodedCase kIsEncodedCases[] = {
    {"Reference", {0x105, 0}, 1},
    {"KeyedWithParams", {0x105, 0x8101, 0x100, 0x107, 'a', 1, 2, 0x106, 0}, 1},
    {"LiteralOnly", {3, 'a', 1, 0}, 0},
    {"OnlyEnd", {0}, 0},
    {"StartsWithConcat", {2, 0x105, 0}, 0},
    {"UnclosedNested", {0x105, 0x10A, 0x106, 0}, 0},
    {"WordsAfterNestedClose", {0x105, 1, 0x106, 0}, 0},
};

class TextIsEncodedTest : public TextTest, public ::testing::WithParamInterface<IsEncodedCase> {};

TEST_P(TextIsEncodedTest, ChecksLeniently) {
    EXPECT_EQ(TextIsEncoded(GetParam().words.data()), GetParam().expected);
    EXPECT_TRUE(texttest::LoggedLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TextIsEncodedTest, ::testing::ValuesIn(kIsEncodedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The player-name callback encodes a text of its own while the walk is running.
const char16_t* NameOf(uint32_t value) {
    // Null stands for no name, and substitution then writes an empty literal parameter.
    if (value == 9) return nullptr;
    // Words that end their nested text early: the rewritten text does not validate.
    static const char16_t broken[] = {0x105, 0x106, 0};
    // After a reference, 0x106 reads as the marker of parameter 6, so the 1 that closes the nested
    // text is taken for its number and is too low.
    if (value == 66) return broken;
    static const char16_t name[] = {u'A', u'n', u'n', 0};
    return TextEncodeStringArgs(900, 7, value == 7 ? name : u"?", 0);
}

using TextSubstituteTest = TextTest;

TEST_F(TextSubstituteTest, NumbersInRangeBecomeNestedTexts) {
    // string 5: code 13 = 7, code 14 = 9, code 1 = 2, then string 6 with nested code 10
    // holding string 8 with code 15 = 7.
    const char16_t text[] = {0x105, 0x10D, 0x107, 0x10E, 0x109, 0x101, 0x102, 2,
                             0x106, 0x10A, 0x108, 0x10F, 0x107, 1, 0};
    // 900 + 0x100 is 0x484. The final 0 of the callback's text is left out, because only the words
    // before it are nested.
    const Words name = {0x484, 0x107, 'A', 'n', 'n', 1};  // string 900, "Ann"
    Words expected = {0x105, 0x10A};
    expected.insert(expected.end(), name.begin(), name.end());
    // Code 13 became nested code 10 (0x10A), closed by the first 1. Code 14 held 9, which has no
    // name, so it became the empty literal 0x108, 1. Code 1 lies outside 13 to 15 and is copied.
    // The walk also enters nested texts, where code 15 became 0x10C.
    expected.insert(expected.end(), {1, 0x108, 1, 0x101, 0x102, 2, 0x106, 0x10A, 0x108, 0x10C});
    expected.insert(expected.end(), name.begin(), name.end());
    // The first 1 closes the name, the second the nested text of string 8.
    expected.insert(expected.end(), {1, 1, 0});
    EXPECT_EQ(WordsOf(TextSubstitute(text, 13, 15, &NameOf)), expected);
    EXPECT_TRUE(texttest::LoggedLines().empty());
}

TEST_F(TextSubstituteTest, BadInputOrResultGivesStringZero) {
    // The 0 after marker 0x10D is below 0x100 and so is no number.
    const char16_t broken[] = {0x105, 0x10D, 0};
    EXPECT_EQ(WordsOf(TextSubstitute(broken, 13, 15, &NameOf)), (Words{0x100, 0}));
    ASSERT_EQ(texttest::LoggedLines().size(), 1u);
    EXPECT_EQ(texttest::LoggedLines()[0], u"TextSubstitute: invalid encoded text");
    EXPECT_EQ(WordsOf(TextSubstitute(nullptr, 13, 15, &NameOf)), (Words{0x100, 0}));
    // A callback result that breaks the text is caught by the lenient check.
    const char16_t text[] = {0x105, 0x10D, 0x100 + 66, 0};
    // The input is valid and its value is 66, so the fault appears only once the callback's words
    // are in place. The third log line therefore names the result, not the input.
    EXPECT_EQ(WordsOf(TextSubstitute(text, 13, 15, &NameOf)), (Words{0x100, 0}));
    ASSERT_EQ(texttest::LoggedLines().size(), 3u);
    EXPECT_EQ(texttest::LoggedLines()[2], u"TextSubstitute: invalid result");
}

// Server text: anything that passes the lenient check survives every operation that
// takes outside text; anything else is refused without a fatal check.
TEST_F(TextSubstituteTest, FuzzedServerTextNeverCrashes) {
    // The fixed seed makes a failing round repeat.
    std::mt19937 rng(1703);
    ScopedFatalCatcher catcher;
    int accepted = 0;
    for (int i = 0; i < 5000; ++i) {
        Words w = textgen::Mutate(textgen::RandomText(rng), rng);
        // A mutation may have cut off the final 0. If it is still there, the second one lies past
        // the end of the text.
        w.push_back(0);  // messages from outside arrive 0-terminated
        if (TextIsEncoded(w.data())) ++accepted;
        const char16_t* out = TextSubstitute(w.data(), 13, 15, &NameOf);
        // Holds for refused input too, since the answer is then string 0, itself a valid
        // reference.
        ASSERT_EQ(TextIsEncoded(out), 1);
        // Releasing now and then keeps the pool small; out has been checked by this point and is
        // not used again.
        if (i % 64 == 0) TextReleaseBuffers();
    }
    // Shows that the loop also reached the rewriting path and did not just see refusals.
    EXPECT_GT(accepted, 50);
}

}  // namespace
