// Combining part models: material groups and meshes, seam welding and bone groups,
// the compacted skeleton, parts refused for breaking part-file invariants, and the
// instance rebuilt around the combined geometry.
#include "model/combine/mdlcombine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "graphics/geom/grgeoset.h"
#include "model/combine/mdlcombinst.h"
#include "model/combine/mdlcombine_internal.h"
#include "model/load/mdlanimcopy.h"
#include "model/modeltest.h"
#include "model/write/mdlsamplecomb.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;

struct CombVert {
    float pos[3];
    uint32_t blend;
    float normal[3];
    float uv[2];
};

CombVert CombRead(const ModelGeoset& s, uint32_t v) {
    CombVert out;
    std::memcpy(&out, s.vertices + size_t(v) * s.vertexSize, sizeof out);
    return out;
}

// The bones (deforming numbers) of a combined vertex's group.
std::vector<uint32_t> CombBones(const ModelGeoset& s, uint32_t v) {
    const uint32_t group = CombRead(s, v).blend;
    uint32_t at = 0;
    for (uint32_t r = 0; r < group; ++r) at += ModelReadU32(s.runs + 4 * r);
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < ModelReadU32(s.runs + 4 * group); ++k) out.push_back(ModelReadU32(s.palette + 4 * (at + k)));
    return out;
}

// Parts and base parsed from descriptions; the combined geometry and rewritten base.
class CombFixture : public ::testing::Test {
protected:
    void AddPart(const MdlDescModel& d) {
        parts_.push_back(std::make_unique<ModelGeomData>());
        ASSERT_EQ(ParseGeom(MdlWriteModel(d), parts_.back().get(), u"parts/p.mdl"), 0u);
        parts_.back()->name = u"parts/p.mdl";
    }
    void AddSampleParts() {
        for (uint32_t k = 0; k < 3; ++k) AddPart(MdlSampleCombinePart(k));
    }
    void SetBase(const MdlDescModel& d) {
        ASSERT_EQ(ParseAnim(MdlWriteModel(d), &base_, u"base.mdl"), 0u);
        base_.name = u"base.mdl";
    }
    void Combine(const HGrTexture* slots = nullptr) {
        if (base_.bones.empty()) SetBase(MdlSampleCombineBase());
        std::vector<const ModelGeomData*> p;
        for (auto& part : parts_) p.push_back(part.get());
        results_.assign(p.size(), 0xDEAD);
        const HGrTexture none[6] = {};
        MdlCombineModels(&out_, uint32_t(p.size()), p.data(), &base_, slots ? slots : none, results_.data());
        EXPECT_EQ(MdlCombineLiveRecords(), 0u);
    }
    void TearDown() override { ModelDataEmptyGeometry(&out_); }
    // The output vertices of mesh m at position (x, z).
    std::vector<uint32_t> At(uint32_t m, float x, float z) const {
        std::vector<uint32_t> out;
        const ModelGeoset& s = out_.geosets[m];
        for (uint32_t v = 0; v < s.vertexCount; ++v) {
            const CombVert c = CombRead(s, v);
            if (std::abs(c.pos[0] - x) < 1e-4f && std::abs(c.pos[2] - z) < 1e-4f) out.push_back(v);
        }
        return out;
    }
    std::vector<std::unique_ptr<ModelGeomData>> parts_;
    ModelAnimData base_;
    ModelGeomData out_;
    std::vector<uint32_t> results_;
};

