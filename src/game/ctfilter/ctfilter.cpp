/*
 * Chat text is changed in place: a Suppress word empties it, a Censor word is overwritten with
 * dashes. The word lists are filled on the first call that finds the server's file no longer
 * awaited, from the server's file first and the player's own file second, both through ReadWords.
 * After that, the loaded flag keeps the files from being read again. CtFilterText is the entry
 * point that puts the built-in filter before the lists.
 */
#include "game/ctfilter/ctfilter.h"

#include <string>
#include <vector>

#include "base/core/str.h"
#include "base/data/profile.h"
#include "base/diag/log.h"
#include "base/file/path.h"
#include "client/auth/gcauth.h"
#include "client/login/gclogin.h"
#include "platform/file/file.h"
#include "platform/install/inaction.h"
#include "platform/os/ospath.h"
#include "text/chatfilter/chatfilter.h"

namespace {

struct Lists {
    std::vector<std::u16string> censor;
    std::vector<std::u16string> suppress;
    bool loaded = false;
};

Lists& L() {
    static Lists lists;
    return lists;
}

// Appends the words of one filter profile in the file's order.
void ReadWords(HProfile profile) {
    {
        HProfKeyEnum keys = ProfileKeyEnumCreate(profile, CtFilterSection);
        while (const char16_t* key = ProfileKeyEnumNext(keys)) {
            if (!*key) continue;
            // Censor is handed over as the default value. The comparison ignores case, and a key
            // with a value other than the two words is skipped.
            const char16_t* value = ProfileGetString(profile, CtFilterSection, key, u"Censor", 0);
            if (StrCmpIN(value, u"Censor", StrNoLimit) == 0)
                L().censor.emplace_back(key);
            else if (StrCmpIN(value, u"Suppress", StrNoLimit) == 0)
                L().suppress.emplace_back(key);
        }
        HandleClose(keys);
    }
}

// The server's file, from the archive the connection layer wrote it into.
bool ReadServerFile() {
    uint32_t error = 0;
    HFile file = FileOpenInArchive(GcAuthArchive(), GcAuthDataFileId, 0, FileFlagRead, &error);
    if (!file) return false;
    uint32_t size = 0;
    const char16_t* text = FileLoadText(file, &size);
    if (text) {
        HProfile profile = ProfileCreate();
        // The loader gives the size in bytes while the parser counts 16-bit units, so 200 bytes
        // are parsed as 100 units.
        ProfileParseText(profile, text, size / 2);
        ReadWords(profile);
        HandleClose(profile);
        // The buffer is released through the file handle it was loaded from, so this has to come
        // before that handle is closed.
        FileFreeBuffer(file, text);
    }
    HandleClose(file);
    return text != nullptr;
}

bool ReadLocalFile(const char16_t* path) {
    HProfile profile = ProfileCreate();
    const bool opened = ProfileLoad(profile, path) != 0;
    if (opened) ReadWords(profile);
    HandleClose(profile);
    return opened;
}

void Load() {
    if (!ReadServerFile()) LogPrintfA(1, "Failed to load message of the day file.");
    char16_t dir[PathChars], path[PathChars];
    InGetUserDataDir(dir, PathChars);
    if (dir[0]) {
        PathCombine(path, PathChars, dir, CtFilterLocalFile);
        ReadLocalFile(path);
    }
    // Set even when neither file could be read, so a failed load is not tried again on each chat
    // line.
    L().loaded = true;
}

}  // namespace

void CtFilterApplyLists(char16_t* text) {
    ED_ASSERT_MSG(text, "CtFilterApplyLists: null text");
    if (!L().loaded) {
        // The server's list decides what a player may not read: no list filtering
        // until it has arrived in this run, and loading waits for it.
        if (GcGetDownloadedFileMark() != 0) return;
        Load();
    }
    // Suppress words are tested before any masking, because dashes written over a Censor word
    // could break up a Suppress word that contains it.
    for (const std::u16string& word : L().suppress) {
        if (StrStrI(text, word.c_str())) {
            text[0] = 0;
            return;
        }
    }
    for (const std::u16string& word : L().censor) {
        // The dashes take the place of the matched units one for one, so a four-letter word
        // becomes four dashes and the text keeps its length.
        if (char16_t* at = StrStrI(text, word.c_str()))
            for (size_t k = 0; k < word.size(); ++k) at[k] = u'-';
    }
}

void CtFilterText(char16_t* text, uint32_t level) {
    ED_ASSERT_MSG(text, "CtFilterText: null text");
    if (level == 0) return;
    ChatFilterApply(text, level);
    CtFilterApplyLists(text);
}

// Assigning a fresh object also clears loaded, so the next use reads both files again.
void CtFilterResetForTest() { L() = Lists(); }
