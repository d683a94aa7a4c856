// Errors, attributes, and creating, moving and deleting files and directories.
#include "platform/os/osfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "platform/os/posix/osnative.h"

using osnative::Fail;
using osnative::FailFromErrno;
using osnative::NativePath;

namespace {

// One value per thread, so a failure on another thread cannot replace it. The functions below set
// it on failure and leave it alone on success, so it means something only straight after a failed
// call.
thread_local uint32_t t_lastError = 0;

struct ErrorText {
    uint32_t error;
    const char16_t* text;
};
// Searched from the top by OsGetErrorText; a code without a row gets the host's wording or its
// number.
constexpr ErrorText kErrorTexts[] = {
    {OsErrNone, u"The operation completed successfully."},
    {OsErrFileNotFound, u"The system cannot find the file specified."},
    {OsErrPathNotFound, u"The system cannot find the path specified."},
    {OsErrTooManyOpenFiles, u"The system cannot open the file."},
    {OsErrAccessDenied, u"Access is denied."},
    {OsErrNotEnoughMemory, u"Not enough storage is available to process this command."},
    {OsErrNoMoreFiles, u"There are no more files."},
    {OsErrSharingViolation, u"The process cannot access the file because it is being used by another process."},
    {OsErrFileExists, u"The file exists."},
    {OsErrInvalidParameter, u"The parameter is incorrect."},
    {OsErrDiskFull, u"There is not enough space on the disk."},
    {OsErrInsufficientBuffer, u"The data area passed to a system call is too small."},
    {OsErrDirNotEmpty, u"The directory is not empty."},
    {OsErrAlreadyExists, u"Cannot create a file when that file already exists."},
    {OsErrFilenameTooLong, u"The filename or extension is too long."},
};

// ".git" and "..x" count as hidden names, "." and ".." do not.
bool IsDotName(const char* name) {
    return name[0] == '.' && name[1] != 0 && !(name[1] == '.' && name[2] == 0);
}

}  // namespace

uint32_t OsGetLastError() { return t_lastError; }
void OsSetLastError(uint32_t error) { t_lastError = error; }

// Several host codes can fold into one program code. A code with no counterpart keeps its number
// under OsErrHostBit, from which OsGetErrorText recovers it.
uint32_t OsErrorFromHost(int hostError) {
    switch (hostError) {
    case 0: return OsErrNone;
    case ENOENT: return OsErrFileNotFound;
    case ENOTDIR: return OsErrPathNotFound;
    case EACCES: case EPERM: case EROFS: case EISDIR: return OsErrAccessDenied;
    case EMFILE: case ENFILE: return OsErrTooManyOpenFiles;
    case ENOMEM: return OsErrNotEnoughMemory;
    case EBUSY: case ETXTBSY: case EWOULDBLOCK: return OsErrSharingViolation;
    case EEXIST: return OsErrAlreadyExists;
    case EINVAL: return OsErrInvalidParameter;
    case ENOSPC: case EDQUOT: return OsErrDiskFull;
    case ENOTEMPTY: return OsErrDirNotEmpty;
    case ENAMETOOLONG: return OsErrFilenameTooLong;
    default: return OsErrHostBit | uint32_t(hostError);
    }
}

uint32_t OsGetErrorText(uint32_t error, char16_t* out, uint32_t size) {
    ED_ASSERT(out != nullptr && size != 0);
    for (const ErrorText& e : kErrorTexts) {
        if (e.error == error) return StrCopyCount(out, e.text, size);
    }
    char narrow[256];
    const char* text = (error & OsErrHostBit) ? strerror_r(int(error & ~OsErrHostBit), narrow, sizeof(narrow))
                                              : nullptr;
    uint32_t n = text ? StrPrintf(out, size, u"%S", text) : StrPrintf(out, size, u"Error %#x", error);
    for (uint32_t i = 0; i < n; ++i) {
        if (out[i] == u'\r' || out[i] == u'\n') out[i] = u' ';
    }
    return n;
}

// Makes only the last component; an existing name fails with OsErrAlreadyExists.
bool OsCreateDirectory(const char16_t* path) {
    NativePath native(path);
    if (!native.Ok()) return false;
    if (mkdir(native.c_str(), 0777) != 0) return FailFromErrno();
    return true;
}

bool OsRemoveDirectory(const char16_t* path) {
    NativePath native(path);
    if (!native.Ok()) return false;
    if (rmdir(native.c_str()) != 0) return FailFromErrno();
    return true;
}

