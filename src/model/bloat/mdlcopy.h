// The source chunks that expansion copies after a check: name lists, the extra data
// chunk, collision lines and collision surfaces; and the report of a chunk whose
// expansion failed. Each copy appends to the output chunk's bytes and returns false
// for a source it refuses (the caller then reports it).
#pragma once
#include <cstdint>
#include <vector>

// Name lists and the extra data chunk: an empty source gives nothing; otherwise the
// first u32 must be 1 and the rest is copied (with the leading 1 when asked).
bool MdlDecompVersionedCopy(const uint8_t* source, uint32_t size, bool keepVersion, std::vector<uint8_t>* out);
// Collision lines: {u32 2, u32 n, n x 16 bytes}, copied whole; an absent source gives nothing.
bool MdlDecompCollisionLines(const uint8_t* source, uint32_t size, std::vector<uint8_t>* out);
// Collision surfaces: {u32 1, u32 n (nonzero), n groups {u32 kind, u32 K, K x 16 bytes}};
// a source of 4 bytes or less gives nothing.
bool MdlDecompCollisionSurfaces(const uint8_t* source, uint32_t size, std::vector<uint8_t>* out);
// Logs the failure and the source's checksum and empties the output chunk.
void MdlDecompReportFailure(const char16_t* displayName, uint32_t chunk, std::vector<uint8_t>* output,
                            uint32_t size, const uint8_t* source, uint32_t flags);
