// What the composite tests share: solid-colour texture files and the combine sample
// models written into the run's archive, a small data set for professions 1 and 2
// installed in the composite module, texture pixels read back as ARGB, and a fixture
// that empties the module after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "agentview/composite/cpsapi.h"
#include "agentview/composite/cpsdata.h"
#include "agentview/composite/cpswrite.h"
#include "image/format/imgfmt.h"

namespace cpstest {

// A DDS file of one colour (ARGB) in the format, with its whole mip chain.
std::vector<uint8_t> SolidDds(ImgFormat format, uint32_t width, uint32_t height, uint32_t argb);
// Writes a texture file under `id` (and, with `low`, a half-size one under id + 1).
void WriteTexture(uint32_t id, uint32_t width, uint32_t height, uint32_t argb, bool low,
                  ImgFormat format = ImgFormatDxt5);
// The combine samples: the skeleton, and the body (0) and arms (1, 2).
uint32_t SkeletonFile();
uint32_t PartFile(uint32_t which);
// The textures' frame work: files read, queued pixel work done.
void Pump();
// Level 0 of a texture as ARGB words (after the frame work), row by row.
std::vector<uint32_t> Argb(HGrTexture texture, uint32_t* width = nullptr);
uint32_t ArgbAt(HGrTexture texture, uint32_t x, uint32_t y);
bool Near(uint32_t a, uint32_t b, uint32_t tolerance = 4);

// The sample set: groups 0 and 1, professions 1 and 2; for each profession a skeleton
// (kind 1), two faces per sex, hair, base parts (kinds 3..6) and an emblem; item
// composites: a chest piece (class 15, component 3), a masked, tinted glove (class 16),
// costume 2801 (class 14), headpiece 2784 (class 17), a helmet (class 13, component 2)
// and a veil (class 19, component 1).
struct Sample {
    CpsDataTables tables;
    uint32_t skeleton[3], faces[3][2], hair[3], base[3][4], emblem[3];
    uint32_t chest, glove, helmet, hood, veil, devItem;
    // The colour of each component's blit-0 and blit-1 texture of profession p.
    uint32_t blit0Colour[3][8], blit1Colour[3][8];
    uint32_t chestBlit0Colour, chestBlit1Colour;
};
// The appearance word of (race, sex, profession) with the other fields 0.
uint32_t Word(uint32_t race, uint32_t sex, uint32_t profession, int32_t height = 0);
// CpsUpdate with the textures' frame work until no composite is left with work.
void UpdateAll();
// Built once per run (files are written on first use); installed on each call.
const Sample& InstallSample();

// Empties the composite module after each test; counts quits of a bad data file.
class CpsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static uint32_t quits;
};

}  // namespace cpstest
