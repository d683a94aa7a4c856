// The project's sparse string lists: which lines are taken or refused (and where), and
// a block written from a list read back by decodes through the string cache.
#include "text/strings/textlist.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/exec/exe_test_util.h"
#include "platform/file/filelayer.h"
#include "text/strings/textcache.h"
#include "text/strings/textdecode.h"
#include "text/strings/strfile_fixture.h"
#include "text/text/text_support.h"
#include "text/text/textformat.h"

namespace {

TEST(TextListParse, TakesIdTabTextLinesAndSkipsCommentsAndBlanks) {
    // The IDs come out of order, one line ends in CR LF, and the last has no line end. The literal
    // is split before "e" because a hex escape would otherwise swallow that letter as another
    // digit.
    const std::string list =
        "# ours\n"
        "\n"
        "7\tSeven %num1%\r\n"
        "1024\tGr\xC3\xBC\xC3\x9F" "e\\nzwei\n"
        "3\t\n"
        "2147483647\tlast";
    TextList out;
    std::string error;
    ASSERT_TRUE(TextListParse(list.data(), list.size(), &out, &error)) << error;
    // ID 3 stays as an entry with empty text, unlike the blank line, which is skipped. The written
    // backslash and n have become one newline, and 2147483647 is the largest ID accepted.
    EXPECT_EQ(out, (TextList{{3, u""}, {7, u"Seven %num1%"}, {1024, u"Gr\xFC\xDF" u"e\nzwei"}, {2147483647, u"last"}}));
}

TEST(TextListParse, RefusesBadLinesByNumber) {
    struct Case {
        std::string list, error;
    };
    // Each case pins which check answers first. 2147483648 has ten digits and is refused by value,
    // but an eleven-digit ID is refused earlier, as if no tab had been found. ED A0 80 would
    // encode a surrogate, which UTF-8 forbids. The last case must stay below the line limit to
    // reach the check on the text length.
    const Case cases[] = {
        {"1\tone\nno tab\n", "line 2: no ID and tab"},
        {"\tno id\n", "line 1: no ID and tab"},
        {"1x\tbad\n", "line 1: the ID is not a decimal number"},
        {"-1\tbad\n", "line 1: the ID is not a decimal number"},
        {"2147483648\ttoo big\n", "line 1: the ID is too large"},
        {"12345678901\ttoo long\n", "line 1: no ID and tab"},
        {"1\tone\n1\tagain\n", "line 2: the ID is listed twice"},
        {"1\t\xC3\x28\n", "line 1: the text is not UTF-8"},
        {"1\t\xED\xA0\x80\n", "line 1: the text is not UTF-8"},
        {std::string("1\ta\0b\n", 7), "line 1: the text holds a NUL byte"},
        {"1\t" + std::string(TextListMaxLineBytes, 'a') + "\n", "line 1: the line is too long"},
        {"1\t" + std::string(TextWriterMaxChars + 1, 'a') + "\n", "line 1: the text cannot be stored"},
    };
    for (const Case& c : cases) {
        TextList out;
        std::string error;
        EXPECT_FALSE(TextListParse(c.list.data(), c.list.size(), &out, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

class TextListBlock : public texttest::TextTest {
protected:
    // The base class goes first, then the wait for files to close. Members are destroyed only
    // after TearDown, so folder_ still exists during both.
    void TearDown() override {
        TextTest::TearDown();
        ExeFileWaitClosed(nullptr);
    }
    TempFolder folder_;
};

TEST_F(TextListBlock, WrittenBlockDecodesTheListAndEmptyStringsBetween) {
    const std::string list = "17\tseventeen\n18\tHello %str1%!\n21\tLine one\\nline two\n40\tnext\n";
    TextList parsed;
    ASSERT_TRUE(TextListParse(list.data(), list.size(), &parsed, nullptr));
    TArray<uint8_t> block;
    // The block covers IDs 16 to 23: 17, 18 and 21 come from the list, the gaps become empty
    // strings, and 40 lies outside.
    TextListWriteBlock(parsed, 16, 8, &block);
    const std::string path = folder_.Native("block.bin");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the cache opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(block.Data()), block.Count());

    // The cache reads file 2 of the language for ids 16..23.
    const std::u16string name = folder_.Wide("block.bin");
    const char16_t* names[] = {u"", u"", name.c_str()};
    TextSetStringFileHandler([](uint32_t) {}, 8);
    TextSetLanguageFiles(4, 3, names);
    TextSetLanguage(4);
    texttest::Decoded got[8];
    for (uint32_t i = 0; i < 8; ++i) {
        // ID 18 is the one whose text holds %str1%, so only that request carries an argument.
        const char16_t* text = i == 2 ? TextEncodeStringArgs(16 + i, TextParamStr1, u"Welt") : TextEncodeString(16 + i);
        TextDecodeRequest(text, &texttest::Decoded::Take, &got[i]);
    }
    auto done = [&] {
        for (const texttest::Decoded& g : got)
            if (g.texts.empty()) return false;
        return true;
    };
    // Texts arrive through TextUpdate, so it is called repeatedly, with a limit of 3000 turns to
    // keep a lost answer from hanging the test.
    for (int i = 0; i < 3000 && !done(); ++i) {
        TextUpdate(128);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done());
    const std::u16string want[8] = {u"", u"seventeen", u"Hello Welt!", u"", u"", u"Line one\nline two", u"", u""};
    // Comparing with a vector of one element also catches a request that was answered twice.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(got[i].texts, std::vector<std::u16string>{want[i]}) << 16 + i;
}

}  // namespace
