// A data archive opened straight over an executive file, without the file layer's
// buffers: for maintainer tools, tests and benchmarks. Every call takes the object's
// lock; request completions re-enter it on the executive's worker. Reads wait for
// their request outside the lock and check the stored CRC. Any thread; the object
// lives from ArchiveDirectOpen to ArchiveDirectClose.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "platform/archive/archive.h"
#include "platform/exec/exe.h"

struct ArchiveDirect;

// With `write`, a missing or empty file becomes a new archive; a file that is no
// usable archive is refused (error 6) and left as it is.
ArchiveDirect* ArchiveDirectOpen(const char16_t* path, bool write, uint32_t* error, ArchiveProgress progress);
// Waits for every request, then closes; cuts the file at the end of owned space
// when anything was changed.
void ArchiveDirectClose(ArchiveDirect* direct);

bool ArchiveDirectHas(ArchiveDirect* direct, uint32_t id, uint8_t stream);
// The stored bytes (trailer included); false when absent or damaged.
bool ArchiveDirectRead(ArchiveDirect* direct, uint32_t id, uint8_t stream, TArray<uint8_t>* out,
                       uint16_t* trailerLength = nullptr);
void ArchiveDirectWrite(ArchiveDirect* direct, uint32_t id, uint8_t stream, const void* data, uint32_t size,
                        uint16_t trailerLength = 0);
bool ArchiveDirectDelete(ArchiveDirect* direct, uint32_t id);
bool ArchiveDirectLink(ArchiveDirect* direct, uint32_t newId, uint32_t existingId);
void ArchiveDirectList(ArchiveDirect* direct, TArray<ArchiveStreamRecord>* out);
void ArchiveDirectSetAutoFlush(ArchiveDirect* direct, bool on);
// Returns once every request issued so far, and every one they led to, has run.
void ArchiveDirectWait(ArchiveDirect* direct);