TEST_F(CombFixture, EqualMaterialsShareAMeshAndAnotherTextureByteDoesNot) {
    AddSampleParts();
    for (auto& p : parts_) p->classFlags = 0x100;
    MdlDescModel stranger = MdlSampleCombinePart(1);
    stranger.geometry.word2 = MdlCombVisual + 1;
    AddPart(stranger);
    LogLines log;
    Combine();
    EXPECT_EQ(results_, (std::vector<uint32_t>{0x100, 0x100, 0x100, 0}));
    EXPECT_EQ(log.Count("MdlCombine"), 0);  // the stranger goes without a word
    ASSERT_EQ(out_.geosets.size(), 2u);
    // Body and left arm in mesh 0, the right arm (texture byte 1) in mesh 1; both
    // stages name the one combined texture.
    EXPECT_EQ(out_.geosets[0].vertexCount, 45u + 15u - 3u);
    EXPECT_EQ(out_.geosets[1].vertexCount, 15u);
    ASSERT_EQ(out_.texNames.size(), 1u);
    ASSERT_EQ(out_.plainMaterials.size(), 2u);
    EXPECT_EQ(out_.stages.texByte[0] & 0x7F, 0u);
    EXPECT_EQ(out_.stages.texByte[1] & 0x7F, 0u);
    EXPECT_EQ(out_.geosets[0].material, 0u);
    EXPECT_EQ(out_.geosets[1].material, 1u);
    EXPECT_EQ(out_.word1, MdlCombSignature);
    EXPECT_EQ(out_.classFlags, 0x100u);
    // The three levels share one geoset when no part has a reduced list.
    for (uint32_t m = 0; m < 2; ++m) {
        ASSERT_EQ(out_.levelSets[1].size(), 2u);
        EXPECT_EQ(GrGeosetFromHandle(out_.levelSets[1][m]), GrGeosetFromHandle(out_.levelSets[0][m]));
        EXPECT_EQ(GrGeosetFromHandle(out_.levelSets[2][m]), GrGeosetFromHandle(out_.levelSets[0][m]));
    }
}

TEST_F(CombFixture, SeamVerticesWeldAtTheFirstPartsPositionWithTheUnionOfBones) {
    AddSampleParts();
    Combine();
    ASSERT_EQ(out_.geosets.size(), 2u);
    const ModelGeoset& s = out_.geosets[0];
    // Deforming numbers: spine 0, left arm 1, right arm 2.
    for (float z : {30.0f, 35.0f, 40.0f}) {
        const std::vector<uint32_t> left = At(0, -MdlCombBodyHalf, z);
        ASSERT_EQ(left.size(), 1u) << z;
        EXPECT_EQ(CombBones(s, left[0]), (std::vector<uint32_t>{0, 1})) << z;
        EXPECT_TRUE(At(0, -MdlCombBodyHalf - MdlCombArmGap, z).empty());  // the arm's own spot is gone
        // In another material group the right arm gets its own vertex at the body's spot.
        const std::vector<uint32_t> right = At(1, MdlCombBodyHalf, z);
        ASSERT_EQ(right.size(), 1u);
        EXPECT_EQ(CombBones(out_.geosets[1], right[0]), (std::vector<uint32_t>{0, 2}));
        const std::vector<uint32_t> bodyRight = At(0, MdlCombBodyHalf, z);
        ASSERT_EQ(bodyRight.size(), 1u);
        EXPECT_EQ(CombBones(s, bodyRight[0]), (std::vector<uint32_t>{0, 2}));
    }
    // The arm's triangles reach the welded vertex through the remapped indices.
    std::set<uint16_t> used;
    for (uint32_t k = 0; k < s.indexCount[0]; ++k) used.insert(ModelReadU16(s.indices[0] + 2 * k));
    EXPECT_EQ(used.size(), s.vertexCount);
    EXPECT_EQ(s.indexCount[0], 6u * 32 + 6u * 8);
}

TEST_F(CombFixture, TextureCoordinatesApartGiveTwoVerticesAtOnePlace) {
    MdlDescModel arm = MdlSampleCombinePart(1);
    // Move the arm's seam uv 1/128 away.
    for (uint32_t seam : arm.geometry.geosets[0].seams) {
        float* v = reinterpret_cast<float*>(arm.geometry.geosets[0].vertices.data() + size_t(seam) * 36);
        v[7] += 1.0f / 128;
    }
    AddPart(MdlSampleCombinePart(0));
    AddPart(arm);
    Combine();
    ASSERT_EQ(out_.geosets.size(), 1u);
    EXPECT_EQ(out_.geosets[0].vertexCount, 60u);
    const std::vector<uint32_t> two = At(0, -MdlCombBodyHalf, 35.0f);
    ASSERT_EQ(two.size(), 2u);
    const CombVert a = CombRead(out_.geosets[0], two[0]), b = CombRead(out_.geosets[0], two[1]);
    EXPECT_EQ(std::memcmp(a.normal, b.normal, 12), 0);
    EXPECT_EQ(CombBones(out_.geosets[0], two[0]), CombBones(out_.geosets[0], two[1]));
}

