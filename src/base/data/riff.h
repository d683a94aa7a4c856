// Chunk files: the container of most content files, "ffvc", a type byte (0..8), then
// chunks {u32 id, u32 size, bytes}, little-endian and unpadded. An open file lives in
// memory behind an "HRiff" handle: readers lock a chunk's bytes by id, writers fill a
// chunk's byte array and commit it, and RiffWrite serialises the chunks in the order
// their ids first appeared. No lock: one thread uses a file at a time. Close the file
// with HandleClose; locked bytes stay valid until the chunk is rewritten or closed.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/time/handle.h"

using HRiff = Handle;

constexpr uint32_t RiffModeBorrow = 1;       // the caller's bytes are used in place, never freed
constexpr uint32_t RiffModeWrite = 2;        // chunks may be written
constexpr uint32_t RiffModeWriteNewOnly = 4;  // writable, but existing chunks may not be replaced
constexpr uint32_t RiffHeaderSize = 5;
constexpr uint8_t RiffMaxType = 8;

// The type byte of a valid header, else 0 (also for fewer than 5 bytes). Call it
// before RiffOpen on data from outside: RiffOpen treats a bad header as misuse.
uint8_t RiffGetType(uint32_t size, const void* data);
// Walks the chunks; a truncated chunk ends the walk and the bytes after it are ignored.
HRiff RiffOpen(uint32_t mode, uint32_t size, const void* data);
// An empty writable file of type 1..8 (null otherwise).
HRiff RiffCreate(uint8_t type);

// The chunk's bytes and size with one more reader, or null and 0 when it is absent or empty.
const void* RiffLockChunk(HRiff file, uint32_t id, uint32_t* size);
void RiffUnlockChunk(HRiff file, uint32_t id);
// The chunk's byte array, emptied, to fill until RiffEndChunk commits it. Until then
// the chunk keeps its last committed bytes, and RiffWrite writes those.
TArray<uint8_t>* RiffBeginChunk(HRiff file, uint32_t id);
void RiffEndChunk(HRiff file, uint32_t id);
// Appends the serialised file to out.
void RiffWrite(HRiff file, TArray<uint8_t>* out);
// The serialised size: 5 plus 8 + size for every chunk with bytes.
uint32_t RiffGetSize(HRiff file);
uint8_t RiffGetFileType(HRiff file);

// Packed lists of zero-terminated strings inside chunks: the string at the cursor,
// with the cursor moved past its terminator, or null when no terminator lies before end.
const char16_t* StrListNext(const char16_t** cursor, const char16_t* end);
const char* StrListNextA(const char** cursor, const char* end);
