// Materials: trimming of covered layers, sort orders, creation flags as description
// flags, interning at every level, staged materials with missing textures, and
// readiness.
#include "graphics/material/grmaterial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/material/grmatprog.h"
#include "graphics/material/grmattex.h"
#include "graphics/support/matfixture.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using GrMaterialTest = MatTest;

// Reads a material's texture list as the back end does, through the id of the list and not the
// object. The ids are copied into a vector, so the result does not depend on how long the list
// lives.
std::vector<uint32_t> ListIds(const GrMaterial* m) {
    uint32_t count = 99;
    const uint32_t* ids = nullptr;
    GrMaterialDdiGetTextures(m->textures->Id(), &count, &ids);
    return std::vector<uint32_t>(ids, ids + count);
}

// The id belongs to the texture's data, which is what texture lists hold; the handle's own value
// does not appear in them.
uint32_t TexId(HGrTexture t) { return GrTextureFromHandle(t)->data->Id(); }

// With ops 5, 0, 3 the last opaque layer is entry 1, so entry 0 is covered and goes, together with
// its texture and its coordinate set.
TEST_F(GrMaterialTest, LayersBeforeTheLastOpaqueOneAreDropped) {
    HGrTexture t[3] = {Texture(1), Texture(2), Texture(3)};
    const uint32_t ops[] = {5, 0, 3};
    const int32_t sets[] = {2, 0, 1};
    HGrMaterial m = Keep(GrMaterialCreate(3, t, ops, nullptr, sets, nullptr, 0, 0));
    EXPECT_EQ(ListIds(M(m)), (std::vector<uint32_t>{TexId(t[1]), TexId(t[2])}));
    // The same material as asked for with the two kept layers alone.
    HGrMaterial direct = Keep(GrMaterialCreate(2, t + 1, ops + 1, nullptr, sets + 1, nullptr, 0, 0));
    // Trimming happens before the lookup of an equal material, so both requests end at the same
    // object.
    EXPECT_EQ(M(m), M(direct));
    // The kept sets are 0 and 1, which makes 2. Had the dropped layer with set 2 still counted,
    // this would be 3.
    EXPECT_EQ(GrMaterialGetTexArrayCount(M(m)), 2u);
    // Without an op 0 after the first entry nothing is dropped.
    const uint32_t noCover[] = {0, 3, 3};
    HGrMaterial whole = Keep(GrMaterialCreate(3, t, noCover, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(M(whole)->textures->Count(), 3u);
    // The engine's own form keeps every entry and hands back a reference.
    CGrTexture* objects[3] = {GrTextureFromHandle(t[0]), GrTextureFromHandle(t[1]), GrTextureFromHandle(t[2])};
    // The same arguments as the first request, yet three textures and set count 3 (sets 2, 0, 1),
    // because this call does not trim. It returns a bare reference, so the test has to release it.
    GrMaterial* own = GrMaterialNew(3, objects, ops, nullptr, sets, nullptr, 0, 0);
    EXPECT_EQ(own->textures->Count(), 3u);
    EXPECT_EQ(own->RefCount(), 1);
    EXPECT_EQ(GrMaterialGetTexArrayCount(own), 3u);
    own->Release();
}

// The count is the highest transform index in use plus one, and a stage takes part when its flags
// contain 0x800. With transforms 4 and 6, flagging the first stage gives 5 and flagging both gives
// 7. With no flags the result is 0, although indices were passed.
TEST_F(GrMaterialTest, TransformCountCountsOnlyStagesThatUseATransform) {
    HGrTexture t[2] = {Texture(1), Texture(2)};
    const uint32_t ops[] = {0, 3};
    const int32_t transforms[] = {4, 6};
    const uint32_t firstOnly[] = {0x800, 0};
    const uint32_t both[] = {0x800, 0x800};
    HGrMaterial a = Keep(GrMaterialCreate(2, t, ops, firstOnly, nullptr, transforms, 0, 0));
    HGrMaterial b = Keep(GrMaterialCreate(2, t, ops, both, nullptr, transforms, 0, 0));
    HGrMaterial none = Keep(GrMaterialCreate(2, t, ops, nullptr, nullptr, transforms, 0, 0));
    EXPECT_EQ(GrMaterialGetTexTransformCount(M(a)), 5u);
    EXPECT_EQ(GrMaterialGetTexTransformCount(M(b)), 7u);
    EXPECT_EQ(GrMaterialGetTexTransformCount(M(none)), 0u);
}

TEST_F(GrMaterialTest, SortOrdersFollowFlagsAndTranslucency) {
    HGrTexture t = Texture();
    // An asked order of 0 means that the order is derived: 2 for opaque and 11 for translucent,
    // unless a flag picks 12, 13 or 14. When 0x100000 and 0x200000 are both set, the lower bit
    // wins. An asked order that does not suit the material's translucency is logged and replaced
    // by 2 or 11, so no row ends in an error.
    const struct {
        const char* name;
        uint32_t op;  // 0 opaque, 3 translucent
        uint32_t flags;
        uint32_t asked;
        uint32_t want;
        const char* log;
    } rows[] = {
        {"derived opaque", 0, 0, 0, 2, nullptr},
        {"derived translucent", 3, 0, 0, 11, nullptr},
        {"derived 0x100000", 3, 0x100000, 0, 12, nullptr},
        {"derived 0x200000", 0, 0x200000, 0, 13, nullptr},
        {"derived 0x400000", 0, 0x400000, 0, 14, nullptr},
        {"0x100000 before 0x200000", 0, 0x300000, 0, 12, nullptr},
        {"translucent asks 2", 3, 0, 2, 11, "Sort order 2 not valid for translucent material"},
        {"translucent asks 1", 3, 0, 1, 11, "Sort order 1 not valid for translucent material"},
        {"translucent asks 5", 3, 0, 5, 5, nullptr},
        {"opaque asks 5", 0, 0, 5, 2, "Sort order 5 not valid for opaque material"},
        {"opaque asks 16", 0, 0, 16, 2, "Sort order 16 not valid for opaque material"},
        {"opaque asks 3", 0, 0, 3, 3, nullptr},
        {"opaque asks 13", 0, 0, 13, 13, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Made anew in each row, so a line can be matched to the row that caused it.
        LogLines log(2);
        HGrMaterial m = Keep(GrMaterialCreate(1, &t, &r.op, nullptr, nullptr, nullptr, r.flags, r.asked));
        EXPECT_EQ(M(m)->sortOrder, r.want);
        // The draw info has to report the corrected order, not the one asked for.
        EXPECT_EQ(GrMaterialGetDrawInfo(M(m)).sortOrder, r.want);
        std::vector<std::string> lines = log.Take();
        if (r.log) EXPECT_EQ(lines, std::vector<std::string>{r.log});
        else EXPECT_TRUE(lines.empty());
    }
}

TEST_F(GrMaterialTest, CreationFlagsBecomeDescriptionFlags) {
    HGrTexture t = Texture();
    const uint32_t op = 0;
    // These bits follow from the stages and not from the creation flags, so they are masked out
    // before comparing.
    constexpr uint32_t kDerived = GrStagesTranslucent | GrStagesMultiPassTranslucent | GrStagesNotOpaqueFirst;
    // Some flags exclude one another. Bit 0x4 is there by default, gives way to 0x8 under 0x200000
    // and to 0x10 under 0x80, and 0x80 wins when both are given. Likewise 0x200000 loses its
    // 0x1000000 bit next to 0x100000, 0x400000 has no effect next to 0x200000, and 0x10000 has
    // none next to 0x400000.
    const struct {
        uint32_t flags;
        uint32_t sortOrder;
        uint32_t want;
    } rows[] = {
        {0, 0, 0x4},
        {0x1, 0, 0x2 | 0x4},
        {0x8 | 0x20, 0, 0x20 | 0x80 | 0x4},
        {0x10 | 0x40, 0, 0x40 | 0x100 | 0x4},
        {0x80, 0, 0x10},
        {0x200000, 0, 0x8 | 0x1000000},
        {0x80 | 0x200000, 0, 0x10 | 0x1000000},
        {0x100000, 0, 0x800000 | 0x4},
        {0x100000 | 0x200000, 0, 0x800000 | 0x8},
        {0x400000, 0, 0x2000000 | 0x4},
        {0x200000 | 0x400000, 0, 0x8 | 0x1000000},
        {0x10000, 0, 0x10000 | 0x4},
        {0x10000 | 0x400000, 0, 0x2000000 | 0x4},
        {0x400, 0, 0x800 | 0x20000000 | 0x4},
        {0x8000, 0, 0x8000 | 0x20000000 | 0x4},
        {0x800000 | 0x1000000, 0, 0x4},  // outside the description mask
        {0, 1, 0x4 | 0x2000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.flags << " sort " << r.sortOrder);
        HGrMaterial m = Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, r.flags, r.sortOrder));
        EXPECT_EQ(GrMaterialGetDrawInfo(M(m)).stagesFlags & ~kDerived, r.want) << std::hex
            << GrMaterialGetDrawInfo(M(m)).stagesFlags;
    }
}

TEST_F(GrMaterialTest, SplitPassBitsStayOnlyWithSplitTranslucentStages) {
    HGrTexture t[2] = {Texture(1), Texture(2)};
    const uint32_t opaque[] = {0, 0};
    const uint32_t split[] = {5, 3};  // translucent, passes cannot be drawn as one
    const uint32_t same[] = {3, 3};   // translucent, one pass blend
    const uint32_t bits = 0x20000 | 0x40000 | 0x80000;
    // Bit 0x1 is passed along to show that just the three split-pass bits are stripped.
    EXPECT_EQ(M(Keep(GrMaterialCreate(2, t, opaque, nullptr, nullptr, nullptr, bits | 0x1, 0)))->flags, 0x1u);
    EXPECT_EQ(M(Keep(GrMaterialCreate(2, t, same, nullptr, nullptr, nullptr, bits, 0)))->flags, 0u);
    // Ops 5 and 3 are translucent and cannot be merged into one pass, the one combination here
    // that keeps the bits.
    EXPECT_EQ(M(Keep(GrMaterialCreate(2, t, split, nullptr, nullptr, nullptr, bits, 0)))->flags, bits);
}

TEST_F(GrMaterialTest, EqualRequestsShareOneMaterialListAndDescription) {
    HGrTexture t[2] = {Texture(1), Texture(2)};
    const uint32_t ops[] = {0, 4};
    HGrMaterial a = Keep(GrMaterialCreate(2, t, ops, nullptr, nullptr, nullptr, 0x1, 0));
    HGrMaterial b = Keep(GrMaterialCreate(2, t, ops, nullptr, nullptr, nullptr, 0x1, 0));
    // Each request returns a handle of its own, while the material behind them is shared and
    // counts one reference per handle.
    EXPECT_NE(a, b);
    EXPECT_EQ(M(a), M(b));
    EXPECT_EQ(M(a)->RefCount(), 2);
    // Another sort order: another material over the same list and description.
    HGrMaterial c = Keep(GrMaterialCreate(2, t, ops, nullptr, nullptr, nullptr, 0x1, 3));
    // The sort order belongs to the material's identity but not to that of its texture list or
    // description, so those two are still shared.
    EXPECT_NE(M(a), M(c));
    EXPECT_EQ(M(a)->textures, M(c)->textures);
    EXPECT_EQ(M(a)->stages, M(c)->stages);
    // Another order of the same textures: another list.
    HGrTexture swapped[2] = {t[1], t[0]};
    HGrMaterial d = Keep(GrMaterialCreate(2, swapped, ops, nullptr, nullptr, nullptr, 0x1, 0));
    // Stages refer to textures by their position in the list, so the order of a list is part of
    // its identity.
    EXPECT_NE(M(a)->textures, M(d)->textures);
    EXPECT_EQ(M(d)->textures->Type(), GrIdTypeTextureList);
    EXPECT_EQ(ListIds(M(d)), (std::vector<uint32_t>{TexId(t[1]), TexId(t[0])}));
    GrMaterialDrawInfo info = GrMaterialGetDrawInfo(M(a));
    EXPECT_EQ(info.texturesId, M(a)->textures->Id());
    EXPECT_EQ(info.stagesId, M(a)->stages->Id());
    EXPECT_EQ(info.flags, 0x1u);
}

TEST_F(GrMaterialTest, ListsLeaveTheirIdsWithTheirLastMaterial) {
    HGrTexture t = Texture();
    const uint32_t op = 0;
    // Not kept: the test closes this handle itself to drop the last reference to the material and,
    // with it, to the list.
    HGrMaterial a = GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 0);
    const uint32_t listId = M(a)->textures->Id();
    EXPECT_NE(GrIdObjectPeek(GrIdTypeTextureList, listId), nullptr);
    HandleClose(a);
    EXPECT_EQ(GrIdObjectPeek(GrIdTypeTextureList, listId), nullptr);
    // The texture outlives the material: the list held a reference of its own.
    EXPECT_EQ(GrTextureFromHandle(t)->RefCount(), 1);
}

