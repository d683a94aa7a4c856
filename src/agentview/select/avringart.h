// The selection rings' generated textures, as the project's content ships them: the
// wide ring (a soft white band near the rim) and the target ring (a thin band with four
// notches), 32-bit texture files keyed by their file ids. Off the band they are black
// and transparent: the ground shows through. Pure functions; any thread.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

std::vector<uint8_t> AvRingArtWide();
std::vector<uint8_t> AvRingArtTarget();
// Both under their file ids (AvRingTextureA, AvRingTextureB).
std::map<uint32_t, std::vector<uint8_t>> AvRingArtFiles();
