// Fixture of the string-file tests: a fresh text context (texttest::TextTest) over a
// data archive in a temporary folder made the default archive, string files stored
// in it with the project's writer, and decode callbacks that record their texts.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "base/file/fileid.h"
#include "platform/exec/exe_test_util.h"
#include "platform/file/file.h"
#include "text/strings/strfile_writer.h"
#include "text/text/text_internal.h"
#include "text/strings/textcache.h"
#include "text/strings/textdecode.h"
#include "text/text/text_support.h"

namespace texttest {

// Texts a decode callback received, in order.
struct Decoded {
    std::vector<std::u16string> texts;
    static void Take(void* user, const char16_t* text) { static_cast<Decoded*>(user)->texts.emplace_back(text); }
};

class StringFileTest : public TextTest {
protected:
    // Archive file id of file `index` of a language.
    static uint32_t FileId(TextLanguage language, uint32_t index) { return 1000 + 200 * language + index; }

    void SetUp() override {
        TextTest::SetUp();
        Told().clear();
        uint32_t error = 0;
        archive_ = ArchiveOpen(path_.c_str(), FileFlagWrite, &error, nullptr);
        ASSERT_NE(archive_, nullptr) << error;
        ArchiveSetDefault(archive_);
    }
    void TearDown() override {
        TextTest::TearDown();  // the context closes its files first
        HandleClose(archive_);
        ExeFileWaitClosed(path_.c_str());
    }

    // Sets B and gives the language `count` files named by their archive ids.
    void SetFiles(TextLanguage language, uint32_t count, uint32_t perFile) {
        TextSetStringFileHandler(&Handler, perFile);
        auto& names = names_.emplace_back(count);
        std::vector<const char16_t*> pointers;
        for (uint32_t i = 0; i < count; ++i) {
            FileIdToName(FileId(language, i), names[i].data());
            pointers.push_back(names[i].data());
        }
        TextSetLanguageFiles(language, count, pointers.data());
    }

    void Put(uint32_t id, const std::string& bytes) {
        HFile file = FileOpenInArchive(archive_, id, 0, FileFlagWrite, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    void PutBlock(TextLanguage language, uint32_t index, const std::vector<strfile::Bytes>& records,
                  uint32_t perFile) {
        Put(FileId(language, index), strfile::Block(records, perFile));
    }

    // Runs frames of `step` ms until the condition holds; the file reads run on the
    // executive's workers.
    template <class Pred>
    bool Pump(Pred pred, uint32_t step = 128) {
        for (int i = 0; i < 3000 && !pred(); ++i) {
            TextUpdate(step);
            if (!pred()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }

    TextCache& Cache() { return TextGetContext()->cache; }

    static std::vector<uint32_t>& Told() {
        static std::vector<uint32_t> ids;
        return ids;
    }
    static void Handler(uint32_t id) { Told().push_back(id); }

    TempFolder folder_;
    std::u16string path_ = folder_.Wide("text.vla");
    HArchive archive_ = nullptr;
    std::deque<std::vector<std::array<char16_t, 3>>> names_;
};

}  // namespace texttest
