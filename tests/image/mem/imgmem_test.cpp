/*
 * Checks how an image's level table, optional palette and pixel data share one heap block, and how
 * that block is validated and resized. The image pointer is the start of both the block and the
 * table, so OffsetOf turns a table entry into a byte offset for comparison with sums of
 * ImgCalcLevelBytes. Behind the table comes the palette, if there is one, then the levels,
 * smallest first. The resize tests stamp levels through FillLevels, change the level count and
 * read the stamps back with LevelIs under the shifted level numbers. A level count of 0 asks for
 * the full chain.
 */
#include "image/mem/imgmem.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/core/mem.h"
#include "image/calc/imgcalc.h"
#include "support/fatal.h"

namespace {

constexpr uint32_t kSlot = sizeof(void*);

// The entry must be a non-null pointer into the image's own block. The difference is cast to
// unsigned, so a pointer before the block would come out as a huge offset. WithSlack tests for
// null before it calls this.
uint64_t OffsetOf(const ImgImage* image, uint32_t level) {
    return static_cast<uint64_t>(static_cast<const uint8_t*>(image[level]) -
                                 reinterpret_cast<const uint8_t*>(image));
}

// The blocks come from the Mem heap, so std::unique_ptr needs this deleter in place of its default
// delete.
struct FreeImage {
    void operator()(void* p) const { MemFree(p); }
};
using ImagePtr = std::unique_ptr<ImgImage, FreeImage>;

TEST(ImgMem, FullChainLayout) {
    const ImgSize size{256, 256};
    ImagePtr image(ImgMemAlloc(ImgFormatArgb8888, &size, 0, nullptr));
    EXPECT_EQ(ImgMemLevelCount(image.get()), 9u);
    // 14 table entries, the 1 x 1 level right after them, level 0 last.
    EXPECT_EQ(OffsetOf(image.get(), 8), 14u * kSlot);
    for (uint32_t i = 9; i < 14; ++i) EXPECT_EQ(image.get()[i], nullptr);
    uint64_t offset = 14 * kSlot;
    // Walks from level 8 down to level 0, because the smallest level comes first in memory. With
    // 8-byte pointers level 8 is at 112, level 7 at 112 + 4 = 116 and level 6 at 116 + 16 = 132.
    for (uint32_t level = 9; level-- > 0;) {
        EXPECT_EQ(OffsetOf(image.get(), level), offset) << level;
        offset += ImgCalcLevelBytes(ImgFormatArgb8888, &size, level);
    }
    EXPECT_EQ(offset, 14u * kSlot + 4 * (1 + 4 + 16 + 64 + 256 + 1024 + 4096 + 16384 + 65536));
    EXPECT_TRUE(ImgMemIsValid(image.get(), ImgFormatArgb8888, &size, 0, false));
    // The table holds nine levels, so a caller that expects 8 must be refused.
    EXPECT_FALSE(ImgMemIsValid(image.get(), ImgFormatArgb8888, &size, 8, false));
    EXPECT_FALSE(ImgMemIsValid(nullptr, ImgFormatArgb8888, &size, 0, false));
}

TEST(ImgMem, SmallImagesAndOddLevelsStayFourAligned) {
    const ImgSize one{1, 1};
    ImagePtr tiny(ImgMemAlloc(ImgFormatL8, &one, 0, nullptr));
    EXPECT_EQ(ImgMemLevelCount(tiny.get()), 1u);
    EXPECT_EQ(OffsetOf(tiny.get(), 0), 12u * kSlot);

    const ImgSize odd{7, 3};
    // 7 x 3 halves to 3 x 1 and then 1 x 1. That last level has only 3 bytes, so without padding
    // level 1 would start 3 bytes past the table's end, off the 4-byte grid.
    ImagePtr rgb(ImgMemAlloc(ImgFormatRgb888, &odd, 0, nullptr));
    for (uint32_t i = 0; i < ImgMemLevelCount(rgb.get()); ++i) EXPECT_EQ(OffsetOf(rgb.get(), i) % 4, 0u);
    EXPECT_TRUE(ImgMemIsValid(rgb.get(), ImgFormatRgb888, &odd, 0, false));
}

TEST(ImgMem, PaletteOnlyForPalettizedFormats) {
    const ImgSize size{16, 16};
    // A non-null dummy shows whether the call writes its out parameter: for the ARGB image below
    // it must be replaced by null, not left alone.
    ImgPalette* palette = reinterpret_cast<ImgPalette*>(1);
    ImagePtr p8(ImgMemAlloc(ImgFormatP8, &size, 0, &palette));
    const uint32_t slots = ImgMemSlotsFor(5);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(palette) - reinterpret_cast<uint8_t*>(p8.get()), slots * kSlot);
    // Level 4 is the 1 x 1 level, first in memory, and the palette's 256 entries of 4 bytes push
    // it 1024 bytes past the table.
    EXPECT_EQ(OffsetOf(p8.get(), 4), slots * kSlot + 1024);
    EXPECT_TRUE(ImgMemIsValid(p8.get(), ImgFormatP8, &size, 0, true));
    EXPECT_FALSE(ImgMemIsValid(p8.get(), ImgFormatP8, &size, 0, false));

