// The ATEX expansion job: stepped one call at a time and all at once, the whole mip
// chain written as "ATEX" with level 0 kept, and failures that free the job. The
// download store's expander drives the same job through its context slot.
#include "graphics/image/grimagebloat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/image/grimage.h"
#include "image/atex/imgatex.h"
#include "image/calc/imgcalc.h"

namespace {

// Expands a one-level texture file into a full mip chain by three routes: the wrapper called step
// by step, the library call in one go, and the expander of the download store. SourceFile makes
// the input, and ExpectWholeChain judges the stepped and the download result by the same rules. In
// the stepped routes the job pointer carries the state between calls: null starts a job, and null
// again means it has ended.
std::vector<uint8_t> BloatBytes(const TArray<uint8_t>& a) { return {a.begin(), a.end()}; }

// A one-level 64 x 64 "DXT5" ATEX file of a smooth picture.
std::vector<uint8_t> SourceFile() {
    const ImgSize size{64, 64};
    ImgImage* argb = GrImageAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    auto* px = static_cast<uint32_t*>(argb[0]);
    // Gradients in alpha, red and blue, with green constant. The largest value is 63 * 4 = 252, so
    // no channel spills into its neighbour.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) px[y * 64 + x] = (x * 4) << 24 | (y * 4) << 16 | 0x8000 | (x + y);
    ImgImage* dxt = GrImageAlloc(ImgFormatDxt5, &size, 1, nullptr);
    GrImageBlt(dxt, nullptr, ImgFormatDxt5, argb, nullptr, ImgFormatArgb8888, &size, 1, 0);
    TArray<uint8_t> out;
    EXPECT_EQ(GrImageSaveMemory(&out, u"atex", dxt, nullptr, ImgFormatDxt5, &size, 1), 1u);
    GrImageFree(argb);
    GrImageFree(dxt);
    return BloatBytes(out);
}

void ExpectWholeChain(const std::vector<uint8_t>& expanded, const std::vector<uint8_t>& source) {
    ASSERT_GE(expanded.size(), source.size());
    EXPECT_EQ(std::memcmp(expanded.data(), "ATEX", 4), 0);
    ImgFormat format = 0;
    uint32_t levels = 0;
    ASSERT_EQ(ImgAtexProbe(expanded.data(), uint32_t(expanded.size()), &format, nullptr, &levels), 1u);
    EXPECT_EQ(format, ImgFormatDxt5);
    // 64 halves down to 1 in seven levels.
    EXPECT_EQ(levels, 7u);
    // Level 0 codes exactly as it came.
    EXPECT_EQ(std::memcmp(expanded.data(), source.data(), source.size()), 0);
}

TEST(GrImageBloat, OneStepPerCall) {
    const std::vector<uint8_t> source = SourceFile();
    TArray<uint8_t> out;
    ImgAtexBloatJob* job = nullptr;
    uint32_t calls = 0, result = 1;
    do {
        result = GrImageBloatAtex(uint32_t(source.size()), source.data(), &out, &job);
        ++calls;
        if (job) {
            // A job still under way reports 1, so a 0 can only mean failure.
            EXPECT_EQ(result, 1u);
        }
    } while (job && calls < 100);
    EXPECT_EQ(job, nullptr);
    EXPECT_EQ(result, 1u);
    // More calls than levels, so the work is split finer than one level a call.
    EXPECT_GT(calls, 7u);
    std::vector<uint8_t> stepped = BloatBytes(out);
    ExpectWholeChain(stepped, source);

    TArray<uint8_t> once;
    EXPECT_EQ(ImgAtexBloat(uint32_t(source.size()), source.data(), &once, nullptr), 1u);
    // Cutting the work into steps must not change a byte.
    EXPECT_EQ(BloatBytes(once), stepped);
}

TEST(GrImageBloat, FailuresFreeTheJob) {
    std::vector<uint8_t> source = SourceFile();
    TArray<uint8_t> out;
    ImgAtexBloatJob* job = nullptr;
    std::vector<uint8_t> broken = source;
    broken[12] = 3;  // a chunk of 3 bytes
    EXPECT_EQ(GrImageBloatAtex(uint32_t(broken.size()), broken.data(), &out, &job), 0u);
    // A failed call clears the slot, so the caller has nothing to free.
    EXPECT_EQ(job, nullptr);
    std::vector<uint8_t> terrain = source;
    // ATTX is a kind the image writer produces, but the expansion refuses it.
    std::memcpy(terrain.data(), "ATTX", 4);
    EXPECT_EQ(GrImageBloatAtex(uint32_t(terrain.size()), terrain.data(), &out, &job), 0u);
    // Three bytes cannot even hold the four-letter magic.
    EXPECT_EQ(GrImageBloatAtex(3, source.data(), &out, nullptr), 0u);
}

TEST(GrImageBloat, DownloadExpanderRunsTheJobThroughItsContext) {
    const std::vector<uint8_t> source = SourceFile();
    TArray<uint8_t> out;
    void* context = nullptr;
    bool ok = false;
    int calls = 0;
    do {
        ok = GrImageBloatExpander(7, uint32_t(source.size()), source.data(), &out, &context);
        // Bounds the loop should the context fail to return to null.
        ASSERT_LT(++calls, 100);
    } while (context);
    EXPECT_TRUE(ok);
    ExpectWholeChain(BloatBytes(out), source);
}

}  // namespace
