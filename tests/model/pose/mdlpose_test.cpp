// Posing: translation-only bones, blends towards the identity rotation, the bone rows,
// texture animations on the model clock, and instances posed at the same times sharing
// their bones' local transforms.
#include "model/pose/mdlpose.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/model/grmodel.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/xform/grtrans.h"
#include "model/load/mdlanimcopy.h"
#include "model/modeltest.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlclock.h"

namespace {

using namespace mdltest;

const GrMatrix& Slot(HGrModel model, uint32_t slot) {
    static GrMatrix m;
    GrTransPush(GrTransWorld);
    GrModelLoadTransform(model, slot);
    m = *GrTransGetTop(GrTransWorld);
    GrTransPop(GrTransWorld, 1);
    return m;
}

TEST(ModelPose, TranslationOnlyBone) {
    MdlDescModel desc = MdlSampleArm();
    MdlDescBone& b = desc.animation.bones[0];
    b.pivot[0] = 7, b.pivot[1] = 8;
    b.rotations.clear();
    b.positionTimes = {0, 100000};
    b.positions = {{0, 0, 0}, {10, 20, 30}};
    TestInstance m(WriteModel(desc));
    m->current = {ModelPlayNoFade, 50000, 0};
    ModelLoadInstanceTransform(m.operator->(), true);
    ModelPoseSkeleton(m.operator->(), 0);
    // Pivot in and out again: the animated translation alone, over the instance's.
    const GrMatrix& s = Slot(m->mainModel, 0);
    EXPECT_FLOAT_EQ(s.m[0][3], 1 + 5);
    EXPECT_FLOAT_EQ(s.m[1][3], 2 + 10);
    EXPECT_FLOAT_EQ(s.m[2][3], 3 + 15);
    EXPECT_FLOAT_EQ(s.m[0][0], 1);
    EXPECT_FLOAT_EQ(s.m[0][1], 0);
    EXPECT_TRUE(ModelIsPosed(m.h));
    GrTransLoadIdentity(GrTransWorld);
}

TEST(ModelPose, BlendTowardsIdentityAndRows) {
    const float half = std::sqrt(0.5f);
    ModelBoneSample turned;
    turned.hasR = true;
    turned.r = {0, 0, half, half};  // 90 degrees about z
    turned.hasT = true;
    turned.t = {4, 0, 0};
    const ModelBoneSample plain;  // no keys at all
    const ModelBoneSample mid = ModelBoneBlend(turned, plain, 0.5f);
    EXPECT_TRUE(mid.hasR);
    EXPECT_NEAR(std::atan2(mid.r.z, mid.r.w) * 2, 3.14159265f / 4, 2e-3);
    EXPECT_FLOAT_EQ(mid.t.x, 2);
    EXPECT_FALSE(mid.hasS);
    ModelBoneSample scaled;
    scaled.hasS = true;
    scaled.s = {3, 3, 3};
    EXPECT_FLOAT_EQ(ModelBoneBlend(plain, scaled, 0.25f).s.x, 1.5f);
    float rows[3][4];
    ModelBoneRows({1, 1, 1}, turned, rows);
    EXPECT_NEAR(rows[0][1], 1, 1e-6);
    EXPECT_NEAR(rows[1][0], -1, 1e-6);
    EXPECT_FLOAT_EQ(rows[0][3], 5);
    EXPECT_FLOAT_EQ(rows[1][3], 1);
}

TEST(ModelPose, TextureAnimationOnTheClockWithoutLengthStaysAtZero) {
    MdlDescModel desc = MdlSampleArm();
    desc.animation.uvAnims = {{1, 0}};  // one translation key at time 0
    const std::u16string name = WriteModel(desc);
    TestInstance m(name);
    // The record runs on the model clock.
    auto* head = const_cast<uint8_t*>(m->anim->uvAnims[0].head);
    const uint32_t flags = 0x8000000;
    std::memcpy(head + 12, &flags, 4);
    const int32_t clock = ModelGetClock();
    for (int32_t at : {12345, -5}) {
        ModelSetClock(at);
        ModelPoseTextures(m.operator->(), 0);
        const GrMatrix& t = GrModelFromHandle(m->mainModel)->texTransforms[0];
        EXPECT_FLOAT_EQ(t.m[0][3], -0.5f);  // the key's value (0) then the centring
        EXPECT_FLOAT_EQ(t.m[1][3], -0.5f);
    }
    ModelSetClock(clock);
    GrTransLoadIdentity(GrTransTexture);
}

// Every slot of the main model, posed at the given states from the instance's position.
std::vector<GrMatrix> PoseSlots(CModelInstance* m, ModelSeqState current, ModelSeqState from, float w) {
    m->current = current, m->from = from;
    ModelLoadInstanceTransform(m, true);
    ModelPoseSkeleton(m, w);
    std::vector<GrMatrix> out;
    for (uint32_t k = 0; k < GrModelSlotCount(m->mainModel); ++k) out.push_back(Slot(m->mainModel, k));
    GrTransLoadIdentity(GrTransWorld);
    return out;
}

bool SameBits(const std::vector<GrMatrix>& a, const std::vector<GrMatrix>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::memcmp(a[k].m, b[k].m, sizeof a[k].m) != 0) return false;
    return true;
}