    palette = reinterpret_cast<ImgPalette*>(1);
    ImagePtr argb(ImgMemAlloc(ImgFormatArgb8888, &size, 0, &palette));
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(OffsetOf(argb.get(), 4), slots * kSlot);
    EXPECT_TRUE(ImgMemIsValid(argb.get(), ImgFormatArgb8888, &size, 0, true));  // the flag counts only for P 8
}

// Lays an image out in a block with `slack` spare bytes, as a heap that rounds up would.
ImagePtr WithSlack(ImgFormat format, const ImgSize& size, uint32_t slack) {
    // The model supplies only the offsets. Each pointer is rebased onto the new block, since an
    // entry copied as it stands would point into the model, which is freed on return.
    ImagePtr model(ImgMemAlloc(format, &size, 0, nullptr));
    const uint64_t bytes = ImgMemBytes(format, &size, 0, false);
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<uint32_t>(bytes + slack), MemFlagZeroFill));
    auto** table = reinterpret_cast<void**>(block);
    for (uint32_t i = 0; i < ImgMemSlotsFor(ImgMemLevelCount(model.get())); ++i)
        table[i] = model.get()[i] ? block + OffsetOf(model.get(), i) : nullptr;
    return ImagePtr(reinterpret_cast<ImgImage*>(block));
}

TEST(ImgMem, ValidatorAllowsFourKilobytesOfSlack) {
    const ImgSize size{64, 32};
    // This heap's usable size is exact under the sanitizers and may round up without them.
    const auto rounding = [](const ImagePtr& p, uint32_t asked) { return MemSize(p.get()) - asked; };
    const uint32_t bytes = static_cast<uint32_t>(ImgMemBytes(ImgFormatRgb565, &size, 0, false));
    ImagePtr exact = WithSlack(ImgFormatRgb565, size, 0);
    EXPECT_TRUE(ImgMemIsValid(exact.get(), ImgFormatRgb565, &size, 0, false));
    ImagePtr most = WithSlack(ImgFormatRgb565, size, 4096);
    // With 4096 spare bytes the image passes only if the heap added nothing. Were the block
    // rounded up by 8 bytes, the slack would be 4104 and the validator would have to refuse it.
    EXPECT_EQ(ImgMemIsValid(most.get(), ImgFormatRgb565, &size, 0, false), rounding(most, bytes + 4096) == 0);
    ImagePtr over = WithSlack(ImgFormatRgb565, size, 4097);
    EXPECT_FALSE(ImgMemIsValid(over.get(), ImgFormatRgb565, &size, 0, false));

    // A moved level pointer or a stray entry after the table's end is refused.
    exact.get()[2] = static_cast<uint8_t*>(exact.get()[2]) + 4;
    EXPECT_FALSE(ImgMemIsValid(exact.get(), ImgFormatRgb565, &size, 0, false));
    exact.get()[2] = static_cast<uint8_t*>(exact.get()[2]) - 4;
    // 64 x 32 has 7 levels in entries 0 to 6, and the null in entry 7 ends the count. Entry 9 lies
    // in the unused rest of the 12-entry table, which must stay null although the level count does
    // not reach it.
    exact.get()[9] = exact.get()[0];
    EXPECT_FALSE(ImgMemIsValid(exact.get(), ImgFormatRgb565, &size, 0, false));
    exact.get()[9] = nullptr;
    // A smallest level outside the block says nothing about the table: refused, not fatal.
    void* const smallest = exact.get()[6];
    exact.get()[6] = most.get();
    EXPECT_FALSE(ImgMemIsValid(exact.get(), ImgFormatRgb565, &size, 0, false));
    exact.get()[6] = smallest;
    // The image is valid again once each change is undone, so the refusals above came from one
    // change at a time.
    EXPECT_TRUE(ImgMemIsValid(exact.get(), ImgFormatRgb565, &size, 0, false));
}

