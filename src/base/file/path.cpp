/*
 * Builds new paths by taking an old one apart with OsPathSplit and joining the wanted pieces with
 * OsPathMake. The pieces pass through a local Parts, so the output buffer may also be the path
 * that is read. PathCombine does no split and sets the output's old text aside instead.
 */
#include "base/file/path.h"

#include "base/core/edassert.h"
#include "base/core/str.h"

namespace {

struct Parts {
    char16_t drive[PathPartChars];
    char16_t dir[PathPartChars];
    char16_t name[PathPartChars];
    char16_t ext[PathPartChars];
};

void CheckOut(const char16_t* out, uint32_t size) {
    ED_ASSERT(out != nullptr);
    ED_ASSERT(size != 0);
}

}  // namespace

void PathCombine(char16_t* out, uint32_t size, const char16_t* dir, const char16_t* file) {
    CheckOut(out, size);
    char16_t work[PathChars];
    if (dir == out || file == out) {
        // OsPathMake refuses an input that is also its output. One copy serves both inputs, since
        // whichever matches out holds this same text.
        StrCopy(work, out, PathChars);
        if (dir == out) dir = work;
        if (file == out) file = work;
    }
    OsPathMake(out, size, nullptr, dir, file, nullptr);
}

void PathGetDir(char16_t* out, uint32_t size, const char16_t* path) {
    CheckOut(out, size);
    Parts p;
    OsPathSplit(path, p.drive, p.dir, nullptr, nullptr);
    OsPathMake(out, size, p.drive, p.dir, nullptr, nullptr);
}

void PathRemoveExt(char16_t* out, uint32_t size, const char16_t* path) {
    CheckOut(out, size);
    Parts p;
    OsPathSplit(path, p.drive, p.dir, p.name, nullptr);
    OsPathMake(out, size, p.drive, p.dir, p.name, nullptr);
}

void PathSetExt(char16_t* out, uint32_t size, const char16_t* path, const char16_t* ext) {
    CheckOut(out, size);
    ED_ASSERT(out != ext);
    Parts p;
    OsPathSplit(path, p.drive, p.dir, p.name, nullptr);
    OsPathMake(out, size, p.drive, p.dir, p.name, ext);
}

void PathAddDefaultExt(char16_t* out, uint32_t size, const char16_t* path, const char16_t* ext) {
    CheckOut(out, size);
    ED_ASSERT(out != ext);
    // A lone trailing dot counts as an extension: "a." stays as it is, while "a" with "txt"
    // becomes "a.txt".
    if (!*OsGetExtension(path)) {
        PathSetExt(out, size, path, ext);
    } else if (out != path) {
        StrCopy(out, path, size);
    }
}
