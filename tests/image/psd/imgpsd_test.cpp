// PSD files: the written header and planes, round trips, colour modes and channel
// counts, PackBits rows (checked against the data and the image), refusals, files
// ImageMagick writes (run-length with a layer section) and reads, and a seeded
// mutation loop.
#include "image/psd/imgpsd.h"

#include <gtest/gtest.h>

#include "image/bytes/imgbytes.h"
#include "image/support/imgfiletest.h"

namespace {

LoadedImage Load(const Bytes& file) { return LoadImage(ImgPsdProbe, ImgPsdRead, file); }

// Header, empty sections (colour mode data `mode`), compression, then `data`.
Bytes PsdFile(uint16_t channels, ImgSize size, uint16_t mode, uint16_t compression, const Bytes& data,
              const Bytes& modeData = {}, const Bytes& layers = {}) {
    // The 26 header bytes start as zero, which leaves the reserved bytes 6 to 11 as the format
    // wants them. With no section contents the pixel data begins at 26 + 3 * 4 + 2 = 40.
    Bytes f(26);
    f[0] = '8';
    f[1] = 'B';
    f[2] = 'P';
    f[3] = 'S';
    ImgWrBe16(&f[4], 1);
    ImgWrBe16(&f[12], channels);
    ImgWrBe32(&f[14], size.height);
    ImgWrBe32(&f[18], size.width);
    ImgWrBe16(&f[22], 8);
    ImgWrBe16(&f[24], mode);
    auto section = [&](const Bytes& s) {
        // The length field is appended before its address is taken, because the resize may move
        // the buffer.
        f.resize(f.size() + 4);
        ImgWrBe32(&f[f.size() - 4], uint32_t(s.size()));
        f.insert(f.end(), s.begin(), s.end());
    };
    // Order matters: colour mode data, image resources, then layers and masks. A reader finds each
    // section only by skipping the lengths before it.
    section(modeData);
    section({});
    section(layers);
    f.resize(f.size() + 2);
    ImgWrBe16(&f[f.size() - 2], compression);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

TEST(ImgPsd, Argb8888RoundTripAndWrittenBytes) {
    const ImgSize size{3, 2};
    const Bytes pixels = SeededPixels(ImgFormatArgb8888, size, 1);
    const Bytes file = SaveImage(ImgPsdWrite, ImgFormatArgb8888, size, pixels);
    // 40 bytes come before the planes, then four planes of 3 x 2 = 6 bytes each, uncompressed.
    ASSERT_EQ(file.size(), 40u + 24);
    const uint8_t header[] = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0,
                              0, 3, 0, 8, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 40), Bytes(header, header + 40));
    // Plane 0 is red, the pixel's byte 2; plane 3 alpha, byte 3.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(file[40 + i], pixels[4 * i + 2]);
        EXPECT_EQ(file[58 + i], pixels[4 * i + 3]);
    }
    const LoadedImage back = Load(file);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.format, ImgFormatArgb8888);
    EXPECT_EQ(back.pixels[0], pixels);
}

TEST(ImgPsd, OtherFormatsRoundTripAndRefusals) {
    const ImgSize size{5, 4};
    const ImgPalette palette = SeededPalette(2);
    for (ImgFormat format : {ImgFormatRgb888, ImgFormatL8, ImgFormatP8}) {
        const Bytes pixels = SeededPixels(format, size, format);
        const Bytes file = SaveImage(ImgPsdWrite, format, size, pixels, &palette);
        // The data is stored raw, so sizes are exact: 20 pixels give 100 bytes for RGB 888, 60 for
        // L8 and 828 for P8, whose 256 colours take 3 bytes each in the colour mode section.
        EXPECT_EQ(file.size(), 40u + (format == ImgFormatP8 ? 768 : 0) + pixels.size());
        const LoadedImage back = Load(file);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.format, format);
        EXPECT_EQ(back.pixels[0], pixels);
        if (format == ImgFormatP8) {
            // SeededPalette is opaque by default; the file holds no palette alpha, so a
            // translucent entry could not come back equal.
            for (int i = 0; i < 256; ++i) EXPECT_EQ(back.palette.entries[i], palette.entries[i]);
        }
    }
    uint32_t result = 9;
    for (ImgFormat format : {ImgFormatXrgb8888, ImgFormatA8, ImgFormatRgb565}) {
        SaveImage(ImgPsdWrite, format, size, SeededPixels(format, size, 1), nullptr, &result);
        EXPECT_EQ(result, 0u);
    }
}

