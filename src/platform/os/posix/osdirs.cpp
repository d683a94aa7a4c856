// The module, current, temporary and documents folders, and full paths made lexically.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/core/edassert.h"
#include "base/file/pathparts.h"
#include "base/core/str.h"
#include "platform/os/osfile.h"
#include "platform/os/posix/osnative.h"

using osnative::Fail;
using osnative::FailFromErrno;
using osnative::FromNative;
using osnative::kMaxPathChars;
using osnative::NativePath;

namespace {

// length excludes the terminator, so a text of 10 needs size 11. When it does not fit, out becomes
// an empty string and the result is 0, never a cut path.
uint32_t Copy(const char16_t* text, uint32_t length, char16_t* out, uint32_t size) {
    if (length >= size) {
        if (size) out[0] = 0;
        return Fail(OsErrInsufficientBuffer);
    }
    MemCopy(out, text, (length + 1) * sizeof(char16_t));
    return length;
}

// The length of the root that ".." never climbs above: a UNC share, a drive or the
// root separator. Relative paths have none.
uint32_t RootLength(const char16_t* path) {
    if (PathIsSeparator(path[0]) && PathIsSeparator(path[1])) return uint32_t(OsPathSkipUncPrefix(path) - path);
    // The root is "C:" without a separator, since the caller writes one before each component:
    // "C:foo" comes out as "C:\foo".
    if (path[0] && path[1] == u':') return 2;
    return 0;
}

}  // namespace

// A null module asks for the program itself; otherwise module is an address inside a loaded
// library, which dladdr maps to its file.
uint32_t OsGetModuleFileName(const void* module, char16_t* out, uint32_t size) {
    ED_ASSERT(out != nullptr && size != 0);
    out[0] = 0;
    char native[osnative::kNativeBytes];
    Dl_info info;
    if (module && !dladdr(module, &info)) return Fail(OsErrInvalidParameter);
    // The program itself is named by the kernel; a shared library by the loader,
    // which names the program only as it was started.
    if (!module || !info.dli_fname || info.dli_fname[0] != '/') {
        // readlink writes no terminator, so one byte is held back and the end is set by hand.
        const ssize_t n = readlink("/proc/self/exe", native, sizeof(native) - 1);
        if (n <= 0) return FailFromErrno();
        native[n] = 0;
    } else {
        if (strlen(info.dli_fname) >= sizeof(native)) return Fail(OsErrFilenameTooLong);
        strcpy(native, info.dli_fname);
    }
    return FromNative(native, out, size);
}

uint32_t OsGetCurrentDirectory(char16_t* out, uint32_t size) {
    ED_ASSERT(out != nullptr && size != 0);
    char native[osnative::kNativeBytes];
    if (!getcwd(native, sizeof(native))) {
        out[0] = 0;
        return FailFromErrno();
    }
    return FromNative(native, out, size);
}

bool OsSetCurrentDirectory(const char16_t* path) {
    ED_ASSERT(path != nullptr);
    NativePath native(path);
    if (!native.Ok()) return false;
    // FailFromErrno returns 0, which converts to false here.
    if (chdir(native.c_str()) != 0) return FailFromErrno();
    return true;
}

