// Model textures: name resolution, what the slot setup loads and shares, the empty
// slot of the mend, and the placeholder.
#include "model/texture/mdltexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/file/fileid.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "model/modeltest.h"
#include "support/fatal.h"

namespace {

std::string Narrow(const char16_t* s) {
    std::string out;
    for (; *s; ++s) out += char(*s);
    return out;
}

TEST(ModelTextureName, ResolvesByKindOfModelName) {
    char16_t id[3];
    FileIdToName(0x1234, id);
    char16_t out[260];
    ModelResolveTextureName(id, u"Tex\\Skin.TEX", out, 260);
    EXPECT_EQ(Narrow(out), "Tex\\Skin.TEX");  // archive ids keep the name
    ModelResolveTextureName(u"/Data/Models/Hero.mdl", u"Skin/Body.TEX", out, 260);
    EXPECT_EQ(Narrow(out), "\\data\\models\\skin\\body.tex");  // the full form uses backslashes
    ModelResolveTextureName(u"/data/models/hero.mdl", u"/Shared/A.tex", out, 260);
    EXPECT_EQ(Narrow(out), "/Shared/A.tex");  // absolute names stay
    EXPECT_FATAL(ModelResolveTextureName(id, u"a", nullptr, 260), nullptr);
    EXPECT_FATAL(ModelResolveTextureName(id, u"a", out, 0), nullptr);
}

// One plain material: stage 0 draws slot 0 (its blit source the next name), stage 1
// the model's own texture 2, stage 2 an index outside the table.
void Fill(ModelGeomData* g, const char16_t* name, uint32_t subFlags) {
    g->name = name;
    g->texNames = {u"skin.tex", u"skin_src.tex", u"own.tex"};
    g->plainMaterials.push_back({0, subFlags, 3, 0, 0, 0, 0});
    g->stages.slot = {0x20, 6, 6};
    g->stages.texByte = {0, 2, 9};
}

CIGrTextureData* DataOf(HGrTexture t) { return GrTextureFromHandle(t)->data; }

TEST(ModelTextureSlots, InstancesGetTheirOwnCopiesOfOneSource) {
    ModelGeomData g;
    Fill(&g, u"/data/models/a.mdl", 0);
    HGrTexture a[6] = {}, b[6] = {};
    ModelResolveSlotTextures(&g, false, a, 0);
    ModelResolveSlotTextures(&g, false, b, 0);
    ASSERT_NE(g.slotTextures[0], nullptr);
    ASSERT_NE(a[0], nullptr);
    ASSERT_NE(b[0], nullptr);
    EXPECT_NE(GrTextureFromHandle(a[0]), GrTextureFromHandle(b[0]));
    EXPECT_NE(g.blitSources[0], nullptr);
    ASSERT_EQ(g.textures.size(), 3u);
    EXPECT_NE(g.textures[2], nullptr);
    EXPECT_EQ(g.textures[0], nullptr);  // slot stages load into the slot, not the table
    for (int k = 1; k < 6; ++k) EXPECT_EQ(a[k], nullptr);
    // A slot already set is left alone.
    HGrTexture given = a[0];
    ModelResolveSlotTextures(&g, false, a, 0);
    EXPECT_EQ(a[0], given);
    HandleClose(a[0]);
    HandleClose(b[0]);
}

TEST(ModelTextureSlots, Flag1WithoutModelSlotTextureLeavesTheSlotEmpty) {
    ModelGeomData g;
    Fill(&g, u"/data/models/b.mdl", 0);
    HGrTexture slots[6] = {};
    ModelResolveSlotTextures(&g, false, slots, 0x1);
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(g.slotTextures[0], nullptr);
    EXPECT_NE(g.textures[2], nullptr);
}

TEST(ModelTextureSlots, SixteenStagesAreFatal) {
    ModelGeomData g;
    Fill(&g, u"/data/models/d.mdl", 0);
    g.plainMaterials[0].stageCount = 16;
    HGrTexture slots[6] = {};
    EXPECT_FATAL(ModelResolveSlotTextures(&g, false, slots, 0), nullptr);
}

// Two models in one archive naming one texture (by archive id, so the name stays as
// it is): shared through the engine's cache unless the material asks for private ones.
TEST(ModelTextureSlots, PrivateTexturesGiveEachModelItsOwnData) {
    const std::u16string texture = FileIdName(mdltest::FreshId());
    for (uint32_t subFlags : {0u, 8u}) {
        SCOPED_TRACE(subFlags);
        ModelGeomData a, b;
        for (ModelGeomData* g : {&a, &b}) {
            g->name = FileIdName(mdltest::FreshId());
            g->texNames = {texture};
            g->plainMaterials.push_back({0, subFlags, 1, 0, 0, 0, 0});
            g->stages.slot = {6};
            g->stages.texByte = {0};
            HGrTexture slots[6] = {};
            ModelResolveSlotTextures(g, false, slots, 0);
            ASSERT_NE(g->textures[0], nullptr);
        }
        EXPECT_EQ(DataOf(a.textures[0]) != DataOf(b.textures[0]), subFlags == 8);
    }
}

TEST(ModelTexturePlaceholder, WhiteDxt1OfThreeLevels) {
    HGrTexture t = ModelCreatePlaceholderTexture(0);
    ImgSize size{};
    uint32_t levels = 0, flags = 0;
    DataOf(t)->GetInfo(&size, &levels, &flags);
    EXPECT_EQ(size.width, 4u);
    EXPECT_EQ(size.height, 4u);
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(DataOf(t)->GetFormat(), ImgFormatDxt1);
    // Every level is the one block: both end colours 0xFFFF, every index 2.
    const GrTextureState state = GrTextureInspect(t);
    ASSERT_NE(state.pixels, nullptr);
    const uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(std::memcmp(state.pixels[n], block, 8), 0) << n;
    HandleClose(t);
}

}  // namespace