TEST_F(GrMaterialTest, StagedMaterialLeavesMissingTexturesOut) {
    HGrTexture t = Texture();
    const uint32_t blend[] = {0};
    const uint32_t counts[] = {2};
    const uint32_t args[] = {2, 3};
    // The first of the two stages has no texture. It stays in the pass, but nothing is entered for
    // it in the texture list.
    HGrTexture stageTextures[] = {nullptr, t};
    const uint32_t colour[] = {0, 4};
    const uint32_t alpha[] = {16, 16};
    HGrMaterial m = Keep(GrMaterialCreateStages(1, blend, counts, 2, args, stageTextures, colour, alpha, nullptr,
                                                nullptr, nullptr, 0, 0));
    EXPECT_EQ(ListIds(M(m)), std::vector<uint32_t>{TexId(t)});
    bool built = false, last = false;
    std::vector<GrStageRecord> pass = Pass(m, 0, &built, &last);
    ASSERT_TRUE(built);
    EXPECT_TRUE(last);
    // Two stage records and the record that closes the pass.
    ASSERT_EQ(pass.size(), 3u);
    EXPECT_EQ(pass[0].w[4], -1);
    // The texture was given at position 1 but is the sole entry of the list, so the stage now
    // refers to index 0. The stage without a texture carries -1.
    EXPECT_EQ(pass[1].w[4], 0);
    EXPECT_EQ(pass[2].w[2], 24);
    EXPECT_EQ(M(m)->sortOrder, 2u);
}

