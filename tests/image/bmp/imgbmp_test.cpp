// BMP files: the bytes of written headers and run-length rows, round trips of every
// format the writer takes, the run-length decoder's row rules, top-down files,
// refusals of broken and oversized headers, files ImageMagick writes, and a seeded
// mutation loop.
#include "image/bmp/imgbmp.h"

#include <gtest/gtest.h>

#include "image/bytes/imgbytes.h"
#include "image/support/imgfiletest.h"

namespace {

LoadedImage Load(const Bytes& file) { return LoadImage(ImgBmpProbe, ImgBmpRead, file); }

// A minimal 8-bit run-length file: 40-byte header, a grey palette of 256, then `data`.
Bytes RleFile(ImgSize size, const Bytes& data, int32_t height = 0) {
    // The 54 bytes are the 14-byte file header plus the 40-byte info header, and 1024 is 256
    // palette entries of four bytes. The vector starts zeroed, so fields not set below stay 0.
    Bytes f(54 + 1024);
    f[0] = 'B';
    f[1] = 'M';
    ImgWrLe32(&f[10], 54 + 1024);
    ImgWrLe32(&f[14], 40);
    ImgWrLe32(&f[18], size.width);
    // Height 0 means "take size.height". A negative height is stored in two's complement, -2 as
    // 0xFFFFFFFE, which marks a top-down file.
    ImgWrLe32(&f[22], height ? uint32_t(height) : size.height);
    ImgWrLe16(&f[26], 1);
    ImgWrLe16(&f[28], 8);
    // Compression 1 is 8-bit run-length coding, so it has to go with the 8 bits per pixel set just
    // above.
    ImgWrLe32(&f[30], 1);
    ImgWrLe32(&f[34], uint32_t(data.size()));
    // The multiplication copies i into blue, green and red and leaves the fourth byte 0: entry 5
    // becomes 0x050505.
    for (uint32_t i = 0; i < 256; ++i) ImgWrLe32(&f[54 + 4 * i], i * 0x010101);
    f.insert(f.end(), data.begin(), data.end());
    // The total size is known only once the data is appended, so this field is filled in last.
    // With 8 bytes of data it is 1086.
    ImgWrLe32(&f[2], uint32_t(f.size()));
    return f;
}

TEST(ImgBmp, Rgb888HeaderAndPaddedRows) {
    const Bytes pixels = SeededPixels(ImgFormatRgb888, {3, 2}, 1);
    const Bytes file = SaveImage(ImgBmpWriteBmp, ImgFormatRgb888, {3, 2}, pixels);
    // Three pixels take 9 bytes and are padded to 12. The rows start at 56, not 54, which puts
    // them on a multiple of four, so the file is 56 + 24 = 80 bytes.
    ASSERT_EQ(file.size(), 56u + 2 * 12);
    // File size 80, pixel offset 56, header size 40, then 3 x 2 pixels, one plane, 24 bits, no
    // compression and 24 bytes of rows. The array stops after the image size at byte 38, so the
    // header fields behind it are not compared.
    const uint8_t header[] = {'B', 'M', 80, 0, 0, 0, 0, 0, 0, 0, 56, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0,
                              2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + sizeof header), Bytes(header, header + sizeof header));
    // Bottom row first, each padded with three zeros.
    EXPECT_EQ(Bytes(file.begin() + 56, file.begin() + 65), Bytes(pixels.begin() + 9, pixels.end()));
    EXPECT_EQ(Bytes(file.begin() + 65, file.begin() + 68), Bytes(3, 0));
    EXPECT_EQ(Bytes(file.begin() + 68, file.begin() + 77), Bytes(pixels.begin(), pixels.begin() + 9));
}