TEST_F(CombFixture, SeamBonesNobodyElseUsesKeepTheirGroups) {
    // Three seam vertices alone on the head bone, keyed like the body's left side.
    MdlDescModel lone = MdlSampleCombinePart(0);
    MdlDescGeoset& g = lone.geometry.geosets[0];
    g = MdlSampleCombineRect(-5, 5, 0, 10, 2, 0, MdlCombFront);
    g.indices = {0, 1, 2};
    g.palette = {MdlCombHead};
    g.seams = {0, 1, 2};
    g.seamKeys = {{9, 1}, {9, 2}, {9, 3}};
    AddPart(lone);
    Combine();
    ASSERT_EQ(out_.geosets.size(), 1u);
    EXPECT_EQ(out_.geosets[0].vertexCount, 3u);
    EXPECT_EQ(CombBones(out_.geosets[0], 0), (std::vector<uint32_t>{0}));
    // The head bone deforms; root and spine stay above it, the crown for its link.
    ASSERT_EQ(base_.bones.size(), 4u);
    EXPECT_FALSE(ModelReadU32(base_.bones[2].record + 12) & 0x10000000);
}

TEST_F(CombFixture, RunsOfOneBlendWordAreCopiedAsBlocks) {
    using namespace MdlCombine;
    SetBase(MdlSampleCombineBase());
    MdlDescModel part = MdlSampleCombinePart(0);
    MdlDescGeoset& g = part.geometry.geosets[0];
    g = MdlSampleCombineRect(0, 5, 0, 1, 5, 0, MdlCombFront);
    g.indices = {0, 1, 2};
    g.seams = {5};
    g.seamKeys = {{3, 3}};
    AddPart(part);
    {
        Context c;
        c.out = &out_;
        c.base = &base_;
        GatherPart(&c, parts_[0].get(), 0);
        c.bones.resize(base_.bones.size());
        CollectBoneGroups(&c);
        CopyVertices(&c);
        ASSERT_EQ(c.groups.size(), 1u);
        GroupData* group = c.groups[0]->boneGroups.First();
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->runs.size(), 2u);
        EXPECT_EQ(group->runs[0]->count, 5u);
        EXPECT_EQ(group->runs[1]->count, 1u);
        EXPECT_NE(group->runs[1]->seam, nullptr);
        SeamBones(&c);
        NumberGroups(c.groups[0]);
        WriteVertices(&c);
        // The seam records go as soon as the vertices are written.
        EXPECT_EQ(MdlCombineLiveSeamRecords(), 0u);
        EXPECT_GT(MdlCombineLiveRecords(), 0u);
    }
    GroupPool().Empty();
    CopyPool().Empty();
}

TEST_F(CombFixture, AFifthBoneAtASeamIsDropped) {
    // Five parts meet at one key, each on its own bone.
    for (uint32_t bone : {MdlCombRoot, MdlCombSpine, MdlCombLeftArm, MdlCombRightArm, MdlCombHead}) {
        MdlDescModel part = MdlSampleCombinePart(0);
        MdlDescGeoset& g = part.geometry.geosets[0];
        g = MdlSampleCombineRect(0, 1, 0, 1, 1, 1, MdlCombFront);
        g.palette = {bone};
        g.seams = {0};
        g.seamKeys = {{5, 5}};
        AddPart(part);
    }
    LogLines log(2);
    Combine();
    EXPECT_EQ(log.Count("too many seam groups for combine"), 1);
    ASSERT_EQ(out_.geosets.size(), 1u);
    EXPECT_EQ(out_.geosets[0].vertexCount, 5u * 3 + 1);
    EXPECT_EQ(CombBones(out_.geosets[0], At(0, 0, 0)[0]).size(), 4u);
}

