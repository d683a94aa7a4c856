// The download manifests: lengths, the given first and last ids, order and the stamp.
#include <gtest/gtest.h>

#include <vector>

#include "support/fatal.h"
#include "text/const/constmanifest.h"

namespace {

// What is expected of one list: its length, its first four ids and its last id.
struct ManifestCase {
    uint32_t list;
    uint32_t count;
    std::vector<uint32_t> first;
    uint32_t last;
};

const ManifestCase kCases[] = {
    {0, 4710, {8292, 8303, 8308, 8313}, 377069},
    {1, 3649, {8398, 8502, 9087, 9089}, 378949},
    {2, 109, {98034, 98036, 98038, 98040}, 375966},
};

TEST(ConstManifest, ListsAreSortedUniqueWithTheirLengthsAndEnds) {
    for (const ManifestCase& c : kCases) {
        SCOPED_TRACE(c.list);
        uint32_t count = 0;
        const uint32_t* ids = ConstGetManifest(c.list, &count);
        // Must stop the test on a mismatch, because the reads below index with this count.
        ASSERT_EQ(count, c.count);
        EXPECT_EQ(std::vector<uint32_t>(ids, ids + 4), c.first);
        EXPECT_EQ(ids[count - 1], c.last);
        // Strict less-than proves order and uniqueness at once. ASSERT stops at the first bad pair
        // instead of reporting thousands.
        for (uint32_t i = 1; i < count; ++i) ASSERT_LT(ids[i - 1], ids[i]) << "at " << i;
    }
}

TEST(ConstManifest, StampAndListBound) {
    EXPECT_EQ(ConstManifestStamp(), 379402u);
    uint32_t count = 0;
    // Valid lists are 0 to 2, and the fatal message is checked as well.
    EXPECT_FATAL(ConstGetManifest(3, &count), "manifest list out of range");
}

}  // namespace
