// DDS files: the header bytes written out by hand, the pixel-format flags per format,
// round trips of every format the writer takes, level fitting, cube faces, files
// other tools write with 24-bit pixels, refusals of broken headers, and a seeded
// mutation loop that never reaches a fatal check.
#include "image/dds/imgdds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/core/mem.h"
#include "image/calc/imgcalc.h"
#include "image/support/imgtestbytes.h"
#include "image/support/imgtestlevels.h"

namespace {


// Writes the first `count` levels and hands back the file. The result is checked with EXPECT
// because an ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> Write(TestLevels& levels, uint32_t count) {
    TArray<uint8_t> out;
    EXPECT_EQ(ImgDdsWrite(reinterpret_cast<ImgImage*>(levels.table.data()), nullptr, levels.format, &levels.size,
                          count, &out), 1u);
    return VectorOf(out);
}

TEST(ImgDds, OneLevelDxt1HeaderBytes) {
    TestLevels levels(ImgFormatDxt1, {4, 4}, 1);
    std::vector<uint8_t> file = Write(levels, 1);
    // A 4 x 4 picture is a single 8-byte block behind the 128-byte header.
    ASSERT_EQ(file.size(), 136u);
    // Starts zeroed and receives three patches, so the comparison also proves that the rest of the
    // written header is zero.
    std::vector<uint8_t> header(128, 0);
    // 0x81007 is caps, height, width and pixel format plus the linear-size bit 0x80000. The
    // mip-count bit 0x20000 is absent because there is one level.
    const uint8_t start[] = {'D', 'D', 'S', ' ', 124, 0, 0, 0, 0x07, 0x10, 0x08, 0x00,  // size, flags 0x81007
                             4, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0};                        // height, width, linear size
    std::memcpy(header.data(), start, sizeof start);
    const uint8_t pixelFormat[] = {32, 0, 0, 0, 4, 0, 0, 0, 'D', 'X', 'T', '1'};
    std::memcpy(header.data() + 76, pixelFormat, sizeof pixelFormat);
    // Byte 109 is the second byte of the little-endian caps field at 108, so 0x10 there means
    // 0x1000.
    header[108 + 1] = 0x10;  // caps: texture
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 128), header);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 128, file.end()), levels.data[0]);
}

