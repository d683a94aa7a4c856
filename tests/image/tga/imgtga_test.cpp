// TGA files: formats by depth and descriptor, row order and mirrored rows, colour
// maps, footers, run-length packets written and read (bounded at the image and the
// data), round trips, and outside tools reading ours and writing theirs.
#include "image/tga/imgtga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "image/bytes/imgbytes.h"
#include "image/support/imgfiletest.h"

namespace {

// Pairs the TGA probe with the TGA reader in the shared loader, so a test sees one result for
// both: ok, the format, the palette and the pixels, where pixels[0] holds the top level with its
// top row first.
LoadedImage Load(const Bytes& file) { return LoadImage(ImgTgaProbe, ImgTgaRead, file); }

// A header and the bytes that follow it.
Bytes TgaFile(uint8_t type, uint8_t depth, uint8_t descriptor, ImgSize size, const Bytes& body,
              uint8_t mapType = 0, uint16_t mapFirst = 0, uint16_t mapLength = 0, uint8_t mapBits = 0) {
    // Sized once and copied into: GCC 12 at -O3 reports a false out-of-bounds copy
    // inside vector::insert when it inlines the growth of an 18-byte vector.
    Bytes f(18 + body.size());
    // The vector starts zeroed, so the fields not set here stay 0: the ID length in byte 0 and the
    // image origin in bytes 8 to 11. With no ID field, the body (colour map first, if there is
    // one) starts right at offset 18.
    f[1] = mapType;
    f[2] = type;
    ImgWrLe16(&f[3], mapFirst);
    ImgWrLe16(&f[5], mapLength);
    f[7] = mapBits;
    ImgWrLe16(&f[12], size.width);
    ImgWrLe16(&f[14], size.height);
    f[16] = depth;
    f[17] = descriptor;
    std::copy(body.begin(), body.end(), f.begin() + 18);
    return f;
}

// Appends the 26-byte footer: two 32-bit area offsets left at 0, then 18 signature bytes. The 18
// include the terminating zero, so a signature passed in must have exactly 17 characters. Tests
// that name an area patch the first offset at size() - 26.
void AddFooter(Bytes* f, const char* signature = "TRUEVISION-XFILE.") {
    f->insert(f->end(), 8, 0);
    f->insert(f->end(), signature, signature + 18);
}

TEST(ImgTga, FormatsByDepthAndDescriptor) {
    struct Case {
        uint8_t type, depth, descriptor;
        ImgFormat format;
    };
    // The low four descriptor bits count alpha bits and 0x20 means top row first. At depth 16 the
    // row with 0x20 alone still expects ARGB 1555, while depth 15 with the same descriptor stays
    // RGB 555. Eight-bit files become alpha or luminance by their alpha bits, also under type 2.
    const Case cases[] = {
        {2, 16, 0, ImgFormatRgb555},  {2, 16, 0x20, ImgFormatArgb1555}, {2, 16, 1, ImgFormatArgb1555},
        {2, 15, 0x20, ImgFormatRgb555}, {2, 24, 0, ImgFormatRgb888},    {2, 32, 8, ImgFormatArgb8888},
        {3, 8, 8, ImgFormatA8},       {3, 8, 0, ImgFormatL8},           {2, 8, 0x28, ImgFormatA8},
        {10, 24, 0, ImgFormatRgb888},
    };
    for (const Case& c : cases) {
        // Sixteen bytes are what 2 x 2 pixels need at 32 bits, the deepest case, so no raw case is
        // refused for being short.
        const Bytes f = TgaFile(c.type, c.depth, c.descriptor, {2, 2}, Bytes(16, 0));
        ImgFormat format = ImgFormatNone;
        ImgSize size{};
        uint32_t levels = 0;
        ASSERT_EQ(ImgTgaProbe(f.data(), uint32_t(f.size()), &format, &size, &levels), 1u) << int(c.depth);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(size.width, 2u);
        EXPECT_EQ(levels, 1u);
    }
    // In order: an unknown depth, 16-bit grey, a colour-mapped type without a map, 11 bytes where
    // 2 x 2 x 3 = 12 are needed, zero width, an unknown type, and a file one byte shorter than the
    // header. The null outputs also require the probe to work without them.
    for (const Bytes& bad : {TgaFile(2, 12, 0, {2, 2}, Bytes(16)), TgaFile(3, 16, 0, {2, 2}, Bytes(16)),
                             TgaFile(1, 8, 0, {2, 2}, Bytes(16)), TgaFile(2, 24, 0, {2, 2}, Bytes(11)),
                             TgaFile(2, 24, 0, {0, 2}, Bytes(16)), TgaFile(4, 8, 0, {2, 2}, Bytes(16)),
                             Bytes(17, 0)})
        EXPECT_EQ(ImgTgaProbe(bad.data(), uint32_t(bad.size()), nullptr, nullptr, nullptr), 0u);
}

TEST(ImgTga, RowOrderAndMirroredRows) {
    const Bytes body = {1, 2, 3, 4, 5, 6};  // file order, 3 x 2 "L 8"
    struct Case {
        uint8_t descriptor;
        Bytes image;  // top row first
    };
    // Bit 0x20 clear means the file starts with the bottom row, so 1 2 3 lands below 4 5 6. Bit
    // 0x10 reverses each row: alone it gives 6 5 4 over 3 2 1, and with 0x20 it gives 3 2 1 over 6
    // 5 4.
    const Case cases[] = {{0, {4, 5, 6, 1, 2, 3}}, {0x20, {1, 2, 3, 4, 5, 6}}, {0x10, {6, 5, 4, 3, 2, 1}},
                          {0x30, {3, 2, 1, 6, 5, 4}}};
    for (const Case& c : cases) {
        const LoadedImage raw = Load(TgaFile(3, 8, c.descriptor, {3, 2}, body));
        ASSERT_TRUE(raw.ok);
        EXPECT_EQ(raw.pixels[0], c.image) << int(c.descriptor);
        // The same through run-length packets: one literal packet across both rows.
        Bytes packets = {5};
        // Header 5 announces 5 + 1 = 6 literal pixels, twice the row width, so the reader has to
        // place rows and mirror them in the middle of a packet.
        packets.insert(packets.end(), body.begin(), body.end());
        EXPECT_EQ(Load(TgaFile(11, 8, c.descriptor, {3, 2}, packets)).pixels[0], c.image);
    }
}

TEST(ImgTga, ColourMapsAndFooters) {
    // 16-bit entries from index 254: alpha from bit 15, channels widened 5 to 8 bits.
    const Bytes map = {0x1F, 0x80, 0xE0, 0x03};
    // Little-endian words: 0x801F is full blue with bit 15 set, giving FF0000FF, and 0x03E0 is
    // full green with bit 15 clear, giving 0000FF00.
    Bytes body = map;
    body.insert(body.end(), {254, 255, 0, 254});
    Bytes file = TgaFile(1, 8, 8, {2, 2}, body, 1, 254, 2, 16);
    LoadedImage back = Load(file);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.format, ImgFormatP8);
    EXPECT_EQ(back.palette.entries[254], 0xFF0000FFu);
    EXPECT_EQ(back.palette.entries[255], 0x0000FF00u);
    // Entries outside the range the map covers come out as opaque black.
    EXPECT_EQ(back.palette.entries[0], 0xFF000000u);
    // The descriptor has no 0x20, so the file's second row, 0 254, is the top one.
    EXPECT_EQ(back.pixels[0], (Bytes{0, 254, 254, 255}));
    // A map on a true-colour file is stepped over.
    Bytes rgbBody = {9, 9, 9, 9, 9, 9};
    // Two 24-bit map entries take the six bytes of 9, so the pixel starts at 18 + 6 = 24.
    rgbBody.insert(rgbBody.end(), {1, 2, 3});
    back = Load(TgaFile(2, 24, 0, {1, 1}, rgbBody, 1, 0, 2, 24));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.pixels[0], (Bytes{1, 2, 3}));
    // Footers, lower case too; the areas they name end the pixel data.
    for (const char* signature : {"TRUEVISION-XFILE.", "truevision-xfile."}) {
        Bytes f = TgaFile(3, 8, 0, {2, 1}, {7, 8});
        AddFooter(&f, signature);
        EXPECT_TRUE(Load(f).ok) << signature;
    }
    Bytes named = TgaFile(3, 8, 0, {2, 1}, {7, 8, 0, 0});
    AddFooter(&named);
    // The two pixels occupy offsets 18 and 19 and end at 20, with two spare bytes before the
    // footer. An area at 19 would cut off the second pixel and is refused; one at 20 touches the
    // end exactly and is accepted.
    ImgWrLe32(&named[named.size() - 26], 19);  // before the pixel data's end
    EXPECT_FALSE(Load(named).ok);
    ImgWrLe32(&named[named.size() - 26], 5000);  // beyond the file
    EXPECT_FALSE(Load(named).ok);
    ImgWrLe32(&named[named.size() - 26], 20);
    EXPECT_TRUE(Load(named).ok);
}

