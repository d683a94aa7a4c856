// Cube textures: the size rule, the file cache keyed by name and level mode, files
// that have not arrived, missing files, and what the back ends read.
#include "graphics/texture/grtexcube.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/core/mem.h"
#include "base/file/fileid.h"
#include "graphics/support/gfxtest.h"
#include "graphics/texture/grtex2d.h"
#include "support/loglines.h"

namespace {

// Plays the part of a file on disk. The callbacks hand out the address of an entry as the file
// pointer, which works because std::map does not move its entries when others are added.
struct CubeMemFile {
    std::vector<uint8_t> bytes;
    bool arrived = true;
};
// The callbacks are lambdas without captures, turned into plain function pointers, so they can
// reach the fixture's map only through a global. SetUp points it at the map and TearDown sets it
// back to null.
std::map<std::u16string, CubeMemFile>* g_cubeFiles = nullptr;
// Counts calls of the data callback, so a test can tell a lookup that found nothing from a real
// read.
int g_cubeReads = 0;

const GrTexFileOps kCubeOps = {
    [](const char16_t* name) -> void* {
        // find rather than operator[]: looking up a missing name must not create an empty entry,
        // which the next lookup would then find.
        auto it = g_cubeFiles->find(name);
        return it == g_cubeFiles->end() ? nullptr : &it->second;
    },
    [](void* file) { return static_cast<CubeMemFile*>(file)->arrived; },
    [](void* file, uint32_t* size) -> const void* {
        ++g_cubeReads;
        auto* f = static_cast<CubeMemFile*>(file);
        *size = static_cast<uint32_t>(f->bytes.size());
        // Points into the vector without copying. The map keeps ownership, which is why the two
        // callbacks after this one have nothing to do.
        return f->bytes.data();
    },
    [](void*, const void*) {},
    [](void*) {},
    [](uint32_t, uint32_t) { return false; },
};

// Stores v low byte first: 0x81007 at offset 8 becomes 07 10 08 00. The caller must have made b at
// least at + 4 bytes long.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A one-level "DXT1" cube file written from the layout of the format: header, then
// each face's blocks, face after face.
std::vector<uint8_t> DdsCube(uint32_t side, uint8_t fill) {
    // Rounds up to whole 4 x 4 blocks, so odd sizes still get data: side 2 gives 1 block, side 8
    // gives 4, side 12 gives 9.
    const uint32_t blocks = ((side + 3) / 4) * ((side + 3) / 4);
    // 128 bytes of header, then six faces of 8 bytes a block. Side 8 gives 128 + 6 * 4 * 8 = 320
    // bytes.
    std::vector<uint8_t> b(128 + 6 * blocks * 8, fill);
    // The constructor also put the fill value into the header. It is cleared first so that fields
    // not written below read as zero.
    std::fill(b.begin(), b.begin() + 128, 0);
    memcpy(b.data(), "DDS ", 4);
    Put32(b, 4, 124);
    Put32(b, 8, 0x81007);
    Put32(b, 12, side);
    Put32(b, 16, side);
    // The bytes of one face, not of all six.
    Put32(b, 20, blocks * 8);
    Put32(b, 28, 1);
    Put32(b, 76, 32);
    Put32(b, 80, 0x4);
    memcpy(b.data() + 84, "DXT1", 4);
    Put32(b, 108, 0x1008);
    Put32(b, 112, 0xFE00);
    return b;
}

class GrTexCubeTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        g_cubeFiles = &files;
        g_cubeReads = 0;
        GrTextureSetFileOps(&kCubeOps);
    }
    // Handles are closed while the callbacks and the map are still in place, so closing a cube can
    // still call them. The base fixture is taken down last.
    void TearDown() override {
        for (Handle h : open) HandleClose(h);
        GrTextureSetFileOps(nullptr);
        g_cubeFiles = nullptr;
        GfxTest::TearDown();
    }
    // Hands the handle to TearDown for closing. A test that closes a kept handle itself must also
    // take it out of open.
    HGrTextureCube Keep(HGrTextureCube h) {
        open.push_back(h);
        return h;
    }
    // True for a 4 x 4 DXT1 cube whose faces are all 0xFF. At that size a face is a single 8-byte
    // block, so the comparison covers the whole top level.
    static bool IsPlaceholder(HGrTextureCube h) {
        const GrTextureCubeState s = GrTextureCubeInspect(h);
        if (!s.faces || s.format != ImgFormatDxt1 || s.size.width != 4) return false;
        for (int k = 0; k < 6; ++k)
            if (std::vector<uint8_t>(static_cast<uint8_t*>(s.faces[k][0]), static_cast<uint8_t*>(s.faces[k][0]) + 8) !=
                std::vector<uint8_t>(8, 0xFF))
                return false;
        return true;
    }
    std::map<std::u16string, CubeMemFile> files;
    std::vector<Handle> open;
};

