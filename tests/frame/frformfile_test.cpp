// The interface's form file as start-up reads it: the checked-in source stored in a
// data archive at its id loads every form without a complaint, and an archive without
// it is logged with the id.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "base/file/fileseam.h"
#include "frame/form/frform.h"
#include "frame/rect/frrect.h"
#include "frame/support/formfile.h"
#include "platform/exec/exe_test_util.h"
#include "support/loglines.h"
#include "support/tempdir.h"

namespace {

// Section names of the source, read from its UTF-16LE text.
std::vector<std::string> Sections(const std::string& bytes) {
    std::string narrow;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) narrow += bytes[i];
    std::vector<std::string> names;
    std::istringstream lines(narrow);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 2 && line[0] == '[') names.push_back(line.substr(1, line.find(']') - 1));
    return names;
}

class FormFile : public ::testing::Test {
protected:
    void SetUp() override {
        FrFormClear();
        FrRootCreate();
        FrSetScreenSize(1024, 768);
        FileInstallSeam();  // profile files open through the file layer, as the program has it
        const std::string native = dir_.Native("data.vla");
        path_.assign(native.begin(), native.end());
        uint32_t error = 0;
        archive_ = ArchiveOpen(path_.c_str(), FileFlagWrite, &error, nullptr);
        ASSERT_NE(archive_, nullptr) << error;
        ArchiveSetDefault(archive_);
        FileIdToName(FrFormFileId, name_);
    }
    void TearDown() override {
        HandleClose(archive_);
        ExeFileWaitClosed(path_.c_str());
        FileSeamInstall(nullptr);
        FrRootDestroy();
        FrRecycleIds();
        FrFormClear();
    }

    TempDir dir_;
    std::u16string path_;
    HArchive archive_ = nullptr;
    char16_t name_[3];
};

TEST_F(FormFile, TheStoredSourceLoadsEveryFormQuietly) {
    const std::vector<std::string> sections = Sections(FormFileSource());
    ASSERT_GE(sections.size(), 3u);
    ASSERT_TRUE(FormFileStore(archive_));
    LogLines log(2);
    FrFormLoad(name_);
    EXPECT_EQ(log.Take(), std::vector<std::string>{});
    for (const std::string& s : sections) {
        std::u16string wide(s.begin(), s.end());
        EXPECT_EQ(FrameGetForm(0, wide.c_str()), 1u) << s;
    }
}

TEST_F(FormFile, AMissingFileIsLoggedWithItsId) {
    LogLines log(2);
    FrFormLoad(name_);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Frame: Failed to load form file 0x017851"}));
    EXPECT_EQ(FrameGetForm(0, u"PregameStatus"), 0u);
}

}  // namespace
