// The writer of a model's collision stream (chunk file of type 2) as the bloat stores
// it: the header chunk, the outline vertices, value records {kind, value} and
// collision groups such as box hulls. Tests write model files with it; the samples
// build their outlines and hulls from the same pieces. Pure; any thread.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "model/write/mdlsource.h"

// One vertex of a collision outline.
struct MdlDescOutlineVertex {
    uint8_t plane = 0, flags = 0, portal = 0, target = 0;
    float x = 0, y = 0, z = 0;
};
MdlDescCollisionRecord MdlOutlineRecord(const MdlDescOutlineVertex& v);

// A box hull |x|, |y| <= half, top <= z <= bottom: six planes of stored kind 4.
MdlDescCollisionGroup MdlDescBoxHull(float half, float top, float bottom);

std::vector<uint8_t> MdlWriteCollisionStream(const std::vector<MdlDescOutlineVertex>& vertices,
                                             const std::vector<std::pair<uint32_t, float>>& values = {},
                                             const std::vector<MdlDescCollisionGroup>& groups = {});
