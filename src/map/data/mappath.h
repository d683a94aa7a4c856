// Dependency lists of map components: signature 0x29939830 (0x76981124 also read),
// version 1, then zero-terminated UTF-16 file names. Names are file-id names or
// relative names inside the archive or the project's folders: absolute paths and
// ".." are refused like names of a bad length. Pure functions; any thread.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

constexpr uint32_t MapPathSignature = 0x29939830;
constexpr uint32_t MapPathSignatureOld = 0x76981124;
constexpr uint32_t MapPathVersion = 1;
constexpr uint32_t MapPathMaxName = 260;

// Appends the names with their terminators; on a bad chunk logs at level 2, truncates
// out back to its count on entry and fails.
bool MapPathRead(uint32_t size, const void* data, TArray<char16_t>* out);
// Writes the header and the names of a list ended by an empty name (a bad name is fatal).
void MapPathWrite(const char16_t* names, TArray<uint8_t>* out);
// Length 1..259 and a name that stays inside the archive or the project's folders.
bool MapPathCheckName(const char16_t* name, uint32_t* length);
