// The locations component: the bloat's decoding and framing, and the import.
#include <gtest/gtest.h>

#include <vector>

#include "path/locwriter.h"
#include "support/loglines.h"

namespace {

// Checks the locations data on its way from source to component. LocBloated turns the bytes of a
// LocSourceWriter into the bloated form and reports success through ok, and LocFrom imports that
// form into a component the test must destroy. The tests compare exact bytes and decoded values,
// then cut or alter both forms and expect a refusal. LocBloated hands back whatever the output
// holds, so ok has to be read before the bytes are used.
std::vector<uint8_t> LocBloated(const std::vector<uint8_t>& source, bool* ok) {
    TArray<uint8_t> out;
    *ok = LocBloat(uint32_t(source.size()), source.data(), &out);
    return {out.begin(), out.end()};
}

LocationsComponent* LocFrom(const std::vector<uint8_t>& bloated) {
    return LocImport(bloated.data(), uint32_t(bloated.size()));
}

TEST(Locations, BloatDecodesAndTheImportReadsBack) {
    LocSourceWriter w;
    w.List(0, {{1.5f, -2.0f, 64, 65535}, {3, 4, 0, 0}}).List(1, {{7, 8, 255, 1}}).List(0, {{9, 10, 128, 32768}});
    bool ok = false;
    const std::vector<uint8_t> bloated = LocBloated(w.End(), &ok);
    ASSERT_TRUE(ok);
    // The bytes of the first sub-chunk, written out by hand.
    SgtBytes head;
    // The length 34 is a two-byte count plus two records of four floats, 16 bytes each; a source
    // record takes only 11.
    head.U32(kLocMagic).U32(0).U8(0).U32(2 + 32);
    head.b.push_back(2);
    head.b.push_back(0);
    head.F32(1.5f).F32(-2.0f).F32(65534.0f).F32(1.5707964f);
    ASSERT_GE(bloated.size(), head.b.size());
    EXPECT_EQ(std::vector<uint8_t>(bloated.begin(), bloated.begin() + head.b.size()), head.b);
    // The source ends in the single byte 255, while the bloated end tag also carries a four-byte
    // length of zero.
    EXPECT_EQ(std::vector<uint8_t>(bloated.end() - 5, bloated.end()), (std::vector<uint8_t>{255, 0, 0, 0, 0}));

    LocationsComponent* loc = LocFrom(bloated);
    ASSERT_TRUE(loc);
    ASSERT_EQ(loc->lists[0].Count(), 3u);  // both tag-0 sub-chunks append to list 0
    ASSERT_EQ(loc->lists[1].Count(), 1u);
    EXPECT_EQ(loc->lists[0][0].angle, 1.5707964f);
    EXPECT_EQ(loc->lists[0][0].value, 65534.0f);
    EXPECT_EQ(loc->lists[0][2].x, 9.0f);
    EXPECT_FLOAT_EQ(loc->lists[0][2].angle, 3.14159265f);
    EXPECT_FLOAT_EQ(loc->lists[1][0].angle, 6.2586412f);
    EXPECT_FLOAT_EQ(loc->lists[1][0].value, 0.99998474f);
    // The second append leaves no slack: 2 + 1 records sit in room for exactly 3.
    EXPECT_EQ(loc->lists[0].Capacity(), 3u);
    LocDestroy(loc);
}

// An angle byte is a fraction of a full turn in 256 steps, so 64 gives 64 / 256 * 2 pi =
// 1.5707964. A value is scaled by 65534 / 65535, so 65535 gives 65534 and 1 gives 0.99998474.
TEST(Locations, DecodingSteps) {
    EXPECT_EQ(LocDecodeAngle(64), 1.5707964f);
    EXPECT_EQ(LocDecodeValue(65535), 65534.0f);
    EXPECT_FLOAT_EQ(LocDecodeAngle(1), 0.024543693f);
    EXPECT_FLOAT_EQ(LocDecodeValue(1), 0.99998474f);
    EXPECT_EQ(LocDecodeAngle(0), 0.0f);
}

TEST(Locations, MalformedDataFailsBothWays) {
    LogLines quiet;
    LocSourceWriter w;
    w.List(0, {{1, 2, 3, 4}});
    bool ok = true;
    // Ending after the header (or after a list) without tag 255.
    LocSourceWriter bare;
    EXPECT_TRUE(LocBloated(bare.Open(), &ok).empty());
    EXPECT_FALSE(ok);
    LocBloated(w.Open(), &ok);
    EXPECT_FALSE(ok);
    SgtBytes headerOnly;
    headerOnly.U32(kLocMagic).U32(0);
    EXPECT_EQ(LocFrom(headerOnly.b), nullptr);
    // Every cut of a good source and of its Bloated form fails.
    const std::vector<uint8_t> source = w.End();
    const std::vector<uint8_t> bloated = LocBloated(source, &ok);
    ASSERT_TRUE(ok);
    // Even the longest cut, which lacks only the final 255, has to fail.
    for (size_t n = 0; n < source.size(); ++n) {
        LocBloated({source.begin(), source.begin() + n}, &ok);
        EXPECT_FALSE(ok) << n;
    }
    for (size_t n = 0; n < bloated.size(); ++n) EXPECT_EQ(LocFrom({bloated.begin(), bloated.begin() + n}), nullptr) << n;
    // Wrong version, and a tag above 1.
    std::vector<uint8_t> bad = source;
    // Byte 4 is the low byte of the version, just after the four-byte magic; byte 8, changed
    // below, is the tag of the first sub-chunk in both forms.
    bad[4] = 1;
    LocBloated(bad, &ok);
    EXPECT_FALSE(ok);
    bad = bloated;
    bad[8] = 2;
    EXPECT_EQ(LocFrom(bad), nullptr);
    bad = source;
    bad[8] = 7;
    LocBloated(bad, &ok);
    EXPECT_FALSE(ok);
}

// Having no lists is valid: a source of just the header and the end tag bloats and imports.
TEST(Locations, EmptyComponents) {
    LocationsComponent* loc = LocCreate();
    EXPECT_EQ(loc->lists[0].Count() + loc->lists[1].Count(), 0u);
    LocDestroy(loc);
    bool ok = false;
    const std::vector<uint8_t> bloated = LocBloated(LocSourceWriter().End(), &ok);
    ASSERT_TRUE(ok);
    loc = LocFrom(bloated);
    ASSERT_TRUE(loc);
    LocDestroy(loc);
}

}  // namespace
