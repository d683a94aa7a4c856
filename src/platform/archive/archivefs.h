// The archive file system: the file-layer object of one open data archive. Streams of
// file ids are opened, read (expanded on the first read), written (compressed on the
// way in), deleted, linked and copied between archives; damaged streams are reported
// and flag the archive for checking at its next opening. Every call takes the file
// layer's lock (any thread); reads wait for their data outside it. Shared by path;
// lives while handles, open streams or requests refer to it (ExeFileRelease).
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "platform/archive/archive.h"
#include "platform/file/filelayer.h"

struct ArchiveFs;
struct OpenStream;
// An opener's hold on one open stream; null when it holds none. It stays the
// opener's even when the stream's id is deleted meanwhile.
using ArchiveHeld = OpenStream*;

constexpr uint32_t ArchiveWriteRaw = 1u << 0;  // ExeFileWriteEntry: store without compressing
// Streams are copied with the bytes of writes in flight bounded by this.
constexpr uint32_t ArchiveCopyWriteLimit = 0x4000000;

// flags: FileFlagWrite creates the archive when the file is empty. Error 6 when the
// file is no usable archive.
ArchiveFs* ExeFileOpenArchive(const char16_t* path, uint32_t flags, uint32_t* error, ArchiveProgress progress);
bool ExeFileHasStream(ArchiveFs* fs, uint32_t id, uint32_t stream);
// Flags FileFlagRead / FileFlagWrite. Write alone needs nothing opened; no flags only
// tests for the stream; with read the stream is opened and `*held` set (null on entry).
// True when held, or with write also when the stream is missing.
bool ExeFileOpenEntry(ArchiveFs* fs, uint32_t id, uint32_t stream, uint32_t flags, ArchiveHeld* held);
bool ExeFileEntryReady(ArchiveFs* fs, uint32_t id, uint32_t stream, ArchiveHeld held);
// The stream's data, expanded when stored compressed, held until ExeFileReleaseData.
// Size 0 for a damaged, deleted or missing stream.
const void* ExeFileGetEntryData(ArchiveFs* fs, uint32_t id, uint32_t stream, ArchiveHeld held, uint32_t* size);
void ExeFileReleaseEntry(ArchiveFs* fs, ArchiveHeld* held);
void ExeFileWriteEntry(ArchiveFs* fs, uint32_t id, uint32_t stream, const void* data, uint32_t size,
                       uint32_t flags, ArchiveHeld* held);
bool ExeFileDelete(ArchiveFs* fs, uint32_t id);
bool ExeFileLinkId(ArchiveFs* fs, uint32_t newId, uint32_t existingId);
bool ExeFileGetInfo(ArchiveFs* fs, uint32_t id, uint32_t* first, uint32_t* last);
// The stored size of a stream (its trailer included) and the trailer's length.
bool ExeFileStreamInfo(ArchiveFs* fs, uint32_t id, uint32_t stream, uint32_t* stored, uint32_t* trailerLength);
void ExeFileSetAutoFlush(ArchiveFs* fs, bool on);
void ExeFileListStreams(ArchiveFs* fs, TArray<ArchiveStreamRecord>* out);
bool ExeFileArchiveWritable(ArchiveFs* fs);
FileObject* ExeFileObject(ArchiveFs* fs);
// The archive file system an object is, or null for an OS file.
ArchiveFs* ExeFileAsArchive(FileObject* file);

// Returns false to stop the copy.
using ArchiveCopyProgress = bool (*)(void* context, uint64_t done, uint64_t total);
// Copies the wanted streams (records of ExeFileListStreams on the source, not empty)
// that the destination lacks, file by file, keeping their stored bytes. A stopped
// copy leaves the destination as it was for every file it did not finish.
void ExeFileCopyArchive(ArchiveFs* source, ArchiveFs* destination, TArray<ArchiveStreamRecord>* wanted,
                        ArchiveCopyProgress progress, void* context, bool* cancelled);
