// Model pictures: archive streams with and without the second picture, unpacking
// through the models' table, picture chunks in model files (offset rule, decoding
// from the recorded offset, the white stand-in), and hostile chunk files.
#include "graphics/mdlimp/mdlimp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/data/riff.h"
#include "base/file/fileid.h"
#include "graphics/image/grimage.h"
#include "graphics/support/gfxtest.h"
#include "graphics/texture/grtex2d.h"
#include "support/loglines.h"

namespace {

using Bytes = std::vector<uint8_t>;

// State behind the file callbacks. The streams set answers whether a stream exists, while the
// files map answers opens by name, so a test can hold a file whose stream is reported as absent.
struct Files {
    std::map<std::u16string, Bytes> files;
    std::set<std::pair<uint32_t, uint32_t>> streams;
    int opens = 0;
    int unpacks = 0;
    bool unpackWorks = false;
};
// The callbacks in kOps capture nothing, so they reach the running test's files through this
// pointer; it is set just between SetUp and TearDown.
Files* g_f = nullptr;

// Turns an archive id and stream number into the name under which the tests store that stream's
// bytes.
std::u16string StreamName(uint32_t id, uint32_t stream) {
    char16_t n[4];
    FileIdStreamToName(id, stream, n);
    return n;
}

// The void* file is the address of the Bytes in the map, and reads hand out its own storage
// without a copy. The map keeps ownership, so the last callbacks have nothing to free.
const GrTexFileOps kOps = {
    [](const char16_t* name) -> void* {
        auto it = g_f->files.find(name);
        if (it == g_f->files.end()) return nullptr;
        // Counts successful opens; a name that is not in the map returns above without being
        // counted.
        ++g_f->opens;
        return &it->second;
    },
    [](void*) { return true; },
    [](void* file, uint32_t* size) -> const void* {
        auto* b = static_cast<Bytes*>(file);
        *size = static_cast<uint32_t>(b->size());
        return b->data();
    },
    [](void*, const void*) {},
    [](void*) {},
    [](uint32_t id, uint32_t stream) { return g_f->streams.count({id, stream}) != 0; },
};

// A one-level square image saved to memory. The fill goes into all four bytes of a pixel, so 0x11
// reads back as 0x11111111.
Bytes Dds(uint32_t side, uint8_t fill) {
    const ImgSize size{side, side};
    ImgImage* image = GrImageAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    memset(image[0], fill, side * side * 4);
    TArray<uint8_t> out;
    GrImageSaveMemory(&out, u"p.dds", image, nullptr, ImgFormatArgb8888, &size, 1);
    GrImageFree(image);
    return {out.Data(), out.Data() + out.Count()};
}

// Stores v with the low byte first, so 20 becomes 14 00 00 00 in hex. The vector must already
// reach at + 4 bytes.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A chunk file of `type` whose picture chunk has the header words given and then
// `gap` bytes before the image.
Bytes ModelFile(uint8_t type, uint32_t version, uint32_t count, uint32_t offset, uint32_t gap, const Bytes& image) {
    // The header is 16 bytes, so the image starts at 16 + gap; 0xEE marks the bytes between.
    Bytes chunk(16 + gap, 0xEE);
    Put32(chunk, 0, version);
    Put32(chunk, 4, 0);
    Put32(chunk, 8, count);
    // Written as given and not derived from gap, so that a test can record an offset that misses
    // the image.
    Put32(chunk, 12, offset);
    chunk.insert(chunk.end(), image.begin(), image.end());
    HRiff riff = RiffCreate(type);
    TArray<uint8_t>* bytes = RiffBeginChunk(riff, MdlImpPictureChunk);
    for (uint8_t c : chunk) bytes->Add(c);
    RiffEndChunk(riff, MdlImpPictureChunk);
    TArray<uint8_t> out;
    RiffWrite(riff, &out);
    HandleClose(riff);
    return {out.Data(), out.Data() + out.Count()};
}

// Installs the fake files around each test, with no host table to begin with; the archive test
// sets its own.
class MdlImpTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        // Set before the table is installed, so the callbacks find the files from the first call
        // on.
        g_f = &f;
        GrTextureSetFileOps(&kOps);
        GrModelSetHostOps(nullptr);
    }
    void TearDown() override {
        // The archive test's table is a local of its body, which has ended by now, so it is taken
        // out before anything else is torn down.
        GrModelSetHostOps(nullptr);
        GrTextureSetFileOps(nullptr);
        g_f = nullptr;
        GfxTest::TearDown();
    }
    static uint32_t Pixel(HGrTexture t) { return static_cast<const uint32_t*>(GrTextureInspect(t).pixels[0])[0]; }
    Files f;
};

