// The image services: the format table's probe order, loading by content whatever
// the name says, the writer chosen by extension, the outputs of the loaders, cube
// maps, and the conversions, scaling and mip building handed to the image library.
#include "graphics/image/grimage.h"
#include "graphics/image/grimagebloat.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "base/core/mem.h"
#include "base/file/fileseam.h"
#include "base/file/memfiles.h"
#include "graphics/diag/grlog.h"
#include "image/atex/imgatex.h"
#include "image/calc/imgcalc.h"
#include "image/dds/imgdds.h"
#include "platform/file/file.h"
#include "support/fatal.h"
#include "support/tempdir.h"

namespace {

// Saves, loads and converts small pictures and compares the results with values worked out by
// hand. Solid builds the source picture, Saved turns it into file bytes through the writer its
// name selects, and Owned frees the image however the test ends. File tests run on MemFiles,
// except for one that writes to disk in a child process. Later tests collect diagnostic lines
// through a hook and hand the loaders made-up headers to see which claimed sizes are refused.
struct Owned {
    // Starts null so that its address can be passed to a loader as the output.
    ImgImage* image = nullptr;
    ~Owned() { GrImageFree(image); }
};

std::vector<uint8_t> Bytes(const TArray<uint8_t>& a) { return {a.begin(), a.end()}; }

// A solid "ARGB 8888" image with every level filled.
ImgImage* Solid(ImgSize size, uint32_t colour) {
    // A level count of 0 asks for the full chain, which the loop below relies on when it writes
    // ImgCalcMipCount levels: three for 4 x 4.
    ImgImage* image = GrImageAlloc(ImgFormatArgb8888, &size, 0, nullptr);
    for (uint32_t n = 0; n < ImgCalcMipCount(&size); ++n) {
        auto* px = static_cast<uint32_t*>(image[n]);
        // Four bytes a pixel: level 0 of an 8 x 8 image is 256 bytes, so 64 pixels are set.
        for (uint64_t i = 0; i < ImgCalcLevelBytes(ImgFormatArgb8888, &size, n) / 4; ++i) px[i] = colour;
    }
    return image;
}

std::vector<uint8_t> Saved(const char16_t* name, ImgImage* image, ImgFormat format, ImgSize size, uint32_t levels) {
    TArray<uint8_t> out;
    // A refused save comes back as an empty vector, which is how callers tell refusal from
    // success. No palette is passed, so palettized images have to call GrImageSaveMemory
    // themselves.
    if (!GrImageSaveMemory(&out, name, image, nullptr, format, &size, levels)) return {};
    return Bytes(out);
}

TEST(GrImage, ProbeOrderOfTheFormatTable) {
    const std::u16string order[] = {u"atex", u"dds", u"bmp", u"dcx", u"pcx", u"psd", u"tga"};
    uint32_t count = 0;
    const GrImageFormatEntry* rows = GrImageFormats(&count);
    // Moves only forward through the expected names. If the table probed bmp after pcx, the search
    // for bmp would start at pcx, run off the end and trip the assertion below.
    size_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Rows without a probe take no part in loading, so their place in the table is free.
        if (!rows[i].probe) continue;
        ASSERT_TRUE(rows[i].read) << i;
        while (next < std::size(order) && order[next] != rows[i].extension) ++next;
        ASSERT_LT(next, std::size(order)) << "a probe out of order in row " << i;
    }
}