// Looks at the name itself first, so a link is reported as OsAttrReparsePoint together with its
// target's attributes. A link whose target cannot be read keeps its own values and still succeeds.
uint32_t OsGetFileAttributes(const char16_t* path) {
    NativePath native(path);
    if (!native.Ok()) return OsAttrInvalid;
    struct stat st;
    if (lstat(native.c_str(), &st) != 0) {
        FailFromErrno();
        return OsAttrInvalid;
    }
    uint32_t attributes = 0;
    if (S_ISLNK(st.st_mode)) {
        attributes |= OsAttrReparsePoint;
        struct stat target;
        if (stat(native.c_str(), &target) == 0) st = target;
    }
    if (S_ISDIR(st.st_mode)) attributes |= OsAttrDirectory;
    // Only the owner's write bit counts, whoever is asking.
    if (!(st.st_mode & S_IWUSR)) attributes |= OsAttrReadOnly;
    const char* slash = strrchr(native.c_str(), '/');
    if (IsDotName(slash ? slash + 1 : native.c_str())) attributes |= OsAttrHidden;
    return attributes ? attributes : OsAttrNormal;
}

// Only the read-only attribute is carried over. Setting it removes every write bit, while clearing
// it gives back just the owner's: 0664 becomes 0444, then 0644.
bool OsSetFileAttributes(const char16_t* path, uint32_t attributes) {
    NativePath native(path);
    if (!native.Ok()) return false;
    struct stat st;
    if (stat(native.c_str(), &st) != 0) return FailFromErrno();
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & OsAttrReadOnly) ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (chmod(native.c_str(), mode) != 0) return FailFromErrno();
    return true;
}

// Returns a descriptor for the caller to close with OsCloseFile, or -1 with the last error set.
// The lock taken here stays with the open file until then.
int OsCreateFile(const char16_t* path, uint32_t access, uint32_t share, uint32_t creation) {
    NativePath native(path);
    if (!native.Ok()) return -1;
    int flags = O_CLOEXEC;
    const bool writes = access & OsAccessWrite;
    flags |= writes ? ((access & OsAccessRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (creation) {
    case OsCreateNew: flags |= O_CREAT | O_EXCL; break;
    // Both open the same way; only OsCreateAlways empties the file later.
    case OsCreateAlways: case OsOpenAlways: flags |= O_CREAT; break;
    case OsOpenExisting: case OsTruncateExisting: break;
    default: Fail(OsErrInvalidParameter); return -1;
    }
    const int fd = open(native.c_str(), flags, 0666);
    if (fd < 0) {
        // An existing name has its own code here, where OsErrorFromHost would give
        // OsErrAlreadyExists.
        Fail(errno == EEXIST ? OsErrFileExists : OsErrorFromHost(errno));
        return -1;
    }
    struct stat st;
    // Opening a directory for reading succeeds, so it has to be caught here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        Fail(OsErrAccessDenied);
        return -1;
    }
    // Sharing as a lock on the open file: an opener that shares nothing, or writes
    // without sharing writes, excludes everyone else.
    const bool exclusive = share == 0 || (writes && !(share & OsShareWrite));
    // LOCK_NB makes a conflict fail at once instead of waiting. Readers with share set hold the
    // shared lock side by side, and a writer that does not share writes is refused while one of
    // them has the file open.
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        close(fd);
        Fail(OsErrSharingViolation);
        return -1;
    }
    // Truncated only once the lock is held, so a refused open never damages the file.
    if ((creation == OsCreateAlways || creation == OsTruncateExisting) && ftruncate(fd, 0) != 0) {
        // Read errno before close, which may change it.
        FailFromErrno();
        close(fd);
        return -1;
    }
    return fd;
}

// unlink asks for rights on the folder, not on the file, so the read-only rule is checked by hand.
// For a link the mode is not looked at, and the link goes, not its target.
bool OsDeleteFile(const char16_t* path) {
    NativePath native(path);
    if (!native.Ok()) return false;
    struct stat st;
    if (lstat(native.c_str(), &st) != 0) return FailFromErrno();
    // As on the system this layer stands for, directories and read-only files stay.
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))) return Fail(OsErrAccessDenied);
    if (unlink(native.c_str()) != 0) return FailFromErrno();
    return true;
}

// An existing target is a failure, never overwritten. RENAME_NOREPLACE has the kernel check and
// rename in one step, where a separate test would leave a gap for another process.
bool OsMoveFile(const char16_t* from, const char16_t* to) {
    NativePath a(from);
    NativePath b(to);
    if (!a.Ok() || !b.Ok()) return false;
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return FailFromErrno();
    // File systems without the no-replace rename: a hard link refuses an existing name.
    if (link(a.c_str(), b.c_str()) != 0) return FailFromErrno();
    if (unlink(a.c_str()) != 0) {
        // Saved first, since the unlink that takes the new name back may change errno. Without
        // that unlink the file would stay under both names.
        const int error = errno;
        unlink(b.c_str());
        return Fail(OsErrorFromHost(error));
    }
    return true;
}

// Accepts the -1 of a failed OsCreateFile.
void OsCloseFile(int fd) {
    if (fd >= 0) close(fd);
}