// Rotating, scaled and translated bones, and one that only moves.
MdlDescModel PoseShareModel() {
    MdlDescModel desc = MdlSampleArm();
    MdlDescBone& b = desc.animation.bones[2];
    b.positionTimes = b.scaleTimes = {0, 60000};
    b.positions = {{0, 0, 0}, {3, -6, 9}};
    b.scales = {{1, 1, 1}, {2, 0.5f, 1.5f}};
    MdlDescBone moving;
    moving.pivot[1] = 4;
    moving.positionTimes = {0, 100000};
    moving.positions = {{0, 0, 0}, {10, 20, 30}};
    desc.animation.bones.push_back(moving);
    desc.animation.skeletonWord = 4;
    // Skinned to all four bones: each has a slot.
    MdlDescGeoset& g = desc.geometry.geosets[0];
    g.code = 0x17;
    g.vertices.assign(3 * 36, 0);
    g.runs = {4};
    g.palette = {0, 1, 2, 3};
    return desc;
}

TEST(ModelPose, InstancesAtTheSameTimesShareBoneTransforms) {
    // Sequence 1 plays a file of its own, turning the second bone the other way.
    MdlDescModel other = PoseShareModel();
    for (auto& key : other.animation.bones[1].rotations) key.second = -key.second;
    MdlDescModel desc = PoseShareModel();
    desc.animFiles = {WriteModel(other)};
    MdlDescSequence fromFile;
    fromFile.id = 2, fromFile.fileIndex = 1;
    desc.animation.sequences.push_back(fromFile);
    const std::u16string name = WriteModel(desc);
    TestInstance first(name), second(name);
    second->position = {-40, 7, 11};
    ASSERT_EQ(first->anim, second->anim);
    ASSERT_EQ(GrModelSlotCount(second->mainModel), 4u);
    struct Case {
        const char* what;
        ModelSeqState current, from;
        float w;
    };
    const ModelSeqState at30{ModelPlayNoFade, 30000, 0}, at55{ModelPlayNoFade, 55000, 0};
    const ModelSeqState at80{ModelPlayNoFade, 80000, 0};
    // The first instance is posed twice at `at30` from `at80` with weight 0.25, which
    // leaves its transforms for others; the second takes them only where every part of
    // that matches.
    const Case cases[] = {
        {"same states and weight", at30, at80, 0.25f},
        {"later current time", at55, at80, 0.25f},
        {"other blend-from time", at30, at55, 0.25f},
        {"other weight", at30, at80, 0.5f},
        {"no blend", at30, at80, 0.0f},
        {"current state in the other file", {ModelPlayNoFade, 30000, 1}, at80, 0.25f},
        {"blend-from state in the other file", at30, {ModelPlayNoFade, 80000, 1}, 0.25f},
    };
    // Worked out alone: whatever was left by earlier poses is stale after a change.
    ModelAnimChanged();
    const std::vector<GrMatrix> atFirst = PoseSlots(second.operator->(), at30, at80, 0.25f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelAnimChanged();
        const std::vector<GrMatrix> alone = PoseSlots(second.operator->(), c.current, c.from, c.w);
        EXPECT_EQ(SameBits(alone, atFirst), &c == cases);
        ModelAnimChanged();
        PoseSlots(first.operator->(), at30, at80, 0.25f);
        PoseSlots(first.operator->(), at30, at80, 0.25f);
        EXPECT_TRUE(SameBits(PoseSlots(second.operator->(), c.current, c.from, c.w), alone));
    }
}

