// Sample models of ours, written with the model writers. The box arm: the model the
// local run shows and the drawn tests pose. Three boxes (upper arm, forearm, hand) on
// a chain of three bones, one looping sequence that bends the elbow by a quarter turn
// and back with holds at the ends, and one texture of a single colour. The world
// flag: a thin pole and a banner that sways about it. Pure; any thread.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/write/mdlsource.h"
#include "model/write/mdlwrite.h"

// The archive ids under which the local server ships the arm and its texture.
inline constexpr uint32_t MdlBoxArmFileId = 206256, MdlBoxArmTextureFileId = 206257;

// The arm's layout: box k spans x in [MdlBoxArmX[k], MdlBoxArmX[k + 1]] and y, z in
// [-half, half] around bone k's pivot (MdlBoxArmX[k], 0, 0). Bone 1 turns about the
// y axis by MdlBoxArmElbow[key] radians at MdlBoxArmTimes[key], bone 2 by
// MdlBoxArmWrist[key]; bone 0 stays.
inline constexpr float MdlBoxArmX[4] = {0, 20, 40, 46};
inline constexpr float MdlBoxArmHalf = 3;
inline constexpr uint32_t MdlBoxArmKeys = 6;
inline constexpr uint32_t MdlBoxArmTimes[MdlBoxArmKeys] = {0, 20000, 40000, 60000, 80000, 100000};
inline constexpr float MdlBoxArmElbow[MdlBoxArmKeys] = {0, 0, 1.5707964f, 1.5707964f, 0, 0};
inline constexpr float MdlBoxArmWrist[MdlBoxArmKeys] = {0, 0, -0.7853982f, -0.7853982f, 0, 0};
inline constexpr uint32_t MdlBoxArmSequenceId = 1;
// The texture's colour (0x00RRGGBB) and size.
inline constexpr uint32_t MdlBoxArmColour = 0x00C08040, MdlBoxArmTextureSide = 8;

// The arm whose one plain material draws the model's texture `textureName`.
MdlDescModel MdlSampleBoxArm(const std::u16string& textureName);
// Its shipped form (stream 0), as the local server sends it.
MdlDescSource MdlSampleBoxArmSource(const std::u16string& textureName);
// The eight corners of box k, x fastest, then y, then z.
std::array<std::array<float, 3>, 8> MdlBoxArmCorners(uint32_t box);
// The texture as a bitmap file.
std::vector<uint8_t> MdlSampleBoxArmTexture();

// The world flag: a pole of square section MdlFlagPoleHalf * 2 from the ground (z 0) up
// to MdlFlagPoleTop on bone 0, and a thin banner from the pole out to x MdlFlagBannerX
// between z MdlFlagBannerLow and MdlFlagPoleTop on bone 1, which turns about the pole
// (z axis) by MdlFlagSway[key] radians at MdlFlagTimes[key] in one looping sequence.
inline constexpr uint32_t MdlFlagTextureFileId = 206258;
inline constexpr float MdlFlagPoleHalf = 0.75f, MdlFlagPoleTop = 120.0f;
inline constexpr float MdlFlagBannerX = 40.0f, MdlFlagBannerLow = 85.0f, MdlFlagBannerHalf = 0.25f;
inline constexpr uint32_t MdlFlagKeys = 5;
inline constexpr uint32_t MdlFlagTimes[MdlFlagKeys] = {0, 500, 1000, 1500, 2000};
inline constexpr float MdlFlagSway[MdlFlagKeys] = {0, 0.25f, 0, -0.25f, 0};
inline constexpr uint32_t MdlFlagSequenceId = 1;
inline constexpr uint32_t MdlFlagColour = 0x003050C8, MdlFlagTextureSide = 8;

MdlDescModel MdlSampleFlag(const std::u16string& textureName);
MdlDescSource MdlSampleFlagSource(const std::u16string& textureName);
std::vector<uint8_t> MdlSampleFlagTexture();

// A sword held at its link location (the model's origin), pointing up +z: a grip of
// square section MdlSwordGripHalf * 2 up to MdlSwordGuardLow, a guard MdlSwordGuardHalf
// either side in x up to MdlSwordBladeLow and a flat blade MdlSwordBladeHalf either
// side in x up to MdlSwordTop, all on bone 0 under one still sequence.
inline constexpr float MdlSwordGripHalf = 0.6f, MdlSwordGuardLow = 4.0f, MdlSwordGuardHalf = 3.0f;
inline constexpr float MdlSwordBladeLow = 5.0f, MdlSwordBladeHalf = 1.2f, MdlSwordTop = 22.0f;
inline constexpr uint32_t MdlSwordSequenceId = 1;
inline constexpr uint32_t MdlSwordColour = 0x0040C0E0, MdlSwordTextureSide = 8;

MdlDescModel MdlSampleSword(const std::u16string& textureName);
std::vector<uint8_t> MdlSampleSwordTexture();

// The deck: a square platform MdlDeckHalf * 2 across from the ground (z 0) up to
// MdlDeckTop (z -MdlDeckTop: a placed model's z grows downward) with a tower MdlDeckTowerHalf * 2 across up to MdlDeckTowerTop on its +x +y
// corner (tall enough to hide a character), whose top is a walk plane: its collision mesh, and plane 1 of its
// outline (two portals, on the -x and +x edges, lead up from plane 0, the ground
// around it), and a box hull the size of the platform. One still sequence.
inline constexpr uint32_t MdlDeckFileId = 206259, MdlDeckTextureFileId = 206260;
inline constexpr float MdlDeckHalf = 100.0f, MdlDeckTop = 30.0f, MdlDeckTowerHalf = 20.0f, MdlDeckTowerTop = 220.0f;
inline constexpr uint32_t MdlDeckColour = 0x008A6A48, MdlDeckTextureSide = 16;
MdlDescSource MdlSampleDeckSource(const std::u16string& textureName);
std::vector<uint8_t> MdlSampleDeckTexture();

// The ground-cover tuft: two crossed upright quads MdlTuftHalf either side of the
// origin up to MdlTuftTop in one geoset, drawn from both sides, its texture blended by
// its alpha (what ground-cover clusters take); one still sequence.
inline constexpr uint32_t MdlTuftFileId = 206261, MdlTuftTextureFileId = 206262;
inline constexpr float MdlTuftHalf = 10.0f, MdlTuftTop = 14.0f;
inline constexpr uint32_t MdlTuftColour = 0x004C9A38, MdlTuftTextureSide = 8;
MdlDescSource MdlSampleTuftSource(const std::u16string& textureName);
std::vector<uint8_t> MdlSampleTuftTexture();
