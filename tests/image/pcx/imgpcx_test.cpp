// PCX files and DCX level containers: run-length bytes written, palettes and grey
// ramps, runs that overrun a row, the DCX table and its level rules, levels with
// their own palettes, files ImageMagick writes and reads, and seeded mutation loops.
#include "image/pcx/imgpcx.h"

#include <gtest/gtest.h>

#include "image/bytes/imgbytes.h"
#include "image/support/imgfiletest.h"

namespace {

// Each loader pairs a probe with the reader of the same container, so LoadDcx expects the level
// table in front and LoadPcx a bare PCX header.
LoadedImage LoadPcx(const Bytes& file) { return LoadImage(ImgPcxProbe, ImgPcxRead, file); }
LoadedImage LoadDcx(const Bytes& file) { return LoadImage(ImgPcxMipProbe, ImgPcxMipRead, file); }

// The coded rows after the header (before the palette of an 8-bit file).
Bytes Coded(const Bytes& file, bool eight) {
    // An 8-bit file ends in 769 bytes that are not rows: one marker byte and 256 colours of 3
    // bytes each. The header takes the first 128.
    return Bytes(file.begin() + 128, file.end() - (eight ? 769 : 0));
}

TEST(ImgPcx, RunLengthBytes) {
    const ImgPalette palette = SeededPalette(1);
    struct Case {
        const char* name;
        Bytes row;
        Bytes coded;
    };
    // A byte with both top bits set is a run count in its low six bits, followed by the value. A
    // lone 200 (0xC8) would be read as a count, so it needs a run of one, while 191 (0xBF) can
    // stand as itself.
    const Case cases[] = {
        {"a lone byte of 200", {200}, {0xC1, 200}},
        {"a lone byte below 192", {191}, {191}},
        {"a pair", {5, 5}, {0xC2, 5}},
        {"mixed", {1, 2, 2, 0xC0}, {1, 0xC2, 2, 0xC1, 0xC0}},
    };
    for (const Case& c : cases) {
        const Bytes file = SaveImage(ImgPcxWrite, ImgFormatP8, {uint32_t(c.row.size()), 1}, c.row, &palette);
        EXPECT_EQ(Coded(file, true), c.coded) << c.name;
    }
    // Six bits count to 63 at most, so 100 equal bytes split into 63 (0xC0 + 63 = 0xFF) and 37
    // (0xC0 + 37 = 0xE5).
    const Bytes hundred = SaveImage(ImgPcxWrite, ImgFormatP8, {100, 1}, Bytes(100, 9), &palette);
    EXPECT_EQ(Coded(hundred, true), (Bytes{0xFF, 9, 0xE5, 9}));
    // Runs stop at each plane row: three planes of a 2 x 1 "RGB 888" image.
    const Bytes rgb = SaveImage(ImgPcxWrite, ImgFormatRgb888, {2, 1}, {1, 2, 3, 1, 2, 3});
    EXPECT_EQ(Coded(rgb, false), (Bytes{0xC2, 3, 0xC2, 2, 0xC2, 1}));
}

TEST(ImgPcx, HeaderPalettesAndRoundTrips) {
    const ImgSize size{6, 4};
    const ImgPalette palette = SeededPalette(2);
    const Bytes grey = SaveImage(ImgPcxWrite, ImgFormatL8, size, SeededPixels(ImgFormatL8, size, 1));
    // The header stores the last column and row, not the size, so a 6 x 4 image has 5 and 3 here,
    // as little-endian 16-bit values.
    const uint8_t header[] = {10, 5, 1, 8, 0, 0, 0, 0, 5, 0, 3, 0, 72, 0, 72, 0};
    EXPECT_EQ(Bytes(grey.begin(), grey.begin() + 16), Bytes(header, header + 16));
    EXPECT_EQ(grey[65], 1);
    EXPECT_EQ(ImgRdLe16(&grey[66]), 6u);
    EXPECT_EQ(ImgRdLe16(&grey[68]), 2u);
    EXPECT_EQ(grey[grey.size() - 769], 12);
    // Looks at the middle byte of each 3-byte colour: grey i must be stored as i, the ramp by
    // which an 8-bit file can be read back as L8.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(grey[grey.size() - 768 + 3 * i + 1], i);
    EXPECT_EQ(grey[16], 240);  // the header's 16 colours are entries 240 to 255
    EXPECT_EQ(grey[63], 255);
    for (ImgFormat format : {ImgFormatRgb888, ImgFormatL8, ImgFormatP8}) {
        SCOPED_TRACE(format);
        const Bytes pixels = SeededPixels(format, size, format);
        // The palette is passed for all three formats, yet the L8 file must come back as L8, so
        // the writer has to put the grey ramp there instead of the given colours.
        const LoadedImage back = LoadPcx(SaveImage(ImgPcxWrite, format, size, pixels, &palette));
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.format, format);
        EXPECT_EQ(back.pixels[0], pixels);
        if (format == ImgFormatP8) {
            for (int i = 0; i < 256; ++i) EXPECT_EQ(back.palette.entries[i], palette.entries[i]);
        }
    }
    // Starts at a value other than 0, so that a 0 afterwards proves the writer reported its
    // refusal.
    uint32_t result = 9;
    for (ImgFormat format : {ImgFormatArgb8888, ImgFormatA8, ImgFormatRgb565}) {
        SaveImage(ImgPcxWrite, format, size, SeededPixels(format, size, 1), nullptr, &result);
        EXPECT_EQ(result, 0u);
    }
}