// The size must be that of the image's level 0, or memset would run past the levels. Level 3, for
// example, is filled with 0x13 and can still be recognised after its number changes.
void FillLevels(ImgImage* image, ImgFormat format, const ImgSize& size) {
    for (uint32_t i = 0; i < ImgMemLevelCount(image); ++i)
        std::memset(image[i], static_cast<int>(0x10 + i), ImgCalcLevelBytes(format, &size, i));
}

bool LevelIs(const ImgImage* image, uint32_t level, uint64_t bytes, uint8_t value) {
    const auto* p = static_cast<const uint8_t*>(image[level]);
    for (uint64_t i = 0; i < bytes; ++i)
        if (p[i] != value) return false;
    return true;
}

TEST(ImgMem, RemovingTheLargestLevelKeepsTheOthers) {
    const ImgSize size{256, 256}, half{128, 128};
    // Held as a raw pointer because ImgMemSetLevelCount may hand back a different block; after the
    // call only the returned pointer is used as the image and freed.
    ImgImage* image = ImgMemAlloc(ImgFormatArgb8888, &size, 0, nullptr);
    FillLevels(image, ImgFormatArgb8888, size);
    void* const level1 = image[1];
    // The size passed is that of the new level 0. Old level j + 1 becomes level j, so the new
    // level 0 must hold 0x11, the stamp of the old level 1.
    ImgImage* smaller = ImgMemSetLevelCount(image, ImgFormatArgb8888, &half, 8);
    ASSERT_EQ(ImgMemLevelCount(smaller), 8u);
    if (smaller == image) {
        EXPECT_EQ(smaller[0], level1);  // shrunk in place: nothing moved
    }
    for (uint32_t j = 0; j < 8; ++j)
        EXPECT_TRUE(LevelIs(smaller, j, ImgCalcLevelBytes(ImgFormatArgb8888, &half, j), 0x11 + j)) << j;
    // The heap keeps a shrunk block's size; the result is still a valid image.
    EXPECT_TRUE(ImgMemIsValid(smaller, ImgFormatArgb8888, &half, 8, false));
    MemFree(smaller);
}

TEST(ImgMem, GrowingPastTheTableMovesAndCopies) {
    const ImgSize small{64, 64}, large{2048, 2048};
    ImgImage* image = ImgMemAlloc(ImgFormatRgb565, &small, 0, nullptr);
    ASSERT_EQ(ImgMemLevelCount(image), 7u);  // a 12-entry table
    FillLevels(image, ImgFormatRgb565, small);
    // Twelve levels would fill the 12-entry table and leave no null to end it. 2048 >> 5 is 64, so
    // old level j is expected at j + 5; the contents of the five new larger levels are not
    // checked.
    ImgImage* grown = ImgMemSetLevelCount(image, ImgFormatRgb565, &large, 12);
    ASSERT_NE(grown, image);
    ASSERT_EQ(ImgMemLevelCount(grown), 12u);
    for (uint32_t j = 0; j < 7; ++j)
        EXPECT_TRUE(LevelIs(grown, j + 5, ImgCalcLevelBytes(ImgFormatRgb565, &small, j), 0x10 + j)) << j;
    EXPECT_TRUE(ImgMemIsValid(grown, ImgFormatRgb565, &large, 12, false));
    // The same count again changes nothing.
    EXPECT_EQ(ImgMemSetLevelCount(grown, ImgFormatRgb565, &large, 12), grown);
    MemFree(grown);
}

TEST(ImgMem, GrowingWithinTheTable) {
    const ImgSize small{128, 128}, large{256, 256};
    ImgImage* image = ImgMemAlloc(ImgFormatA8, &small, 0, nullptr);
    ASSERT_EQ(ImgMemLevelCount(image), 8u);  // 13 table entries: room for one more
    FillLevels(image, ImgFormatA8, small);
    // Nine levels and the ending null take 10 of the 13 entries, so the table need not grow. The
    // data still does, so the test accepts the same block or a moved one.
    ImgImage* grown = ImgMemSetLevelCount(image, ImgFormatA8, &large, 0);
    ASSERT_EQ(ImgMemLevelCount(grown), 9u);
    for (uint32_t j = 0; j < 8; ++j)
        EXPECT_TRUE(LevelIs(grown, j + 1, ImgCalcLevelBytes(ImgFormatA8, &small, j), 0x10 + j)) << j;
    EXPECT_TRUE(ImgMemIsValid(grown, ImgFormatA8, &large, 0, false));
    MemFree(grown);
}

