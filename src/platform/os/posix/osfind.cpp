// Directory searches: the pattern's folder is read and its last component matched
// against each name with '*' and '?', ASCII case-blind, as the system this layer
// stands for does.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/core/edassert.h"
#include "base/file/pathparts.h"
#include "base/core/str.h"
#include "platform/os/osfile.h"
#include "platform/os/posix/osnative.h"

using osnative::Fail;
using osnative::FromNative;
using osnative::NativePath;

// One search: the open directory, owned until OsFindClose, and the last component of the caller's
// pattern.
struct OsFindState {
    DIR* dir;
    char16_t pattern[PathChars];
};

namespace {

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

// After a mismatch the latest '*' takes one more character and matching resumes behind it. For
// "*ab" and "aab", 'b' fails on the second 'a', so name goes back to index 1 and the rest matches.
bool WildMatch(const char16_t* pattern, const char16_t* name) {
    if (StrCmpN(pattern, u"*.*", StrNoLimit) == 0) return true;  // every name, dotted or not
    const char16_t* star = nullptr;
    const char16_t* resume = nullptr;
    while (*name) {
        if (*pattern == u'*') {
            while (*pattern == u'*') ++pattern;
            star = pattern;
            resume = name;
        } else if (*pattern == u'?' || (*pattern && Fold(*pattern) == Fold(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == u'*') ++pattern;
    return *pattern == 0;
}

// Fills data for one entry; false when it matches not or cannot be read.
bool Fill(OsFindState* find, const dirent* entry, OsFindData* data) {
    // An entry that cannot be converted or read is passed over, not reported as an error. data is
    // written only after the checks have passed.
    char16_t name[PathChars];
    if (!FromNative(entry->d_name, name, PathChars)) return false;
    if (!WildMatch(find->pattern, name)) return false;
    struct stat st;
    const int dirFd = dirfd(find->dir);
    // Looked up relative to the open directory, so a change of the current folder during the
    // search does not matter.
    if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    uint32_t attributes = 0;
    if (S_ISLNK(st.st_mode)) {
        attributes |= OsAttrReparsePoint;
        struct stat target;
        if (fstatat(dirFd, entry->d_name, &target, 0) == 0) st = target;
    }
    if (S_ISDIR(st.st_mode)) attributes |= OsAttrDirectory;
    if (!(st.st_mode & S_IWUSR)) attributes |= OsAttrReadOnly;
    const char* n = entry->d_name;
    if (n[0] == '.' && n[1] && !(n[1] == '.' && !n[2])) attributes |= OsAttrHidden;
    *data = OsFindData{};
    data->attributes = attributes ? attributes : OsAttrNormal;
    // The status-change time stands for the creation time the system lacks.
    data->creationTime = osnative::FileTimeFromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    data->accessTime = osnative::FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    data->writeTime = osnative::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    data->size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    StrCopy(data->name, name, 260);
    return true;
}

bool Next(OsFindState* find, OsFindData* data) {
    for (;;) {
        // A null from readdir means the end or a failure, and only errno tells them apart. It is
        // cleared each round because Fill may have set it.
        errno = 0;
        const dirent* entry = readdir(find->dir);
        if (!entry) return Fail(errno ? OsErrorFromHost(errno) : OsErrNoMoreFiles);
        if (Fill(find, entry, data)) return true;
    }
}

}  // namespace

// Splits the pattern into folder and name, opens the folder and returns the first match. The
// handle must go to OsFindClose; null means failure, with the last error set.
OsFindHandle OsFindFirstFile(const char16_t* pattern, OsFindData* data) {
    ED_ASSERT(pattern != nullptr && data != nullptr);
    const char16_t* name = OsPathGetFileName(pattern);
    char16_t dir[PathChars];
    const uint32_t dirLen = uint32_t(name - pattern);
    if (dirLen >= PathChars || StrLen(name) >= PathChars || !*name) {
        Fail(*name ? OsErrFilenameTooLong : OsErrFileNotFound);
        return nullptr;
    }
    // dirLen counts the separator: "logs\*.txt" gives 5 and opens "logs\". With no folder part the
    // current one is read.
    if (dirLen) StrCopy(dir, pattern, dirLen + 1);
    else StrCopy(dir, u".", PathChars);
    NativePath native(dir);
    if (!native.Ok()) return nullptr;
    DIR* handle = opendir(native.c_str());
    if (!handle) {
        // A missing name here is the folder, so it is a path error rather than a missing file.
        Fail(errno == ENOENT ? OsErrPathNotFound : OsErrorFromHost(errno));
        return nullptr;
    }
    auto* find = new OsFindState{handle, {}};
    StrCopy(find->pattern, name, PathChars);
    if (!Next(find, data)) {
        // Running out of entries on the first call means nothing matched, which is reported as
        // OsErrFileNotFound; OsFindNextFile keeps OsErrNoMoreFiles for the end.
        if (OsGetLastError() == OsErrNoMoreFiles) OsSetLastError(OsErrFileNotFound);
        const uint32_t error = OsGetLastError();
        OsFindClose(find);
        OsSetLastError(error);
        return nullptr;
    }
    return find;
}

bool OsFindNextFile(OsFindHandle find, OsFindData* data) {
    ED_ASSERT(find != nullptr && data != nullptr);
    return Next(find, data);
}

void OsFindClose(OsFindHandle find) {
    if (!find) return;
    closedir(find->dir);
    delete find;
}
