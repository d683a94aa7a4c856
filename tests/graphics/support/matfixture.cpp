/*
 * Serves texture and material file reads from memory and owns the handles a test creates. SetUp
 * points a global at the running fixture before installing one operations table for both kinds of
 * file, because the table's plain functions find the fixture's files and counters through that
 * global. TearDown closes the handles and checks the counters before it removes the table and
 * clears the global.
 */
#include "graphics/support/matfixture.h"

#include <cstring>

#include "base/core/mem.h"
#include "graphics/material/grmatfile.h"
#include "graphics/texture/grtexcube.h"
#include "image/mem/imgmem.h"

namespace {

MatTest* g_test = nullptr;

const GrTexFileOps kOps = {
    [](const char16_t* name) -> void* {
        auto it = g_test->files.find(name);
        if (it == g_test->files.end()) return nullptr;
        ++g_test->opens;
        ++g_test->live;
        // The handle is the address of the map's own entry. Adding files leaves it valid, but
        // erasing this one while it is open would not.
        return &it->second;
    },
    [](void* file) { return static_cast<MatMemFile*>(file)->arrived; },
    [](void* file, uint32_t* size) -> const void* {
        ++g_test->reads;
        auto* f = static_cast<MatMemFile*>(file);
        *size = static_cast<uint32_t>(f->bytes.size());
        // An empty file reports size 0 and a null pointer, and still counts as a read.
        return f->bytes.empty() ? nullptr : f->bytes.data();
    },
    [](void*, const void*) {},
    [](void*) { --g_test->live; },
    [](uint32_t, uint32_t) { return false; },
};

}  // namespace

void MatTest::SetUp() {
    GfxTest::SetUp();
    g_test = this;
    GrTextureSetFileOps(&kOps);
    GrMaterialSetFileOps(&kOps);
}

void MatTest::TearDown() {
    // Closing comes before the checks, since files still held by a material or texture would
    // otherwise count as pending or live.
    for (HGrMaterial m : materials) HandleClose(m);
    for (HGrTexture t : textures) HandleClose(t);
    EXPECT_EQ(GrMaterialFilePendingCount(), 0u);
    EXPECT_EQ(live, 0);
    GrMaterialSetFileOps(nullptr);
    GrTextureSetFileOps(nullptr);
    g_test = nullptr;
    GfxTest::TearDown();
}

HGrTexture MatTest::Texture(uint8_t fill) {
    const ImgSize size{4, 4};
    ImgImage* image = ImgMemAlloc(ImgFormatArgb8888, &size, 1, nullptr);
    std::memset(image[0], fill, 4 * 4 * 4);
    return KeepTexture(GrTextureCreate(image, ImgFormatArgb8888, &size, 1, GrTexFlagHandOver));
}

HGrTexture MatTest::Cube() {
    const ImgSize size{4, 4};
    ImgImage** faces = ImgMemAllocCube(ImgFormatArgb8888, &size, 1);
    HGrTexture cube = GrTextureCubeCreate(faces, ImgFormatArgb8888, &size, 1, 0x20);
    MemFree(faces);
    return KeepTexture(cube);
}

HGrMaterial MatTest::Keep(HGrMaterial m) {
    EXPECT_NE(m, nullptr);
    materials.push_back(m);
    return m;
}

HGrTexture MatTest::KeepTexture(HGrTexture t) {
    textures.push_back(t);
    return t;
}

std::vector<GrStageRecord> MatTest::Pass(HGrMaterial m, uint32_t pass, bool* built, bool* last) {
    GrMaterialDrawInfo info = GrMaterialGetDrawInfo(M(m));
    // Each count goes in as the room, 16, and comes back as the number of stages. For pass 1 the
    // loop asks for pass 0 and then pass 1; both write to the same records, so only those of pass
    // 1 are returned, cut to counts[1].
    std::vector<uint32_t> counts(pass + 1, 16);
    std::vector<GrStageRecord> out(16);
    // Earlier passes first: the packing replays them from their counts.
    for (uint32_t p = 0; p <= pass; ++p) {
        uint32_t flags = 0;
        bool lastPass = false;
        bool ok = GrMaterialDdiGetPass(info.stagesId, p, counts.data(), out.data(), &flags, &lastPass);
        if (p == pass) {
            if (built) *built = ok;
            if (last) *last = lastPass;
        }
    }
    out.resize(counts[pass]);
    return out;
}