TEST_F(GrTexCubeTest, FilesPassOrFailTheSizeRule) {
    struct Case {
        uint32_t side;
        std::string message;
    } cases[] = {
        {4, ""},
        {8, ""},
        {2, "Cube texture 'sky.dds' dimensions too small"},
        {12, "Cube texture 'sky.dds' dimensions not a power of two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        files[u"sky.dds"] = {DdsCube(c.side, 0x5A)};
        LogLines log(2);
        HGrTextureCube h = GrTextureCubeOpen(u"sky.dds", 0);
        const std::vector<std::string> lines = log.Take();
        EXPECT_EQ(lines, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        const GrTextureCubeState s = GrTextureCubeInspect(h);
        // A rejected file also ends up ready: the load is over, and the placeholder is its result.
        EXPECT_EQ(s.ready, 1u);
        if (c.message.empty()) {
            EXPECT_EQ(s.size.width, c.side);
            // Each byte after the header has the fill value, so this shows that the sixth face
            // holds file data, but not which face of the file it came from.
            EXPECT_EQ(static_cast<uint8_t*>(s.faces[5][0])[0], 0x5A);
        } else {
            EXPECT_TRUE(IsPlaceholder(h));
        }
        // Closed inside the loop and not through Keep: the next round opens the same name in the
        // same mode, and a cube still open under it would be shared instead of the new bytes being
        // read.
        HandleClose(h);
    }
}

TEST_F(GrTexCubeTest, OneNameOneCubePerLevelMode) {
    files[u"env.dds"] = {DdsCube(8, 1)};
    HGrTextureCube a = Keep(GrTextureCubeOpen(u"env.dds", 0));
    HGrTextureCube b = Keep(GrTextureCubeOpen(u"env.dds", 0));
    HGrTextureCube single = Keep(GrTextureCubeOpen(u"env.dds", 0x20));
    EXPECT_EQ(GrTextureFromHandle(a), GrTextureFromHandle(b));
    // The mode is part of the key, so the same file opened with 0x20 has data of its own.
    EXPECT_NE(GrTextureFromHandle(single)->data, GrTextureFromHandle(a)->data);
    EXPECT_EQ(GrTextureCubeInspect(single).levelCount, 1u);
    // The file stores one level, yet the cube has the full chain of 8, 4, 2 and 1.
    EXPECT_EQ(GrTextureCubeInspect(a).levelCount, 4u);
    EXPECT_EQ(GrTextureFromHandle(a)->data->GetKind(), 2u);
}

TEST_F(GrTexCubeTest, ArchiveCubeWaitsAndIsTriedEveryTenPumps) {
    char16_t name[3];
    FileIdToName(0x777, name);
    LogLines log(2);
    HGrTextureCube h = Keep(GrTextureCubeOpen(name, 0));
    EXPECT_EQ(GrTextureCubeInspect(h).ready, 0u);
    // The back end sees the 4 x 4 stand-in meanwhile.
    uint32_t size[2], levels, flags, format, bits;
    const uint32_t id = GrTextureFromHandle(h)->data->Id();
    DdiGetTextureInfo(id, size, &levels, &flags);
    DdiGetTextureLevelFormat(id, 0, &format, &bits);
    EXPECT_EQ(size[0], 4u);
    EXPECT_EQ(format, ImgFormatDxt1);
    for (int pump = 1; pump <= 25; ++pump) {
        // The file turns up just after the try at pump 10, so it goes unnoticed until the try at
        // pump 20.
        if (pump == 12) files[name] = {DdsCube(16, 3)};
        GrTextureCubePump();
        ASSERT_EQ(GrTextureCubeInspect(h).ready == 1, pump >= 20) << pump;
    }
    // The try at pump 10 found no file and so did not get as far as reading data.
    EXPECT_EQ(g_cubeReads, 1);
    EXPECT_EQ(GrTextureCubeInspect(h).size.width, 16u);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(GrTexCubeTest, MissingPathLogsAtOnceAndShowsThePlaceholder) {
    LogLines log(2);
    HGrTextureCube h = Keep(GrTextureCubeOpen(u"nowhere/sky.dds", 0));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Cube texture 'nowhere/sky.dds' file not found"});
    EXPECT_TRUE(IsPlaceholder(h));
    // Starts as zeros, so the 0xFF bytes checked below must have been written by the blit.
    uint8_t out[8] = {};
    DdiTextureCubeBlt(GrTextureFromHandle(h)->data->Id(), 3, out, ImgFormatDxt1, 8, 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(8, 0xFF));
}

TEST_F(GrTexCubeTest, CreatedCubeServesItsFacesToTheBackEnd) {
    const ImgSize size{4, 4};
    ImgImage** faces = ImgMemAllocCube(ImgFormatArgb8888, &size, 1);
    // 64 bytes are 4 x 4 pixels of 4 bytes. Each face gets its own value, k + 1, so a mixed-up
    // face index would show.
    for (uint32_t k = 0; k < 6; ++k) memset(faces[k][0], static_cast<int>(k + 1), 64);
    HGrTextureCube h = Keep(GrTextureCubeCreate(faces, ImgFormatArgb8888, &size, 1, 0x20));
    // Freed before the back end reads, so the cube must hold its own pixels by then.
    MemFree(faces);
    const uint32_t id = GrTextureFromHandle(h)->data->Id();
    EXPECT_EQ(DdiGetTextureKind(id), 2u);
    uint32_t out[16] = {};
    DdiTextureCubeBlt(id, 4, out, ImgFormatArgb8888, 16, 0);
    // Face 4 was filled with 5, and element 15 is the last pixel of the 4 x 4 face, so all four
    // rows of 16 bytes were copied.
    EXPECT_EQ(out[15], 0x05050505u);
    // Duplicating keeps the texture when the first handle goes.
    HGrTexture dup = GrTextureDuplicate(h);
    HandleClose(h);
    // h is already closed. Left in the list, it would be closed a second time by TearDown.
    open.clear();
    EXPECT_EQ(DdiTextureExists(id), 1u);
    HandleClose(dup);
    EXPECT_EQ(DdiTextureExists(id), 0u);
}

}  // namespace
