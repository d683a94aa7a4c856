// 2D textures: the file cache and its streaming, pixel operations held back by the
// frame budget or by their data, and what the back ends receive when pixels change.
#include "graphics/texture/grtex2d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "graphics/id/gridsets.h"
#include "graphics/image/grimage.h"
#include "graphics/support/gfxtest.h"
#include "support/loglines.h"
#include "support/fileidname.h"

namespace {

// In-memory texture files; a file that has not arrived is opened but not ready.
struct MemFile {
    std::vector<uint8_t> bytes;
    bool arrived = true;
};
struct MemTexFiles {
    std::map<std::u16string, MemFile> files;
    int opens = 0, reads = 0, live = 0;
};
// The callbacks below are captureless lambdas used as plain function pointers, so they reach the
// running test's files through this pointer, which is set from SetUp to TearDown.
MemTexFiles* g_files = nullptr;

const GrTexFileOps kMemOps = {
    [](const char16_t* name) -> void* {
        auto it = g_files->files.find(name);
        if (it == g_files->files.end()) return nullptr;
        ++g_files->opens;
        ++g_files->live;
        // The handle is the value inside the map node: assigning to the entry later keeps it
        // valid, erasing the entry does not, so a test may erase only after closing.
        return &it->second;
    },
    [](void* file) { return static_cast<MemFile*>(file)->arrived; },
    [](void* file, uint32_t* size) -> const void* {
        ++g_files->reads;
        auto* f = static_cast<MemFile*>(file);
        *size = static_cast<uint32_t>(f->bytes.size());
        return f->bytes.data();
    },
    [](void*, const void*) {},
    [](void*) { --g_files->live; },
    [](uint32_t, uint32_t) { return false; },
};

// Builds a whole DDS file in memory with the pixels of each level set to fill. The size sum takes
// four bytes per pixel, so format must be a 32-bit one.
std::vector<uint8_t> DdsFile(ImgFormat format, uint32_t side, uint32_t levels, uint8_t fill) {
    const ImgSize size{side, side};
    ImgImage* image = GrImageAlloc(format, &size, levels, nullptr);
    for (uint32_t n = 0; n < levels; ++n) {
        const ImgSize l{std::max(side >> n, 1u), std::max(side >> n, 1u)};
        memset(image[n], fill, l.width * l.height * 4);
    }
    TArray<uint8_t> out;
    EXPECT_TRUE(GrImageSaveMemory(&out, u"t.dds", image, nullptr, format, &size, levels));
    GrImageFree(image);
    return {out.Data(), out.Data() + out.Count()};
}

class GrTex2dTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        g_files = &files;
        GrTextureSetFileOps(&kMemOps);
        // With this budget sixty colour adjustments of an 8 x 8 chain fit in one frame, which the
        // adjustment test counts on.
        GrTextureSetBudget(1);
        Frame();
    }
    void TearDown() override {
        // Handles close before the live check and before the callbacks go, because closing a
        // texture can still reach the close callback, which uses g_files.
        for (HGrTexture t : open) HandleClose(t);
        EXPECT_EQ(files.live, 0);
        GrTextureSetFileOps(nullptr);
        g_files = nullptr;
        GfxTest::TearDown();
    }
    // Leaves the closing to TearDown; a test that closes a handle itself must not pass it here, or
    // it would be closed twice.
    HGrTexture Keep(HGrTexture t) {
        open.push_back(t);
        return t;
    }
    // One frame step: the budget is renewed first, so that the upkeep has something to spend on
    // waiting operations.
    static void Frame() {
        GrTextureResetBudget();
        GrTextureUpkeep();
    }
    // Makes a texture from memory with its levels set to fill. GrTexFlagHandOver gives the image
    // to the texture, so unlike in DdsFile nothing is freed here.
    HGrTexture Filled(ImgFormat format, uint32_t side, uint32_t levels, uint32_t flags, uint8_t fill) {
        const ImgSize size{side, side};
        ImgImage* image = ImgMemAlloc(format, &size, levels, nullptr);
        for (uint32_t n = 0; n < levels; ++n) {
            const ImgSize l{std::max(side >> n, 1u), std::max(side >> n, 1u)};
            memset(image[n], fill, (size_t{l.width} * l.height * ImgFmtBitsPerPixel(format) + 7) / 8);
        }
        return Keep(GrTextureCreate(image, format, &size, levels, flags | GrTexFlagHandOver | GrTexFlagLevelCount));
    }
    static CIGrTextureData* Data(HGrTexture t) { return GrTextureFromHandle(t)->data; }

    MemTexFiles files;
    std::vector<HGrTexture> open;
};