TEST(GrImage, SaveChoosesTheWriterByExtension) {
    const ImgSize size{4, 4};
    Owned solid{Solid(size, 0xFF204080)};
    // Both the DDS and the ATEX writer accept DXT1, so one image serves every row. The ARGB source
    // would not do, since the ATEX writer refuses that format.
    ImgImage* dxt = GrImageAlloc(ImgFormatDxt1, &size, 0, nullptr);
    GrImageBlt(dxt, nullptr, ImgFormatDxt1, solid.image, nullptr, ImgFormatArgb8888, &size, 0, 0);
    Owned owned{dxt};
    // The extension is the text after the last dot, compared without regard to case, and a name
    // without a dot counts as an extension itself. So "dds" and ".dds" both find the writer,
    // "a.dds.png" asks for png and is refused, and "name." leaves nothing to look up.
    struct Case {
        const char16_t* name;
        const char* magic;  // null: refused
    } cases[] = {
        {u"shot.DDS", "DDS "},   {u".dds", "DDS "},      {u"dds", "DDS "},        {u"atex", "ATEX"},
        {u"a\\b.AtTx", "ATTX"},  {u"texture", nullptr},  {u"a.dds.png", nullptr}, {u"dir.dds/file", nullptr},
        {u"name.", nullptr},     {u"", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = Saved(c.name, dxt, ImgFormatDxt1, size, 0);
        if (!c.magic) {
            EXPECT_TRUE(file.empty()) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
            continue;
        }
        ASSERT_GE(file.size(), 4u);
        EXPECT_EQ(std::memcmp(file.data(), c.magic, 4), 0) << c.magic;
    }
    // A writer's refusal is the save's result: DDS takes no "P 8".
    ImgPalette* palette = nullptr;
    Owned p8{GrImageAlloc(ImgFormatP8, &size, 1, &palette)};
    TArray<uint8_t> out;
    EXPECT_EQ(GrImageSaveMemory(&out, u"x.dds", p8.image, palette, ImgFormatP8, &size, 1), 0u);
}

TEST(GrImage, ContentDecidesNotTheName) {
    MemFiles files;
    const ImgSize size{8, 8};
    Owned solid{Solid(size, 0xFF00FF00)};
    ImgImage* dxt = GrImageAlloc(ImgFormatDxt5, &size, 0, nullptr);
    Owned owned{dxt};
    GrImageBlt(dxt, nullptr, ImgFormatDxt5, solid.image, nullptr, ImgFormatArgb8888, &size, 0, 0);
    // The names are crossed on purpose: "ground.dds" holds ATEX bytes and "sky.atex" holds DDS
    // bytes. A loader that trusted the name would fail on both.
    files.Put(u"ground.dds", Saved(u"atex", dxt, ImgFormatDxt5, size, 0));
    files.Put(u"sky.atex", Saved(u"dds", dxt, ImgFormatDxt5, size, 2));

    Owned loaded;
    ImgFormat format = 0;
    ImgSize got{};
    uint32_t mips = 0;
    ASSERT_EQ(GrImageLoadFile(u"ground.dds", &loaded.image, nullptr, &format, &got, &mips), 1u);
    EXPECT_EQ(format, ImgFormatDxt5);
    // Saved with level count 0, so the full chain of 8, 4, 2 and 1 comes back.
    EXPECT_EQ(mips, 4u);
    // ATEX gives back the same pixels, not always the same block bytes.
    Owned shown{GrImageAlloc(ImgFormatArgb8888, &size, 1, nullptr)};
    GrImageBlt(shown.image, nullptr, ImgFormatArgb8888, loaded.image, nullptr, ImgFormatDxt5, &size, 1, 0);
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(static_cast<uint32_t*>(shown.image[0])[i], 0xFF00FF00u) << i;
    // Without an image output the call only reports format, size and level count; the 2 is the
    // level count given to the save.
    ASSERT_EQ(GrImageLoadFile(u"sky.atex", nullptr, nullptr, &format, &got, &mips), 1u);
    EXPECT_EQ(mips, 2u);
    EXPECT_EQ(got.width, 8u);
    EXPECT_EQ(GrImageLoadFile(u"missing.dds", nullptr, nullptr, &format, &got, &mips), 0u);
    // The failed load resets the format, which still held "DXT5" from the load before.
    EXPECT_EQ(format, ImgFormatNone);
    // Counts over all the loads above, the failed one included: each handle and buffer must have
    // been given back.
    EXPECT_EQ(files.liveHandles, 0);
    EXPECT_EQ(files.liveBuffers, 0);
}

TEST(GrImage, SaveFileWritesOnlyWhatAWriterMade) {
    MemFiles files;
    const ImgSize size{4, 4};
    Owned solid{Solid(size, 0xFF102030)};
    EXPECT_EQ(GrImageSaveFile(u"out.dds", solid.image, nullptr, ImgFormatArgb8888, &size, 1), 1u);
    ASSERT_NE(files.Get(u"out.dds"), nullptr);
    // A 128-byte DDS header, then 4 x 4 pixels of 4 bytes.
    EXPECT_EQ(files.Get(u"out.dds")->size(), 128u + 64);
    // No writer answers to png, and the save must not leave even an empty file behind.
    EXPECT_EQ(GrImageSaveFile(u"out.png", solid.image, nullptr, ImgFormatArgb8888, &size, 1), 0u);
    EXPECT_EQ(files.Get(u"out.png"), nullptr);
    // Here a writer is found but refuses the pixel format; the outcome must be the same as for an
    // unknown extension.
    EXPECT_EQ(GrImageSaveFile(u"out.atex", solid.image, nullptr, ImgFormatArgb8888, &size, 1), 0u);
    EXPECT_EQ(files.Get(u"out.atex"), nullptr);
}

// Through the real file layer: a save whose write the system refuses (past the
// process's file size limit, in a child process) gives 0, one that fits gives 1.
int SaveUnderAFileSizeLimit() {
    signal(SIGXFSZ, SIG_IGN);  // the refused write fails with EFBIG instead
    TempDir folder;
    FileInstallSeam();
    const ImgSize small{4, 4}, large{64, 64};
    Owned a{Solid(small, 0xFF102030)}, b{Solid(large, 0xFF102030)};
    // The limit lies between the two files: the small one needs 128 + 64 = 192 bytes, the large
    // one 128 + 64 * 64 * 4 = 16512.
    const rlimit limit{4096, 4096};
    // The limit holds for the whole process, and the hard limit is lowered with it, so an ordinary
    // process cannot raise it again. That is why this runs in a child.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    // Builds the path form the file layer takes, with backslashes. Each char is widened on its
    // own, which is right for ASCII paths only.
    auto wide = [&](const char* name) {
        std::u16string out;
        for (char c : folder.Native(name)) out += c == '/' ? u'\\' : char16_t(c);
        return out;
    };
    if (GrImageSaveFile(wide("small.dds").c_str(), a.image, nullptr, ImgFormatArgb8888, &small, 1) != 1) return 2;
    if (GrImageSaveFile(wide("large.dds").c_str(), b.image, nullptr, ImgFormatArgb8888, &large, 1) != 0) return 3;
    FileSeamInstall(nullptr);
    // Waits for the files to be closed before the size on disk is read.
    ExeFileWaitClosed(nullptr);
    return ReadWholeFile(folder.Native("small.dds")).size() == 128 + 64 ? 0 : 4;
}

TEST(GrImage, SaveFileReportsAWriteTheSystemRefused) {
    // This style starts the test program afresh for the child instead of carrying on from a fork,
    // which matters when the parent may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _exit ends the child without running exit handlers or static destructors.
    EXPECT_EXIT(_exit(SaveUnderAFileSizeLimit()), testing::ExitedWithCode(0), "");
}

TEST(GrImage, LoaderOutputs) {
    uint8_t junk[64] = {1, 2, 3};
    // The outputs start with values no failed load should leave, a non-null pointer and nines, so
    // the zeros checked below prove that the loader wrote them.
    ImgImage* image = reinterpret_cast<ImgImage*>(1);
    ImgFormat format = 0;
    ImgSize size{9, 9};
    uint32_t mips = 9;
    EXPECT_EQ(GrImageLoadMemory(sizeof junk, junk, &image, nullptr, &format, &size, &mips), 0u);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(format, ImgFormatNone);
    EXPECT_EQ(size.width, 0u);
    EXPECT_EQ(mips, 0u);
    EXPECT_EQ(GrImageLoadMemory(0, junk, nullptr, nullptr, &format, nullptr, nullptr), 0u);
    ImgPalette* palette = nullptr;
    // A palette means nothing without its image, so asking for the palette alone is fatal rather
    // than a plain 0.
    EXPECT_FATAL(GrImageLoadMemory(sizeof junk, junk, nullptr, &palette, nullptr, nullptr, nullptr), nullptr);
}

TEST(GrImage, CubeMaps) {
    const ImgSize size{4, 4};
    Owned solid{Solid(size, 0xFF445566)};
    std::vector<uint8_t> file = Saved(u"dds", solid.image, ImgFormatArgb8888, size, 1);
    // Six faces, each a shade apart, and the cube bits.
    file[112 + 1] = 0xFE;
    // Copied before the loop appends to the file, so it holds the first face alone.
    std::vector<uint8_t> face(file.begin() + 128, file.end());
    for (int f = 1; f < 6; ++f) {
        // Pixels are stored blue first, so every fourth byte is blue. Face f gets 0x66 + f, which
        // makes face 5 read 0xFF44556B.
        for (size_t i = 0; i < face.size(); i += 4) face[i] = uint8_t(0x66 + f);
        file.insert(file.end(), face.begin(), face.end());
    }
    ImgImage** cube = nullptr;
    ImgFormat format = 0;
    uint32_t mips = 0;
    ASSERT_EQ(GrImageLoadCubeMemory(uint32_t(file.size()), file.data(), &cube, &format, nullptr, &mips), 1u);
    EXPECT_EQ(static_cast<uint32_t*>(cube[5][0])[3], 0xFF44556Bu);
    // The cube is given back with MemFree, not with GrImageFree.
    MemFree(cube);
    // The plain loader shows the first face.
    Owned plain;
    ASSERT_EQ(GrImageLoadMemory(uint32_t(file.size()), file.data(), &plain.image, nullptr, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(static_cast<uint32_t*>(plain.image[0])[0], 0xFF445566u);
    // A plain file is no cube.
    std::vector<uint8_t> flat = Saved(u"dds", solid.image, ImgFormatArgb8888, size, 1);
    EXPECT_EQ(GrImageLoadCubeMemory(uint32_t(flat.size()), flat.data(), &cube, &format, nullptr, &mips), 0u);
    // The pointer still held the freed cube, so the refusal has to overwrite it with null.
    EXPECT_EQ(cube, nullptr);
    EXPECT_EQ(format, ImgFormatNone);
}

TEST(GrImage, ScaleAndMipsGoThroughArgb) {
    const ImgSize big{8, 8}, small{2, 2};
    // Scaling between "RGB 565" levels converts on both sides.
    std::vector<uint16_t> src(64, 0xF800), dst(4, 0);
    GrImageScale(dst.data(), nullptr, ImgFormatRgb565, &small, src.data(), nullptr, ImgFormatRgb565, &big, 1.0f);
    for (uint16_t v : dst) EXPECT_EQ(v, 0xF800);

    ImgImage* image = GrImageAlloc(ImgFormatRgb565, &big, 0, nullptr);
    Owned owned{image};
    // Level 0 gets pixels of 0x1F1F and the smaller levels stay 0, so a level that was built can
    // be told from one left alone.
    for (uint32_t n = 0; n < 4; ++n) std::memset(image[n], n == 0 ? 0x1F : 0, ImgCalcLevelBytes(ImgFormatRgb565, &big, n));
    GrImageBuildMips(image, nullptr, ImgFormatRgb565, &big, 4, 0, 1.0f);  // first level at the limit: nothing
    EXPECT_EQ(static_cast<uint16_t*>(image[1])[0], 0);
    // Starts at level 1 and fills levels 1 to 3 from the picture in level 0.
    GrImageBuildMips(image, nullptr, ImgFormatRgb565, &big, 1, 0, 1.0f);
    for (uint32_t n = 1; n < 4; ++n) EXPECT_EQ(static_cast<uint16_t*>(image[n])[0], 0x1F1F) << n;
    // Level 0 has no larger level to be built from.
    EXPECT_FATAL(GrImageBuildMips(image, nullptr, ImgFormatRgb565, &big, 0, 0, 1.0f), nullptr);
}

TEST(GrImage, DepalettizeReplacesTheImage) {
    const ImgSize size{4, 4};
    ImgPalette* palette = nullptr;
    ImgImage* image = GrImageAlloc(ImgFormatP8, &size, 0, &palette);
    ASSERT_NE(palette, nullptr);
    for (uint32_t n = 0; n < 3; ++n) std::memset(image[n], 7, ImgCalcLevelBytes(ImgFormatP8, &size, n));
    // The alpha of 0x80 shows that the entry's alpha is carried over and not replaced by opaque.
    palette->entries[7] = 0x80123456;
    // Takes the address of the pointer because the image is replaced by a new one. The Owned below
    // is therefore created only afterwards; made earlier, it would free the old pointer.
    Depalettize(&image, palette, ImgFormatArgb8888, &size, 3);
    Owned owned{image};
    for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(static_cast<uint32_t*>(image[n])[0], 0x80123456u);
    // "P 8" as the target, with no palette given, is fatal.
    EXPECT_FATAL(GrImageBlt(image, nullptr, ImgFormatP8, image, nullptr, ImgFormatArgb8888, &size, 1, 0), nullptr);
}

}  // namespace

namespace {

// The hook is a plain function with no context argument, so the lines have to be kept in a static
// list. It is shared by the whole program, and the test clears it before use.
std::vector<std::u16string>& Reports() {
    static std::vector<std::u16string> reports;
    return reports;
}
void Keep(const char*, uint32_t, const char16_t* text) { Reports().emplace_back(text); }

// The rectangle form writes the source rectangle at the target point and nothing
// else; its block rule follows the target format (the x = 2 / x = 4 case of DXT1).
TEST(GrImage, RectangleFormConvertsTheRectangleAtThePoint) {
    const ImgSize srcSize{8, 8}, dstSize{16, 16};
    Owned src{Solid(srcSize, 0xFFFF0000u)};
    Owned dst{GrImageAlloc(ImgFormatRgb565, &dstSize, 1, nullptr)};
    // A zeroed target makes any pixel written outside the rectangle visible.
    std::memset(dst.image[0], 0, 16 * 16 * 2);
    const ImgRect rect{0, 0, 4, 4};
    GrImageBlt(dst.image, nullptr, ImgFormatRgb565, ImgPoint{4, 8}, &dstSize, src.image, nullptr, ImgFormatArgb8888,
               &rect, &srcSize, 1, 0);
    const auto* px = static_cast<const uint16_t*>(dst.image[0]);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            // The 4 x 4 source placed at (4, 8) covers x 4 to 7 and y 8 to 11.
            const bool inside = x >= 4 && x < 8 && y >= 8 && y < 12;
            ASSERT_EQ(px[y * 16 + x], inside ? 0xF800 : 0) << x << "," << y;
        }

    Owned dxt{GrImageAlloc(ImgFormatDxt1, &dstSize, 1, nullptr)};
    GrImageBlt(dxt.image, nullptr, ImgFormatDxt1, ImgPoint{4, 0}, &dstSize, src.image, nullptr, ImgFormatArgb8888,
               &rect, &srcSize, 1, 0);
    // DXT1 stores blocks of 4 x 4 pixels, so x = 2 would split a block while x = 4 starts one.
    EXPECT_FATAL(GrImageBlt(dxt.image, nullptr, ImgFormatDxt1, ImgPoint{2, 0}, &dstSize, src.image, nullptr,
                            ImgFormatArgb8888, &rect, &srcSize, 1, 0),
                 nullptr);
    // The 4 x 4 rectangle would fit, but a width of 12, no power of two, is refused even for a
    // format without blocks.
    const ImgSize odd{12, 16};
    EXPECT_FATAL(GrImageBlt(dst.image, nullptr, ImgFormatRgb565, ImgPoint{0, 0}, &odd, src.image, nullptr,
                            ImgFormatArgb8888, &rect, &srcSize, 1, 0),
                 nullptr);
}

// A conversion that needs two passes still happens and is reported to the
// diagnostic hook with the caller's name and the flags; a direct one is not.
TEST(GrImage, ConversionsWithoutADirectBlitterAreReported) {
    Reports().clear();
    GrSetDiagnosticHook(&Keep);
    const ImgSize size{8, 4};
    // Left unfilled: only the reports are compared, not the pixels.
    Owned src{GrImageAlloc(ImgFormatAl88, &size, 0, nullptr)};
    Owned dst{GrImageAlloc(ImgFormatRgb565, &size, 0, nullptr)};
    GrImageBlt(dst.image, nullptr, ImgFormatRgb565, src.image, nullptr, ImgFormatAl88, &size, 0, 0);
    Owned argb{Solid(size, 0xFF00FF00u)};
    // The direct conversion; its absence from the expected list is the check.
    GrImageBlt(dst.image, nullptr, ImgFormatRgb565, argb.image, nullptr, ImgFormatArgb8888, &size, 0, 0);
    GrLogNoDirectBlitter(__FILE__, __LINE__, u"Depalettize()", ImgFormatP8, ImgFormatDxt5, 1 | 2 | 4);
    // Removed so that later conversions in the program are not recorded; the call that follows
    // must also cope with having no hook.
    GrSetDiagnosticHook(nullptr);
    GrLogNoDirectBlitter(__FILE__, __LINE__, u"GrImageBlt()", ImgFormatP8, ImgFormatDxt5, 0);  // nobody listens
    const std::u16string from = u": No direct blitter for conversion from ";
    EXPECT_EQ(Reports(), (std::vector<std::u16string>{
                             u"GrImageBlt()" + from + ImgFmtName(ImgFormatAl88) + u" to " + ImgFmtName(ImgFormatRgb565),
                             u"Depalettize()" + from + ImgFmtName(ImgFormatP8) + u" to " + ImgFmtName(ImgFormatDxt5) +
                                 u" (blending) (preserve rgb) (preserve alpha)"}));
}

}  // namespace

namespace {

// An "ATEX" "DXT1" header claiming side x side, then one level chunk of `payload` bytes
// of mode-coded zeros.
std::vector<uint8_t> BoundsAtex(uint32_t side, uint32_t payload) {
    // 12 bytes of file header, 8 of chunk header, then the payload.
    std::vector<uint8_t> f(12 + 8 + payload, 0);
    std::memcpy(f.data(), "ATEXDXT1", 8);
    // Width and height are 16-bit little-endian: 16384 is 0x4000 and is stored as 00 40.
    f[8] = uint8_t(side), f[9] = uint8_t(side >> 8), f[10] = uint8_t(side), f[11] = uint8_t(side >> 8);
    // The chunk size includes its own 8-byte header.
    const uint32_t chunk = 8 + payload, flags = 1;
    std::memcpy(&f[12], &chunk, 4);
    std::memcpy(&f[16], &flags, 4);
    return f;
}

// An 80-byte RGB "PSD" claiming width x height, its data packed.
std::vector<uint8_t> BoundsPsd(uint32_t width, uint32_t height) {
    std::vector<uint8_t> f(80, 0);
    std::memcpy(f.data(), "8BPS", 4);
    f[5] = 1;                    // version
    f[13] = 3;                   // channels
    for (int i = 0; i < 4; ++i) {
        // "PSD" fields are big-endian, with the height ahead of the width: 8192 is stored as 00 00
        // 20 00.
        f[14 + i] = uint8_t(height >> (24 - 8 * i));
        f[18 + i] = uint8_t(width >> (24 - 8 * i));
    }
    f[23] = 8;                   // bits per channel
    f[25] = 3;                   // RGB
    f[39] = 1;                   // three empty sections, then compression 1 (packed)
    return f;
}

}  // namespace

// Files a few bytes long claiming images of hundreds of megabytes are refused before
// anything is decoded: the size against the bytes the file holds, or against the cap
// on decoded images.
TEST(GrImageBounds, SmallFilesClaimingHugeImagesAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool probed;  // the size passes the bytes-present check; the decoded cap refuses it
    } cases[] = {
        {"24-byte ATEX claiming 16384 x 16384", BoundsAtex(16384, 4), false},
        {"ATEX claiming 32768 x 32768 with room for its runs", BoundsAtex(32768, 1u << 21), true},
        {"80-byte PSD claiming 16384 x 8192", BoundsPsd(16384, 8192), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImgSize size{};
        // With no image output only the header is judged, so a claim backed by enough bytes still
        // gets 1 here.
        EXPECT_EQ(GrImageLoadMemory(uint32_t(c.bytes.size()), c.bytes.data(), nullptr, nullptr, nullptr, &size,
                                    nullptr),
                  c.probed ? 1u : 0u);
        ImgImage* image = nullptr;
        // Asking for the pixels must fail in every case, including the one that just passed, and
        // leave the pointer null.
        EXPECT_EQ(GrImageLoadMemory(uint32_t(c.bytes.size()), c.bytes.data(), &image, nullptr, nullptr, nullptr,
                                    nullptr),
                  0u);
        EXPECT_EQ(image, nullptr);
        TArray<uint8_t> out;
        // The expansion job reads the same bytes and must refuse them too, with nothing left in
        // the output.
        EXPECT_EQ(GrImageBloatAtex(uint32_t(c.bytes.size()), c.bytes.data(), &out, nullptr), 0u);
        EXPECT_EQ(out.Count(), 0u);
    }
}

// A real 4096 x 4096 block-compressed texture stays within the cap and loads, as
// "DDS" and as "ATEX".
TEST(GrImageBounds, A4096SquareDxtStillLoads) {
    const ImgSize size{4096, 4096};
    ImgImage* dxt = GrImageAlloc(ImgFormatDxt5, &size, 0, nullptr);
    // Each level gets its own byte value, 0x40 for level 0, 0x41 for level 1, so a level taken for
    // another would not match.
    for (uint32_t n = 0; n < ImgCalcMipCount(&size); ++n)
        std::memset(dxt[n], int(0x40 + n), size_t(ImgCalcLevelBytes(ImgFormatDxt5, &size, n)));
    for (const char16_t* kind : {u"dds", u"atex"}) {
        TArray<uint8_t> file;
        ASSERT_EQ(GrImageSaveMemory(&file, kind, dxt, nullptr, ImgFormatDxt5, &size, 0), 1u);
        Owned loaded;
        ImgFormat format = ImgFormatNone;
        ImgSize got{};
        uint32_t mips = 0;
        ASSERT_EQ(GrImageLoadMemory(file.Count(), file.Data(), &loaded.image, nullptr, &format, &got, &mips), 1u);
        EXPECT_EQ(format, ImgFormatDxt5);
        EXPECT_EQ(got.width, 4096u);
        // 4096 is 2 to the 12th, which makes 13 levels down to 1 x 1.
        EXPECT_EQ(mips, 13u);
        // ATEX may recode blocks, but the uniform fill of level 0 comes back byte for byte from
        // both kinds.
        EXPECT_EQ(std::memcmp(loaded.image[0], dxt[0], size_t(ImgCalcLevelBytes(ImgFormatDxt5, &size, 0))), 0);
    }
    GrImageFree(dxt);
}
