// Geometry expansion: a shipped geometry chunk into the rebuilt one: sections copied
// behind the widened header, cloth expanded, and every geoset's packed directions,
// run-coded texture coordinates and bone runs interleaved into vertices, with two
// coarser index lists by mesh reduction. Pure; one thread per call.
#pragma once
#include <cstdint>
#include <vector>

// Appends the rebuilt chunk to `out` (nothing for a source of 4 bytes or less).
// `classFlags` gets the header's geometry class flags once the header was read.
// False when the source breaks its layout or is not consumed exactly.
bool MdlDecompGeometry(const uint8_t* source, uint32_t size, std::vector<uint8_t>* out, uint32_t* classFlags);
// One source geoset at the cursor; `skinned` is the chunk's flag 0x01 and e1, e2 the
// header's reduction errors.
bool MdlDecompGeoset(const uint8_t** cursor, const uint8_t* end, bool skinned, float e1, float e2,
                     std::vector<uint8_t>* out);
