// Geometry of the model tests: one triangle facing a ray along +z per part, each
// part's vertices naming it, with the given slot tables.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/geom/grgeoset.h"

HGrGeoset TestSkinned(uint32_t parts, const std::vector<uint32_t>& slotCounts, const std::vector<uint32_t>& slots,
                      float z);