TEST(ImgTga, RunLengthReadsStopAtTheImageAndTheData) {
    // A repeat packet of 128 over a 2 x 2 image, then more data: only 4 pixels filled.
    LoadedImage back = Load(TgaFile(11, 8, 0x20, {2, 2}, {0xFF, 7, 0x81, 9}));
    ASSERT_TRUE(back.ok);
    // Header 0xFF has the repeat bit set and a count of 127 + 1 = 128. The fill is clipped to the
    // image and the packet after it is not applied.
    EXPECT_EQ(back.pixels[0], (Bytes{7, 7, 7, 7}));
    // A short file leaves zeros, also within a cut literal packet.
    back = Load(TgaFile(10, 24, 0x20, {2, 2}, {0x03, 1, 2, 3, 4}));
    ASSERT_TRUE(back.ok);
    // Header 3 promises four pixels of three bytes, but only four bytes follow. The first pixel is
    // whole; the lone 4 is dropped instead of becoming part of a second one.
    EXPECT_EQ(back.pixels[0], (Bytes{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Bytes f = TgaFile(11, 8, 0x20, {2, 2}, {0x81, 5});
    AddFooter(&f);  // the footer is not pixel data
    back = Load(f);
    ASSERT_TRUE(back.ok);
    // 0x81 repeats the 5 for two pixels and the other two keep their zeros.
    EXPECT_EQ(back.pixels[0], (Bytes{5, 5, 0, 0}));
}

TEST(ImgTga, WrittenFiles) {
    // A uniform image: 128-pixel repeat packets that run on across rows.
    const Bytes uniform(100 * 3, 4);
    Bytes file = SaveImage(ImgTgaWrite, ImgFormatL8, {100, 3}, uniform);
    // 300 pixels split into 128 + 128 + 44, three packets of two bytes each, between the 18-byte
    // header and the 26-byte footer. The last header is 0x80 + 43 = 0xAB.
    ASSERT_EQ(file.size(), 18u + 6 + 26);
    EXPECT_EQ(file[2], 11);
    EXPECT_EQ(file[17], 0);
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 24), (Bytes{0xFF, 4, 0xFF, 4, 0xAB, 4}));
    EXPECT_EQ(std::memcmp(&file[file.size() - 18], "TRUEVISION-XFILE.", 18), 0);
    // No two neighbours alike: raw, bottom row first.
    Bytes distinct(12);
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = uint8_t(i * 3);
    file = SaveImage(ImgTgaWrite, ImgFormatL8, {4, 3}, distinct);
    // Packets would only add header bytes here, so the writer picks the uncompressed type 3
    // instead of 11.
    EXPECT_EQ(file[2], 3);
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 22), Bytes(distinct.begin() + 8, distinct.end()));
    // A literal packet holds at most 128 pixels.
    Bytes mixed(300);
    // 150 differing neighbours, then 150 ones. The literals split into 128 (header 127) and 22
    // (header 21), the second header lying 1 + 128 = 129 bytes after the first.
    for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = i < 150 ? uint8_t(i) : 1;
    file = SaveImage(ImgTgaWrite, ImgFormatA8, {300, 1}, mixed);
    ASSERT_EQ(file[2], 11);
    // Alpha-only and luminance images share the grey types; the 8 alpha bits in the descriptor are
    // what lets the reader tell them apart.
    EXPECT_EQ(file[17], 8);
    EXPECT_EQ(file[18], 127);
    EXPECT_EQ(file[18 + 129], 21);
    EXPECT_EQ(Load(file).pixels[0], mixed);
}