TEST(ImgPsd, ChannelsAndModes) {
    // RGB with five channels reads its first four planes as "ARGB 8888".
    Bytes planes;
    for (uint8_t plane = 0; plane < 5; ++plane) planes.insert(planes.end(), {uint8_t(plane * 10), uint8_t(plane * 10 + 1)});
    LoadedImage back = Load(PsdFile(5, {2, 1}, 3, 0, planes));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.format, ImgFormatArgb8888);
    // Planes hold 0 1, 10 11, 20 21, 30 31 and 40 41. Pixel 0 takes the first byte of planes 2, 1,
    // 0 and 3, giving blue 20, green 10, red 0 and alpha 30; plane 4 is dropped.
    EXPECT_EQ(back.pixels[0], (Bytes{20, 10, 0, 30, 21, 11, 1, 31}));
    // The same with run-length rows: the count table has 5 x height entries.
    Bytes rle;
    for (int plane = 0; plane < 5; ++plane) rle.insert(rle.end(), {0, 3});
    // Header 1 means two literal bytes follow, so a row takes 3 bytes, matching the big-endian
    // counts of 3 above. All counts come before the first row.
    for (uint8_t plane = 0; plane < 5; ++plane) rle.insert(rle.end(), {1, uint8_t(plane * 10), uint8_t(plane * 10 + 1)});
    back = Load(PsdFile(5, {2, 1}, 3, 1, rle));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.pixels[0], (Bytes{20, 10, 0, 30, 21, 11, 1, 31}));
    // Greyscale with an extra channel: the first plane.
    back = Load(PsdFile(2, {2, 1}, 1, 0, {5, 6, 7, 8}));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.format, ImgFormatL8);
    EXPECT_EQ(back.pixels[0], (Bytes{5, 6}));
    struct Bad {
        const char* name;
        Bytes file;
    };
    Bytes badVersion = PsdFile(3, {1, 1}, 3, 0, {1, 2, 3});
    badVersion[5] = 2;
    Bytes badDepth = PsdFile(3, {1, 1}, 3, 0, {1, 2, 3});
    badDepth[23] = 16;
    Bytes longSection = PsdFile(3, {1, 1}, 3, 0, {1, 2, 3});
    // Offset 26 holds the length of the colour mode data; 1000 runs far beyond this 43-byte file.
    ImgWrBe32(&longSection[26], 1000);
    const Bad bad[] = {
        {"indexed with two channels", PsdFile(2, {1, 1}, 2, 0, {1, 2}, Bytes(768))},
        {"indexed without its colours", PsdFile(1, {1, 1}, 2, 0, {1})},
        {"RGB with two channels", PsdFile(2, {1, 1}, 3, 0, {1, 2})},
        {"CMYK", PsdFile(4, {1, 1}, 4, 0, {1, 2, 3, 4})},
        {"version 2", badVersion},
        {"16 bits", badDepth},
        {"compression 2", PsdFile(3, {1, 1}, 3, 2, {1, 2, 3})},
        {"section past the end", longSection},
        {"huge size", PsdFile(3, {100000, 100000}, 3, 0, {1, 2, 3})},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(ImgPsdProbe(b.file.data(), uint32_t(b.file.size()), nullptr, nullptr, nullptr), 0u) << b.name;
}

TEST(ImgPsd, PackBitsRowsAreCheckedAgainstDataAndImage) {
    // Header 128 repeats its byte 129 times.
    LoadedImage back = Load(PsdFile(1, {129, 1}, 1, 1, {0, 2, 128, 9}));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.pixels[0], Bytes(129, 9));
    struct Case {
        const char* name;
        ImgSize size;
        uint16_t compression;
        Bytes data;
    };
    // Header 0xFE writes 257 - 254 = 3 bytes into a width of 2, and 0xFF only 2 into a width of 4.
    // Header 1 wants two literals where the row's count leaves one. Three rows need a 6-byte count
    // table, and 4 x 4 raw pixels need 16 bytes, not 15.
    const Case cases[] = {
        {"row overflows the width", {2, 1}, 1, {0, 2, 0xFE, 1}},
        {"row fills too little", {4, 1}, 1, {0, 2, 0xFF, 1}},
        {"literal past the row's count", {2, 1}, 1, {0, 2, 1, 5}},
        {"count past the data", {2, 1}, 1, {0, 9, 1, 5, 6}},
        {"count table past the data", {2, 3}, 1, {0, 2}},
        {"raw plane short", {4, 4}, 0, Bytes(15, 1)},
    };
    for (const Case& c : cases) {
        const Bytes f = PsdFile(1, c.size, 1, c.compression, c.data);
        // The probe accepts these headers without judging the rows. Asserting that first makes
        // sure the failed load below comes from the reader, since a refused probe would also leave
        // ok false.
        ASSERT_EQ(ImgPsdProbe(f.data(), uint32_t(f.size()), nullptr, nullptr, nullptr), 1u) << c.name;
        EXPECT_FALSE(Load(f).ok) << c.name;
    }
}

