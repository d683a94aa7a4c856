// A temporary documents folder for tests of files kept in the user's data folder:
// HOME points at a fresh folder while the object lives and the install texts name
// the game, so InGetUserDataDir answers a folder below it. Test thread only.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/file/pathparts.h"
#include "platform/install/inaction.h"
#include "platform/install/install.h"
#include "support/tempdir.h"

class TempUserDataDir {
public:
    TempUserDataDir() {
        saved_ = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", home_.path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_.path + "/cfg").c_str(), 1);
        InResetForTest();
        static const char* const texts[InTextCount] = {"Velmora", "", "", "", "", "", "OK", "Cancel", "Games", "",
                                                       "", "", "", "", ""};
        InInstallInit(texts, OsGuid{});
        char16_t dir[PathChars];
        InGetUserDataDir(dir, PathChars);
        program_ = dir;
        std::u16string native(dir);  // the program's paths use '\\'; tests read native ones
        for (char16_t& c : native)
            if (c == u'\\') c = u'/';
        native_ = std::filesystem::path(native);
    }
    ~TempUserDataDir() {
        setenv("HOME", saved_.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        InResetForTest();
    }
    TempUserDataDir(const TempUserDataDir&) = delete;
    TempUserDataDir& operator=(const TempUserDataDir&) = delete;

    const std::filesystem::path& Native() const { return native_; }  // the user data folder
    const std::u16string& Program() const { return program_; }        // as the program names it
    const std::string& Home() const { return home_.path; }

private:
    TempDir home_;
    std::string saved_;
    std::u16string program_;
    std::filesystem::path native_;
};