TEST_F(MdlImpTest, ArchiveStreamsGiveThePictures) {
    const uint32_t id = 0x2345;
    // The streams listed exist before the load; stream 1 is the first picture and 12 the second.
    // The unpacks field is the number of times the host must be asked, which is 0 as soon as
    // stream 1 exists, even if 12 does not.
    struct Case {
        const char* name;
        std::vector<uint32_t> streams;
        bool unpackWorks;
        bool first, second;
        int unpacks;
    } cases[] = {
        {"both streams", {1, 12}, false, true, true, 0},
        {"no second picture", {1}, false, true, false, 0},
        {"unpacked on demand", {}, true, true, true, 1},
        {"nothing to unpack", {}, false, false, false, 1},
    };
    // The host's functions must capture nothing, and a static local can be used without a capture.
    // It is assigned apart from its declaration because a static initialiser would run just once,
    // while each run has a new fixture.
    static Files* files;
    files = &f;
    const GrModelHostOps host = {
        [](uint32_t fileId) {
            // Counted before the outcome is known, so a failed attempt shows up as well.
            ++files->unpacks;
            if (!files->unpackWorks) return false;
            files->streams.insert({fileId, 1});
            files->streams.insert({fileId, 12});
            return true;
        },
        [] { return HGrTexture{}; },
    };
    GrModelSetHostOps(&host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case's unpacking may have added streams, so each case starts from an empty
        // set.
        f.streams.clear();
        f.unpacks = 0;
        f.unpackWorks = c.unpackWorks;
        for (uint32_t s : c.streams) f.streams.insert({id, s});
        // Both files are stored in each case, even where their streams are absent, so the streams
        // set alone decides which pictures can load.
        f.files[StreamName(id, 1)] = Dds(8, 0x11);
        f.files[StreamName(id, 12)] = Dds(8, 0x22);
        char16_t name[3];
        FileIdToName(id, name);
        // Start as non-null values, so a null afterwards shows that the loader wrote the output.
        HGrTexture first = HGrTexture(1), second = HGrTexture(1);
        MdlImpLoadUiTextures(name, &first, 112, &second, 2);
        EXPECT_EQ(first != nullptr, c.first);
        EXPECT_EQ(second != nullptr, c.second);
        EXPECT_EQ(f.unpacks, c.unpacks);
        if (first) {
            EXPECT_EQ(Pixel(first), 0x11111111u);
        }
        if (second) {
            EXPECT_EQ(Pixel(second), 0x22222222u);
        }
        HandleCloseSafe(first);
        HandleCloseSafe(second);
    }
}