TEST_F(CombFixture, TheSkeletonKeepsUsedBonesLinkBonesAndTheirAncestors) {
    MdlDescModel base = MdlSampleCombineBase();
    base.animation.deformers = {6};  // one record naming bones 1..6
    SetBase(base);
    // The writer leaves the deformer's bones 0: number them 1..6.
    {
        uint8_t* d = const_cast<uint8_t*>(base_.deformers[0]);
        for (uint32_t k = 0; k < 6; ++k) {
            const uint32_t b = k + 1;
            std::memcpy(d + 16 + 4 * k, &b, 4);
        }
    }
    AddPart(MdlSampleCombinePart(0));
    AddPart(MdlSampleCombinePart(1));
    Combine();
    // Kept: root (ancestor), spine, left arm (deforming), head (ancestor of the
    // crown), crown (link only). The right arm goes.
    ASSERT_EQ(base_.bones.size(), 5u);
    const uint32_t want[5] = {0x10000000 | 0, 0, 0, 0x10000000 | 1, 0x10000000 | 0 | 1u << 8};
    for (uint32_t j = 0; j < 5; ++j) EXPECT_EQ(ModelReadU32(base_.bones[j].record + 12), want[j]) << j;
    EXPECT_EQ(base_.skeletonWord & 0xFF, 4u);
    EXPECT_EQ(ModelReadF32(base_.bones[4].record + 8), 50.0f);  // the crown's pivot
    ASSERT_EQ(base_.linkCount, 1u);
    EXPECT_EQ(ModelReadU32(base_.links), MdlCombCrownLink);
    const uint32_t bones[6] = {1, 2, 3, 0, 4, 5};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(ModelReadU32(base_.deformers[0] + 16 + 4 * k), bones[k]) << k;
}

TEST_F(CombFixture, ParentsComeFromTheStackLevels) {
    // root, a, a's child b, b's child c (three levels), c's sibling d, a's sibling e,
    // then a second root.
    const uint32_t flags[7] = {0, 0, 0, 0, 1, 3, 5};
    uint32_t parents[7];
    MdlCombineParentsFromStack(7, flags, parents);
    EXPECT_EQ(std::vector<uint32_t>(parents, parents + 7), (std::vector<uint32_t>{0, 1, 2, 3, 3, 1, 0}));
    // Combined, such a base comes back in the same encoding.
    MdlDescModel base = MdlSampleCombineBase();
    base.animation.bones.resize(7);
    for (uint32_t j = 0; j < 7; ++j) base.animation.bones[j].flags = flags[j];
    base.animation.links = 0;
    base.animation.skeletonWord = 1;
    SetBase(base);
    MdlDescModel part = MdlSampleCombinePart(0);
    part.geometry.geosets[0].runs = {1, 1, 1, 1};
    part.geometry.geosets[0].palette = {3, 4, 5, 6};  // c, d, e and the second root
    const uint32_t three = 3, two = 2, one = 1;
    std::memcpy(part.geometry.geosets[0].vertices.data() + 12, &two, 4);
    std::memcpy(part.geometry.geosets[0].vertices.data() + 36 + 12, &one, 4);
    std::memcpy(part.geometry.geosets[0].vertices.data() + 72 + 12, &three, 4);
    part.geometry.geosets[0].seams.clear();
    AddPart(part);
    Combine();
    // A child of the previous bone 0, a sibling 1, e three levels up, the second root
    // the whole stack (two).
    ASSERT_EQ(base_.bones.size(), 7u);
    const uint32_t low[7] = {0, 0, 0, 0, 1, 3, 2};
    for (uint32_t j = 0; j < 7; ++j) EXPECT_EQ(ModelReadU32(base_.bones[j].record + 12) & 0xFF, low[j]) << j;
    EXPECT_EQ(base_.skeletonWord & 0xFF, 1u);
}

