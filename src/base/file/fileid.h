// Archive file ids written as short wide names, so that one string argument names
// either an OS path or a stored file: two characters of 256 or more carry the id,
// a third carries the stream. Pure functions over caller buffers; any thread.
// The file API that opens such names is platform/file.h.
#pragma once
#include <cstdint>

// Ids run from 1 to 65280 x 65280; streams from 0 to 255.
constexpr uint32_t FileIdCharBase = 256;
constexpr uint32_t FileIdCharSpan = 65280;
constexpr uint32_t FileIdMax = 0xFE010000u;  // 65280 x 65280

// The name of (id, stream 0): two characters and the terminator.
void FileIdToName(uint32_t id, char16_t name[3]);
// The name of (id, stream): four characters for a stream above 0, else three.
void FileIdStreamToName(uint32_t id, uint32_t stream, char16_t name[4]);
// The id a name stands for, or 0 for an OS path.
uint32_t FileNameToId(const char16_t* name);
uint32_t FileNameToIdStream(const char16_t* name, uint32_t* stream);