TEST(ImgPcx, ProbeAndReaderBounds) {
    const Bytes good = SaveImage(ImgPcxWrite, ImgFormatL8, {4, 2}, Bytes(8, 3));
    ASSERT_TRUE(LoadPcx(good).ok);
    Bytes padded = good;
    ImgWrLe16(&padded[66], 6);  // bytes per line beyond the width
    EXPECT_FALSE(LoadPcx(padded).ok);
    Bytes huge = good;
    // The fields hold the last column and row, so this claims 40001 x 40001 pixels. The probe
    // alone must turn it down, before a reader would reserve memory for it.
    ImgWrLe16(&huge[8], 40000);
    ImgWrLe16(&huge[10], 40000);
    EXPECT_EQ(ImgPcxProbe(huge.data(), uint32_t(huge.size()), nullptr, nullptr, nullptr), 0u);
    // A run longer than the row stops at its end; the next row starts afresh.
    Bytes overrun(good.begin(), good.begin() + 128);
    // 0xC6 asks for six sevens in a row of four. The two left over are dropped and not carried on,
    // so the second row is exactly 1, 2, 3, 4.
    overrun.insert(overrun.end(), {0xC6, 7, 1, 2, 3, 4});
    overrun.resize(overrun.size() + 769);  // enough bytes for the probe's minimum
    const LoadedImage back = LoadPcx(overrun);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.pixels[0], (Bytes{7, 7, 7, 7, 1, 2, 3, 4}));
    // Coded data that ends early reads as zeros.
    Bytes cut(good.begin(), good.begin() + 128);
    cut.insert(cut.end(), {0xC2, 5});
    const LoadedImage zeros = LoadPcx(cut);
    ASSERT_TRUE(zeros.ok);
    EXPECT_EQ(zeros.pixels[0], (Bytes{5, 5, 0, 0, 0, 0, 0, 0}));
}