TEST_F(CombFixture, AnInstanceSlotServesItsFirstTextureName) {
    MdlDescModel a = MdlSampleCombinePart(0), b = MdlSampleCombinePart(1);
    for (MdlDescModel* m : {&a, &b}) {
        m->geometry.slotCodes = true;
        m->geometry.plainMaterials[0].stages[0].slot = 1;  // instance slot 0
    }
    b.texNames = {u"combine_skin_two.tex"};
    AddPart(a);
    AddPart(b);
    Combine();
    ASSERT_EQ(out_.texNames.size(), 1u);
    for (uint32_t t : out_.stages.texByte) EXPECT_EQ(t & 0x7F, 0u);
}

TEST_F(CombFixture, Flag10DropsObjectsOnEmptySlotsAndTheBaseLinks) {
    MdlDescModel a = MdlSampleCombinePart(0), b = MdlSampleCombinePart(1);
    b.geometry.slotCodes = true;
    b.geometry.plainMaterials[0].stages[0].slot = 2;  // instance slot 1, left empty
    AddPart(a);
    AddPart(b);
    out_.flags = 0x10;
    Combine();
    ASSERT_EQ(out_.geosets.size(), 1u);
    EXPECT_EQ(out_.geosets[0].vertexCount, 45u);
    EXPECT_EQ(base_.linkCount, 0u);
}

TEST_F(CombFixture, TooManyGroupsIsToldAndTheCombineCompletes) {
    MdlDescModel base = MdlSampleCombineBase();
    base.animation.bones.resize(20);
    for (uint32_t j = 6; j < 20; ++j) base.animation.bones[j].flags = 1;
    base.animation.links = 0;
    SetBase(base);
    MdlDescModel part = MdlSampleCombinePart(0);
    MdlDescGeoset& g = part.geometry.geosets[0];
    g = MdlSampleCombineRect(0, 1, 0, 1, 299, 0, MdlCombFront);  // 300 vertices, one run each
    g.indices = {0, 1, 2};
    g.runs.clear(), g.palette.clear();
    for (uint32_t x = 0; x < 20; ++x)
        for (uint32_t y = x; y < 20; ++y)
            for (uint32_t z = y; z < 20 && g.runs.size() < 300; ++z) {
                if (x == y && y != z) continue;
                const uint32_t n = x == y ? 1 : y == z ? 2 : 3;
                g.runs.push_back(n);
                g.palette.push_back(x);
                if (n > 1) g.palette.push_back(y);
                if (n > 2) g.palette.push_back(z);
            }
    ASSERT_EQ(g.runs.size(), 300u);
    for (uint32_t v = 0; v < g.vertexCount; ++v) {
        const uint32_t run = v % 300;
        std::memcpy(g.vertices.data() + size_t(v) * 36 + 12, &run, 4);
    }
    AddPart(part);
    LogLines log(2);
    Combine();
    EXPECT_EQ(log.Count("Too many groups for 'base.mdl'"), 1);
    ASSERT_EQ(out_.geosets.size(), 1u);
    EXPECT_EQ(out_.geosets[0].runCount, 300u);
}

TEST_F(CombFixture, PartsBreakingPartInvariantsAreLeftOut) {
    AddSampleParts();
    // A light, and a 16-stage material (the loader takes 15: the record is edited).
    MdlDescModel lit = MdlSampleCombinePart(1);
    lit.geometry.lights = 1;
    AddPart(lit);
    AddPart(MdlSampleCombinePart(1));
    ModelGeomData& wide = *parts_.back();
    wide.plainMaterials[0].stageCount = 16;
    for (auto* v : {&wide.stages.slot, &wide.stages.flags, &wide.stages.uvCode, &wide.stages.value,
                    &wide.stages.texXform, &wide.stages.texOp, &wide.stages.texByte})
        v->resize(16, v->front());
    LogLines log(2);
    Combine();
    EXPECT_EQ(results_[3], 0u);
    EXPECT_EQ(results_[4], 0u);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"MdlCombine: part 'parts/p.mdl' left out: a part with lights",
                                                    "MdlCombine: part 'parts/p.mdl' left out: a material of more than 15 stages"}));
    EXPECT_EQ(out_.geosets.size(), 2u);
}