TEST(ImgMem, CubeFaces) {
    const ImgSize size{32, 32};
    ImgImage** cube = ImgMemAllocCube(ImgFormatDxt5, &size, 0);
    // The distance between faces is measured on the first two and then required of all six,
    // counted from the end of the six face pointers that open the block.
    const uint64_t face = static_cast<uint64_t>(reinterpret_cast<uint8_t*>(cube[1]) -
                                                reinterpret_cast<uint8_t*>(cube[0]));
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(reinterpret_cast<uint8_t*>(cube[k]) - reinterpret_cast<uint8_t*>(cube), 6 * kSlot + k * face);
        EXPECT_EQ(ImgMemLevelCount(cube[k]), 6u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cube[k]) % alignof(void*), 0u);
    }
    EXPECT_TRUE(ImgMemCubeIsValid(cube, ImgFormatDxt5, &size, 0));
    EXPECT_FALSE(ImgMemCubeIsValid(cube, ImgFormatDxt1, &size, 0));
    // Clears the 1 x 1 level of face 3, leaving it 5 levels where 32 x 32 needs 6. One bad face
    // must spoil the whole cube.
    cube[3][5] = nullptr;
    EXPECT_FALSE(ImgMemCubeIsValid(cube, ImgFormatDxt5, &size, 0));
    EXPECT_FALSE(ImgMemCubeIsValid(nullptr, ImgFormatDxt5, &size, 0));
    // A single free releases all six faces, because they share the block that starts with the
    // pointer table.
    MemFree(cube);
    EXPECT_FATAL(ImgMemAllocCube(ImgFormatP8, &size, 0), "");
}

TEST(ImgMem, SizesFromFilesAreCheckedBeforeAllocation) {
    // Several sizes overflow 32-bit arithmetic: 65536 x 65536 is 2^32 pixels, which wraps to 0 in
    // 32 bits and would look tiny.
    const struct {
        ImgSize size;
        ImgFormat format;
        bool fits;
    } cases[] = {
        {{4096, 4096}, ImgFormatArgb8888, true},
        {{16384, 16384}, ImgFormatArgb8888, false},  // over 1 GiB with its mips
        {{65535, 65535}, ImgFormatL8, false},
        {{65536, 65536}, ImgFormatDxt1, false},
        {{0xFFFFFFFF, 1}, ImgFormatA8, false},
        {{0, 16}, ImgFormatA8, false},
        {{32768, 1}, ImgFormatArgb8888, true},
        {{32769, 1}, ImgFormatArgb8888, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImgMemFits(c.format, &c.size, 0, false), c.fits) << c.size.width << " x " << c.size.height;
    const ImgSize cube{8192, 8192};
    EXPECT_TRUE(ImgMemFits(ImgFormatArgb8888, &cube, 0, false));
    // One face takes 256 MiB, about 341 MiB with its mips, and fits; six come to about 2 GiB and
    // do not.
    EXPECT_FALSE(ImgMemCubeFits(ImgFormatArgb8888, &cube, 0));
    // An unusable format is a plain false here, while ImgMemAlloc ends in a fatal error for the
    // same format, as the next test shows.
    EXPECT_FALSE(ImgMemFits(ImgFormatNone, &cube, 0, false));
    const ImgSize huge{65535, 65535};
    EXPECT_FATAL(ImgMemAlloc(ImgFormatArgb8888, &huge, 0, nullptr), "");
}

TEST(ImgMem, MisuseIsFatal) {
    const ImgSize size{8, 8};
    EXPECT_FATAL(ImgMemAlloc(ImgFormatNone, &size, 0, nullptr), "");
    ImagePtr p8(ImgMemAlloc(ImgFormatP8, &size, 0, nullptr));
    EXPECT_FATAL(ImgMemSetLevelCount(p8.get(), ImgFormatP8, &size, 2), "");
    const ImgSize block{4, 3};
    EXPECT_FATAL(ImgMemAllocLevels(8, &block, &size, 0, nullptr), "");
}

}  // namespace
