// The program's own path rules as pure text operations: splitting into drive,
// directory, file name and extension, joining them again, the file-name and
// extension parts, common roots and relative paths. Both '\' and '/' separate;
// paths built here use '\'. Nothing touches the disk; stateless and thread-safe.
#pragma once
#include <cstdint>

constexpr uint32_t PathChars = 260;      // the buffer most callers use
constexpr uint32_t PathPartChars = 256;  // each split part, terminator included

constexpr uint32_t PathRelIsDir = 2;  // OsPathMakeRelative: the path is a directory already

constexpr bool PathIsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Any output may be null; none may be the input buffer. Parts are cut to 255 characters.
void OsPathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* name, char16_t* ext);
// Any input may be null; none may be the output. Joins within size - 1 characters.
void OsPathMake(char16_t* out, uint32_t size, const char16_t* drive, const char16_t* dir,
                const char16_t* name, const char16_t* ext);

const char16_t* OsPathGetFileName(const char16_t* path);
const char16_t* OsGetExtension(const char16_t* path);  // the last '.', or the terminator
bool OsPathIsRelative(const char16_t* path);
// The caller has checked that the path starts with two separators.
const char16_t* OsPathSkipUncPrefix(const char16_t* path);
const char16_t* OsPathNextComponent(const char16_t* position);
uint32_t OsPathCommonRoot(const char16_t* a, const char16_t* b);
// False with an empty output when the two paths share no root.
bool OsPathMakeRelative(char16_t* out, uint32_t flagsA, const char16_t* a, uint32_t flagsB,
                        const char16_t* b, uint32_t size);