TEST(ModelCombineInstance, CombinesRebuildsAndKeepsLinks) {
    const std::u16string base = WriteModel(MdlSampleCombineBase());
    std::vector<std::u16string> names;
    for (uint32_t k = 0; k < 3; ++k) names.push_back(WriteModel(MdlSampleCombinePart(k)));
    const Vec3 at{0, 0, 0};
    HModel h = ModelCreateForCombine(base.c_str(), &at);
    CModelInstance* m = ModelFromHandle(h);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->anim->source);
    EXPECT_FALSE(m->flags & ModelFlagValid);  // nothing to draw yet
    const char16_t* list[3] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    for (int round = 0; round < 2; ++round) {
        ModelCombine(h, 3, list);
        EXPECT_TRUE(m->flags & ModelFlagValid) << round;
        EXPECT_NE(m->mainModel, nullptr);
        EXPECT_EQ(m->geom->geosets.size(), 2u);
        // Every bone but none stays: the right arm is used now.
        EXPECT_EQ(m->anim->bones.size(), 6u) << round;
        ASSERT_EQ(m->links.size(), 1u);
        EXPECT_EQ(m->links[0].id, MdlCombCrownLink);
    }
    // The source keeps its own arrays.
    EXPECT_EQ(m->anim->source->bones.size(), 6u);
    ModelCombine(h, 1, list);
    EXPECT_EQ(m->geom->geosets.size(), 1u);
    EXPECT_EQ(m->anim->bones.size(), 4u);
    HandleClose(h);
}

TEST_F(CombFixture, EmittersBringTheirStagesObstaclesAndLinkLocations) {
    // The body with one emitter of two stages on the left arm bone and one obstacle
    // on its second stage.
    MdlDescModel part = MdlSampleCombinePart(0);
    part.geometry.emitters = {{MdlCombLeftArm, 0, {0, 0}}};
    part.geometry.shapeCodes = {2};
    std::vector<uint8_t>& d = part.geometry.emitterData;
    d.assign(88 + 2 * 80 + 24, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
    put(4, MdlCombLeftArm), put(80, 2), put(84, 1);
    put(88, 0xFFFFFFFF), put(88 + 80, MdlCombRightArm);  // stage bones: the emitter's, the right arm
    const float x = 7.0f;
    std::memcpy(&d[88 + 80 + 4], &x, 4);
    put(88 + 160, 1), put(88 + 160 + 16, 0x55);  // the obstacle names stage 1; its value
    put(88 + 160 + 20, 2);
    AddPart(MdlSampleCombinePart(1));
    AddPart(part);
    Combine();
    ASSERT_EQ(out_.emitterCount, 1u);
    ASSERT_EQ(out_.emitterStages.size(), 2u);
    ASSERT_EQ(out_.shapeCount, 1u);
    EXPECT_EQ(ModelReadU32(out_.shapes), 1u);
    EXPECT_EQ(ModelReadU32(out_.shapes + 16), 0x55u);
    EXPECT_EQ(out_.shapeCodes[0], 2u);
    // The emitter's bone is the left arm's deforming number (spine 0, left 1, right 2).
    EXPECT_EQ(ModelReadU32(out_.emitters + 4), 1u);
    // Link locations: the crown's, one per stage; sorted by bone.
    ASSERT_EQ(base_.linkCount, 3u);
    const uint8_t* second = out_.emitters + 88 + 80;
    const uint32_t link = ModelReadU32(second + 16);
    ASSERT_LT(link, 3u);
    EXPECT_EQ(ModelReadF32(base_.links + 24 * link + 4), 7.0f);
    EXPECT_EQ(ModelReadU32(base_.links + 24 * link), 0u);
    // The right arm bone stays for the stage's link location, without a slot.
    EXPECT_EQ(base_.bones.size(), 6u);
}

}  // namespace