TEST(ImgDcx, TableAndLevels) {
    const ImgPalette palette = SeededPalette(3);
    const Bytes level = SeededPixels(ImgFormatP8, {3, 2}, 1);
    const Bytes one = SaveImage(ImgPcxMipWrite, ImgFormatP8, {3, 2}, level, &palette);
    const Bytes pcx = SaveImage(ImgPcxWrite, ImgFormatP8, {3, 2}, level, &palette);
    // A 4-byte signature, the offset of the first page and a zero that ends the list make 12
    // bytes, so the only page starts at 12.
    Bytes expect = {0xB1, 0x68, 0xDE, 0x3A, 12, 0, 0, 0, 0, 0, 0, 0};
    expect.insert(expect.end(), pcx.begin(), pcx.end());
    EXPECT_EQ(one, expect);

    // 8 x 3 halves to 4 x 1, 2 x 1 and 1 x 1: the height stops at 1 while the width goes on.
    const ImgSize size{8, 3};
    std::vector<Bytes> levels;
    for (uint32_t i = 0; i < 4; ++i) levels.push_back(SeededPixels(ImgFormatRgb888, ImgCalcLevelSize(&size, i), i));
    const Bytes chain = SaveLevels(ImgPcxMipWrite, ImgFormatRgb888, size, {&levels[0], &levels[1], &levels[2], &levels[3]});
    const LoadedImage back = LoadDcx(chain);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.levels, 4u);
    EXPECT_EQ(back.format, ImgFormatRgb888);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(back.pixels[i], levels[i]);

    // A second level that is not half the first.
    Bytes wrong = SaveLevels(ImgPcxMipWrite, ImgFormatRgb888, size, {&levels[0], &levels[1]});
    // Offsets start at byte 4, so the one for level i is at 4 + 4 * i, and level 1 is found
    // through byte 8.
    const uint32_t second = ImgRdLe32(&wrong[8]);
    ImgWrLe16(&wrong[second + 8], 2);  // xmax 2: width 3, not 4
    // Bytes per line must follow the new width of 3; left at 4, the file could be refused for its
    // padding and the level rule would go untested.
    ImgWrLe16(&wrong[second + 66], 3);
    EXPECT_EQ(ImgPcxMipProbe(wrong.data(), uint32_t(wrong.size()), nullptr, nullptr, nullptr), 0u);
    Bytes descending = chain;
    // Gives level 1 the same offset as level 0, so the offsets no longer rise.
    ImgWrLe32(&descending[8], ImgRdLe32(&descending[4]));
    EXPECT_EQ(ImgPcxMipProbe(descending.data(), uint32_t(descending.size()), nullptr, nullptr, nullptr), 0u);
    Bytes pastTheEnd = chain;  // the last level's offset beyond the data
    ImgWrLe32(&pastTheEnd[16], uint32_t(chain.size() + 10));
    EXPECT_EQ(ImgPcxMipProbe(pastTheEnd.data(), uint32_t(pastTheEnd.size()), nullptr, nullptr, nullptr), 0u);
    Bytes inTable = chain;
    // With four levels the table takes 4 + 16 + 4 = 24 bytes, so an offset of 8 points into the
    // table itself.
    ImgWrLe32(&inTable[4], 8);
    EXPECT_EQ(ImgPcxMipProbe(inTable.data(), uint32_t(inTable.size()), nullptr, nullptr, nullptr), 0u);
    uint32_t result = 9;
    SaveLevels(ImgPcxMipWrite, ImgFormatArgb8888, size, {&levels[0]}, nullptr, &result);
    EXPECT_EQ(result, 0u);
}

TEST(ImgDcx, LevelsKeepTheirOwnPalettes) {
    const ImgSize size{4, 2};
    ImgPalette first{}, second{};
    // Index i is blue i in the first palette and red i in the second, so a level decoded with the
    // wrong palette shows up in the wrong channel.
    for (int i = 0; i < 256; ++i) {
        first.entries[i] = 0xFF000000 | uint32_t(i);
        second.entries[i] = 0xFF000000 | uint32_t(i) << 16;
    }
    const Bytes level0(8, 5), level1(2, 6);
    const Bytes a = SaveLevels(ImgPcxMipWrite, ImgFormatP8, size, {&level0, &level1}, &first);
    // Same palettes: read as "P 8".
    LoadedImage back = LoadDcx(a);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.format, ImgFormatP8);
    EXPECT_EQ(back.palette.entries[5], 0xFF000005u);
    // Level 1 written with its own palette: every level in its own colours.
    Bytes mixed = a;
    const Bytes second1 = SaveImage(ImgPcxWrite, ImgFormatP8, {2, 1}, level1, &second);
    // Cuts the file where level 1 begins and appends another page there, so the offsets in the
    // table stay right without being rewritten.
    mixed.resize(ImgRdLe32(&a[8]));
    mixed.insert(mixed.end(), second1.begin(), second1.end());
    back = LoadDcx(mixed);
    ASSERT_TRUE(back.ok);
    // A P8 image has one palette for all its levels, so differing palettes force true colour. In
    // blue, green, red order, index 5 of level 0 becomes 5, 0, 0 and index 6 of level 1 becomes 0,
    // 0, 6.
    EXPECT_EQ(back.format, ImgFormatRgb888);
    EXPECT_EQ(back.pixels[0], (Bytes{5, 0, 0, 5, 0, 0, 5, 0, 0, 5, 0, 0, 5, 0, 0, 5, 0, 0, 5, 0, 0, 5, 0, 0}));
    EXPECT_EQ(back.pixels[1], (Bytes{0, 0, 6, 0, 0, 6}));
}

