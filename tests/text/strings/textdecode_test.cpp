// Decoding: string records unpacked from bytes written by hand, enciphered records
// read through a reference's key, and whole decodes over string files in a test
// archive (nested strings, numbers and fix-ups, cached strings, cancelling, texts
// that cannot be shown).
#include <gtest/gtest.h>

#include <string>

#include "text/strings/strfile_fixture.h"
#include "support/fatal.h"
#include "text/strings/textdecode_internal.h"

namespace {

using strfile::Bytes;
using texttest::Decoded;
using texttest::Narrow;
using Texts = std::vector<std::u16string>;

std::u16string DecodeBytes(const Bytes& record, uint64_t key = 0) {
    return TextDecode::DecodeString(reinterpret_cast<const uint8_t*>(record.data()), key);
}

struct RecordCase {
    const char* what;
    Bytes record;
    std::u16string text;
};

using TextDecodeStringTest = texttest::TextTest;

TEST_F(TextDecodeStringTest, RecordsUnpackAsWritten) {
    const RecordCase cases[] = {
        // 6 bits, base 0x41: codes 32, 27, 31, 0 packed least significant bit first.
        {"packed 6-bit", Bytes("\x09\x00\x41\x00\x06\x00\xE0\xF6\x01", 9), u"A \n"},
        // The last code takes the bits left after the whole codes: here 3 ('2').
        {"leftover bits", Bytes("\x07\x00\x41\x00\x06\x00\xE0", 7), u"A2"},
        // 5 bits: codes 1 to 7 are the digits 0 to 6, then s and t.
        {"fixed characters", strfile::PackedRecord(0, 5, {1, 7, 8, 9, 13, 14, 20, 30}), u"06stm(%!"},
        // 16 bits, base 0, even payload: UTF-16 as stored.
        {"UTF-16", Bytes("\x0C\x00\x00\x00\x10\x00H\x00\x3A\xAC!\x00", 12), u"H\xAC3A!"},
        // The same width with an odd payload is packed codes: 0x41 is base + 33.
        {"16 bits, odd payload", Bytes("\x09\x00\x00\x00\x10\x00\x41\x00\x20", 9), u"!"},
        {"empty record", Bytes("\x06\x00\x41\x00\x06\x00", 6), u""},
        {"10-bit Cyrillic", strfile::PackedText(u"\x430\x44F \x431", 0x430, 10), u"\x430\x44F \x431"},
        {"1-bit codes", strfile::PackedRecord(0, 1, {1, 1, 1, 0, 1}), u"000"},
    };
    for (const RecordCase& c : cases) EXPECT_EQ(DecodeBytes(c.record), c.text) << c.what;
}

TEST_F(TextDecodeStringTest, EncipheredRecordReadsOnlyThroughItsKey) {
    const uint64_t key = 0x0123456789ABCDEFull;
    const Bytes plain = strfile::Utf16Text(u"the hidden words");
    const Bytes sealed = strfile::Enciphered(plain, key);
    EXPECT_EQ(sealed.substr(0, 6), plain.substr(0, 6));
    EXPECT_NE(sealed.substr(6), plain.substr(6));
    EXPECT_EQ(DecodeBytes(sealed, key), u"the hidden words");
    EXPECT_NE(DecodeBytes(sealed, key + 1), u"the hidden words");
    EXPECT_NE(DecodeBytes(sealed), u"the hidden words");
    // Packed records are deciphered before they are unpacked.
    EXPECT_EQ(DecodeBytes(strfile::Enciphered(strfile::PackedText(u"ABC D", 0x41, 6), key), key), u"ABC D");
}

TEST_F(TextDecodeStringTest, WriterPicksTheSmallestFormThatReadsBack) {
    struct Case {
        std::u16string text;
        uint8_t bits;  // 16 with base 0: UTF-16
    };
    const Case cases[] = {
        {u"", 5},
        {u"0123 stun!", 5},            // fixed characters only
        {u"Hello, world.\n", 7},      // 'H' is the base: 'w' is code 79
        {u"abc def", 6},
        {u"\x430\x431\x44F", 6},       // Cyrillic from its own base
        {u"a\xAC00", 16},              // too far apart to pack
        {std::u16string(300, u'\x7FF0') + u"a", 15},  // wide codes still pack
    };
    for (const Case& c : cases) {
        TArray<uint8_t> out;
        ASSERT_TRUE(TextWriteString(&out, c.text.data(), uint32_t(c.text.size())));
        const Bytes record = strfile::BytesOf(out);
        EXPECT_EQ(uint8_t(record[4]), c.bits) << Narrow(c.text);
        if (c.bits == 16) {
            EXPECT_EQ(record[2] | record[3], 0);
        }
        EXPECT_EQ(DecodeBytes(record), c.text) << Narrow(c.text);
    }
    TArray<uint8_t> out;
    const std::u16string tooLong(TextWriterMaxChars + 1, u'\xAC00');
    EXPECT_FALSE(TextWriteString(&out, tooLong.data(), uint32_t(tooLong.size())));
    EXPECT_FALSE(TextWriteString(&out, u"a\0b", 3));
    EXPECT_TRUE(out.Empty());
}

class TextDecodeTest : public texttest::StringFileTest {
protected:
    // Language 0 (and 3): one file of 16 strings, stored.
    void Store(TextLanguage language, const std::vector<Bytes>& records) {
        SetFiles(language, 1, 16);
        PutBlock(language, 0, records, 16);
    }
    Texts Decode(const char16_t* text) {
        Decoded got;
        TextDecodeRequest(text, &Decoded::Take, &got);
        EXPECT_TRUE(Pump([&] { return !got.texts.empty(); }));
        TextUpdate(0);
        return got.texts;
    }
};

TEST_F(TextDecodeTest, TextsResolveTheirStringsAndFixUps) {
    Store(0, {
                 strfile::Utf16Text(u"Hello %str1%!"),                 // 0
                 strfile::PackedText(u"apple", 0x60, 6),               // 1
                 strfile::Utf16Text(u"You take [an] %str1%."),         // 2
                 strfile::Utf16Text(u"%num1% sword[s] for %num2%"),    // 3
                 strfile::PackedText(u"gold", 0x60, 6),                // 4
                 strfile::Utf16Text(u"[the] %str1% and %str2%"),       // 5
                 strfile::Utf16Text(u"[proper]Bob"),                   // 6
             });
    struct Case {
        const char* what;
        const char16_t* text;
        Texts shown;
    };
    const Case cases[] = {
        {"literal parameter", TextEncodeStringArgs(0, TextParamStr1, u"World"), {u"Hello World!"}},
        {"nested string", TextEncodeStringArgs(2, TextParamSeg1, TextEncodeString(1)), {u"You take an apple."}},
        {"numbers", TextEncodeStringArgs(3, TextParamNum1, 3, TextParamNum2, 1234567),
         {u"3 swords for 1,234,567"}},
        {"one sword", TextEncodeStringArgs(3, TextParamNum1, 1, TextParamNum2, 0), {u"1 sword for 0"}},
        {"same string twice", TextConcat(TextEncodeString(4), TextEncodeString(4)), {u"goldgold"}},
        {"nested in nested",
         TextEncodeStringArgs(5, TextParamSeg1, TextEncodeString(6), TextParamSeg2,
                              TextEncodeStringArgs(0, TextParamSeg1, TextEncodeString(4))),
         {u"Bob and Hello gold!"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.text), c.shown) << c.what;
    EXPECT_TRUE(texttest::LoggedLines().empty());
}

// For markup readers each literal parameter arrives quoted with its shown length: the
// characters other players chose stay text, and the fix-ups pass them on unchanged,
// while the program's own string keeps its markup and fix-ups.
TEST_F(TextDecodeTest, QuotedLiteralsKeepTheirCharactersAndLength) {
    Store(0, {
                 strfile::Utf16Text(u"<c=@Label>%str1%</c> [an] %str2%"),   // 0
                 strfile::Utf16Text(u"%num1% sword[s]: %str1%"),             // 1
                 strfile::Utf16Text(u"You see %str1%"),                      // 2
             });
    struct Case {
        const char* what;
        const char16_t* text;
        uint32_t options;
        Texts shown;
    };
    const Case cases[] = {
        {"names with markup", TextEncodeStringArgs(0, TextParamStr1, u"<a=5>x", TextParamStr2, u"apple"),
         TextDecodeQuoteLiterals, {u"<c=@Label><quote=6><a=5>x</c> an <quote=5>apple"}},
        {"fix-up tags and escapes stay as written",
         TextEncodeStringArgs(1, TextParamNum1, 2, TextParamStr1, u"[plur]\\<b"), TextDecodeQuoteLiterals,
         {u"2 swords: <quote=9>[plur]\\<b"}},
        {"nested literal", TextEncodeStringArgs(2, TextParamSeg1, TextEncodeStringArgs(2, TextParamStr1, u"<br>")),
         TextDecodeQuoteLiterals, {u"You see You see <quote=4><br>"}},
        {"empty literal", TextEncodeStringArgs(2, TextParamStr1, u""), TextDecodeQuoteLiterals, {u"You see "}},
        {"without the option", TextEncodeStringArgs(2, TextParamStr1, u"<a=5>x"), 0, {u"You see <a=5>x"}},
    };
    for (const Case& c : cases) {
        Decoded got;
        TextDecodeRequest(c.text, &Decoded::Take, &got, c.options);
        EXPECT_TRUE(Pump([&] { return !got.texts.empty(); }));
        EXPECT_EQ(got.texts, c.shown) << c.what;
    }
}

TEST_F(TextDecodeTest, LanguageIsTheOneCurrentAtTheRequest) {
    Store(0, {strfile::Utf16Text(u"%num1%[sep]")});
    Store(3, {strfile::Utf16Text(u"[dem] [p]Leuten: %num1%")});
    TextSetLanguage(3);
    Decoded got;
    TextDecodeRequest(TextEncodeStringArgs(0, TextParamNum1, 1000), &Decoded::Take, &got);
    TextSetLanguage(0);
    ASSERT_TRUE(Pump([&] { return !got.texts.empty(); }));
    EXPECT_EQ(got.texts, Texts{u"den Leuten: 1.000"});
}

TEST_F(TextDecodeTest, CachedStringsCompleteInsideTheRequest) {
    Store(0, {strfile::Utf16Text(u"ready")});
    EXPECT_EQ(Decode(TextEncodeString(0)), Texts{u"ready"});
    Decoded got;
    TextDecodeRequest(TextEncodeString(0), &Decoded::Take, &got);
    EXPECT_EQ(got.texts, Texts{u"ready"});
    EXPECT_EQ(TextDecodePendingCount(), 0u);
}

TEST_F(TextDecodeTest, CancelledRequestNeverCallsBackWhileTheStringStillLoads) {
    SetFiles(0, 1, 16);
    Decoded cancelled, other;
    int token = 0;
    TextDecodeRequest(TextEncodeString(0), &Decoded::Take, &cancelled);
    TextDecodeRequest(TextEncodeString(1), &Decoded::Take, &cancelled);
    TextDecodeRequest(TextEncodeString(1), &Decoded::Take, &other);
    EXPECT_EQ(TextDecodePendingCount(), 3u);
    TextDecodeCancel(&Decoded::Take, &cancelled);
    TextDecodeCancel(&Decoded::Take, &token);  // nothing of its own: no effect
    EXPECT_EQ(TextDecodePendingCount(), 1u);
    PutBlock(0, 0, {strfile::Utf16Text(u"zero"), strfile::Utf16Text(u"one")}, 16);
    ASSERT_TRUE(Pump([&] { return !other.texts.empty(); }));
    EXPECT_EQ(other.texts, Texts{u"one"});
    EXPECT_TRUE(cancelled.texts.empty());
    EXPECT_TRUE(TextCacheHasEntry(Cache(), 0, 0));  // loaded all the same
}

TEST_F(TextDecodeTest, EncipheredStringNeedsTheKeyOfItsReference) {
    const uint64_t key = 0x5EC2E7C0FFEE1234ull;
    Store(0, {strfile::Utf16Text(u"plain"), strfile::Enciphered(strfile::Utf16Text(u"sealed words"), key)});
    // A server's reference: id 1 followed by its key.
    std::u16string words(1, char16_t(0x101));
    char16_t keyWords[TEXT_NUMBER_WORDS_MAX];
    words.append(keyWords, TextEncodeNumber(key, keyWords));
    ASSERT_EQ(TextIsEncoded(words.c_str()), 1);
    EXPECT_EQ(Decode(words.c_str()), Texts{u"sealed words"});
    const Texts withoutKey = Decode(TextEncodeString(1));
    ASSERT_EQ(withoutKey.size(), 1u);
    EXPECT_NE(withoutKey[0], u"sealed words");
    texttest::LoggedLines().clear();
}

TEST_F(TextDecodeTest, TextsThatCannotBeShownBecomeEmpty) {
    Store(0, {strfile::Utf16Text(u"bell \x1B here"), strfile::Utf16Text(u"fine")});
    EXPECT_EQ(Decode(TextEncodeString(0)), Texts{u""});
    ASSERT_GE(texttest::LoggedLines().size(), 2u);
    EXPECT_EQ(texttest::LoggedLines()[0], u"Invalid string:");
    EXPECT_EQ(texttest::LoggedLines()[1], u"0062 0065 006c 006c 0020 001b 0020 0068 ");

    // A string outside the language's files can only come from outside: logged, and
    // the text is empty rather than the program ending.
    texttest::LoggedLines().clear();
    const char16_t* outside = TextConcat(TextEncodeString(1), TextEncodeString(70000));
    EXPECT_EQ(Decode(outside), Texts{u""});
    ASSERT_EQ(texttest::LoggedLines().size(), 1u);
    EXPECT_EQ(Narrow(texttest::LoggedLines()[0]), "Text: string 70000 of language 0 is outside the string files");
}

TEST_F(TextDecodeTest, MisuseIsFatal) {
    Store(0, {strfile::Utf16Text(u"x")});
    Decoded got;
    EXPECT_FATAL(TextDecodeRequest(u"\x03" u"a\x01", &Decoded::Take, &got),
                 "decode text must start with a string reference");
    EXPECT_FATAL(TextDecodeRequest(TextEncodeString(0), nullptr, &got), "no decode callback");
    TextSetLanguage(18);
    EXPECT_FATAL(TextDecodeRequest(TextEncodeString(0), &Decoded::Take, &got), "language out of range");
}

}  // namespace