TEST(ModelPose, SharedBoneTransformsFollowOverlaysAndChangedRecords) {
    const std::u16string name = WriteModel(PoseShareModel());
    TestInstance plain(name), overlaid(name);
    const ModelSeqState at30{ModelPlayNoFade, 30000, 0}, none{};
    ModelAnimChanged();
    const std::vector<GrMatrix> plainAlone = PoseSlots(plain.operator->(), at30, none, 0);
    overlaid->overlays.push_back({ModelPlayNoFade, 90000, 0, 1, 0.5f});
    const std::vector<GrMatrix> overlaidAlone = PoseSlots(overlaid.operator->(), at30, none, 0);
    ASSERT_FALSE(SameBits(plainAlone, overlaidAlone));
    // An overlay instance takes no plain transforms, and leaves none of its own where a
    // plain one would have.
    ModelAnimChanged();
    PoseSlots(plain.operator->(), at30, none, 0);
    PoseSlots(plain.operator->(), at30, none, 0);
    EXPECT_TRUE(SameBits(PoseSlots(overlaid.operator->(), at30, none, 0), overlaidAlone));
    ModelAnimChanged();
    PoseSlots(plain.operator->(), at30, none, 0);
    PoseSlots(overlaid.operator->(), at30, none, 0);
    EXPECT_TRUE(SameBits(PoseSlots(plain.operator->(), at30, none, 0), plainAlone));
    EXPECT_TRUE(SameBits(PoseSlots(plain.operator->(), at30, none, 0), plainAlone));
    // A key rewritten in place, announced as a change, is posed anew at the same time
    // (the plain transforms at it were left just above).
    const uint8_t* track = plain->anim->bones[1].track;
    const uint32_t np = ModelReadU16(track), nr = ModelReadU16(track + 2);
    ASSERT_EQ(np, 0u);
    auto* firstQuat = const_cast<uint8_t*>(track + 6 + 4 * nr);
    const float turned[4] = {0, 0, 1, 0};
    std::memcpy(firstQuat + 16, turned, sizeof turned);  // the key at 25000
    ModelAnimChanged();
    const std::vector<GrMatrix> rewritten = PoseSlots(plain.operator->(), at30, none, 0);
    EXPECT_FALSE(SameBits(rewritten, plainAlone));
    for (int again = 0; again < 2; ++again)
        EXPECT_TRUE(SameBits(PoseSlots(plain.operator->(), at30, none, 0), rewritten));
}

