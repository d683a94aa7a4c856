// The image services over the file formats of the image library: saving by extension
// and loading by content reach the right reader and writer for BMP, DCX, PCX, PSD and
// TGA, and the write-only "rle", "jpg" and "raw" entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/core/mem.h"
#include "graphics/image/grimage.h"
#include "image/calc/imgcalc.h"

namespace {

// Sends patterned images through the writer picked by extension and back through the reader picked
// by content, then compares format, level count and every byte of every level. Each row therefore
// pairs a file type with a pixel format that survives the trip without loss. The write-only kinds
// are checked on their output alone.
TEST(GrImageFiles, SaveByExtensionLoadByContent) {
    const ImgSize size{8, 4};
    struct Case {
        const char16_t* name;
        ImgFormat format;
        uint32_t levels;
        const char* magic;
    };
    // The "rle" row writes a "BM" file, so it comes back through the BMP reader although "rle" has
    // no reader of its own. DCX is the row with several levels.
    const Case cases[] = {
        {u"a.bmp", ImgFormatRgb888, 1, "BM"},         {u"a.rle", ImgFormatP8, 1, "BM"},
        {u"a.dcx", ImgFormatRgb888, 3, "\xB1\x68"},   {u"a.pcx", ImgFormatL8, 1, "\x0A\x05"},
        {u"a.psd", ImgFormatArgb8888, 1, "8BPS"},     {u"a.tga", ImgFormatArgb1555, 1, ""},
    };
    for (const Case& c : cases) {
        ImgPalette* palette = nullptr;
        ImgImage* image = GrImageAlloc(c.format, &size, c.levels, &palette);
        // Only the "P 8" row gets a palette; the other formats leave the pointer null.
        if (palette)
            for (uint32_t i = 0; i < 256; ++i) palette->entries[i] = 0xFF000000 | i * 0x010203;
        for (uint32_t level = 0; level < c.levels; ++level) {
            uint8_t* p = static_cast<uint8_t*>(image[level]);
            const size_t bytes = size_t(ImgCalcLevelBytes(c.format, &size, level));
            // Bytes come in groups of three equal values, 0 0 0 7 7 7 and so on, which gives
            // packed formats both runs and changes. Adding the level makes the levels differ.
            for (size_t i = 0; i < bytes; ++i) p[i] = uint8_t(i / 3 * 7 + level);
        }
        TArray<uint8_t> file;
        ASSERT_EQ(GrImageSaveMemory(&file, c.name, image, palette, c.format, &size, c.levels), 1u);
        EXPECT_EQ(std::memcmp(file.Data(), c.magic, std::strlen(c.magic)), 0);
        ImgImage* back = nullptr;
        ImgPalette* backPalette = nullptr;
        ImgFormat format = ImgFormatNone;
        ImgSize backSize{};
        uint32_t levels = 0;
        ASSERT_EQ(GrImageLoadMemory(file.Count(), file.Data(), &back, &backPalette, &format, &backSize, &levels), 1u);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(levels, c.levels);
        for (uint32_t level = 0; level < c.levels; ++level)
            EXPECT_EQ(std::memcmp(back[level], image[level], size_t(ImgCalcLevelBytes(c.format, &size, level))), 0);
        GrImageFree(back);
        GrImageFree(image);
    }
}

TEST(GrImageFiles, WriteOnlyEntries) {
    const ImgSize size{16, 16};
    ImgImage* image = GrImageAlloc(ImgFormatXrgb8888, &size, 1, nullptr);
    std::memset(image[0], 0x40, 16 * 16 * 4);
    TArray<uint8_t> jpg, raw;
    ASSERT_EQ(GrImageSaveMemory(&jpg, u"shot.jpg", image, nullptr, ImgFormatXrgb8888, &size, 1), 1u);
    // FF D8 is the marker that opens every JPEG stream.
    EXPECT_EQ(jpg.Data()[0], 0xFF);
    EXPECT_EQ(jpg.Data()[1], 0xD8);
    ASSERT_EQ(GrImageSaveMemory(&raw, u"dump.raw", image, nullptr, ImgFormatXrgb8888, &size, 1), 1u);
    // Exactly the 1024 pixel bytes, with no header in front.
    EXPECT_EQ(raw.Count(), 16u * 16 * 4);
    // Neither has a reader: the bytes are not taken for an image.
    EXPECT_EQ(GrImageLoadMemory(raw.Count(), raw.Data(), nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
    GrImageFree(image);
}

}  // namespace