TEST(ImgBmp, SingleColourP8AsRleAndAsBmp) {
    const ImgSize size{300, 3};
    const Bytes pixels(900, 7);
    const ImgPalette palette = SeededPalette(2);
    const Bytes rle = SaveImage(ImgBmpWriteRle, ImgFormatP8, size, pixels, &palette);
    ASSERT_FALSE(rle.empty());
    EXPECT_EQ(ImgRdLe32(&rle[30]), 1u);
    EXPECT_EQ(ImgRdLe32(&rle[10]), 54u + 1024);
    // A run count is one byte, so 300 equal pixels split into 255 + 45. Each row closes with 0 0,
    // except the last one, where the end-of-bitmap code 0 1 stands in its place.
    const Bytes row = {255, 7, 45, 7, 0, 0}, last = {255, 7, 45, 7, 0, 1};
    Bytes expect;
    for (int i = 0; i < 2; ++i) expect.insert(expect.end(), row.begin(), row.end());
    expect.insert(expect.end(), last.begin(), last.end());
    EXPECT_EQ(Bytes(rle.begin() + 1078, rle.end()), expect);

    const Bytes plain = SaveImage(ImgBmpWriteBmp, ImgFormatP8, size, pixels, &palette);
    EXPECT_EQ(ImgRdLe32(&plain[30]), 0u);
    // The plain file rounds its pixel offset up from 1078 to 1080, a multiple of four, while the
    // run-length file above starts its data directly behind the palette at 1078.
    EXPECT_EQ(ImgRdLe32(&plain[10]), 1080u);
    for (const Bytes* file : {&rle, &plain}) {
        const LoadedImage back = Load(*file);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.format, ImgFormatP8);
        EXPECT_EQ(back.pixels[0], pixels);
        // Alpha is forced to 255 in the expectation because the reader hands back opaque palette
        // entries.
        for (int i = 0; i < 256; ++i) EXPECT_EQ(back.palette.entries[i], palette.entries[i] | 0xFF000000);
    }
}

TEST(ImgBmp, RleLiteralsAndShortRuns) {
    const ImgPalette palette = SeededPalette(3);
    // Per row 1 2 3 3 3 3 3 4 5: two pending literals go out as (1, v) pairs, a run of
    // five as (5, 3), the last two again as pairs.
    Bytes pixels;
    // The rows are identical, so the first encoded row can be checked without caring that the file
    // stores the bottom row first.
    for (int y = 0; y < 40; ++y) pixels.insert(pixels.end(), {1, 2, 3, 3, 3, 3, 3, 4, 5});
    const Bytes many = SaveImage(ImgBmpWriteRle, ImgFormatP8, {9, 40}, pixels, &palette);
    ASSERT_EQ(ImgRdLe32(&many[30]), 1u);
    // These 12 bytes are as many as the raw row of 9 pixels takes after padding, and compression 1
    // is still expected.
    const Bytes row = {1, 1, 1, 2, 5, 3, 1, 4, 1, 5, 0, 0};
    EXPECT_EQ(Bytes(many.begin() + 1078, many.begin() + 1078 + 12), row);
    // Three or more literals: one absolute run, padded to an even length.
    Bytes mixed;
    for (int y = 0; y < 40; ++y) mixed.insert(mixed.end(), {1, 2, 3, 9, 9, 9, 9, 9, 9});
    const Bytes absolute = SaveImage(ImgBmpWriteRle, ImgFormatP8, {9, 40}, mixed, &palette);
    ASSERT_EQ(ImgRdLe32(&absolute[30]), 1u);
    // After a zero byte the counts 0, 1 and 2 are codes for end of line, end of bitmap and delta,
    // so an absolute run needs at least three literals. Here 0 3 announces 1 2 3, one zero makes
    // the length even, and 6 9 and the end of line follow.
    EXPECT_EQ(Bytes(absolute.begin() + 1078, absolute.begin() + 1078 + 10), (Bytes{0, 3, 1, 2, 3, 0, 6, 9, 0, 0}));
    // Rows of five different bytes never shrink: the file stays uncompressed.
    Bytes distinct(300);
    // Each row is 10 11 12 13 14. As an absolute run it would need 2 + 5 + 1 + 2 = 10 bytes,
    // against 8 for the padded raw row, so the run-length writer is expected to fall back to
    // compression 0.
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = uint8_t(i % 5 + 10);
    const Bytes literal = SaveImage(ImgBmpWriteRle, ImgFormatP8, {5, 60}, distinct, &palette);
    EXPECT_EQ(ImgRdLe32(&literal[30]), 0u);
    EXPECT_EQ(Load(literal).pixels[0], distinct);
}