TEST(ModelPose, SharedBoneTransformsFollowACopyReset) {
    ModelGeomData* geom = nullptr;
    ModelAnimData* loaded = nullptr;
    ModelLoad(WriteModel(PoseShareModel()).c_str(), &geom, &loaded, nullptr);
    ModelDataAddRef(geom);
    const Vec3 at{1, 2, 3};
    const HModel h = ModelCreateOn(geom, ModelAnimCopyCreate(loaded), &at, 0, nullptr);
    CModelInstance* m = ModelFromHandle(h);
    const ModelSeqState at30{ModelPlayNoFade, 30000, 0}, none{};
    const std::vector<GrMatrix> original = PoseSlots(m, at30, none, 0);
    // The copy's bone table rewritten as a combine does: two bones trade tracks.
    std::swap(m->anim->bones[1].track, m->anim->bones[2].track);
    ModelAnimChanged();
    const std::vector<GrMatrix> swapped = PoseSlots(m, at30, none, 0);
    ASSERT_FALSE(SameBits(swapped, original));
    EXPECT_TRUE(SameBits(PoseSlots(m, at30, none, 0), swapped));  // leaves them
    // The reset gives the copy its source's table again, the same size.
    ModelAnimCopyReset(m->anim);
    for (int again = 0; again < 2; ++again) EXPECT_TRUE(SameBits(PoseSlots(m, at30, none, 0), original));
    HandleClose(h);
}

