// The file API of the whole program: a file is named by an OS path or by an archive
// file id written as a short wide name (base/fileid.h), so one string names both.
// Open files and archives are handles ("HFile", "HArchive", access key 'file'),
// closed with HandleClose; the object goes with its last handle, once every data
// pointer it gave out is freed. Any thread; the file layer serialises the work.
#pragma once
#include <cstdint>

#include "base/time/handle.h"
#include "platform/archive/archive.h"
#include "platform/file/filelayer.h"

struct ArchiveFs;

using HFile = Handle;
using HArchive = Handle;
constexpr uint32_t FileAccess = HandleKey("file");

// Flags: FileFlagRead, FileFlagWrite, FileFlagOrdered (OS files), FileFlagReadOnly,
// FileFlagWaitWrite.
// Errors: filelayer.h (1 missing argument or no archive ... 6 not a data archive).
HFile FileOpen(const char16_t* name, uint32_t flags, uint32_t* error);
HFile FileOpenId(uint32_t id, uint32_t flags, uint32_t* error);
// A null archive is the default one.
HFile FileOpenInArchive(HArchive archive, uint32_t id, uint32_t stream, uint32_t flags, uint32_t* error);
HArchive ArchiveOpen(const char16_t* path, uint32_t flags, uint32_t* error, ArchiveProgress progress);
// Only outside the event system (start-up): ids without an archive resolve here.
void ArchiveSetDefault(HArchive archive);

bool FileIsReady(HFile file);
// The whole content, held until FileFreeBuffer; waits for the read. Followed by two
// zero bytes.
const void* FileReadAll(HFile file, uint32_t* size);
// The content as UTF-16 starting with 0xFEFF; size in bytes.
const char16_t* FileLoadText(HFile file, uint32_t* size);
void FileFreeBuffer(HFile file, const void* data);
// The file's whole new content; streams are stored compressed. False when it did not
// reach the file. Opened with FileFlagWaitWrite, the call waits for its bytes and
// reports their fate; otherwise it returns at once and reports only a failure already
// known: a write of the same file (for a stream, of its archive) since this handle
// opened that the system refused.
bool FileWrite(HFile file, const void* data, uint32_t size);
bool FileDelete(const char16_t* name, uint32_t* error);

bool FileArchiveDeleteId(HArchive archive, uint32_t id);
bool FileArchiveHasName(HArchive archive, const char16_t* name);
// Whether streams of the archive (null: the default one, if any) may be opened for writing.
bool FileArchiveIsWritable(HArchive archive);
bool FileArchiveHasStream(HArchive archive, uint32_t id, uint32_t stream);
// Whether a default archive is set (the calls above with a null archive need one).
bool FileArchiveHasDefault();
bool FileArchiveGetInfo(HArchive archive, uint32_t id, uint32_t* first, uint32_t* last);
void FileArchiveSetAutoFlush(HArchive archive, bool on);
// The archive file system, or the OS file of an OS file handle.
FileObject* HFileGetArchive(Handle file);
// The archive file system behind an archive or stream handle (null archive: default).
ArchiveFs* FileArchiveFs(HArchive archive);

// Makes this API the file seam of base's profile files and response files.
void FileInstallSeam();