TEST(ImgTga, RoundTripsAndDescriptors) {
    const ImgSize size{6, 5};
    struct Case {
        ImgFormat format;
        uint8_t descriptor;
    };
    // The descriptor carries just the alpha bit count. The 0x20 bit stays clear because the writer
    // stores the bottom row first.
    const Case cases[] = {{ImgFormatArgb8888, 8}, {ImgFormatArgb1555, 1}, {ImgFormatRgb888, 0},
                          {ImgFormatRgb555, 0},   {ImgFormatL8, 0},       {ImgFormatA8, 8},
                          {ImgFormatP8, 8}};
    for (bool opaque : {true, false}) {
        const ImgPalette palette = SeededPalette(11, opaque);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.format);
            Bytes pixels = SeededPixels(c.format, size, c.format);
            // This loop counts bytes, not pixels: it makes a run of eight pixels at 8 bits, four
            // at 16 bits and two at 24 or 32 bits.
            for (size_t i = 0; i < 8; ++i) pixels[i] = pixels[0];  // some runs
            const Bytes file = SaveImage(ImgTgaWrite, c.format, size, pixels, &palette);
            ASSERT_FALSE(file.empty());
            EXPECT_EQ(file[17], c.descriptor);
            if (c.format == ImgFormatP8) {
                // An opaque palette needs no alpha in the map, so its entries shrink to 24 bits;
                // otherwise they keep all 32 and the alpha survives the round trip.
                EXPECT_EQ(file[7], opaque ? 24 : 32);
            }
            const LoadedImage back = Load(file);
            ASSERT_TRUE(back.ok);
            EXPECT_EQ(back.format, c.format);
            EXPECT_EQ(back.pixels[0], pixels);
            if (c.format == ImgFormatP8) {
                for (int i = 0; i < 256; ++i) EXPECT_EQ(back.palette.entries[i], palette.entries[i]);
            }
        }
    }
    // Starts at a nonzero value, so the zeros expected below must come from the refused writes.
    uint32_t result = 9;
    for (ImgFormat format : {ImgFormatXrgb8888, ImgFormatRgb565, ImgFormatDxt1}) {
        SaveImage(ImgTgaWrite, format, size, SeededPixels(format, size, 1), nullptr, &result);
        EXPECT_EQ(result, 0u);
    }
}