// A bone of every kind the pass meets: no keys, each part alone and together, keys that
// are not of unit length, zero, huge or not a number, a key and its negation, signed
// zeros, one key, equal times, and a bone that keeps its pivot round trip.
MdlDescModel PoseLanesModel() {
    MdlDescModel desc = MdlSampleArm();
    const float nan = std::nanf(""), huge = 1e30f, half = std::sqrt(0.5f);
    const std::vector<uint32_t> three = {0, 50000, 100000};
    const auto turning = [&](std::vector<std::array<float, 4>> quats, std::vector<uint32_t> times) {
        MdlDescBone b;
        for (uint32_t t : times) b.rotations.push_back({t, 0.0f});
        b.quaternions = std::move(quats);
        return b;
    };
    std::vector<MdlDescBone> bones;
    bones.emplace_back();  // no keys
    bones.push_back(turning({{0, 0, 0, 1}, {0, 0, half, half}, {0, 0, 1, 0}}, three));
    MdlDescBone moving;
    moving.pivot[0] = -0.0f, moving.pivot[1] = 3, moving.pivot[2] = -0.0f;
    moving.positionTimes = {0, 100000};
    moving.positions = {{-0.0f, 1, -0.0f}, {-0.0f, 2, 5}};
    bones.push_back(moving);
    MdlDescBone scaled;
    scaled.scaleTimes = {0, 100000};
    scaled.scales = {{1, 1, 1}, {2, 0.5f, -0.0f}};
    bones.push_back(scaled);
    MdlDescBone all = turning({{half, 0, 0, half}, {0, half, 0, half}, {0, 0, half, -half}}, three);
    all.pivot[0] = 1.5f, all.pivot[1] = -2, all.pivot[2] = 7;
    all.positionTimes = all.scaleTimes = {10000, 90000};
    all.positions = {{1, -2, 3}, {-4, 5, -6}};
    all.scales = {{1, 2, 3}, {0.5f, 0.25f, 4}};
    bones.push_back(all);
    bones.push_back(turning({{2, 0, 0, 0}, {0, 3, 0, 0}, {0.1f, 0.1f, 0, 0}}, three));  // far from unit length
    bones.push_back(turning({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}, three));         // zero
    bones.push_back(turning({{0, 0, 0.6f, 0.8f}, {-0.0f, -0.0f, -0.6f, -0.8f}, {0, 0.8f, 0, 0.6f}}, three));
    MdlDescBone single = turning({{0.28f, 0.96f, 0, 0}}, {40000});
    single.positionTimes = single.scaleTimes = {40000};
    single.positions = {{9, 8, 7}};
    single.scales = {{3, 3, 3}};
    bones.push_back(single);
    MdlDescBone stepping = turning({{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {0, 50000, 50000, 100000});
    stepping.positionTimes = {0, 50000, 50000, 100000};
    stepping.positions = {{0, 0, 0}, {1, 1, 1}, {5, 5, 5}, {6, 6, 6}};
    bones.push_back(stepping);
    MdlDescBone facing = turning({{0, 0, 0, 1}, {0, half, 0, half}, {0, 0, 0, 1}}, three);
    facing.flags = 0x40000000;  // keeps its pivot round trip
    facing.pivot[1] = 4;
    facing.positionTimes = {0, 100000};
    facing.positions = {{0, 0, 0}, {1, 2, 3}};
    bones.push_back(facing);
    bones.push_back(turning({{huge, huge, 0, 0}, {nan, 0, 0, 1}, {0, 0, 0, 1}}, three));
    bones.push_back(turning({{0, 0, 0, 1}, {0, 0, 1, 0}}, {0, 100000}));
    desc.animation.bones = bones;
    desc.animation.skeletonWord = 1;
    return desc;
}

// Bit patterns: NaN keys must come out the same too. The rows serve a bone that
// rotates or scales, the translation alone one that does neither.
bool SameLocal(const ModelPoseMemoBone& a, const ModelPoseMemoBone& b) {
    if (a.rotates != b.rotates) return false;
    return a.rotates ? std::memcmp(a.rows, b.rows, sizeof a.rows) == 0 : std::memcmp(a.t, b.t, sizeof a.t) == 0;
}

TEST(ModelPose, BonesPosedFourAtATimeMatchOneAtATimeToTheBit) {
    TestInstance m(WriteModel(PoseLanesModel()));
    const uint32_t count = uint32_t(m->anim->bones.size());
    ASSERT_EQ(count, 13u);  // three runs of four and one bone over
    struct Case {
        const char* what;
        int32_t current, from;
        float w;
    };
    // In this order the key hints are met behind, at and ahead of each time.
    const Case cases[] = {
        {"at a key", 50000, 0, 0.0f},
        {"between keys", 61234, 0, 0.0f},
        {"a little later", 63000, 0, 0.0f},
        {"into the next span", 99999, 0, 0.0f},
        {"back before the first key", -5, 0, 0.0f},
        {"past the last key", 150000, 0, 0.0f},
        {"blended between keys", 30000, 75000, 0.3f},
        {"blended at keys", 50000, 100000, 0.5f},
        {"blended wholly", 12345, 87654, 1.0f},
        {"blended from before the first key", 70000, -100, 0.75f},
    };
    // Both forms of the four-lane pass, where the processor has the wide one.
    for (const bool wide : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (wide ? ", wide form" : ", baseline form"));
            ModelPoseUseWide(wide);
            m->current = {ModelPlayNoFade, c.current, 0}, m->from = {ModelPlayNoFade, c.from, 0};
            std::vector<ModelPoseMemoBone> grouped(count);
            ModelPoseBoneLocals(m.operator->(), c.w, 0, count, grouped.data());
            for (uint32_t j = 0; j < count; ++j) {
                ModelPoseMemoBone one;
                ModelPoseBoneLocal(m.operator->(), c.w, j, &one);
                EXPECT_TRUE(SameLocal(grouped[j], one)) << "bone " << j;
            }
            // A run starting inside the table, ending at its end.
            std::vector<ModelPoseMemoBone> tail(count - 6);
            ModelPoseBoneLocals(m.operator->(), c.w, 6, count - 6, tail.data());
            for (uint32_t j = 6; j < count; ++j) EXPECT_TRUE(SameLocal(tail[j - 6], grouped[j])) << "bone " << j;
        }
    }
    ModelPoseUseWide(true);
    // The bones without keys, the one-key bone and the zero one really differ from the rest.
    ModelPoseMemoBone none, turned;
    ModelPoseBoneLocal(m.operator->(), 0, 0, &none);
    ModelPoseBoneLocal(m.operator->(), 0, 1, &turned);
    EXPECT_FALSE(none.rotates);
    EXPECT_TRUE(turned.rotates);
}

