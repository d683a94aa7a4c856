// File ids as short wide names: the exact characters, names that stay paths, and
// round trips across the id and stream ranges.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/file/fileid.h"

namespace {

struct NameCase {
    uint32_t id;
    uint32_t stream;
    std::u16string name;  // without the terminator
};

TEST(FileIdName, EncodesTheGivenCharacters) {
    // The expected characters follow from id - 1: its remainder by 65280 plus 256, then its
    // quotient plus 256, then stream + 256 unless the stream is 0. For 65281 that is 0 + 256 and 1
    // + 256.
    const NameCase cases[] = {
        {1, 0, {256, 256}},
        {65281, 0, {256, 257}},
        {65280, 2, {65535, 256, 258}},
        {65280, 0, {65535, 256}},
        {FileIdMax, 255, {65535, 65535, 511}},
    };
    for (const NameCase& c : cases) {
        char16_t buffer[5] = {1, 1, 1, 1, 1};
        FileIdStreamToName(c.id, c.stream, buffer);
        EXPECT_EQ(std::u16string(buffer), c.name) << c.id;
        EXPECT_EQ(buffer[c.name.size()], 0);
        if (c.stream == 0) {
            char16_t three[3];
            FileIdToName(c.id, three);
            EXPECT_EQ(std::u16string(three, 2), c.name);
            EXPECT_EQ(three[2], 0);
        }
    }
}

TEST(FileIdName, NamesThatAreNotIdsDecodeAsPaths) {
    // A character below 256 in any place, or a fourth character, makes the name a path.
    const std::u16string paths[] = {
        u"",  u"a", u"data.vla", {256}, {256, 255}, {255, 256}, {256, 256, 1}, {256, 256, 255, 0x41},
        {256, 256, 300, 5}, {256, 256, 65, 0},
    };
    for (const std::u16string& path : paths) {
        // Starts at 99 to show that the stream is set to 0 for paths too.
        uint32_t stream = 99;
        EXPECT_EQ(FileNameToIdStream(path.c_str(), &stream), 0u) << path.size();
        EXPECT_EQ(stream, 0u);
        EXPECT_EQ(FileNameToId(path.c_str()), 0u);
    }
}

TEST(FileIdName, EveryIdAndStreamRoundTrips) {
    std::mt19937 rng(12345);
    for (uint32_t i = 0; i < 20000; ++i) {
        // Covers both ends of the range, then random ids; adding 1 avoids 0, which means "not an
        // id".
        uint32_t id = i < 600 ? i % 300 + 1 : (i < 1200 ? FileIdMax - (i - 600) : rng() % FileIdMax + 1);
        // Multiples of 65280 and their successors sit where the first character wraps: 65280, then
        // 130561.
        if (i >= 1200 && i < 1500) id = 65280 * (i - 1199) + (i & 1);
        const uint32_t stream = i % 256;
        char16_t name[4];
        FileIdStreamToName(id, stream, name);
        uint32_t back = 999;
        ASSERT_EQ(FileNameToIdStream(name, &back), id) << id << " " << stream;
        ASSERT_EQ(back, stream);
    }
}

}  // namespace