// Plain opens of one file return the same object; modifiable ones get an object each over common
// data until one is changed. A file opened with a single level is different data from its full
// chain, so those two share neither.
TEST_F(GrTex2dTest, OpensShareDataByNameCaseAndLevelMode) {
    files.files[u"Art/Stone.dds"] = {DdsFile(ImgFormatArgb8888, 8, 4, 0x40)};
    struct Case {
        const char* name;
        const char16_t* second;
        uint32_t firstFlags, secondFlags;
        bool sameObject, sameData;
    } cases[] = {
        {"letter case only", u"ART/stone.DDS", 0, 0, true, true},
        {"both modifiable", u"art/stone.dds", 0x40, 0x40, false, true},
        {"single level and chain", u"Art/Stone.dds", 0x20, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrTexture a = GrTextureOpen(u"Art/Stone.dds", c.firstFlags);
        HGrTexture b = GrTextureOpen(c.second, c.secondFlags);
        EXPECT_EQ(GrTextureFromHandle(a) == GrTextureFromHandle(b), c.sameObject);
        EXPECT_EQ(Data(a) == Data(b), c.sameData);
        // Known length: decoded inside the open.
        EXPECT_EQ(GrTextureInspect(a).loaded, 1u);
        EXPECT_EQ(GrTextureInspect(a).size.width, 8u);
        HandleClose(a);
        HandleClose(b);
    }
}

TEST_F(GrTex2dTest, FirstModificationOfSharedFileDataMakesACopy) {
    files.files[u"a.dds"] = {DdsFile(ImgFormatArgb8888, 8, 4, 0x40)};
    HGrTexture a = Keep(GrTextureOpen(u"a.dds", 0x40));
    HGrTexture b = Keep(GrTextureOpen(u"a.dds", 0x40));
    CIGrTextureData* shared = Data(a);
    GrTextureAdjustColor(b, 0.25f, 1, 0, 1, 1);
    EXPECT_EQ(Data(a), shared);
    EXPECT_NE(Data(b), shared);
    EXPECT_EQ(static_cast<const uint8_t*>(GrTextureInspect(a).pixels[0])[0], 0x40);
    EXPECT_NE(static_cast<const uint8_t*>(GrTextureInspect(b).pixels[0])[0], 0x40);
    // The original stays what later opens of the file share.
    HGrTexture c = Keep(GrTextureOpen(u"a.dds", 0x40));
    EXPECT_EQ(Data(c), shared);
}

// Tries are counted from the texture's own open: the second case opens after 25 more frames and
// still loads at its frame 20. A file arriving at frame 15 has missed the try at 10 and is picked
// up at 20.
TEST_F(GrTex2dTest, ArchiveFilesNotArrivedAreTriedEveryTenFrames) {
    const std::u16string name = FileIdName(0x1234);
    struct Case {
        const char* name;
        bool present;  // absent: cannot be opened yet
    } cases[] = {{"length still 0", true}, {"not in the archive yet", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.files.erase(name);
        if (c.present) files.files[name] = {DdsFile(ImgFormatArgb8888, 8, 4, 0x11), false};
        LogLines log(2);
        HGrTexture t = GrTextureOpen(name.c_str(), 0);
        EXPECT_EQ(GrTextureInspect(t).loaded, 0u);
        uint32_t info[2], levels, flags;
        // The back end sees the 4 x 4 stand-in meanwhile (without forcing an archive file).
        for (int frame = 1; frame <= 25; ++frame) {
            if (frame == 15) {
                // In the first case this assigns to the entry the texture already has open, so its
                // file pointer stays valid; in the second it creates the entry.
                files.files[name] = {DdsFile(ImgFormatArgb8888, 8, 4, 0x11), true};
                files.reads = 0;
            }
            Frame();
            const bool expectLoaded = frame >= 20;
            ASSERT_EQ(GrTextureInspect(t).loaded == 1, expectLoaded) << frame;
        }
        EXPECT_EQ(files.reads, 1);
        DdiGetTextureInfo(Data(t)->Id(), info, &levels, &flags);
        EXPECT_EQ(info[0], 8u);
        // Waiting for an archive file is no error, so nothing is logged, unlike for a missing
        // plain file.
        EXPECT_TRUE(log.Take().empty());
        HandleClose(t);
    }
}

TEST_F(GrTex2dTest, ReloadableFilesDropPixelsAfterUploadAndReadThemAgain) {
    files.files[u"r.dds"] = {DdsFile(ImgFormatArgb8888, 8, 4, 0x66)};
    struct Case {
        const char* name;
        uint32_t flags;
        bool drops;
    } cases[] = {
        {"reloadable", GrTexFlagReloadable, true},
        {"reloadable but resident", GrTexFlagReloadable | GrTexFlagResident, false},
        {"plain", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.reads = 0;
        HGrTexture t = GrTextureOpen(u"r.dds", c.flags);
        const uint32_t id = Data(t)->Id();
        // Reports the upload as finished: a reloadable texture drops its pixels now unless it is
        // also resident.
        DdiTextureDataDone(id);
        EXPECT_EQ(GrTextureInspect(t).pixels == nullptr, c.drops);
        uint32_t size[2], levels, flags;
        // Asking for the description brings dropped pixels back at the cost of a second read: one
        // at the open and one here.
        DdiGetTextureInfo(id, size, &levels, &flags);
        EXPECT_EQ(size[0], 8u);
        EXPECT_EQ(levels, 4u);
        EXPECT_NE(GrTextureInspect(t).pixels, nullptr);
        EXPECT_EQ(files.reads, c.drops ? 2 : 1);
        // The last handle takes the data with it, so the next case's open reads the file again and
        // its count starts at one.
        HandleClose(t);
    }
}

TEST_F(GrTex2dTest, BadFilesLogAndShowTheFailureTexture) {
    struct Case {
        const char* name;
        std::u16string file;
        std::vector<uint8_t> bytes;
        bool exists;
        std::string message;
    } cases[] = {
        {"missing plain file", u"gone.dds", {}, false, "Texture 'gone.dds' file not found"},
        {"undecodable", u"junk.dds", {1, 2, 3, 4, 5, 6, 7, 8, 9}, true, "Texture 'junk.dds' format unrecognized"},
        {"too small", u"small.dds", DdsFile(ImgFormatArgb8888, 2, 1, 0), true,
         "Texture 'small.dds' dimensions too small"},
        {"archive id shown as number", FileIdName(0x4321), {9, 9, 9}, true,
         "Texture '0x004321' format unrecognized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing file is left out of the map, so its open returns null; the others open and
        // fail later, on their content.
        if (c.exists) files.files[c.file] = {c.bytes};
        LogLines log(2);
        HGrTexture t = GrTextureOpen(c.file.c_str(), 0);
        // Exactly one message per failed open; an archive name is written as its number, padded to
        // six hexadecimal digits.
        EXPECT_EQ(log.Take(), std::vector<std::string>{c.message});
        const GrTextureState s = GrTextureInspect(t);
        EXPECT_EQ(s.enabled, 0u);
        EXPECT_EQ(s.format, ImgFormatDxt1);
        // A failed open still yields a usable handle: it shows one 4 x 4 DXT1 block, 8 bytes, all
        // 0xFF.
        ASSERT_NE(s.pixels, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(s.pixels[0]),
                                       static_cast<const uint8_t*>(s.pixels[0]) + 8),
                  std::vector<uint8_t>(8, 0xFF));
        // Operations on it do nothing.
        HandleClose(t);
    }
}

TEST_F(GrTex2dTest, SixtyAdjustmentsRunAtOnceTheRestWaitInOrder) {
    HGrTexture t = Filled(ImgFormatArgb8888, 8, 4, GrTexFlagModifiable, 0x80);
    // These arguments leave the colour unchanged but are still charged to the budget, so the loop
    // uses up the frame while the bytes stay at 0x80.
    for (int n = 0; n < 60; ++n) GrTextureAdjustColor(t, 0, 1, 0, 1, 1);
    EXPECT_EQ(GrTextureInspect(t).pending, 0u);
    GrTextureAdjustColor(t, 0.25f, 1, 0, 1, 1);  // the 61st waits
    GrTextureRemoveLevel(t, 1);                   // and what comes after it
    GrTextureState s = GrTextureInspect(t);
    // The removal must not overtake the waiting adjustment, so both are pending and the chain
    // still has its four levels.
    EXPECT_EQ(s.pending, 2u);
    EXPECT_EQ(s.levelCount, 4u);
    EXPECT_EQ(static_cast<const uint8_t*>(s.pixels[1])[0], 0x80);
    GrTextureUpkeep();  // same frame: the budget is still spent
    EXPECT_EQ(GrTextureInspect(t).pending, 2u);
    Frame();
    s = GrTextureInspect(t);
    EXPECT_EQ(s.pending, 0u);
    EXPECT_EQ(s.levelCount, 3u);
    // Level 1 was adjusted before it became level 0.
    EXPECT_GT(static_cast<const uint8_t*>(s.pixels[0])[0], 0x80);
}

// Removing a level drops the largest and makes the next one the base: 8 x 8 with four levels
// becomes 4 x 4 with three. A 4 x 4 DXT1 base is already a single block, so the call logs and
// changes nothing although smaller levels exist.
TEST_F(GrTex2dTest, RemovingLevelsStopsAtTheBlock) {
    struct Case {
        const char* name;
        ImgFormat format;
        uint32_t side, levels;
        uint32_t sideAfter, levelsAfter;
        int messages;
    } cases[] = {
        {"one DXT1 block", ImgFormatDxt1, 4, 3, 4, 3, 1},
        {"8 x 8 with four levels", ImgFormatArgb8888, 8, 4, 4, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrTexture t = Filled(c.format, c.side, c.levels, GrTexFlagModifiable, 0x33);
        LogLines log(2);
        GrTextureRemoveLevel(t, 1);
        EXPECT_EQ(log.Count("ProcessRemoveLevel(): Attempted to remove last level"), c.messages);
        const GrTextureState s = GrTextureInspect(t);
        EXPECT_EQ(s.size.width, c.sideAfter);
        EXPECT_EQ(s.levelCount, c.levelsAfter);
    }
}

// A rectangle is cut to what source and target have. Starting at column 9 of an 8 wide source, or
// landing at column 16 of a 16 wide target, leaves nothing to copy: that is logged and the target
// keeps its 0x11. An end of 0xFFFFFFFF is simply cut to the source's 8.
TEST_F(GrTex2dTest, CopiesClampTheirRectangle) {
    HGrTexture src = Filled(ImgFormatArgb8888, 8, 1, GrTexFlagSingleLevel, 0x77);
    struct Case {
        const char* name;
        ImgRect rect;
        ImgPoint at;
        std::string message;
        uint8_t pixel00;
    } cases[] = {
        {"starts right of the source", {9, 0, 12, 4}, {0, 0}, "ProcessBlt(): Rectangle entirely outside bounds", 0x11},
        {"point past the target", {0, 0, 4, 4}, {16, 0}, "ProcessBlt(): Rectangle entirely outside bounds", 0x11},
        {"whole source at the corner", {0, 0, 0xFFFFFFFF, 0xFFFFFFFF}, {0, 0}, "", 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrTexture dst = Filled(ImgFormatArgb8888, 16, 1, GrTexFlagModifiable | GrTexFlagSingleLevel, 0x11);
        LogLines log(2);
        GrTextureCopyRect(dst, c.at, src, &c.rect, 0, 0);
        const std::vector<std::string> lines = log.Take();
        EXPECT_EQ(lines, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        EXPECT_EQ(static_cast<const uint8_t*>(GrTextureInspect(dst).pixels[0])[0], c.pixel00);
    }
}

TEST_F(GrTex2dTest, CursorMustBeThirtyTwoSquare) {
    LogLines log(2);
    HGrTexture t = Filled(ImgFormatArgb8888, 16, 1, GrTexFlagCursor, 0);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Cursor dimensions must be 32x32"});
    EXPECT_EQ(GrTextureInspect(t).pixels, nullptr);
    HGrTexture ok = Filled(ImgFormatArgb8888, 32, 1, GrTexFlagCursor, 0);
    EXPECT_NE(GrTextureInspect(ok).pixels, nullptr);
    EXPECT_TRUE(log.Take().empty());
}

// A partial change is sent as a rectangle and a change of the whole texture as a release; either
// goes only to devices marked as holding the texture, so each round expects two blocks from three
// devices.
TEST_F(GrTex2dTest, BackEndsHearOfReleasesAndUnitedDirtyRectangles) {
    HGrDevice h1 = Device(), h2 = Device(), h3 = Device();
    HGrTexture src = Filled(ImgFormatArgb8888, 4, 1, GrTexFlagSingleLevel, 0x77);
    HGrTexture dst = Filled(ImgFormatArgb8888, 16, 1, GrTexFlagModifiable | GrTexFlagSingleLevel, 0x11);
    const uint32_t id = Data(dst)->Id();
    uint32_t size[2], levels, flags;
    DdiGetTextureInfo(id, size, &levels, &flags);  // the back end has the current content
    for (HGrDevice h : {h1, h2}) DdiMarkResident(Dev(h)->Id(), GrIdTypeTexture, id);
    Take();
    const ImgRect all{0, 0, 4, 4};
    GrTextureCopyRect(dst, {0, 0}, src, &all, 0, 0);
    // The copies cover (0,0) to (4,4) and (8,4) to (12,8); the back end gets the enclosing (0,0)
    // to (12,8), including the area between them.
    GrTextureCopyRect(dst, {8, 4}, src, &all, 0, 0);
    for (HGrDevice h : {h1, h2, h3}) GrDevSubmit(h);
    const std::vector<RecBlock> blocks = Take();
    ASSERT_EQ(blocks.size(), 2u);
    // The first word is the block's length: seven words make 28 bytes, 0x1c. The last four are
    // left, top, right and bottom.
    for (const RecBlock& b : blocks)
        EXPECT_EQ(b.bytes, RecHex("1c000000 22000000") + RecLe(id) + RecHex("00000000 00000000 0c000000 08000000"));
    // A change of the whole texture releases it on every holding device instead.
    GrTextureRemoveLevel(dst, 1);  // a single level: nothing changes
    for (HGrDevice h : {h1, h2, h3}) GrDevSubmit(h);
    EXPECT_TRUE(Take().empty());
    HGrTexture chain = Filled(ImgFormatArgb8888, 8, 4, GrTexFlagModifiable, 0x22);
    const uint32_t chainId = Data(chain)->Id();
    DdiGetTextureInfo(chainId, size, &levels, &flags);
    for (HGrDevice h : {h1, h3}) DdiMarkResident(Dev(h)->Id(), GrIdTypeTexture, chainId);
    GrTextureRemoveLevel(chain, 1);
    for (HGrDevice h : {h1, h2, h3}) GrDevSubmitDevice(Dev(h));
    const std::vector<RecBlock> released = Take();
    ASSERT_EQ(released.size(), 2u);
    for (const RecBlock& b : released) EXPECT_EQ(b.bytes, RecHex("10000000 1c000000 0b000000") + RecLe(chainId));
}

TEST_F(GrTex2dTest, BackEndBltOfATextureWithoutPixelsWritesTheFailureBlock) {
    const ImgSize size{8, 8};
    HGrTexture t = Keep(GrTextureCreateEmpty(ImgFormatArgb8888, &size, 0, 0));
    const uint32_t id = Data(t)->Id();
    uint32_t info[2], levels, flags;
    DdiGetTextureInfo(id, info, &levels, &flags);
    EXPECT_EQ(info[0], 4u);
    EXPECT_EQ(levels, 1u);
    uint32_t format = 0, bits = 0;
    DdiGetTextureLevelFormat(id, 0, &format, &bits);
    EXPECT_EQ(format, ImgFormatDxt1);
    uint8_t out[8] = {};
    // The 8 is the bytes per row of blocks: a 4 x 4 DXT1 image is a single block of 8 bytes, so
    // out is filled exactly.
    DdiTextureBlt(id, out, ImgFormatDxt1, 8, 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(8, 0xFF));
    // The first blit into it gives it pixels of its own.
    HGrTexture src = Filled(ImgFormatArgb8888, 8, 4, 0, 0x55);
    GrTextureCopy(t, {0, 0}, src, 0);
    EXPECT_NE(GrTextureInspect(t).pixels, nullptr);
    uint32_t pixel[64] = {};
    // Now the texture's own size counts: 8 pixels of 4 bytes give the row of 32, and 8 rows fill
    // the array.
    DdiTextureBlt(id, pixel, ImgFormatArgb8888, 32, 0);
    EXPECT_EQ(pixel[0], 0x55555555u);
}

// A copy from a file texture not yet read waits in both queues; asking the target for
// its data reads the source, whose arrival runs the copy from the source's side: the
// target's run must not run (or free) it a second time.
TEST_F(GrTex2dTest, ACopyWaitingForItsSourceRunsOnceWhenTheTargetIsAskedFor) {
    files.files[u"late.dds"] = {DdsFile(ImgFormatArgb8888, 8, 1, 0x5A), false};
    HGrTexture src = Keep(GrTextureOpen(u"late.dds", 0));
    // The copy below waits only if its source is still unread; without that the test would not
    // exercise the two queues.
    ASSERT_EQ(GrTextureInspect(src).loaded, 0u);
    const ImgSize size{8, 8};
    HGrTexture t = Keep(GrTextureCreateEmpty(ImgFormatArgb8888, &size, 0, GrTexFlagModifiable));
    GrTextureCopy(t, {0, 0}, src, 0);
    // No Frame follows, so it is the request for the target's description that has to trigger the
    // read.
    files.files[u"late.dds"].arrived = true;
    const uint32_t id = Data(t)->Id();
    uint32_t info[2], levels, flags;
    DdiGetTextureInfo(id, info, &levels, &flags);
    EXPECT_EQ(GrTextureInspect(src).loaded, 1u);
    uint32_t pixel[64] = {};
    DdiTextureBlt(id, pixel, ImgFormatArgb8888, 32, 0);
    EXPECT_EQ(pixel[0], 0x5A5A5A5Au);
    EXPECT_EQ(pixel[63], 0x5A5A5A5Au);
}

TEST_F(GrTex2dTest, RenderTargetsDescribeThemselvesAndResize) {
    const ImgSize size{64, 32};
    struct Case {
        uint32_t hasAlpha;
        ImgFormat format;
    } cases[] = {{1, ImgFormatArgb8888}, {0, ImgFormatXrgb8888}};
    for (const Case& c : cases) {
        HGrTexture t = Keep(GrTextureCreateRenderTarget(&size, c.hasAlpha));
        const uint32_t id = Data(t)->Id();
        uint32_t info[2], levels, flags, format, bits;
        DdiGetTextureInfo(id, info, &levels, &flags);
        DdiGetTextureLevelFormat(id, 0, &format, &bits);
        EXPECT_EQ(info[0], 64u);
        EXPECT_EQ(info[1], 32u);
        EXPECT_EQ(levels, 1u);
        EXPECT_EQ(flags, 0x10130u);
        EXPECT_EQ(format, c.format);
        const uint32_t d = Dev(Device())->Id();
        DdiMarkResident(d, GrIdTypeTexture, id);
        Take();
        const ImgSize bigger{128, 128};
        // The resize keeps handle and id, so the device holding the old surface is sent a release,
        // and the next description under the same id gives the new size.
        GrTextureResizeRenderTarget(t, &bigger, ImgFormatRgb565);
        GrDevSubmitDevice(GrDevFromId(d));
        const std::vector<RecBlock> blocks = Take();
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].bytes, RecHex("10000000 1c000000 0b000000") + RecLe(id));
        DdiGetTextureInfo(id, info, &levels, &flags);
        EXPECT_EQ(info[0], 128u);
    }
}

TEST_F(GrTex2dTest, SampleAlphaClampsTheLevelToTheChain) {
    // A "DXT5" block whose alpha end points are 0x40 and 0x40: every texel 0x40.
    const ImgSize size{4, 4};
    ImgImage* image = ImgMemAlloc(ImgFormatDxt5, &size, 3, nullptr);
    for (uint32_t n = 0; n < 3; ++n) {
        // The other bytes are zero, so each texel's alpha index is 0 and picks the first end
        // point. Levels of 4, 2 and 1 pixels each take one such 16-byte block.
        uint8_t block[16] = {0x40, 0x40};
        memcpy(image[n], block, 16);
    }
    HGrTexture t = Keep(GrTextureCreate(image, ImgFormatDxt5, &size, 3, GrTexFlagHandOver | GrTexFlagLevelCount));
    const float uv[2] = {0.5f, 0.5f};
    // The chain has levels 0 to 2; 3 and 40 lie past its end and must still give an answer. The
    // levels all hold the same alpha, so this checks that the level is bounded, not which one is
    // read.
    for (uint32_t level : {0u, 2u, 3u, 40u}) EXPECT_EQ(GrTextureSampleAlpha(t, uv, level), 0x40u) << level;
}

}  // namespace