// The four-lane pass keeps where each bone's lookups landed from one pose to the next;
// whatever it kept, every pose must match one bone at a time: times walked forward, onto
// keys (a doubled one too), onto and past the ends, back again, into a span too long for
// the short division, and states moving between files or across a changed record.
TEST(ModelPose, BonesPosedOneAfterAnotherMatchOneAtATimeToTheBit) {
    MdlDescModel other = PoseLanesModel();
    for (MdlDescBone& b : other.animation.bones)
        for (auto& q : b.quaternions) q = {q[1], -q[0], q[3], q[2]};
    MdlDescModel desc = PoseLanesModel();
    MdlDescBone slow;
    slow.rotations = {{0, 0.0f}, {20000000, 1.0f}};  // a span past 2^24 ticks
    desc.animation.bones.push_back(slow);
    other.animation.bones.push_back(slow);
    desc.animFiles = {WriteModel(other)};
    MdlDescSequence fromFile;
    fromFile.id = 2, fromFile.fileIndex = 1;
    desc.animation.sequences.push_back(fromFile);
    TestInstance m(WriteModel(desc));
    const uint32_t count = uint32_t(m->anim->bones.size());
    ASSERT_EQ(count, 14u);
    struct Case {
        const char* what;
        ModelSeqState current, from;
        float w;
        bool changed;  // the records change (as a reload does) before the pose
    };
    const auto at = [](int32_t time, uint32_t sequence = 0) { return ModelSeqState{ModelPlayNoFade, time, sequence}; };
    const Case cases[] = {
        {"inside a span", at(20000), at(0), 0.0f, false},
        {"later in the same span", at(25000), at(0), 0.0f, false},
        {"on the doubled key", at(50000), at(0), 0.0f, false},
        {"just past it", at(50001), at(0), 0.0f, false},
        {"on the last key", at(100000), at(0), 0.0f, false},
        {"on it again", at(100000), at(0), 0.0f, false},
        {"past it", at(130000), at(0), 0.0f, false},
        {"back just before it", at(99999), at(0), 0.0f, false},
        {"on the first key", at(0), at(0), 0.0f, false},
        {"before it", at(-1), at(0), 0.0f, false},
        {"just after it", at(1), at(0), 0.0f, false},
        {"the same time in the other file", at(1, 1), at(0), 0.0f, false},
        {"later there", at(60000, 1), at(0), 0.0f, false},
        {"back in the first file", at(60000), at(0), 0.0f, false},
        {"after a change", at(60000), at(0), 0.0f, true},
        {"blended from the other file", at(40000), at(70000, 1), 0.5f, false},
        {"blended from the first file", at(40000), at(70000), 0.5f, false},
        {"blended from the other file again", at(45000), at(70000, 1), 0.25f, false},
        {"deep in the long span", at(10000000), at(0), 0.0f, false},
        {"at the clock's ends", at(INT32_MAX), at(INT32_MIN), 0.5f, false},
    };
    for (const bool wide : {false, true}) {
        ModelPoseUseWide(wide);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (wide ? ", wide form" : ", baseline form"));
            if (c.changed) ModelAnimChanged();
            m->current = c.current, m->from = c.from;
            std::vector<ModelPoseMemoBone> grouped(count);
            ModelPoseBoneLocals(m.operator->(), c.w, 0, count, grouped.data());
            for (uint32_t j = 0; j < count; ++j) {
                ModelPoseMemoBone one;
                ModelPoseBoneLocal(m.operator->(), c.w, j, &one);
                EXPECT_TRUE(SameLocal(grouped[j], one)) << "bone " << j;
            }
        }
    }
    ModelPoseUseWide(true);
    // The two files really pose the turning bones differently.
    ModelPoseMemoBone first, second;
    m->current = at(60000);
    ModelPoseBoneLocal(m.operator->(), 0, 1, &first);
    m->current = at(60000, 1);
    ModelPoseBoneLocal(m.operator->(), 0, 1, &second);
    EXPECT_FALSE(SameLocal(first, second));
}

}  // namespace
