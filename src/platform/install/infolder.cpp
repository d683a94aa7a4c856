#include "platform/install/infolder.h"

#include <atomic>

#include "base/core/str.h"
#include "platform/drawwin/osmsgbox.h"
#include "platform/install/install.h"
#include "platform/os/osfile.h"
#include "platform/os/ospath.h"
#include "platform/os/ossysinfo.h"

namespace {

constexpr uint64_t kRequiredMb = 3600;  // the NT family's requirement; no 9x family here
std::atomic<InDiskFreeProc> g_diskFree{nullptr};

uint64_t DiskFree(const char16_t* folder) {
    const InDiskFreeProc proc = g_diskFree.load();
    return proc ? proc(folder) : OsGetDiskFreeSpace(folder);
}

// The folder holding the path, without a closing separator; false at the root.
bool Parent(char16_t* path) {
    char16_t parent[PathChars];
    PathGetDir(parent, PathChars, path);
    uint32_t n = StrLen(parent);
    while (n > 1 && (parent[n - 1] == u'\\' || parent[n - 1] == u'/')) parent[--n] = 0;
    if (!n || !StrCmpN(parent, path, PathChars)) return false;
    StrCopy(path, parent, PathChars);
    return true;
}

}  // namespace

void InSetDiskFreeProc(InDiskFreeProc proc) { g_diskFree.store(proc); }

void InGetDefaultInstallDir(uint32_t size, char16_t* out) {
    InGetTitle();  // the texts must be set
    char16_t path[PathChars];
    InGetInstallPath(PathChars, path);
    if (!path[0]) OsGetExePath(path, PathChars);
    PathGetDir(out, size, path);
}

uint32_t InCheckFolder(uint32_t size, char16_t* path, char16_t* created) {
    created[0] = 0;
    if (!path[0]) return OsErrPathNotFound;
    char16_t full[PathChars];
    if (!OsGetFullPath(full, path, PathChars)) return OsGetLastError();
    const uint32_t error = PathCreateDirectory(full, PathCreateChain | PathCreateRawErrors);
    if (error) return error;
    StrCopy(created, full, size);
    // The write test: a file made new and gone again when closed.
    char16_t probe[PathChars];
    PathCombine(probe, PathChars, full, u"_temp$.dat");
    const int fd = OsCreateFile(probe, OsAccessWrite, 0, OsCreateAlways);
    if (fd < 0) return OsGetLastError();
    OsDeleteFile(probe);
    OsCloseFile(fd);
    StrCopy(path, full, size);
    return 0;
}

bool InValidateFolder(OsWindow window, uint32_t size, char16_t* path) {
    // The deepest folder that exists before the check: removing stops below it, so no
    // empty folder the user had is taken away.
    char16_t kept[PathChars] = u"";
    if (path[0] && OsGetFullPath(kept, path, PathChars)) {
        while (OsGetFileAttributes(kept) == OsAttrInvalid && Parent(kept)) {}
    }
    char16_t created[PathChars];
    char message[1024] = "";
    const uint32_t error = InCheckFolder(size, path, created);
    if (error) {
        char16_t text[257];
        OsGetErrorText(error, text, 257);
        StrPrintfA(message, sizeof message, "%s %S (%u)",
                   InGetText(error == OsErrPathNotFound ? InTextBadFolder : InTextCannotCreate), text, error);
    } else {
        const uint64_t freeMb = DiskFree(path) / 1000000;
        if (freeMb < kRequiredMb)
            StrPrintfA(message, sizeof message, InGetText(InTextDiskSpace), uint32_t(kRequiredMb), uint32_t(freeMb));
    }
    // The folders made for the test go again, and only those, while they are empty.
    for (char16_t* dir = created; dir[0] && StrCmpN(dir, kept, PathChars) && OsRemoveDirectory(dir) && Parent(dir);) {}
    if (!message[0]) return true;
    OsMessageBox(window, message, InGetText(InTextBadFolder));
    return false;
}
