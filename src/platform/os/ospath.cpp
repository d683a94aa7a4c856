/*
 * Asks the system for folders and full paths, lists folders, and creates or removes directory
 * chains, working in fixed character buffers. Creating and removing first turn the path into a
 * full one in a local buffer, then cut that text in place to reach the other levels. Listing calls
 * itself for subfolders and appends to one array passed down. The last system error can be part of
 * a result, so listing and creating put it back after a log or a query that may have changed it.
 */
#include "platform/os/ospath.h"

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/str.h"

namespace {

// Logs a failed query and empties its output.
void LogFailure(const char* format, char16_t* out) {
    LogPrintfA(2, format, OsGetLastError());
    out[0] = 0;
}

void AddEntries(TArray<PathFindEntry>* entries, const char16_t* pattern, uint32_t flags);

// An entry that is both hidden and system needs both flags. AddEntries also applies this to the
// folders it enters, so the contents of a hidden folder go unlisted with it.
bool Wanted(const OsFindData& data, uint32_t flags) {
    if ((data.attributes & OsAttrHidden) && !(flags & PathFindHidden)) return false;
    if ((data.attributes & OsAttrSystem) && !(flags & PathFindSystem)) return false;
    return true;
}

// Entering "." would list the same folder again without end, and ".." would climb out of it. A
// name such as ".git" does not match.
bool IsDots(const char16_t* name) {
    return name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2]));
}

// Joins the listed folder with an entry's name; false when the result would be cut.
bool JoinEntry(char16_t* out, const char16_t* dir, const char16_t* name) {
    // The 2 is one separator and the terminator, so lengths that add up to PathChars - 2 still
    // fit.
    if (StrLen(dir) + StrLen(name) + 2 > PathChars) return false;
    PathCombine(out, PathChars, dir, name);
    return true;
}

// A pattern without a match or a missing folder is an ordinary result and stays quiet. The error
// is read first and put back last, since logging may change it.
void LogFindFailure(const char16_t* pattern) {
    const uint32_t error = OsGetLastError();
    if (error != OsErrFileNotFound && error != OsErrPathNotFound) {
        LogPrintfA(2, "PathFindFiles(%S) failed %#x", pattern, error);
    }
    OsSetLastError(error);
}

void AddEntries(TArray<PathFindEntry>* entries, const char16_t* pattern, uint32_t flags) {
    char16_t dir[PathChars];
    PathGetDir(dir, PathChars, pattern);
    OsFindData data;
    if (OsFindHandle find = OsFindFirstFile(pattern, &data)) {
        do {
            const bool isDir = data.attributes & OsAttrDirectory;
            if (isDir ? (!(flags & PathFindDirs) || IsDots(data.name)) : !(flags & PathFindFilesFlag)) continue;
            if (!Wanted(data, flags)) continue;
            PathFindEntry entry;
            entry.kind = isDir ? PathKindDir : PathKindFile;
            if (data.attributes & OsAttrHidden) entry.kind |= PathKindHidden;
            if (data.attributes & OsAttrSystem) entry.kind |= PathKindSystem;
            entry.size = data.size;
            entry.writeTime = data.writeTime;
            if (!JoinEntry(entry.path, dir, data.name)) continue;
            entries->Add(entry);
        } while (OsFindNextFile(find, &data));
        OsFindClose(find);
    } else {
        LogFindFailure(pattern);
    }

    // The second pass lists with "*" because the caller's pattern need not match folder names:
    // "d\*.txt" finds files in the first pass, then the folder "d\sub" is entered with
    // "d\sub\*.txt". A folder's own matches thus come before those of its subfolders.
    if (!(flags & PathFindRecurse) && !StrStr(pattern, u"**")) return;
    char16_t all[PathChars];
    PathCombine(all, PathChars, dir, u"*");
    const char16_t* namePattern = OsPathGetFileName(pattern);
    OsFindHandle find = OsFindFirstFile(all, &data);
    if (!find) {
        LogFindFailure(all);
        return;
    }
    do {
        // A link back up the tree would never end; links are listed, not entered.
        if (!(data.attributes & OsAttrDirectory) || (data.attributes & OsAttrReparsePoint)) continue;
        if (IsDots(data.name) || !Wanted(data, flags)) continue;
        char16_t sub[PathChars];
        char16_t subPattern[PathChars];
        if (!JoinEntry(sub, dir, data.name) || !JoinEntry(subPattern, sub, namePattern)) continue;
        // Each level keeps its find handle open and its path buffers on the stack until its
        // subfolders are done, so deep trees cost both.
        AddEntries(entries, subPattern, flags);
    } while (OsFindNextFile(find, &data));
    OsFindClose(find);
}

