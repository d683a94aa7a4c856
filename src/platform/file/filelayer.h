// The file layer: one shared object per open OS file and per open data archive,
// reference-counted buffers whose reads and writes run on the executive's workers,
// and one process-wide lock over all of it. Every call may come from any thread and
// takes that lock; data reads wait for their request outside it. Objects live while
// anything refers to them (handles, requests, buffers in flight). Archives: archivefs.h.
#pragma once
#include <cstdint>

struct FileObject;
struct OsFile;

// Open flags.
constexpr uint32_t FileFlagRead = 1u << 0;     // load the content
constexpr uint32_t FileFlagWrite = 1u << 1;    // must be writable
constexpr uint32_t FileFlagOrdered = 1u << 2;  // content writes in the crash-safe order (handles)
constexpr uint32_t FileFlagReadOnly = 1u << 3;
constexpr uint32_t FileFlagWaitWrite = 1u << 4;  // FileWrite waits for its bytes and reports their fate

// Error codes written to an error out; 2 to 5 as the executive's, 1 and 6 the layer's own.
constexpr uint32_t FileErrNone = 0;
constexpr uint32_t FileErrMissing = 1;  // missing argument or no archive
constexpr uint32_t FileErrNotFound = 2;
constexpr uint32_t FileErrBadPath = 3;
constexpr uint32_t FileErrDenied = 4;
constexpr uint32_t FileErrInUse = 5;
constexpr uint32_t FileErrNotArchive = 6;

// The largest content a file may have to be read whole.
constexpr uint32_t FileMaxContent = 0x7FFF0000u;

// `path` is a full path (OsGetFullPath). None with the error code on failure.
OsFile* ExeFileOpenOs(const char16_t* path, uint32_t flags, uint32_t* error);
bool ExeFileOsReady(OsFile* file);
// The content (held until ExeFileReleaseData); waits for the read.
const void* ExeFileOsGetData(OsFile* file, uint32_t* size);
// Replaces the whole content; `ordered` makes a grown file safe against a crash.
void ExeFileWriteOs(OsFile* file, const void* data, uint32_t size, bool ordered);
// Writes and flushes of an OS file or archive file system that the system refused,
// counted since the object opened; the first form reads the count, the second waits
// until every request queued so far (an OS file's later content writes included) has
// finished and then reads it.
uint32_t ExeFileWriteFailures(FileObject* file);
uint32_t ExeFileWaitWrites(FileObject* file);
// References of an OS file or archive file system (archivefs.h converts its own).
void ExeFileAddRef(FileObject* file);
void ExeFileRelease(FileObject* file);
FileObject* ExeFileObject(OsFile* file);
// Gives back a pointer from any get-data call or ExeFileDecodeText.
void ExeFileReleaseData(const void* data);
bool ExeFileDeleteOs(const char16_t* path, uint32_t* error);
// UTF-16 text starting with 0xFEFF from held data of `size` bytes (the other byte
// order swapped, anything else read as ANSI text); the result is held in its place.
const char16_t* ExeFileDecodeText(const void* data, uint32_t size, uint32_t* bytes);
// Writers wait while the bytes of buffer requests in flight reach the limit; 0 none.
void ExeFileSetWriteLimit(uint32_t bytes);

// Waits until no object of this path (none: of any path) is open, so that its last
// writes and truncation have reached the file; the path is spelled as for an open.
// Maintainer tools and tests. A wait still going after 30 s logs the names still open
// (level 2) once; the test form changes that delay.
void ExeFileWaitClosed(const char16_t* path);
void ExeFileSetCloseReportForTest(uint32_t milliseconds);
// The same wait for tests, given up after the bound (the names still open logged as
// above): false when something is still open then.
bool ExeFileWaitClosedForTest(const char16_t* path, uint32_t milliseconds);
