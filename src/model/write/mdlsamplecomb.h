// Part models for combining: a base skeleton (root, spine, two arm bones, a head
// bone and a bone above it carrying a link location) with one sequence, and three
// flat parts in the x-z plane facing -y: a body (spine), a left arm (its bone) and
// a right arm (its bone, its stage naming the shared texture by another texture
// byte). The arms' inner edges stand 1.5 units off the body's sides and carry seam
// keys equal to the body's shoulder vertices'. Also a part of many vertices for
// timing.
#pragma once
#include <cstdint>
#include <string>

#include "model/write/mdlwrite.h"

constexpr uint32_t MdlCombSignature = 0x5EA11, MdlCombVisual = 0x71501;
constexpr float MdlCombBodyHalf = 10.0f, MdlCombArmReach = 30.0f, MdlCombArmGap = 1.5f;
constexpr float MdlCombShoulderLow = 30.0f, MdlCombTop = 40.0f;
constexpr float MdlCombFront = -3.0f;  // the y of every part's face
enum : uint32_t { MdlCombRoot, MdlCombSpine, MdlCombLeftArm, MdlCombRightArm, MdlCombHead, MdlCombCrown };
constexpr uint32_t MdlCombCrownLink = 0x1234;

MdlDescModel MdlSampleCombineBase();
// 0 body, 1 left arm, 2 right arm.
// The texture name is the one the body and arms share.
MdlDescModel MdlSampleCombinePart(uint32_t which, const std::u16string& texture = u"combine_body.tex");
// A flat part of about `vertices` vertices on the spine and left arm bones (two runs)
// with seam keys along one edge.
MdlDescModel MdlSampleCombineLargePart(uint32_t vertices, uint32_t seed);
// A rectangle grid of the combine vertex format (position, blend word, normal, one
// texture set) in the x-z plane at y, facing -y; every vertex on run `run`.
MdlDescGeoset MdlSampleCombineRect(float x0, float x1, float z0, float z1, uint32_t nx, uint32_t nz, float y);
