// The zones' model table as the program installs it: a model's size comes from the
// collision stream of its file, written by the models' own writer.
#include "ui/pregame/uizonemodels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "map/zones/zndef.h"
#include "model/write/mdlwrite.h"
#include "support/loglines.h"
#include "support/tempdir.h"

namespace {

// Each word goes out least significant byte first whatever the host's byte order, so 0x40 becomes
// 40 00 00 00.
std::vector<uint8_t> UiZnWords(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> b;
    for (uint32_t w : words)
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(w >> (8 * k)));
    return b;
}

// Appends 16 bytes: the word, then the floats' bit patterns, copied with memcpy so that no value
// is converted to an integer.
void UiZnRecord(std::vector<uint8_t>* b, uint32_t word, float a, float bb, float c) {
    uint32_t w[4] = {word};
    std::memcpy(&w[1], &a, 4), std::memcpy(&w[2], &bb, 4), std::memcpy(&w[3], &c, 4);
    for (uint32_t v : w)
        for (int k = 0; k < 4; ++k) b->push_back(uint8_t(v >> (8 * k)));
}

// Widens byte by byte, which is right only for an ASCII path.
std::u16string UiZnWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(UiZoneModels, SizesComeFromTheModelsCollisionStream) {
    TempDir dir;
    std::vector<uint8_t> shapes = UiZnWords({1, 2});
    UiZnRecord(&shapes, 1, 12.0f, 30.0f, 0.0f);
    // The larger 400 and 50 must not replace the first record's 12 and 30 as radius and height;
    // they show only in the visibility, about 5430.1.
    UiZnRecord(&shapes, 0, 400.0f, 50.0f, 0.0f);  // s = 800 x 5.2083335 x 1.3032253
    const std::vector<uint8_t> file = MdlWriteChunkFile(2, {{4012, UiZnWords({1, 0x40, 0})}, {4007, shapes}});
    const std::string path = dir.Native("rock.col");
    WriteWholeFile(path, std::string(file.begin(), file.end()));

    UiZoneModelsInstall();
    ZnModelRegistry registry;
    ZnRegistryInit(&registry);
    const ZoneModel* rock = ZnModelFind(&registry, UiZnWide(path).c_str());
    EXPECT_EQ(rock->radius, 12.0f);
    EXPECT_EQ(rock->height, 30.0f);
    EXPECT_NEAR(rock->visibility, 800.0f * 5.2083335f * 1.3032253f, 0.01f);
    EXPECT_EQ(rock->noOcclusion, 1u);
    {
        LogLines log(2);
        // A file that can't be opened still yields an entry to read, with radius 0 and visibility
        // 3000, and logs one line.
        const ZoneModel* none = ZnModelFind(&registry, UiZnWide(dir.Native("missing.col")).c_str());
        EXPECT_EQ(none->radius, 0.0f);
        EXPECT_EQ(none->visibility, 3000.0f);
        EXPECT_EQ(log.Count("could not be opened"), 1);
    }
    ZnRegistryFree(&registry);
    UiZoneModelsRemove();
}

}  // namespace
