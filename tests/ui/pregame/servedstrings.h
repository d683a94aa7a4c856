// For tests: the local server's string files, written once into a temporary folder and
// registered as the calling thread's text context's files of every language (in place
// of the archive's names), so that texts decode as they do in a run. Returns how many
// files the server serves; a language that has its files already is left alone. Tests
// that serve them let go of them in their tear-down.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file/fileid.h"
#include "peer/stringcontent.h"
#include "platform/file/filelayer.h"
#include "platform/exec/exe_test_util.h"
#include "text/strings/textcache.h"
#include "text/strlist/consttext.h"
#include "text/text/text.h"
#include "support/loglines.h"

inline uint32_t UiTestServeStrings() {
    static TempFolder folder;
    static std::vector<std::u16string> names[ConstStringFileSlots];
    static std::vector<const char16_t*> pointers[ConstStringFileSlots];
    static uint32_t served = 0;
    if (names[0].empty()) {
        const auto files = PeerStringFiles();
        for (uint32_t slot = 0; slot < ConstStringFileSlots; ++slot) {
            if (!ConstStringFileSlotFilled(slot)) continue;
            const char16_t* const* archived = ConstGetStringFileList(slot);
            for (uint32_t i = 0; i < ConstStringFilesPerSlot; ++i) {
                const std::string name = "strings" + std::to_string(slot) + "_" + std::to_string(i);
                const auto it = files.find(FileNameToId(archived[i]));
                if (it != files.end()) {
                    std::ofstream(folder.Native(name), std::ios::binary)
                        .write(reinterpret_cast<const char*>(it->second.data()), std::streamsize(it->second.size()));
                    ++served;
                }
                names[slot].push_back(folder.Wide(name));
            }
            for (const std::u16string& n : names[slot]) pointers[slot].push_back(n.c_str());
        }
    }
    if (!TextGetLanguageFileCount(0)) TextSetStringFileHandler([](uint32_t) {}, ConstStringsPerFile);
    for (uint32_t slot = 0; slot < ConstStringFileSlots; ++slot)
        if (!pointers[slot].empty() && !TextGetLanguageFileCount(slot))
            TextSetLanguageFiles(slot, ConstStringFilesPerSlot, pointers[slot].data());
    TextSetLanguage(0);
    return served;
}

// For the tear-down of a test that served them, on the thread (or in the context) that
// did: a string file still loading is let go. Its context may never update again, and
// a later test that waits for every file to close would wait for it for ever.
inline void UiTestLetGoOfServedStrings() { TextCloseStringFiles(); }

// For a tear-down that waits for every file of the process to close: a file still open
// after a minute fails the test with its name instead of keeping the run waiting.
inline void UiTestExpectEveryFileClosed() {
    LogLines named(2);
    if (ExeFileWaitClosedForTest(nullptr, 60000)) return;
    std::string lines;
    for (const std::string& line : named.Take()) lines += "\n" + line;
    ADD_FAILURE() << "files still open after a minute:" << lines;
}