TEST(ImgPsd, MagickFilesAndOurs) {
    const std::string magick = Magick();
    if (magick.empty()) GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is not installed";
    TempDir dir;
    const ImgSize size{9, 6};
    // Opaque pixels: the composite of a file with layers is matted, so only opaque
    // colours are the same in the layer and in the composite we read.
    std::vector<uint32_t> source = SeededArgb(size, 3);
    // With a width of 9 this makes rows 0 and 1 and two pixels of row 2 a single colour.
    for (size_t i = 0; i < 20; ++i) source[i] = source[0];  // runs for PackBits
    WritePam(dir.Native("src.pam"), source, size);
    for (const char* option : {"-alpha on", "-alpha off", "-alpha off -colorspace Gray", "-alpha on -compress None"}) {
        SCOPED_TRACE(option);
        const std::string out = dir.Native("theirs.psd");
        ASSERT_TRUE(RunQuiet(magick + " " + dir.Native("src.pam") + " " + option + " " + out));
        const Bytes file = ReadBytes(out);
        const LoadedImage ours = Load(file);
        ASSERT_TRUE(ours.ok);
        // [0] selects the composite, which ImageMagick lists ahead of the layers. A failed
        // conversion returns no pixels and so fails the comparison.
        EXPECT_EQ(ours.Argb(), MagickArgb(magick, out + "[0]", dir));
    }
    const ImgPalette palette = SeededPalette(4);
    for (ImgFormat format : {ImgFormatArgb8888, ImgFormatRgb888, ImgFormatL8, ImgFormatP8}) {
        SCOPED_TRACE(format);
        Bytes pixels = SeededPixels(format, size, 5);
        if (format == ImgFormatArgb8888)
            for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
        const Bytes file = SaveImage(ImgPsdWrite, format, size, pixels, &palette);
        WriteBytes(dir.Native("ours.psd"), file);
        // ImageMagick 6 refuses indexed files without image resources; Pillow reads them.
        const std::string python = Pillow();
        // Both sides decode the same file, so this tests the written bytes as well as our reader;
        // without Pillow the indexed file is not compared.
        if (format != ImgFormatP8) {
            EXPECT_EQ(MagickArgb(magick, dir.Native("ours.psd"), dir), Load(file).Argb());
        } else if (!python.empty()) {
            EXPECT_EQ(PillowArgb(python, dir.Native("ours.psd"), dir), Load(file).Argb());
        }
    }
}

TEST(ImgPsd, MutatedFilesStayInBounds) {
    Bytes rle;
    for (int row = 0; row < 4; ++row) rle.insert(rle.end(), {0, 4});
    for (int row = 0; row < 4; ++row) rle.insert(rle.end(), {0xFE, 7, 1, 3});
    const ImgPalette palette = SeededPalette(5);
    const std::vector<Bytes> seeds = {
        PsdFile(4, {4, 1}, 3, 1, rle),
        SaveImage(ImgPsdWrite, ImgFormatArgb8888, {4, 4}, SeededPixels(ImgFormatArgb8888, {4, 4}, 1)),
        SaveImage(ImgPsdWrite, ImgFormatP8, {4, 4}, SeededPixels(ImgFormatP8, {4, 4}, 1), &palette),
    };
    // The loop has no expectations of its own: a file may be refused or read, and an error shows
    // only as a crash or a sanitizer report. 3000 rounds give each of the three seeds 1000 turns,
    // and the fixed 113 repeats the same mutations on each run.
    MutationLoop(ImgPsdProbe, ImgPsdRead, seeds, 113);
}

}  // namespace