// The outcome of the last creation of a chain.
uint32_t CreateOutcome(const char16_t* path, uint32_t flags) {
    if (OsCreateDirectory(path)) return 0;
    const uint32_t error = OsGetLastError();
    // A folder that is already there counts as success unless PathCreateReportExists is set; the
    // attributes tell it from a file of the same name.
    if (error == OsErrAlreadyExists) {
        const uint32_t attributes = OsGetFileAttributes(path);
        OsSetLastError(error);
        if (flags & PathCreateRawErrors) {
            const bool isDir = attributes != OsAttrInvalid && (attributes & OsAttrDirectory);
            return (isDir && !(flags & PathCreateReportExists)) ? 0 : error;
        }
        if (attributes == OsAttrInvalid) return 1;
        if (!(attributes & OsAttrDirectory)) return 3;
        return (flags & PathCreateReportExists) ? 4 : 0;
    }
    if (flags & PathCreateRawErrors) return error;
    return error == OsErrAccessDenied ? 2 : 1;
}

}  // namespace

void GetModuleName(const void* module, char16_t* out, uint32_t size) {
    ED_ASSERT(out != nullptr && size != 0);
    if (!OsGetModuleFileName(module, out, size)) LogFailure("GetModuleName() failed %#x", out);
}

void OsGetExePath(char16_t* out, uint32_t size) { GetModuleName(nullptr, out, size); }

void PathGetModuleDir(char16_t* out, uint32_t size) {
    ED_ASSERT(out != nullptr && size != 0);
    char16_t exe[PathChars];
    OsGetExePath(exe, PathChars);
    PathGetDir(out, size, exe);
}

void GetDir(char16_t* out, uint32_t size) {
    ED_ASSERT(out != nullptr && size != 0);
    if (!OsGetCurrentDirectory(out, size)) LogFailure("GetDir() failed %#x", out);
}

bool OsSetCurrentDir(const char16_t* path) { return OsSetCurrentDirectory(path); }

bool OsSetCurrentDirToExe() {
    char16_t dir[PathChars];
    PathGetModuleDir(dir, PathChars);
    return dir[0] && OsSetCurrentDir(dir);
}

void OsGetTempDir(char16_t* out, uint32_t size) {
    ED_ASSERT(out != nullptr && size != 0);
    if (!OsGetTempPath(out, size)) StrCopy(out, u"C:\\temp\\", size);
}

uint32_t GetPersonalDir(char16_t* out, uint32_t size) {
    ED_ASSERT(out != nullptr);
    ED_ASSERT(size >= PathChars);
    const uint32_t n = OsGetPersonalFolder(out, size);
    if (!n) LogFailure("GetPersonalDir() failed %#x", out);
    return n;
}

bool OsGetFullPath(char16_t* out, const char16_t* path, uint32_t size) {
    ED_ASSERT(out != nullptr && path != nullptr && size != 0);
    // A name cut to fit would name another file: refuse it whole.
    if (StrLen(path) >= PathChars) {
        out[0] = 0;
        OsSetLastError(OsErrFilenameTooLong);
        return false;
    }
    // The copy lets out and path be the same buffer, as the full path is not written over the text
    // it is made from.
    char16_t scratch[PathChars];
    StrCopy(scratch, path, PathChars);
    if (OsGetFullPathName(scratch, out, size) && out[0]) return true;
    out[0] = 0;
    return false;
}

