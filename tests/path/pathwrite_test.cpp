// The bytes of a written plane: sub-chunk order and lengths, and the records of
// the smallest room, written by hand from the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "path/pathbuild/pathdata.h"

namespace {

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

std::vector<uint8_t> F32s(std::initializer_list<float> v) {
    std::vector<uint8_t> o;
    for (float f : v) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        o.insert(o.end(), b, b + 4);
    }
    return o;
}

TEST(PathWrite, SquareRoomPlaneBytes) {
    // (0,0)-(1000,1000) as one closed polyline, a start in the middle, no terrain.
    const PathSourcePoint pts[] = {{0, 0, 0, 0, 0, 0, 0},       {1000, 0, 0, 0, 0, 0, 0},
                                   {1000, 1000, 0, 0, 0, 0, 0}, {0, 1000, 0, 0, 0, 0, 0},
                                   {0, 0, 0, 0, PathSourceEnd, 0, 0}};
    const float start[] = {500, 500};
    PathGatherInput in;
    in.startCount = 1;
    in.starts = start;
    in.points = pts;
    in.pointCount = 5;
    PathGathered g;
    ASSERT_TRUE(PathDataGather(in, &g));
    TArray<uint8_t> out;
    ASSERT_TRUE(PathDataBuildPlanes(0, g, nullptr, &out));
    const uint8_t* p = out.Data();
    const uint8_t* end = p + out.Count();
    ASSERT_EQ(U32(p), 1u);  // one plane
    p += 4;
    // Sub-chunks in the written order, each {u8 tag; u32 length}.
    const uint8_t tags[] = {0, 11, 1, 2, 3, 4, 5, 6, 10, 9};
    const uint32_t sizes[] = {32, 8, 8, 44, 1, 16, 12, 4, 4, 9};
    uint32_t counts[8] = {};
    for (int i = 0; i < 10; ++i) {
        ASSERT_LE(p + 5, end);
        ASSERT_EQ(p[0], tags[i]) << i;
        const uint32_t length = U32(p + 1);
        p += 5;
        const uint8_t* payload = p;
        ASSERT_LE(p + length, end);
        p += length;
        switch (tags[i]) {
        case 0:
            ASSERT_EQ(length, 32u);
            for (int k = 0; k < 8; ++k) counts[k] = U32(payload + 4 * k);
            EXPECT_EQ(counts[0], 1u);  // seeds
            EXPECT_EQ(counts[1], 4u);  // vertices
            EXPECT_EQ(counts[2], 1u);  // trapezoids
            EXPECT_EQ(counts[5], 1u);  // leaves
            EXPECT_EQ(counts[6], 0u);  // portals
            EXPECT_EQ(counts[7], 0u);  // list entries
            break;
        case 11: EXPECT_EQ(std::vector<uint8_t>(payload, p), F32s({500, 500})); break;
        case 1:
            // Upper endpoint first: (1000,0) before (0,0) on the bottom edge.
            EXPECT_EQ(std::vector<uint8_t>(payload, p), F32s({1000, 0, 0, 0, 1000, 1000, 0, 1000}));
            break;
        case 2: {
            // 16 bytes and a word of 0xFF, then the coordinates. Sized once and copied
            // into: GCC 12 at -O3 reports a false out-of-bounds copy inside vector::insert.
            const std::vector<uint8_t> coords = F32s({1000, 0, 0, 1000, 0, 1000});
            std::vector<uint8_t> want(20 + coords.size(), 0xFF);
            std::copy(coords.begin(), coords.end(), want.begin() + 20);
            EXPECT_EQ(std::vector<uint8_t>(payload, p), want);
            break;
        }
        case 3: EXPECT_EQ(length, 1u); break;
        case 6: EXPECT_EQ(U32(payload), 0u); break;
        default: break;
        }
        const uint32_t count = tags[i] == 11 ? counts[0] : tags[i] == 1 ? counts[1] : tags[i] == 2 ? counts[2]
                             : tags[i] == 4 ? counts[3] : tags[i] == 5 ? counts[4] : tags[i] == 6 ? counts[5]
                             : tags[i] == 10 ? counts[7] : tags[i] == 9 ? counts[6] : 1;
        EXPECT_EQ(length, tags[i] == 0 ? 32u : tags[i] == 3 ? 1u : sizes[i] * count) << int(tags[i]);
    }
    EXPECT_EQ(p, end);
}

}  // namespace