TEST_F(GrMaterialTest, ProgrammedMaterialCarriesItsProgramsInThePassEnd) {
    HGrTexture t[2] = {Texture(1), Texture(2)};
    const uint8_t code[] = {1, 1, 0xFF, 0xFF};
    HGrMaterialProgram pixel = GrMaterialProgramCreate(0, sizeof code, code, 0, nullptr);
    const uint32_t counts[] = {2};
    const uint32_t blend[] = {0};
    HGrMaterial m = Keep(GrMaterialCreateProgrammed(1, &pixel, nullptr, counts, t, nullptr, nullptr, nullptr, blend,
                                                    0, 0));
    // The id has to be read while the handle is still open.
    const auto pixelId = static_cast<int32_t>(GrMaterialProgramFromHandle(pixel)->Id());
    HandleClose(pixel);  // the description holds the program
    // Built after the program's handle was closed, so the records and the id lookup below work
    // only if the description kept a reference.
    std::vector<GrStageRecord> pass = Pass(m, 0);
    ASSERT_EQ(pass.size(), 3u);
    EXPECT_EQ(pass[1].w[4], 1);
    EXPECT_EQ(pass[2].w[7], pixelId);
    EXPECT_NE(GrIdObjectPeek(GrIdTypePixelProgram, static_cast<uint32_t>(pixelId)), nullptr);
    // No second program was passed, which the closing record marks with -1.
    EXPECT_EQ(pass[2].w[8], -1);
    EXPECT_EQ(M(m)->textures->Count(), 2u);
}

