// The system's file and directory calls with UTF-16 names: module and directory
// queries, full paths, directory searches, attributes, creating, moving and deleting.
// Paths may use '\' or '/'; results use '\'. A failing call returns 0, false or an
// invalid value and leaves its error, in the system's error numbering below, for
// OsGetLastError on the calling thread. Thread-safe except the current directory,
// which is the process's.
#pragma once
#include <cstdint>

// Error numbers, as the system numbers them.
constexpr uint32_t OsErrNone = 0;
constexpr uint32_t OsErrFileNotFound = 2;
constexpr uint32_t OsErrPathNotFound = 3;
constexpr uint32_t OsErrTooManyOpenFiles = 4;
constexpr uint32_t OsErrAccessDenied = 5;
constexpr uint32_t OsErrNotEnoughMemory = 8;
constexpr uint32_t OsErrNoMoreFiles = 18;
constexpr uint32_t OsErrSharingViolation = 32;
constexpr uint32_t OsErrFileExists = 80;
constexpr uint32_t OsErrInvalidParameter = 87;
constexpr uint32_t OsErrDiskFull = 112;
constexpr uint32_t OsErrInsufficientBuffer = 122;
constexpr uint32_t OsErrDirNotEmpty = 145;
constexpr uint32_t OsErrAlreadyExists = 183;
constexpr uint32_t OsErrFilenameTooLong = 206;
// Set on errors of the host system that have no number of their own: the low bits
// hold the host's code.
constexpr uint32_t OsErrHostBit = 0x20000000;

uint32_t OsGetLastError();
void OsSetLastError(uint32_t error);
// The host's error code (errno) in the numbering above.
uint32_t OsErrorFromHost(int hostError);
// The error's text on one line (line breaks as blanks), cut to size characters.
uint32_t OsGetErrorText(uint32_t error, char16_t* out, uint32_t size);

// File attributes.
constexpr uint32_t OsAttrReadOnly = 0x1;
constexpr uint32_t OsAttrHidden = 0x2;
constexpr uint32_t OsAttrSystem = 0x4;
constexpr uint32_t OsAttrDirectory = 0x10;
constexpr uint32_t OsAttrArchive = 0x20;
constexpr uint32_t OsAttrNormal = 0x80;
constexpr uint32_t OsAttrReparsePoint = 0x400;
constexpr uint32_t OsAttrInvalid = 0xFFFFFFFF;

// One entry of a directory search. Times are file times (100 ns since 1601, UTC).
struct OsFindData {
    uint32_t attributes;
    uint64_t creationTime;
    uint64_t accessTime;
    uint64_t writeTime;
    uint64_t size;
    char16_t name[260];
    char16_t shortName[14];
};
struct OsFindState;
using OsFindHandle = OsFindState*;  // null is invalid

// A module is any address inside it; null is the program itself. Lengths without the
// terminator; 0 on failure, also when the result does not fit (OsErrInsufficientBuffer).
uint32_t OsGetModuleFileName(const void* module, char16_t* out, uint32_t size);
uint32_t OsGetFullPathName(const char16_t* path, char16_t* out, uint32_t size);
uint32_t OsGetTempPath(char16_t* out, uint32_t size);  // ends with a separator
// The user's documents folder, created when missing; size at least 260 (fatal otherwise).
uint32_t OsGetPersonalFolder(char16_t* out, uint32_t size);
uint32_t OsGetCurrentDirectory(char16_t* out, uint32_t size);
bool OsSetCurrentDirectory(const char16_t* path);

// Patterns take '*' and '?' in the last component, matched ASCII case-blind.
OsFindHandle OsFindFirstFile(const char16_t* pattern, OsFindData* data);
bool OsFindNextFile(OsFindHandle find, OsFindData* data);  // OsErrNoMoreFiles at the end
void OsFindClose(OsFindHandle find);

bool OsCreateDirectory(const char16_t* path);
bool OsRemoveDirectory(const char16_t* path);
uint32_t OsGetFileAttributes(const char16_t* path);  // OsAttrInvalid on failure
bool OsSetFileAttributes(const char16_t* path, uint32_t attributes);  // only read-only applies

// Access, sharing and creation as the system names them. Sharing is kept between
// processes too: an open whose sharing conflicts fails with OsErrSharingViolation.
constexpr uint32_t OsAccessRead = 0x80000000;
constexpr uint32_t OsAccessWrite = 0x40000000;
constexpr uint32_t OsShareRead = 1;
constexpr uint32_t OsShareWrite = 2;
constexpr uint32_t OsShareDelete = 4;
constexpr uint32_t OsCreateNew = 1;
constexpr uint32_t OsCreateAlways = 2;
constexpr uint32_t OsOpenExisting = 3;
constexpr uint32_t OsOpenAlways = 4;
constexpr uint32_t OsTruncateExisting = 5;
// A file descriptor, or -1; the caller closes it.
int OsCreateFile(const char16_t* path, uint32_t access, uint32_t share, uint32_t creation);
bool OsDeleteFile(const char16_t* path);
// Fails with OsErrAlreadyExists when the target exists.
bool OsMoveFile(const char16_t* from, const char16_t* to);
// Closes a descriptor of OsCreateFile; -1 is ignored.
void OsCloseFile(int fd);