TEST(ImgBmp, RoundTripsAndRefusals) {
    // Width 5 makes the rows need padding in all the formats below but the 32-bit one: 15 bytes
    // grow to 16, 10 to 12 and 5 to 8.
    const ImgSize size{5, 3};
    const ImgPalette palette = SeededPalette(4);
    for (ImgFormat format : {ImgFormatXrgb8888, ImgFormatRgb888, ImgFormatRgb565, ImgFormatRgb555, ImgFormatP8}) {
        SCOPED_TRACE(format);
        Bytes pixels = SeededPixels(format, size, format);
        // The odd bytes are the high halves of little-endian 16-bit pixels. Clearing their top bit
        // removes the one bit that belongs to no 5-bit channel, so the comparison does not depend
        // on it.
        if (format == ImgFormatRgb555)
            for (size_t i = 1; i < pixels.size(); i += 2) pixels[i] &= 0x7F;
        const Bytes file = SaveImage(ImgBmpWriteBmp, format, size, pixels, &palette);
        // Compression 3 means explicit channel masks. A 16-bit file without masks is 5-5-5, and a
        // 32-bit one without masks reads back as "RGB 888", so these two formats need masks to
        // come back as themselves.
        const bool masks = format == ImgFormatXrgb8888 || format == ImgFormatRgb565;
        EXPECT_EQ(ImgRdLe32(&file[30]), masks ? 3u : 0u);
        const LoadedImage back = Load(file);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.format, format);
        EXPECT_EQ(back.pixels[0], pixels);
    }
    // Starts at a value other than 0, so the first check shows that the call itself stored the
    // refusal.
    uint32_t result = 9;
    for (ImgFormat format : {ImgFormatArgb8888, ImgFormatArgb1555, ImgFormatL8, ImgFormatDxt1}) {
        SaveImage(ImgBmpWriteBmp, format, size, SeededPixels(format, size, 1), nullptr, &result);
        EXPECT_EQ(result, 0u) << format;
    }
    const Bytes level = SeededPixels(ImgFormatRgb888, size, 1);
    // A BMP file holds a single picture, so two levels are refused even though the format alone is
    // accepted in the loop above.
    SaveLevels(ImgBmpWriteBmp, ImgFormatRgb888, size, {&level, &level}, nullptr, &result);
    EXPECT_EQ(result, 0u);
}

TEST(ImgBmp, ThirtyTwoBitFilesReadAsRgb888AndTopDownRows) {
    const ImgSize size{2, 2};
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The writer stores this format with masks. Only the compression field is patched afterwards,
    // so the pixel offset stays as written and the reader has to follow it to find the rows.
    Bytes file = SaveImage(ImgBmpWriteBmp, ImgFormatXrgb8888, size, pixels);
    ImgWrLe32(&file[30], 0);  // plain 32 bits, no masks
    LoadedImage back = Load(file);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.format, ImgFormatRgb888);
    // The fourth byte of each pixel is dropped: 1 2 3 4 becomes 1 2 3. The 4, 8, 12 and 16 do not
    // appear.
    EXPECT_EQ(back.pixels[0], (Bytes{1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15}));
    // A negative height stores the top row first.
    ImgWrLe32(&file[22], uint32_t(-2));
    back = Load(file);
    ASSERT_TRUE(back.ok);
    // The stored bytes have not changed. The row beginning with 9 comes first in the file as the
    // former bottom row, and now it counts as the top one.
    EXPECT_EQ(back.pixels[0], (Bytes{9, 10, 11, 13, 14, 15, 1, 2, 3, 5, 6, 7}));
}

