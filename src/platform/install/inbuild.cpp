// The installer's action list, installing, uninstalling and the folders they use.
#include <cstdlib>
#include <string>

#include "base/core/product.h"
#include "base/core/str.h"
#include "base/diag/edreport.h"
#include "base/file/path.h"
#include "platform/drawwin/osmsgbox.h"
#include "platform/install/inaction.h"
#include "platform/install/install.h"
#include "platform/os/ospath.h"
#include "platform/os/osstr.h"
#include "platform/update/osupdate.h"

namespace {

constexpr const char16_t* kMakerKey = u"Software\\Corvaine\\";
constexpr const char16_t* kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Menu folders; the machine's common desktop has no counterpart and is left out.
struct FolderRow {
    uint32_t folder;
    uint32_t flags;
    bool links;      // add the two web-site entries
    bool joinTitle;  // a folder of the game's own
};
constexpr FolderRow kFolders[] = {
    {InFolderCommonPrograms | InFolderCreate, InActionAllUsers | InActionOptional, true, true},
    {InFolderPrograms | InFolderCreate, InActionCurrentUser | InActionOptional, true, true},
    {InFolderDesktop | InFolderCreate, InActionCurrentUser | InActionOptional | InActionNotifyShell, false, false},
};

void FromEnv(const char* name, char16_t* out, uint32_t size) {
    const char* value = getenv(name);
    OsCodePageToWide(out, value ? value : "", size, OsCodePageUtf8);
}

void Join(char16_t* out, const char16_t* dir, const char16_t* name) {
    char16_t copy[PathChars];
    StrCopy(copy, dir, PathChars);
    PathCombine(out, PathChars, copy, name);
}

void AddBothRoots(InActionList* list, const char16_t* key, const char16_t* name, const char16_t* value) {
    list->LinkTail(InActionRegString(InActionAllUsers, OsRegLocalMachine(), key, name, value));
    list->LinkTail(InActionRegString(InActionCurrentUser, OsRegCurrentUser(), key, name, value));
}

}  // namespace

bool InGetFolderPath(uint32_t folder, uint32_t size, char16_t* out) {
    char16_t base[PathChars] = u"";
    switch (folder & ~InFolderCreate) {
    case InFolderCommonPrograms: {
        // The first of the system's data folders.
        FromEnv("XDG_DATA_DIRS", base, PathChars);
        for (char16_t* p = base; *p; ++p)
            if (*p == u':') *p = 0;
        if (!base[0]) StrCopy(base, u"/usr/local/share", PathChars);
        Join(base, base, u"applications");
        break;
    }
    case InFolderPrograms: {
        FromEnv("XDG_DATA_HOME", base, PathChars);
        if (!base[0]) {
            FromEnv("HOME", base, PathChars);
            if (!base[0]) return false;
            Join(base, base, u".local/share");
        }
        Join(base, base, u"applications");
        break;
    }
    case InFolderDesktop:
        FromEnv("HOME", base, PathChars);
        if (!base[0]) return false;
        Join(base, base, u"Desktop");
        break;
    default: return false;
    }
    if (folder & InFolderCreate) PathCreateDirectory(base, PathCreateChain);
    if (OsGetFileAttributes(base) == OsAttrInvalid) return false;
    StrCopy(out, base, size);
    return true;
}

void InGetUserDataDir(char16_t* out, uint32_t size) {
    char16_t documents[PathChars];
    if (!GetPersonalDir(documents, PathChars)) {
        out[0] = 0;
        return;
    }
    Join(documents, documents, InGetTitle());
    StrCopy(out, documents, size);
}

bool InCheckParentalAccess() { return true; }

void InBuildActions(InActionList* list, const char16_t* target, const char16_t* writePath, const void* image,
                    uint32_t size) {
    char16_t dir[PathChars];
    PathGetDir(dir, PathChars, target);
    list->LinkTail(InActionCreateDir(0, dir, false));
    list->LinkTail(InActionReplaceFile(0, writePath, image, size));
    AddBothRoots(list, kMakerKey, nullptr, nullptr);
    AddBothRoots(list, InGetProductKey(), u"Path", target);
    char16_t self[PathChars];
    OsGetExePath(self, PathChars);
    AddBothRoots(list, InGetProductKey(), u"Src", self);

    char16_t site[PathChars], support[PathChars];
    InGetTextW(9, PathChars, site);
    InGetTextW(10, PathChars, support);
    for (const FolderRow& row : kFolders) {
        char16_t folder[PathChars];
        if (!InGetFolderPath(row.folder, PathChars, folder)) continue;
        if (row.joinTitle) Join(folder, folder, InGetTitle());
        list->LinkTail(InActionCreateDir(row.flags, folder, true));
        list->LinkTail(InActionShellLink(row.flags, folder, InGetTitle(), target, nullptr));
        if (!row.links) continue;
        list->LinkTail(InActionUrlLink(row.flags, folder, site, InGetText(11)));
        list->LinkTail(InActionUrlLink(row.flags, folder, support, InGetText(12)));
    }

    char16_t key[PathChars];
    StrCopy(key, kUninstallKey, PathChars);
    StrAppend(key, GetProductName(), PathChars);
    AddBothRoots(list, key, nullptr, nullptr);
    AddBothRoots(list, key, u"DisplayName", InGetTitle());
    char16_t command[PathChars + 16];
    StrPrintf(command, PathChars + 16, u"\"%s\" -uninstall", target);
    AddBothRoots(list, key, u"UninstallString", command);

    if (image) return;
    // The uninstaller also removes what the program wrote beside itself: its archive,
    // its update copy and its own report log, never other logs a user keeps there.
    char16_t pattern[PathChars];
    PathSetExt(pattern, PathChars, target, u".dat");
    list->LinkTail(InActionDeleteFiles(0, pattern));
    PathSetExt(pattern, PathChars, target, u".tmp");
    list->LinkTail(InActionDeleteFiles(0, pattern));
    char16_t log[32];
    StrPrintf(log, 32, u"%S", EdReportLogName);
    Join(pattern, dir, log);
    list->LinkTail(InActionDeleteFiles(0, pattern));
}

uint32_t InInstallTo(const void* image, uint32_t size, const char16_t* target, bool imageFlag) {
    // Over the running program, the image goes beside it as the ".tmp" copy.
    char16_t writePath[PathChars];
    if (OsPatchIsRunningProgram(target)) PathSetExt(writePath, PathChars, target, u".tmp");
    else StrCopy(writePath, target, PathChars);
    InActionList list;
    InBuildActions(&list, target, writePath, image, size);
    if (!InCommit(&list)) return 0;
    OsPatchRun(image, size, writePath, imageFlag);
    return 1;
}

void InUninstall() {
    char16_t path[PathChars];
    const uint32_t scope = InGetInstallPathScope(PathChars, path);
    if (!path[0]) return;
    InActionList list;
    InBuildActions(&list, path, path, nullptr, 0);
    // Every action of the scope found, newest first: logs and data, the uninstall
    // entry, the menu entries, the registry, the program and its folder. Found under
    // both roots, both scopes go (the skip rule would otherwise spare every scoped one).
    InRollback(&list, list.Last(), scope == (InScopeUser | InScopeMachine) ? 0 : scope);
    InSetCd(GetProductName(), nullptr);
    OsMessageBox(0, InGetText(InTextUninstalled), InGetText(InTextTitle));
}