TEST_F(GrMaterialTest, ReadinessWaitsForTexturesOnlyWhenAsked) {
    // The false marks the file as not yet arrived, so opening the texture leaves it pending.
    files[u"slow.dds"] = {{1, 2, 3}, false};
    HGrTexture loading = KeepTexture(GrTextureOpen(u"slow.dds", 0));
    ASSERT_EQ(GrTextureIsReady(GrTextureFromHandle(loading)), 0u);
    const uint32_t op = 0;
    HGrMaterial plain = Keep(GrMaterialCreate(1, &loading, &op, nullptr, nullptr, nullptr, 0, 0));
    // Flag 0x2 is what makes a material wait for its textures. The plain one counts as ready
    // although the same texture is still loading.
    HGrMaterial waiting = Keep(GrMaterialCreate(1, &loading, &op, nullptr, nullptr, nullptr, 0x2, 0));
    EXPECT_TRUE(GrMaterialIsReady(plain));
    EXPECT_FALSE(GrMaterialIsReady(waiting));
    // The content arrives (unreadable: the texture shows its stand-in and is ready).
    LogLines log;
    GrTextureEnsurePixels(GrTextureFromHandle(loading));
    EXPECT_TRUE(GrMaterialIsReady(waiting));
    // The list now records that its textures are ready.
    EXPECT_TRUE(M(waiting)->textures->ready);
}

TEST_F(GrMaterialTest, RejectedArgumentsAreFatal) {
    HGrTexture t = Texture();
    const uint32_t op = 0;
    const uint32_t badFlags[] = {0x200000};  // no selector
    EXPECT_FATAL(GrMaterialCreate(0, &t, &op, nullptr, nullptr, nullptr, 0, 0), nullptr);
    // Orders run up to 16. An unsuitable one within that range is corrected with a log line,
    // whereas 17 is refused outright.
    EXPECT_FATAL(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 17), nullptr);
    EXPECT_FATAL(GrMaterialCreate(1, &t, &op, badFlags, nullptr, nullptr, 0, 0), nullptr);
    HGrTexture none = nullptr;
    EXPECT_FATAL(GrMaterialCreate(1, &none, &op, nullptr, nullptr, nullptr, 0, 0), nullptr);
    // The bytes open with the signature and version 4 of well-formed data, so the refusal does not
    // come from those two checks.
    const uint8_t data[16] = {'A', 'M', 'A', 'T', 4};
    EXPECT_FATAL(GrMaterialCreateFromData(sizeof data, data, 0, nullptr, 0, nullptr, 0x8), nullptr);
}

}  // namespace