// Puts the current folder before a relative path in work, then rebuilds the text component by
// component in result. Nothing named by the path has to exist.
uint32_t OsGetFullPathName(const char16_t* path, char16_t* out, uint32_t size) {
    ED_ASSERT(path != nullptr && out != nullptr && size != 0);
    if (!*path) {
        out[0] = 0;
        return Fail(OsErrInvalidParameter);
    }
    // Made from the text alone: links are not resolved, so ".." is lexical.
    char16_t work[2 * kMaxPathChars + 2];
    uint32_t len = 0;
    // A path such as "C:foo" is kept out of the join, as a drive cannot follow another folder.
    if (OsPathIsRelative(path) && !(path[0] && path[1] == u':')) {
        len = OsGetCurrentDirectory(work, kMaxPathChars);
        if (!len) return 0;
        if (!PathIsSeparator(work[len - 1])) work[len++] = u'\\';  // the root ends with one already
    }
    const uint32_t pathLen = StrLen(path);
    if (pathLen >= kMaxPathChars) {
        out[0] = 0;
        return Fail(OsErrFilenameTooLong);
    }
    // Both parts are shorter than kMaxPathChars, so with the added separator and the terminator
    // they fit in work.
    MemCopy(work + len, path, (pathLen + 1) * sizeof(char16_t));

    char16_t result[2 * kMaxPathChars + 2];
    const uint32_t root = RootLength(work);
    uint32_t n = 0;
    for (; n < root; ++n) result[n] = work[n] == u'/' ? u'\\' : work[n];
    const uint32_t base = n;  // ".." stops here
    const char16_t* p = work + root;
    const uint32_t workLen = len + pathLen;
    const bool endsWithSeparator = workLen > root && PathIsSeparator(work[workLen - 1]);
    while (*p) {
        while (PathIsSeparator(*p)) ++p;
        const char16_t* start = p;
        while (*p && !PathIsSeparator(*p)) ++p;
        const uint32_t compLen = uint32_t(p - start);
        if (compLen == 0 || (compLen == 1 && start[0] == u'.')) continue;
        if (compLen == 2 && start[0] == u'.' && start[1] == u'.') {
            while (n > base && result[n - 1] != u'\\') --n;
            // The scan back stops just after the separator; this drops the separator too. With
            // "\a\b" in result, ".." takes n from 4 to 3 and then to 2, leaving "\a".
            if (n > base) --n;
            continue;
        }
        result[n++] = u'\\';
        MemCopy(result + n, start, compLen * sizeof(char16_t));
        n += compLen;
    }
    // A bare root needs its separator, so "C:" gives "C:\" and "\a\.." gives "\". Otherwise one is
    // added only where the input ended with one.
    if (n == base || endsWithSeparator) result[n++] = u'\\';
    result[n] = 0;
    return Copy(result, n, out, size);
}

uint32_t OsGetTempPath(char16_t* out, uint32_t size) {
    ED_ASSERT(out != nullptr && size != 0);
    const char* dir = getenv("TMPDIR");
    if (!dir || dir[0] != '/') dir = "/tmp";
    char16_t wide[kMaxPathChars + 2];
    uint32_t n = FromNative(dir, wide, kMaxPathChars);
    if (!n) {
        out[0] = 0;
        return 0;
    }
    // FromNative has already turned '/' into '\', so one test is enough. It returned less than
    // kMaxPathChars, so wide still has room for the separator and the terminator.
    if (wide[n - 1] != u'\\') {
        wide[n++] = u'\\';
        wide[n] = 0;
    }
    return Copy(wide, n, out, size);
}

// Takes the folder named in user-dirs.dirs, else Documents under the home folder, and creates it
// if absent. Only the last component is created, so a missing parent is a failure.
uint32_t OsGetPersonalFolder(char16_t* out, uint32_t size) {
    ED_ASSERT(out != nullptr);
    ED_ASSERT(size >= 260);
    out[0] = 0;
    char home[osnative::kNativeBytes];
    char config[osnative::kNativeBytes];
    char documents[osnative::kNativeBytes];
    if (!osnative::HomeDir(home, sizeof(home))) return Fail(OsErrPathNotFound);
    bool named = false;
    // "/user-dirs.dirs" is 15 characters and the terminator makes 16. A configuration path too
    // long for that only skips the lookup.
    if (osnative::ConfigHome(config, sizeof(config)) && strlen(config) + 16 < sizeof(config)) {
        strcat(config, "/user-dirs.dirs");
        const int fd = open(config, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char text[16384];
            const ssize_t got = read(fd, text, sizeof(text));
            close(fd);
            if (got > 0) named = osnative::ParseUserDirsDocuments(text, size_t(got), home, documents, sizeof(documents));
        }
    }
    if (!named) {
        if (strlen(home) + sizeof("/Documents") > sizeof(documents)) return Fail(OsErrFilenameTooLong);
        strcpy(documents, home);
        strcat(documents, "/Documents");
    }
    if (mkdir(documents, 0700) != 0 && errno != EEXIST) return FailFromErrno();
    return FromNative(documents, out, size);
}
