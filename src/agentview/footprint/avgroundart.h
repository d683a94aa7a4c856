// The ground marks' generated textures, as the project's content ships them: the
// shadow blob (a white disc on black), the plain footprint atlas (a dark sole in
// each of its 4 x 2 cells on middle grey, which its material's doubled product with
// the ground leaves unchanged) and the lit footprint atlas (the same soles as
// relief: normals in the print's tangent frame as red, green and blue, flat ground
// (0, 0, 1) around them). Bitmap files keyed by file id. Pure functions; any thread.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

std::vector<uint8_t> AvGroundArtBlob();
std::vector<uint8_t> AvGroundArtPlainPrints();
std::vector<uint8_t> AvGroundArtLitPrints();
// All three under their file ids.
std::map<uint32_t, std::vector<uint8_t>> AvGroundArtFiles();