TEST(ImgTga, OutsideToolsReadOursInTheRightOrientation) {
    const std::string python = Pillow();
    const std::string magick = Magick();
    if (python.empty() && magick.empty()) GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
    TempDir dir;
    const ImgSize size{5, 3};
    Bytes pixels = SeededPixels(ImgFormatRgb888, size, 12);
    const Bytes file = SaveImage(ImgTgaWrite, ImgFormatRgb888, size, pixels);
    WriteBytes(dir.Native("ours.tga"), file);
    // Pillow: the top-left pixel and the bottom-right one, as "r g b".
    if (!python.empty()) {
        const std::string out = dir.Native("pillow.txt");
        ASSERT_TRUE(RunQuiet(python + " -c \"import PIL.Image as I; i=I.open('" + dir.Native("ours.tga") +
                             "').convert('RGB'); open('" + out + "','w').write(' '.join(map(str, i.tobytes())))\""));
        std::string expect;
        // Our pixels are stored blue, green, red, hence the reversed offsets; the text lists the
        // whole picture, top row first.
        for (size_t i = 0; i < pixels.size(); i += 3)
            expect += (i ? " " : "") + std::to_string(pixels[i + 2]) + " " + std::to_string(pixels[i + 1]) + " " +
                      std::to_string(pixels[i]);
        EXPECT_EQ(ReadWholeFile(out), expect);
    }
    if (HasNetpbm()) {
        const std::string ppm = dir.Native("netpbm.ppm");
        ASSERT_TRUE(RunQuiet("(tgatoppm " + dir.Native("ours.tga") + " > " + ppm + ")"));
        const std::string s = ReadWholeFile(ppm);
        // The pixel bytes end the PPM file, so taking the last 5 x 3 x 3 = 45 bytes avoids parsing
        // its text header.
        const std::string tail = s.substr(s.size() - pixels.size());
        Bytes rgb;
        for (size_t i = 0; i < pixels.size(); i += 3) rgb.insert(rgb.end(), {pixels[i + 2], pixels[i + 1], pixels[i]});
        EXPECT_EQ(Bytes(tail.begin(), tail.end()), rgb);
    }
    if (!magick.empty()) {
        LoadedImage ours = Load(file);
        EXPECT_EQ(MagickArgb(magick, dir.Native("ours.tga"), dir), ours.Argb());
    }
}

