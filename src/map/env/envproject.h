// The project's own map environment, as the local server serves it: the built-in
// defaults, one fog region around the start, one cloud layer whose texture (a small
// generated image of soft clouds) is a file of its own, and the sky dome's base
// texture (a blue gradient, also a file of its own). Writers only; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t EnvProjectCloudTextureId = 206300;
inline constexpr uint32_t EnvProjectSkyTextureId = 206301;
// The water's level: z grows downwards, so ground at a larger z lies under water.
inline constexpr float EnvProjectWaterLevel = 10;

// The environment chunk and its dependency names (the cloud and sky textures' file-id
// names, in that order).
std::vector<uint8_t> EnvProjectChunk();
std::vector<std::u16string> EnvProjectDeps();
// The cloud texture: a 64 x 64 DDS image, white with the clouds in its alpha.
std::vector<uint8_t> EnvProjectCloudTexture();
// The sky's base texture: an 8 x 64 opaque DDS image, deep blue in its top row (the
// dome's zenith) to pale blue in its bottom row (the horizon).
std::vector<uint8_t> EnvProjectSkyTexture();