TEST_F(MdlImpTest, PathWithoutFirstOutputOpensNothing) {
    // A file that would load is in place, because an open of a missing name would not be counted
    // and the check on opens would prove nothing.
    f.files[u"m/model.mdl"] = ModelFile(2, 1, 1, 16, 0, Dds(8, 0x33));
    HGrTexture second = HGrTexture(1);
    MdlImpLoadUiTextures(u"m/model.mdl", nullptr, 0, &second, 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(f.opens, 0);
}

TEST_F(MdlImpTest, PictureChunksFollowTheOffsetRule) {
    const Bytes image = Dds(8, 0x44);
    const uint32_t chunkSize = 16 + static_cast<uint32_t>(image.size());
    struct Case {
        const char* name;
        Bytes file;
        bool texture;
        uint32_t pixel;  // 0: the white stand-in
        int failures;
    } cases[] = {
        {"offset 16", ModelFile(2, 1, 1, 16, 0, image), true, 0x44444444u, 0},
        {"offset 20 skips four bytes", ModelFile(5, 1, 1, 20, 4, image), true, 0x44444444u, 0},
        {"offset 15", ModelFile(2, 1, 1, 15, 0, image), false, 0, 0},
        {"offset past the chunk", ModelFile(2, 1, 1, chunkSize + 1, 0, image), false, 0, 0},
        {"version 2", ModelFile(2, 2, 1, 16, 0, image), false, 0, 0},
        {"two images", ModelFile(2, 1, 2, 16, 0, image), false, 0, 0},
        {"chunk-file type 3", ModelFile(3, 1, 1, 16, 0, image), false, 0, 0},
        {"image that does not decode", ModelFile(2, 1, 1, 16, 0, Bytes(40, 0x99)), true, 0, 1},
        {"nothing after the offset decodes", ModelFile(2, 1, 1, 20, 4, Bytes(4, 0)), true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.files[u"m/model.mdl"] = c.file;
        // Made anew for each case, so the count below covers that case's load alone.
        LogLines log(2);
        HGrTexture first = HGrTexture(1);
        MdlImpLoadUiTextures(u"m/model.mdl", &first, 112, nullptr, 0);
        EXPECT_EQ(first != nullptr, c.texture);
        EXPECT_EQ(log.Count("MdlImp: load image failed"), c.failures);
        if (first && c.pixel) {
            EXPECT_EQ(Pixel(first), c.pixel);
        }
        if (first && !c.pixel) {
            const GrTextureState s = GrTextureInspect(first);
            EXPECT_EQ(s.format, ImgFormatDxt1);
            EXPECT_EQ(s.levelCount, 3u);
            const auto* block = static_cast<const uint8_t*>(s.pixels[0]);
            // In a DXT1 block the first four bytes are two 16-bit colours, here both white, and
            // each 0xAA packs four texels of index 2. Equal colours select the three-colour mode,
            // where index 2 is their average, so all 16 texels are opaque white.
            EXPECT_EQ(Bytes(block, block + 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA}));
            EXPECT_TRUE(GrTextureFromHandle(first)->data->GetFlags() & GrTexFlagModifiable);
        }
        HandleCloseSafe(first);
    }
}

// Seeded mutations of a good model file: whatever the bytes, the reader returns
// a texture or none, and never reaches a fatal check.
TEST_F(MdlImpTest, MutatedModelFilesNeverFail) {
    const Bytes good = ModelFile(2, 1, 1, 20, 4, Dds(8, 0x55));
    // A fixed seed makes a failing round repeat on the next run.
    std::mt19937 rng(72);
    LogLines quiet;
    for (int round = 0; round < 400; ++round) {
        // Each round edits a new copy, so damage does not build up and many files stay close to a
        // valid one.
        Bytes b = good;
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            // Overwrites a byte, cuts the file at a random length, or inserts a byte; the + 1 lets
            // a cut keep the full size and an insertion land at the end.
            switch (rng() % 3) {
                case 0: b[rng() % b.size()] = static_cast<uint8_t>(rng()); break;
                case 1: b.resize(rng() % (b.size() + 1)); break;
                default: b.insert(b.begin() + static_cast<long>(rng() % (b.size() + 1)), static_cast<uint8_t>(rng()));
            }
            // A cut can leave nothing, and the overwrite would then take a remainder by zero, so
            // the edits stop and the empty file is tried as it is.
            if (b.empty()) break;
        }
        HGrTexture t = MdlImpPictureFromFile(b.data(), static_cast<uint32_t>(b.size()), 0);
        HandleCloseSafe(t);
    }
    // The lines are taken but not compared, since which rounds log depends on the random edits.
    quiet.Take();
}

}  // namespace
