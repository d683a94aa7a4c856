// The operating system's side of paths: the module, current, temporary and documents
// folders, full paths, directory listings and creating and removing directory chains.
// Paths are UTF-16 in caller buffers of `size` characters (most callers use 260),
// always terminated. Thread-safe, except that the current directory is the process's.
// Pure path text (split, join, relative paths) is base/pathparts.h and base/path.h;
// OsDeleteFile and the other single calls are platform/osfile.h.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/file/path.h"
#include "platform/os/osfile.h"

// The folder and full-path queries log their failures at level 2 and give an empty string.
void GetModuleName(const void* module, char16_t* out, uint32_t size);
void OsGetExePath(char16_t* out, uint32_t size);
void PathGetModuleDir(char16_t* out, uint32_t size);  // ends with a separator
void GetDir(char16_t* out, uint32_t size);
bool OsSetCurrentDir(const char16_t* path);
bool OsSetCurrentDirToExe();
void OsGetTempDir(char16_t* out, uint32_t size);  // "C:\temp\" when the system has none
uint32_t GetPersonalDir(char16_t* out, uint32_t size);  // size >= 260; the length
// The output may be the input. False, with an empty output, when no full path fits.
bool OsGetFullPath(char16_t* out, const char16_t* path, uint32_t size);
// The full path of a path taken relative to the given directory.
bool OsGetFullPathIn(char16_t* out, const char16_t* path, uint32_t size, const char16_t* dir);

bool OsFileExists(const char16_t* path);  // exists and is not a directory

// One listed entry.
constexpr uint32_t PathKindFile = 1;
constexpr uint32_t PathKindDir = 2;
constexpr uint32_t PathKindHidden = 4;
constexpr uint32_t PathKindSystem = 8;
struct PathFindEntry {
    uint32_t kind;
    uint64_t size;
    uint64_t writeTime;  // file time
    char16_t path[PathChars];
};

constexpr uint32_t PathFindFilesFlag = 1;
constexpr uint32_t PathFindDirs = 2;
constexpr uint32_t PathFindHidden = 4;
constexpr uint32_t PathFindSystem = 8;
constexpr uint32_t PathFindRecurse = 16;  // also a pattern that contains "**"
// Appends the matches in the order the system reports them. Symbolic links to
// folders are listed but never descended into.
void PathFindFiles(TArray<PathFindEntry>* entries, const char16_t* pattern, uint32_t flags);

constexpr uint32_t PathCreateChain = 1;       // every folder below the root
constexpr uint32_t PathCreateReportExists = 2;
constexpr uint32_t PathCreateRawErrors = 4;
constexpr uint32_t PathDropFileName = 8;      // the path ends in a file name
// 0 on success; else 1 failed, 2 access denied, 3 a file is in the way, 4 exists
// (with PathCreateReportExists), or the system's error with PathCreateRawErrors.
uint32_t PathCreateDirectory(const char16_t* path, uint32_t flags);
constexpr uint32_t PathRemoveChain = 1;  // then each parent while it can be removed
void PathRemoveDirectory(const char16_t* path, uint32_t flags);