TEST(ImgDds, PixelFormatFlagsAndMasks) {
    struct Case {
        ImgFormat format;
        // The flags combine: 0x40 marks RGB, 0x20000 luminance, 0x2 alpha alone, 0x80000 signed
        // bump data, and 0x1 adds an alpha mask to a colour format. So 0x41 is RGB with alpha.
        uint32_t flags, bpp, red, green, blue, alpha;
    } cases[] = {
        {ImgFormatL8, 0x20000, 8, 0xFF, 0, 0, 0},
        {ImgFormatAl88, 0x20001, 16, 0xFF, 0, 0, 0xFF00},
        {ImgFormatA8, 0x2, 8, 0, 0, 0, 0xFF},
        {ImgFormatArgb8888, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {ImgFormatRgb565, 0x40, 16, 0xF800, 0x7E0, 0x1F, 0},
        {ImgFormatVu88, 0x80000, 16, 0xFF, 0xFF00, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TestLevels levels(c.format, {8, 4}, 1);
        std::vector<uint8_t> file = Write(levels, 1);
        EXPECT_EQ(Rd32(file, 8), 0x100Fu);  // caps, height, width, pitch, pixel format
        // Plain formats store the bytes of one row where block formats store the size of the whole
        // level: 8 pixels at 32 bits give 32, at 16 bits 16.
        EXPECT_EQ(Rd32(file, 20), 8 * c.bpp / 8);
        EXPECT_EQ(Rd32(file, 80), c.flags);
        EXPECT_EQ(Rd32(file, 88), c.bpp);
        EXPECT_EQ(Rd32(file, 92), c.red);
        EXPECT_EQ(Rd32(file, 96), c.green);
        EXPECT_EQ(Rd32(file, 100), c.blue);
        EXPECT_EQ(Rd32(file, 104), c.alpha);
    }
}

TEST(ImgDds, EveryWrittenFormatReadsBack) {
    for (ImgFormat format = 0; format < ImgFormatCount; ++format) {
        // The writer turns this format down with 0. It needs its own call because the Write helper
        // expects 1.
        if (format == ImgFormatP8) {
            TestLevels levels(format, {4, 4}, 1);
            TArray<uint8_t> out;
            EXPECT_EQ(ImgDdsWrite(reinterpret_cast<ImgImage*>(levels.table.data()), nullptr, format, &levels.size, 1,
                                  &out), 0u);
            continue;
        }
        SCOPED_TRACE(format);
        const ImgSize size{16, 8};
        TestLevels levels(format, size, ImgCalcMipCount(&size), format + 1);
        std::vector<uint8_t> file = Write(levels, ImgCalcMipCount(&size));
        if (ImgCalcMipCount(&size) > 1) {
            // Texture 0x1000, complex 0x8 and mipmap 0x400000, the caps of a file with more than
            // one level.
            EXPECT_EQ(Rd32(file, 108), 0x401008u);
        }
        ImgFormat probed = ImgFormatNone;
        ImgSize probedSize{};
        // `kind` starts at 9 so that the plain kind found below must have been stored by the
        // probe.
        uint32_t count = 0, kind = 9;
        ASSERT_EQ(ImgDdsProbe(file.data(), uint32_t(file.size()), &probed, &probedSize, &count, &kind), 1u);
        // "AL 8" and "XRGB 8888" share their masks with formats listed before them.
        if (format != ImgFormatAl8) {
            EXPECT_EQ(probed, format);
        }
        EXPECT_EQ(count, 5u);
        EXPECT_EQ(kind, uint32_t(ImgDdsKindPlain));
        ImgImage* image = ImgMemAlloc(format, &size, 0, nullptr);
        // Read with the format that was written, not the probed one, since the probe may name
        // another format with the same masks. The bytes must still come back unchanged.
        ASSERT_TRUE(ImgDdsRead(file.data(), uint32_t(file.size()), format, &size, count, image, nullptr));
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(std::memcmp(image[i], levels.data[i].data(), levels.data[i].size()), 0) << "level " << i;
        MemFree(image);
    }
}

TEST(ImgDds, LevelsFittedToTheData) {
    const ImgSize size{512, 512};
    TestLevels levels(ImgFormatDxt1, size, 10);
    std::vector<uint8_t> file = Write(levels, 10);
    // The first seven levels take 131072 + 32768 + 8192 + 2048 + 512 + 128 + 32 bytes, which makes
    // 174880 with the header. The eighth is 4 x 4 and needs 8 bytes, so the 3 left in the file do
    // not count as a level.
    uint64_t seven = 128;
    for (uint32_t i = 0; i < 7; ++i) seven += ImgCalcLevelBytes(ImgFormatDxt1, &size, i);
    file.resize(seven + 3);  // a little of the eighth level
    uint32_t count = 0;
    ASSERT_EQ(ImgDdsProbe(file.data(), uint32_t(file.size()), nullptr, nullptr, &count, nullptr), 1u);
    EXPECT_EQ(count, 7u);
    // A count beyond the chain is cut to the chain.
    std::vector<uint8_t> full = Write(levels, 10);
    // Offset 28 holds the mip count. A huge value must not drive the size calculation, as a
    // 512-sided picture has ten levels at most.
    Wr32(full, 28, 0xFFFFFFFF);
    ASSERT_EQ(ImgDdsProbe(full.data(), uint32_t(full.size()), nullptr, nullptr, &count, nullptr), 1u);
    EXPECT_EQ(count, 10u);
}

// A cube file by hand: our writer's plain header with the cube bits and six chains.
std::vector<uint8_t> CubeFile(uint32_t caps2, uint32_t faces, TestLevels& levels) {
    std::vector<uint8_t> file = Write(levels, 1);
    // Offset 112 is the second caps field, which tells cube and volume files from plain ones.
    Wr32(file, 112, caps2);
    std::vector<uint8_t> face(file.begin() + 128, file.end());
    // Face 0 comes from the writer, and each later face is the one before it with 1 added to each
    // byte, wrapping at 255. Faces mixed up by a reader are thus noticed.
    for (uint32_t i = 1; i < faces; ++i) {
        for (uint8_t& b : face) b = uint8_t(b + 1);
        file.insert(file.end(), face.begin(), face.end());
    }
    return file;
}

TEST(ImgDds, CubeMaps) {
    TestLevels levels(ImgFormatArgb8888, {4, 4}, 1);
    // 0xFE00 is the cube bit 0x200 plus the six face bits 0x400 to 0x8000.
    std::vector<uint8_t> cube = CubeFile(0xFE00, 6, levels);
    uint32_t kind = 0, count = 0;
    ASSERT_EQ(ImgDdsProbe(cube.data(), uint32_t(cube.size()), nullptr, nullptr, &count, &kind), 1u);
    EXPECT_EQ(kind, uint32_t(ImgDdsKindCube));
    const ImgSize size{4, 4};
    ImgImage** faces = ImgMemAllocCube(ImgFormatArgb8888, &size, 1);
    ASSERT_TRUE(ImgDdsReadLevels(cube.data(), uint32_t(cube.size()), ImgFormatArgb8888, &size, 1, faces));
    // One 4 x 4 face at four bytes a pixel is 64 bytes, and the faces follow one another without
    // gaps.
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_EQ(std::memcmp(faces[f][0], cube.data() + 128 + 64 * f, 64), 0) << "face " << f;
    MemFree(faces);

    // Clears a single face bit but keeps the data of six faces, so the refusal can come only from
    // the header.
    std::vector<uint8_t> missingFace = CubeFile(0xFE00 & ~0x800u, 6, levels);
    EXPECT_EQ(ImgDdsProbe(missingFace.data(), uint32_t(missingFace.size()), nullptr, nullptr, nullptr, nullptr), 0u);
    // Every face's chain must be there, not only the first.
    std::vector<uint8_t> fiveFaces = CubeFile(0xFE00, 5, levels);
    EXPECT_EQ(ImgDdsProbe(fiveFaces.data(), uint32_t(fiveFaces.size()), nullptr, nullptr, nullptr, nullptr), 0u);
    // The volume bit is recognized rather than refused; the caller learns of it through `kind`.
    std::vector<uint8_t> volume = CubeFile(0x200000, 1, levels);
    ASSERT_EQ(ImgDdsProbe(volume.data(), uint32_t(volume.size()), nullptr, nullptr, nullptr, &kind), 1u);
    EXPECT_EQ(kind, uint32_t(ImgDdsKindVolume));
}

// A 16 x 16 "DXT1" cube of 5 levels holds 128 + 32 + 8 + 8 + 8 = 184 bytes a face; a cut
// shortens only the last face, and every face is still read at the file's own stride.
TEST(ImgDds, TruncatedCubeReadsEachFaceAtTheFilesStride) {
    const ImgSize size{16, 16};
    constexpr uint32_t kFace = 184;
    TestLevels levels(ImgFormatDxt1, size, 5);
    std::vector<uint8_t> whole = Write(levels, 5);
    ASSERT_EQ(whole.size(), 128u + kFace);
    // The writer produced a plain file with one face. The header is turned into a cube here and
    // the data area then grown to six faces.
    Wr32(whole, 112, 0xFE00);
    whole.resize(128 + 6 * kFace);
    // Mixes the face number with the running position, so the same offset in two faces holds
    // different bytes: byte 0 is 0 in the first face and 41 + 184 = 225 in the second.
    for (uint32_t at = 0; at < 6 * kFace; ++at) whole[128 + at] = uint8_t(at / kFace * 41 + at % 251);
    const uint32_t levelStart[5] = {0, 128, 160, 168, 176};

    // The last face decides the level count. Cutting 1 to 8 bytes loses its fifth level, and 9
    // reaches into the fourth. Cutting 184 - 128 = 56 leaves exactly its 128-byte top level; one
    // byte more leaves no whole level and the file is refused.
    struct Case {
        uint32_t cut;
        uint32_t levels;  // 0: refused
    } cases[] = {{0, 5}, {1, 4}, {8, 4}, {9, 3}, {kFace - 128, 1}, {kFace - 127, 0}, {kFace, 0}, {kFace + 1, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> file(whole.begin(), whole.end() - c.cut);
        uint32_t count = 0, kind = 0;
        ImgFormat format = ImgFormatNone;
        ImgSize probed{};
        const uint32_t ok = ImgDdsProbe(file.data(), uint32_t(file.size()), &format, &probed, &count, &kind);
        ASSERT_EQ(ok, c.levels ? 1u : 0u) << "cut " << c.cut;
        if (!ok) continue;
        EXPECT_EQ(kind, uint32_t(ImgDdsKindCube));
        ASSERT_EQ(count, c.levels) << "cut " << c.cut;
        ImgImage** faces = ImgMemAllocCube(format, &probed, count);
        ASSERT_TRUE(ImgDdsReadLevels(file.data(), uint32_t(file.size()), format, &probed, count, faces));
        for (uint32_t f = 0; f < 6; ++f)
            for (uint32_t l = 0; l < count; ++l) {
                const uint32_t bytes = uint32_t(ImgCalcLevelBytes(format, &probed, l));
                // The stride stays 184 however few levels are read. With a cut of 9, three levels
                // add up to 168 bytes, and a reader stepping by that would find face 1 sixteen
                // bytes too early.
                EXPECT_EQ(std::memcmp(faces[f][l], whole.data() + 128 + f * kFace + levelStart[l], bytes), 0)
                    << "cut " << c.cut << " face " << f << " level " << l;
            }
        // More levels than the file announces is refused, never read at another stride.
        EXPECT_FALSE(ImgDdsReadLevels(file.data(), uint32_t(file.size()), format, &probed, 6, faces));
        MemFree(faces);
    }
}

TEST(ImgDds, TwentyFourBitFilesReadAsRgb888) {
    // As other tools write them: pitch, RGB flag, 24 bits, masks R 0xFF0000 G 0xFF00 B 0xFF.
    std::vector<uint8_t> file(128 + 2 * 2 * 3);
    // Flags 0x100F, then height 2, width 2 and a pitch of 6: two pixels of three bytes, with no
    // padding at the end of the row.
    const uint8_t header[] = {'D', 'D', 'S', ' ', 124, 0, 0, 0, 0x0F, 0x10, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0};
    std::memcpy(file.data(), header, sizeof header);
    const uint8_t pixelFormat[] = {32, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0,
                                   0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(file.data() + 76, pixelFormat, sizeof pixelFormat);
    file[109] = 0x10;
    for (size_t i = 128; i < file.size(); ++i) file[i] = uint8_t(i);
    ImgFormat format = ImgFormatNone;
    ImgSize size{};
    uint32_t count = 0;
    ASSERT_EQ(ImgDdsProbe(file.data(), uint32_t(file.size()), &format, &size, &count, nullptr), 1u);
    EXPECT_EQ(format, ImgFormatRgb888);
    // The header has neither the mip-count flag nor a count, and that reads as one level. A zero
    // count with the flag set is refused instead, as the broken-header cases show.
    EXPECT_EQ(count, 1u);
    // Bits per pixel that do not match the masks' format are refused, not misread.
    Wr32(file, 88, 16);
    EXPECT_EQ(ImgDdsProbe(file.data(), uint32_t(file.size()), &format, &size, &count, nullptr), 0u);
}

TEST(ImgDds, ProbeRefusesBrokenHeaders) {
    TestLevels levels(ImgFormatDxt5, {8, 8}, 4);
    const std::vector<uint8_t> good = Write(levels, 4);
    // Overwrites the 32-bit field at offset `at` of a valid file with four levels. The wrong magic
    // differs from the real one by 1 in its first byte, 0xA1003 is the full flag set without the
    // width bit 4, and 0xFFFFFFF0 would wrap if a 32-bit sum added more to it.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"magic", 0, 0x20534443},       {"header size 121", 4, 121},     {"no width flag", 8, 0xA1003},
        {"zero mip count", 28, 0},      {"zero width", 16, 0},           {"zero height", 12, 0},
        {"width past the limit", 16, 65536}, {"huge height", 12, 0xFFFFFFFF}, {"pixel format size", 76, 24},
        {"code without its flag", 80, 0}, {"unknown code", 84, 0x36545844}, {"huge header size", 4, 0xFFFFFFF0},
    };
    // The untouched file must pass first, so that each refusal below is due to the one patched
    // field.
    ASSERT_EQ(ImgDdsProbe(good.data(), uint32_t(good.size()), nullptr, nullptr, nullptr, nullptr), 1u);
    for (const Case& c : cases) {
        std::vector<uint8_t> file = good;
        Wr32(file, c.at, c.value);
        EXPECT_EQ(ImgDdsProbe(file.data(), uint32_t(file.size()), nullptr, nullptr, nullptr, nullptr), 0u) << c.what;
    }
    // One byte short of a complete header.
    EXPECT_EQ(ImgDdsProbe(good.data(), 127, nullptr, nullptr, nullptr, nullptr), 0u);
    // The 8 x 8 top level needs four blocks of 16 bytes, 64 in all, and 15 bytes are not even one
    // block.
    EXPECT_EQ(ImgDdsProbe(good.data(), 128 + 15, nullptr, nullptr, nullptr, nullptr), 0u);  // not one level
}

TEST(ImgDds, R32FFilesReadBack) {
    TestLevels levels(ImgFormatR32F, {4, 4}, 1);
    std::vector<uint8_t> file = Write(levels, 1);
    // The code field holds the plain number 114 for this format, not four letters as for "DXT1".
    EXPECT_EQ(Rd32(file, 84), 114u);
    ImgFormat format = ImgFormatNone;
    ASSERT_EQ(ImgDdsProbe(file.data(), uint32_t(file.size()), &format, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(format, ImgFormatR32F);
}

TEST(ImgDds, MutatedFilesNeverReachAFatalCheck) {
    const ImgSize size{16, 16};
    TestLevels levels(ImgFormatArgb4444, size, 5);
    std::vector<uint8_t> seed = Write(levels, 5);
    std::vector<uint8_t> cube;
    {
        TestLevels small(ImgFormatDxt1, {8, 8}, 1);
        cube = CubeFile(0xFE00, 6, small);
    }
    // The fixed seed makes each run produce the same mutations, so a failure can be repeated.
    std::mt19937 rng(53);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> file = round & 1 ? cube : seed;
        // One to six changes per round, confined to the 128 header bytes, since the header decides
        // how the rest is read.
        for (int n = rng() % 6 + 1; n > 0; --n) {
            size_t at = rng() % 128;
            // Half of the changes hit a single byte, the others a whole field. The offset is
            // rounded down to a multiple of four, 127 to 124, so the write stays inside the
            // header. Two in three field values are below 70000, close to believable sizes and
            // just beyond the width limit.
            if (rng() & 1)
                file[at] = uint8_t(rng());
            else
                Wr32(file, at & ~size_t(3), rng() % 3 ? rng() % 70000 : rng());
        }
        // About one round in four also cuts the file to a random length, which may be 0.
        file.resize(rng() % 4 ? file.size() : rng() % file.size());
        ImgFormat format = ImgFormatNone;
        ImgSize probed{};
        uint32_t count = 0, kind = 0;
        // A refusal is a fine outcome. The rule under test is that whatever the probe accepts can
        // be allocated and read with the values it returned.
        if (!ImgDdsProbe(file.data(), uint32_t(file.size()), &format, &probed, &count, &kind)) continue;
        if (kind == ImgDdsKindCube) {
            ImgImage** faces = ImgMemAllocCube(format, &probed, count);
            EXPECT_TRUE(ImgDdsReadLevels(file.data(), uint32_t(file.size()), format, &probed, count, faces));
            MemFree(faces);
        } else {
            // Plain and volume files both come this way. The full chain is allocated, which has
            // room for the probed count because the probe cuts it to the chain.
            ImgImage* image = ImgMemAlloc(format, &probed, 0, nullptr);
            EXPECT_TRUE(ImgDdsRead(file.data(), uint32_t(file.size()), format, &probed, count, image, nullptr));
            MemFree(image);
        }
    }
}

}  // namespace