TEST(ImgPcx, MagickFilesAndOurs) {
    const std::string magick = Magick();
    if (magick.empty()) GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is not installed";
    TempDir dir;
    const ImgSize size{9, 5};
    std::vector<uint32_t> source = SeededArgb(size, 4);
    // Twelve equal pixels in rows of nine fill the first row and reach three into the second,
    // which gives the files real runs and a stretch of colour that crosses a row end.
    for (size_t i = 0; i < 12; ++i) source[i] = source[0];
    WritePam(dir.Native("src.pam"), source, size);
    // The three option sets aim at the three kinds of file the reader knows: true colour, palette
    // and grey.
    for (const char* option : {"-alpha off -type TrueColor", "-alpha off -colors 100", "-alpha off -colorspace Gray"}) {
        SCOPED_TRACE(option);
        const std::string out = dir.Native("theirs.pcx");
        ASSERT_TRUE(RunQuiet(magick + " " + dir.Native("src.pam") + " " + option + " " + out));
        const LoadedImage ours = LoadPcx(ReadBytes(out));
        ASSERT_TRUE(ours.ok);
        EXPECT_EQ(ours.Argb(), MagickArgb(magick, out, dir));
    }
    // Their DCX of one page, and ours read by them.
    const std::string dcx = dir.Native("theirs.dcx");
    ASSERT_TRUE(RunQuiet(magick + " " + dir.Native("src.pam") + " -alpha off -type TrueColor " + dcx));
    const LoadedImage page = LoadDcx(ReadBytes(dcx));
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.Argb(), MagickArgb(magick, dcx, dir));
    const ImgPalette palette = SeededPalette(5);
    for (ImgFormat format : {ImgFormatRgb888, ImgFormatL8, ImgFormatP8}) {
        SCOPED_TRACE(format);
        const Bytes file = SaveImage(ImgPcxWrite, format, size, SeededPixels(format, size, 6), &palette);
        WriteBytes(dir.Native("ours.pcx"), file);
        EXPECT_EQ(MagickArgb(magick, dir.Native("ours.pcx"), dir), LoadPcx(file).Argb());
        const Bytes mips = SaveImage(ImgPcxMipWrite, format, size, SeededPixels(format, size, 6), &palette);
        WriteBytes(dir.Native("ours.dcx"), mips);
        // The DCX file was written from the same seed as the PCX file, so the pixels read from the
        // PCX serve as the expected result for both.
        EXPECT_EQ(MagickArgb(magick, dir.Native("ours.dcx"), dir), LoadPcx(file).Argb());
    }
}

TEST(ImgPcx, MutatedFilesStayInBounds) {
    const ImgPalette palette = SeededPalette(6);
    Bytes runs(16 * 4);
    // Groups of three equal bytes with values in steps of 50, wrapped to 8 bits. Among them 200
    // and 250 have both top bits set, and the group at 15 to 17 is split by the row end at 16.
    for (size_t i = 0; i < runs.size(); ++i) runs[i] = uint8_t(i / 3 * 50);
    const ImgSize size{16, 4};
    std::vector<Bytes> levels;
    for (uint32_t i = 0; i < 3; ++i) levels.push_back(SeededPixels(ImgFormatP8, ImgCalcLevelSize(&size, i), i));
    const std::vector<Bytes> pcx = {
        SaveImage(ImgPcxWrite, ImgFormatP8, size, runs, &palette),
        SaveImage(ImgPcxWrite, ImgFormatRgb888, {5, 3}, SeededPixels(ImgFormatRgb888, {5, 3}, 1)),
    };
    MutationLoop(ImgPcxProbe, ImgPcxRead, pcx, 114);
    const std::vector<Bytes> dcx = {
        SaveLevels(ImgPcxMipWrite, ImgFormatP8, size, {&levels[0], &levels[1], &levels[2]}, &palette),
    };
    MutationLoop(ImgPcxMipProbe, ImgPcxMipRead, dcx, 1140);
}

}  // namespace