TEST(ImgTga, WeReadTheirFiles) {
    const std::string magick = Magick();
    if (magick.empty()) GTEST_SKIP() << "ImageMagick (Debian package imagemagick) is not installed";
    TempDir dir;
    const ImgSize size{7, 4};
    WritePam(dir.Native("src.pam"), SeededArgb(size, 13, false), size);
    const char* options[] = {"", "-compress RLE", "-alpha off", "-alpha off -compress RLE",
                             "-alpha off -orient TopLeft", "-alpha off -colorspace Gray"};
    for (const char* option : options) {
        SCOPED_TRACE(option);
        const std::string out = dir.Native("theirs.tga");
        ASSERT_TRUE(RunQuiet(magick + " " + dir.Native("src.pam") + " " + option + " " + out));
        const LoadedImage ours = Load(ReadBytes(out));
        ASSERT_TRUE(ours.ok);
        // The reference is ImageMagick reading its own output, not the source picture, because
        // options such as dropping alpha or going grey change the pixels.
        EXPECT_EQ(ours.Argb(), MagickArgb(magick, out, dir));
    }
    const std::string python = Pillow();
    // A plain return, not a skip: the ImageMagick half has already run and its result should
    // count.
    if (python.empty()) return;
    // Pillow writes top-left origin files on request.
    const std::string out = dir.Native("pillow.tga");
    ASSERT_TRUE(RunQuiet(magick + " " + dir.Native("src.pam") + " " + dir.Native("src.png")));
    ASSERT_TRUE(RunQuiet(python + " -c \"import PIL.Image as I; I.open('" + dir.Native("src.png") +
                         "').convert('RGB').save('" + out + "', orientation=1)\""));
    const Bytes theirs = ReadBytes(out);
    // Confirms that Pillow honoured the orientation, so that the load below really covers rows
    // stored top first.
    EXPECT_EQ(theirs[17] & 0x20, 0x20);
    const LoadedImage ours = Load(theirs);
    ASSERT_TRUE(ours.ok);
    EXPECT_EQ(ours.Argb(), PillowArgb(python, out, dir));
    EXPECT_EQ(ours.Argb(), MagickArgb(magick, out, dir));
}

TEST(ImgTga, MutatedFilesStayInBounds) {
    Bytes runs(40 * 6);
    // Each value lasts five bytes, so the 240 pixels hold runs of 0 to 47 and give the run-length
    // writer something to pack. The third seed adds four-byte pixels and the second a colour map
    // with alpha.
    for (size_t i = 0; i < runs.size(); ++i) runs[i] = uint8_t(i / 5);
    const ImgPalette palette = SeededPalette(14, false);
    const std::vector<Bytes> seeds = {
        SaveImage(ImgTgaWrite, ImgFormatL8, {40, 6}, runs),
        SaveImage(ImgTgaWrite, ImgFormatP8, {40, 6}, runs, &palette),
        SaveImage(ImgTgaWrite, ImgFormatArgb8888, {4, 4}, SeededPixels(ImgFormatArgb8888, {4, 4}, 2)),
    };
    MutationLoop(ImgTgaProbe, ImgTgaRead, seeds, 112);
}

}  // namespace