bool OsGetFullPathIn(char16_t* out, const char16_t* path, uint32_t size, const char16_t* dir) {
    ED_ASSERT(out != nullptr && path != nullptr && dir != nullptr && size != 0);
    // Made from the text, without changing the process's current directory under
    // other threads; the folder must exist, as setting it would require.
    char16_t base[PathChars];
    const uint32_t attributes = OsGetFileAttributes(dir);
    if (attributes == OsAttrInvalid || !(attributes & OsAttrDirectory) || !OsGetFullPath(base, dir, PathChars)) {
        out[0] = 0;
        return false;
    }
    char16_t joined[2 * PathChars];
    if (OsPathIsRelative(path)) {
        OsPathMake(joined, 2 * PathChars, nullptr, base, path, nullptr);
    } else {
        StrCopy(joined, path, 2 * PathChars);
    }
    if (OsGetFullPathName(joined, out, size) && out[0]) return true;
    out[0] = 0;
    return false;
}

bool OsFileExists(const char16_t* path) {
    const uint32_t attributes = OsGetFileAttributes(path);
    return attributes != OsAttrInvalid && !(attributes & OsAttrDirectory);
}

void PathFindFiles(TArray<PathFindEntry>* entries, const char16_t* pattern, uint32_t flags) {
    ED_ASSERT(entries != nullptr && pattern != nullptr);
    // Entries are large, each with a whole path buffer, so the array grows by at least 64 at a
    // time; a larger step set by the caller stays.
    if (entries->GrowStep() < 64) entries->SetGrowStep(64);
    AddEntries(entries, pattern, flags);
}

uint32_t PathCreateDirectory(const char16_t* path, uint32_t flags) {
    ED_ASSERT(path != nullptr);
    char16_t full[PathChars];
    if (!OsGetFullPath(full, path, PathChars)) return (flags & PathCreateRawErrors) ? OsGetLastError() : 1;
    if (flags & PathDropFileName) PathGetDir(full, PathChars, full);
    if (!(flags & PathCreateChain)) return CreateOutcome(full, flags);

    // The root is never created: a drive or a share is skipped with its first
    // component, the root separator alone here.
    char16_t* p = full;
    const bool hasDrive = (full[0] && full[1] == u':') || (PathIsSeparator(full[0]) && PathIsSeparator(full[1]));
    while (PathIsSeparator(*p)) ++p;
    if (hasDrive) p = const_cast<char16_t*>(OsPathNextComponent(p));
    // Stays 0 when the path is only a root, for the loop then has nothing to create.
    uint32_t outcome = 0;
    while (*p) {
        while (*p && !PathIsSeparator(*p)) ++p;
        const char16_t saved = *p;
        *p = 0;
        // The path is cut after each level and restored: "/a/b" is created as "/a", then "/a/b".
        // The outcome of an upper level is overwritten by the next, so a parent that may not be
        // created does not count as long as the last folder is made or exists.
        outcome = CreateOutcome(full, flags);
        *p = saved;
        while (PathIsSeparator(*p)) ++p;
    }
    return outcome;
}

void PathRemoveDirectory(const char16_t* path, uint32_t flags) {
    ED_ASSERT(path != nullptr);
    char16_t full[PathChars];
    if (!OsGetFullPath(full, path, PathChars)) return;
    if (flags & PathDropFileName) PathGetDir(full, PathChars, full);
    // Trailing separators go first, except in a root. With "/a/b/" the first step up would only
    // give "/a/b", the folder just removed, and the chain would end there.
    uint32_t n = StrLen(full);
    while (n && PathIsSeparator(full[n - 1]) && !(n == 1 || (n == 3 && full[1] == u':'))) full[--n] = 0;
    for (;;) {
        const uint32_t attributes = OsGetFileAttributes(full);
        if (attributes == OsAttrInvalid || !(attributes & OsAttrDirectory)) return;
        // A link is left in place. With PathRemoveChain the climb ends at the first folder the
        // system refuses to remove, such as a parent that still holds files.
        if ((attributes & OsAttrReparsePoint) || !OsRemoveDirectory(full) || !(flags & PathRemoveChain)) return;
        const uint32_t before = n;
        while (n && !PathIsSeparator(full[n - 1])) --n;
        while (n && PathIsSeparator(full[n - 1])) --n;
        // From "/a/b" the two loops take n from 4 to 2 and leave "/a"; from "/a" they leave
        // nothing, so that root is not tried.
        full[n] = 0;
        if (n >= before || n == 0) return;
    }
}
