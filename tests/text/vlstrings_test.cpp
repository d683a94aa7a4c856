// Content made as the local run makes it: a string list written as a string file by
// vlstrings, stored by vlarchive, and read back by decodes through the default archive.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "base/fileid.h"
#include "platform/exe_test_util.h"
#include "platform/file.h"
#include "text/textcache.h"
#include "text/textdecode.h"
#include "text_support.h"

namespace {

// Takes a small string list through the whole chain: the tools run as separate processes to build
// a string file and store it in an archive, then the text code decodes strings from that archive.
// This helper returns a tool's exit code, or -1 if it did not exit normally. Decoding finishes
// over repeated updates, so results are gathered by a callback and the test polls until they have
// arrived.
int RunTool(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Got {
    std::vector<std::u16string> texts;
    // The user pointer leads back to the collector, which must outlive its requests. The text is
    // copied into a string of its own.
    static void Take(void* user, const char16_t* text) { static_cast<Got*>(user)->texts.emplace_back(text); }
};

class VlStringsTest : public texttest::TextTest {
protected:
    void TearDown() override {
        TextTest::TearDown();  // the context closes its files before the archive goes
        if (archive_) HandleClose(archive_);
        // Runs while folder_ still exists, as members are destroyed only after TearDown.
        ExeFileWaitClosed(nullptr);
    }
    TempFolder folder_;
    HArchive archive_ = nullptr;
};

TEST_F(VlStringsTest, ListBecomesAStringFileTheCacheReads) {
    // The temporary stream closes at the end of this statement, so the list is complete on disk
    // before a tool reads it. A line's position from 0 is its string id, and the empty third line
    // still takes id 2.
    std::ofstream(folder_.Native("list.txt"), std::ios::binary)
        << "Hello %str1%!\n"
           "Gr\xC3\xBC\xC3\x9F" "e aus [dem] [p]Orten\n"
           "\n"
           "two\\nlines \\\\ end \\\\n\n";
    const std::string file = folder_.Native("strings.bin");
    const std::string archive = folder_.Native("content.dat");
    ASSERT_EQ(RunTool(std::string(VLSTRINGS_PATH) + " 8 " + folder_.Native("list.txt") + " " + file), 0);
    ASSERT_EQ(RunTool(std::string(VLARCHIVE_PATH) + " create " + archive), 0);
    ASSERT_EQ(RunTool(std::string(VLARCHIVE_PATH) + " add " + archive + " 4242 " + file), 0);
    // More lines than the block holds is refused.
    EXPECT_EQ(RunTool(std::string(VLSTRINGS_PATH) + " 2 " + folder_.Native("list.txt") + " " + file), 2);

    uint32_t error = 0;
    archive_ = ArchiveOpen(folder_.Wide("content.dat").c_str(), 0, &error, nullptr);
    ASSERT_NE(archive_, nullptr) << error;
    ArchiveSetDefault(archive_);
    char16_t name[3];
    // Must be the id under which the file was added to the archive above.
    FileIdToName(4242, name);
    const char16_t* names[] = {name};
    // The 8 matches the block size given to vlstrings.
    TextSetStringFileHandler([](uint32_t) {}, 8);
    TextSetLanguageFiles(3, 1, names);
    TextSetLanguage(3);

    Got got;
    TextDecodeRequest(TextEncodeStringArgs(0, TextParamStr1, u"Welt"), &Got::Take, &got);
    TextDecodeRequest(TextEncodeString(1), &Got::Take, &got);
    TextDecodeRequest(TextEncodeString(2), &Got::Take, &got);
    TextDecodeRequest(TextEncodeString(3), &Got::Take, &got);
    // Gives up after 3000 rounds of at least a millisecond, so a lost result fails the test and
    // does not hang it.
    for (int i = 0; i < 3000 && got.texts.size() < 4; ++i) {
        TextUpdate(128);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(got.texts.size(), 4u);
    EXPECT_EQ(got.texts[0], u"Hello Welt!");
    // The article "dem" becomes "den" before the plural noun marked with [p].
    EXPECT_EQ(got.texts[1], u"Gr\xFC\xDF" u"e aus den Orten");
    EXPECT_EQ(got.texts[2], u"");
    // A backslash and n in the list become a line break, while a doubled backslash becomes a
    // single one and leaves the n after it alone.
    EXPECT_EQ(got.texts[3], u"two\nlines \\ end \\n");
}

}  // namespace
