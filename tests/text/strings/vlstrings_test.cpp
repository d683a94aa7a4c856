// Content made as the local run makes it: a string list written as a string file by
// vlstrings, stored by vlarchive, and read back by decodes through the default archive.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "base/file/fileid.h"
#include "platform/exec/exe_test_util.h"
#include "platform/file/file.h"
#include "text/strings/textcache.h"
#include "text/strings/textdecode.h"
#include "text/strings/strfile_fixture.h"
#include "text/text/text_support.h"

namespace {

int RunTool(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class VlStringsTest : public texttest::TextTest {
protected:
    void TearDown() override {
        TextTest::TearDown();  // the context closes its files before the archive goes
        if (archive_) HandleClose(archive_);
        ExeFileWaitClosed(nullptr);
    }
    TempFolder folder_;
    HArchive archive_ = nullptr;
};

TEST_F(VlStringsTest, ListBecomesAStringFileTheCacheReads) {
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
    FileIdToName(4242, name);
    const char16_t* names[] = {name};
    TextSetStringFileHandler([](uint32_t) {}, 8);
    TextSetLanguageFiles(3, 1, names);
    TextSetLanguage(3);

    // Strings of one block may arrive in any order (an empty one is read again).
    texttest::Decoded got[4];
    TextDecodeRequest(TextEncodeStringArgs(0, TextParamStr1, u"Welt"), &texttest::Decoded::Take, &got[0]);
    for (uint32_t i = 1; i < 4; ++i) TextDecodeRequest(TextEncodeString(i), &texttest::Decoded::Take, &got[i]);
    auto done = [&] {
        for (const texttest::Decoded& g : got) {
            if (g.texts.empty()) return false;
        }
        return true;
    };
    for (int i = 0; i < 3000 && !done(); ++i) {
        TextUpdate(128);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done());
    EXPECT_EQ(got[0].texts, std::vector<std::u16string>{u"Hello Welt!"});
    EXPECT_EQ(got[1].texts, std::vector<std::u16string>{u"Gr\xFC\xDF" u"e aus den Orten"});
    EXPECT_EQ(got[2].texts, std::vector<std::u16string>{u""});
    EXPECT_EQ(got[3].texts, std::vector<std::u16string>{u"two\nlines \\ end \\n"});
}

}  // namespace