TEST(ImgBmp, RleDecoderRows) {
    struct Case {
        const char* name;
        ImgSize size;
        Bytes data;
        Bytes expect;  // top row first
    };
    // Data runs from the bottom row up, while the expected pixels start at the top. Pixels skipped
    // by an end of line, an end of bitmap or missing data become 255; pixels skipped by a delta
    // stay 0. In "delta up keeps the column" the 7 leaves the column at 1, the delta 1 1 moves to
    // column 2 one row up, and the 8 lands there: 0 0 8 above 7 0 0.
    const Case cases[] = {
        {"end of line fills the row", {3, 2}, {1, 5, 0, 0, 2, 6, 0, 1}, {6, 6, 255, 5, 255, 255}},
        {"a full row's end of line only confirms", {2, 2}, {2, 5, 0, 0, 2, 6, 0, 1}, {6, 6, 5, 5}},
        {"overfill lands on the next row's first pixel", {3, 2}, {3, 5, 2, 9, 0, 0, 1, 8, 0, 1}, {8, 255, 255, 5, 5, 5}},
        {"end of line on a row entered by one fills it", {2, 3}, {0, 0, 0, 0, 1, 4, 0, 1}, {4, 255, 255, 255, 255, 255}},
        {"short data: the rest is 255", {2, 2}, {1, 3}, {255, 255, 3, 255}},
        {"absolute run with padding", {3, 2}, {0, 3, 1, 2, 3, 0, 0, 0, 0, 1}, {255, 255, 255, 1, 2, 3}},
        {"delta along the row leaves zeros", {4, 1}, {1, 7, 0, 2, 2, 0, 1, 8, 0, 1}, {7, 0, 0, 8}},
        {"delta up keeps the column", {3, 3}, {1, 7, 0, 2, 1, 1, 1, 8, 0, 1}, {255, 255, 255, 0, 0, 8, 7, 0, 0}},
        {"delta past the top ends decoding", {2, 2}, {0, 2, 200, 200, 1, 1}, {0, 0, 0, 0}},
        {"runs past the top are dropped", {2, 1}, {255, 3, 255, 4, 0, 1}, {3, 3}},
        {"end of bitmap right after a full row", {2, 3}, {2, 4, 0, 1}, {255, 255, 255, 255, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedImage back = Load(RleFile(c.size, c.data));
        // Odd run data is not a reason to refuse a file: short data, a delta past the top and
        // surplus runs all load and give a full-sized picture.
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.pixels[0], c.expect);
    }
}

TEST(ImgBmp, ProbeRefusesBrokenAndOversizedHeaders) {
    const Bytes good = SaveImage(ImgBmpWriteBmp, ImgFormatRgb888, {4, 4}, SeededPixels(ImgFormatRgb888, {4, 4}, 5));
    ASSERT_TRUE(Load(good).ok);
    // One header field is overwritten per case: `at` is its byte offset and `bytes` its width, 4
    // or 2.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        int bytes;
    };
    // The good file has 4 rows of 12 bytes behind an offset of 56, 104 bytes in all. So 1000
    // contradicts the real length, offset 40 lies inside the 54 header bytes, and an image size of
    // 10 is less than the 48 bytes of rows.
    const Case cases[] = {
        {"file size", 2, 1000, 4},         {"reserved", 6, 1, 4},
        {"pixel offset inside header", 10, 40, 4}, {"planes", 26, 2, 2},
        {"bits", 28, 4, 2},                {"compression 2", 30, 2, 4},
        {"run-length with 24 bits", 30, 1, 4}, {"image size below the rows", 34, 10, 4},
        {"width 0", 18, 0, 4},             {"huge width", 18, 0x7FFFFFFF, 4},
        {"huge height (image size 0)", 22, 100000, 4},
    };
    for (const Case& c : cases) {
        Bytes file = good;
        if (c.bytes == 4) ImgWrLe32(&file[c.at], c.value);
        else ImgWrLe16(&file[c.at], c.value);
        // With the image size at 0, that field cannot be what gives the height away. The probe has
        // to work out that 100000 rows of 12 bytes do not fit in 104 bytes.
        if (c.at == 22) ImgWrLe32(&file[34], 0);
        EXPECT_EQ(ImgBmpProbe(file.data(), uint32_t(file.size()), nullptr, nullptr, nullptr), 0u) << c.name;
    }
    // Image size 0 says nothing about the rows: a cut file is refused all the same.
    Bytes cut = good;
    ImgWrLe32(&cut[34], 0);
    cut.resize(cut.size() - 4);
    // The file size is patched to the new length of 100. Otherwise the size check would refuse the
    // file and the four missing pixel bytes would go untested.
    ImgWrLe32(&cut[2], uint32_t(cut.size()));
    EXPECT_EQ(ImgBmpProbe(cut.data(), uint32_t(cut.size()), nullptr, nullptr, nullptr), 0u);
    // Top-down run-length files do not exist in the format.
    const Bytes topDownRle = RleFile({2, 2}, {0, 1}, -2);
    EXPECT_EQ(ImgBmpProbe(topDownRle.data(), uint32_t(topDownRle.size()), nullptr, nullptr, nullptr), 0u);
}

TEST(ImgBmp, MagickFilesReadPixelExact) {
    const std::string magick = Magick();
    if (magick.empty()) GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is not installed";
    TempDir dir;
    const ImgSize size{7, 5};
    std::vector<uint32_t> source = SeededArgb(size, 6, false);
    WritePam(dir.Native("src.pam"), source, size);
    struct Case {
        const char* options;
        ImgFormat format;
    };
    // Each option string ends in a format prefix such as "BMP3:", and the output path is joined to
    // it without a space. An option added behind the prefix would break the command.
    const Case cases[] = {
        {"-alpha off -type TrueColor BMP3:", ImgFormatRgb888},
        {"-alpha off -type TrueColor BMP:", ImgFormatRgb888},  // v5 header
        {"BMP:", ImgFormatArgb8888},                           // 32-bit bit fields with alpha
        {"-alpha off -define bmp:subtype=RGB565 BMP:", ImgFormatRgb565},
        {"-alpha off -define bmp:subtype=RGB555 BMP:", ImgFormatRgb555},
        {"-alpha off -colors 200 -compress RLE BMP3:", ImgFormatP8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string out = dir.Native("out.bmp");
        ASSERT_TRUE(RunQuiet(magick + " " + dir.Native("src.pam") + " " + c.options + out));
        const Bytes file = ReadBytes(out);
        const LoadedImage ours = Load(file);
        ASSERT_TRUE(ours.ok);
        EXPECT_EQ(ours.format, c.format);
        // Makes sure the tool really wrote run-length data; a plain 8-bit file would pass the
        // other checks without touching the decoder.
        if (c.format == ImgFormatP8) {
            EXPECT_EQ(ImgRdLe32(&file[30]), 1u);
        }
        // Both sides decode out.bmp, not the source picture, so colours lost by the tool in the
        // 16-bit cases do not count as differences.
        EXPECT_EQ(ours.Argb(), MagickArgb(magick, out, dir));
    }
}

TEST(ImgBmp, MagickReadsOurFiles) {
    const std::string magick = Magick();
    if (magick.empty()) GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is not installed";
    TempDir dir;
    const ImgSize size{13, 6};
    const ImgPalette palette = SeededPalette(7);
    for (ImgFormat format : {ImgFormatXrgb8888, ImgFormatRgb888, ImgFormatRgb565, ImgFormatRgb555, ImgFormatP8}) {
        // The run-length writer is also given the formats that are not palettized, and its files
        // must then be readable like the others.
        for (ImgWriteFn write : {ImgBmpWriteBmp, ImgBmpWriteRle}) {
            SCOPED_TRACE(format);
            Bytes pixels = SeededPixels(format, size, 8);
            // 13 is the picture's width, so the first eight pixels of each row become one run of 3
            // and the last five keep their seeded values.
            if (format == ImgFormatP8)
                for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 13 < 8 ? 3 : pixels[i];  // runs for "rle"
            const Bytes file = SaveImage(write, format, size, pixels, &palette);
            WriteBytes(dir.Native("ours.bmp"), file);
            LoadedImage ours = Load(file);
            ASSERT_TRUE(ours.ok);
            std::vector<uint32_t> expect = ours.Argb();
            // None of the five formats carries an alpha channel, so the expectation is made opaque
            // before it is compared with the tool's picture.
            for (uint32_t& c : expect) c |= 0xFF000000;
            EXPECT_EQ(MagickArgb(magick, dir.Native("ours.bmp"), dir), expect);
        }
    }
}

TEST(ImgBmp, MutatedFilesStayInBounds) {
    const ImgPalette palette = SeededPalette(9);
    Bytes runs(64 * 8);
    // Runs of seven do not divide a row of 64, so the row ends cut them at shifting places: the
    // first row ends one pixel into the run of 9s.
    for (size_t i = 0; i < runs.size(); ++i) runs[i] = uint8_t(i / 7);
    // The seeds cover the run-length, masked 32-bit and padded 24-bit paths. The handmade one adds
    // a delta and an absolute run: after the delta to column 1 and three 3s, four literals run
    // beyond the width of 6.
    const std::vector<Bytes> seeds = {
        SaveImage(ImgBmpWriteRle, ImgFormatP8, {64, 8}, runs, &palette),
        SaveImage(ImgBmpWriteBmp, ImgFormatXrgb8888, {5, 4}, SeededPixels(ImgFormatXrgb8888, {5, 4}, 1)),
        SaveImage(ImgBmpWriteBmp, ImgFormatRgb888, {5, 4}, SeededPixels(ImgFormatRgb888, {5, 4}, 1)),
        RleFile({6, 6}, {0, 2, 1, 1, 3, 3, 0, 4, 1, 2, 3, 4, 0, 0, 0, 1}),
    };
    MutationLoop(ImgBmpProbe, ImgBmpRead, seeds, 54);
}

}  // namespace
