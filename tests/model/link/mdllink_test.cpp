// Linking: refusals and their messages, flags set and cleared, positions before the
// first pose, and one-shot children released by the parent's update.
#include "model/link/mdllink.h"

#include <gtest/gtest.h>

#include "graphics/xform/grtrans.h"
#include "model/modeltest.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlupdate.h"
#include "support/loglines.h"

namespace {

using namespace mdltest;

MdlDescModel WithLinks(uint32_t links) {
    MdlDescModel m = MdlSampleArm();
    m.animation.links = links;
    m.animation.linkIds = {10, 20, 10};
    m.animation.bones[0].flags = links << 8;  // every link location on bone 0
    m.animation.linkPositions = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    return m;
}

TEST(ModelLinking, RefusalsAreLogged) {
    TestInstance a(WriteModel(WithLinks(3))), b(WriteModel(WithLinks(3)));
    TestInstance child(WriteModel(MdlSampleArm()));
    LogLines log;
    ModelLinkHandles(a.h, 10, child.h, 0);
    EXPECT_TRUE(child->flags & ModelFlagLinked);
    ModelLinkHandles(b.h, 10, child.h, 0);
    EXPECT_EQ(log.Count("ModelLink(): Trying to link model that is already linked"), 1);
    EXPECT_EQ(b->childCount, 0u);
    TestInstance other(WriteModel(MdlSampleArm()));
    ModelLinkHandles(a.h, 0x77, other.h, 0);
    ModelLinkHandles(a.h, 0x77, other.h, 0);  // suppressed for 10 s
    EXPECT_EQ(log.Count("missing link location 0x77 for model"), 1);
    // An invalid model never finishes, so it cannot be a one-shot child.
    MdlDescModel broken = MdlSampleArm();
    broken.animation.sequences.clear();
    TestInstance invalid(WriteModel(broken));
    ModelLinkHandles(a.h, 10, invalid.h, ModelLinkOneShot);
    EXPECT_EQ(log.Count(": invalid model file cannot be linked"), 1);
    EXPECT_FALSE(invalid->flags & ModelFlagLinked);
}

TEST(ModelLinking, UnlinkClearsTheLinkFlags) {
    TestInstance parent(WriteModel(WithLinks(3)));
    TestInstance child(WriteModel(MdlSampleArm()));
    ModelLinkHandles(parent.h, 10, child.h, ModelLinkPlaced);
    EXPECT_EQ(child->flags & 0xE000, 0xE000u);
    ModelUnlinkHandles(parent.h, 20, child.h);  // another id: stays
    EXPECT_TRUE(child->flags & ModelFlagLinked);
    ModelUnlinkHandles(parent.h, 10, child.h);
    EXPECT_EQ(child->flags & (0xE000 | ModelFlagLinked), 0u);
    EXPECT_EQ(parent->childCount, 0u);
    ModelLinkHandles(parent.h, 20, child.h, ModelLinkOwnOpacity | ModelLinkOwnSequences);
    EXPECT_EQ(child->flags & 0xE000, 0u);
    EXPECT_EQ(parent->links[1].children.size(), 1u);
    // Full detail passes to children linked afterwards only.
    parent->flags |= ModelFlagFullDetail;
    TestInstance late(WriteModel(MdlSampleArm()));
    ModelLinkHandles(parent.h, 10, late.h, 0);
    EXPECT_TRUE(late->flags & ModelFlagFullDetail);
    EXPECT_FALSE(child->flags & ModelFlagFullDetail);
}

TEST(ModelLinking, PositionsBeforeAndAfterThePose) {
    TestInstance m(WriteModel(WithLinks(3)));
    std::vector<Vec3> at, dirs;
    ModelGetLinkPositions(m.h, 10, &at, &dirs);
    ASSERT_EQ(at.size(), 2u);
    for (const Vec3& p : at) EXPECT_EQ(p.x, 1.0f);  // the instance's own position
    EXPECT_EQ(dirs[0].y, 1.0f);
    TArray<HGrModel> list;
    ModelPlaySequenceIndex(m.h, 0, ModelPlayNoFade);  // no seam smoothing at time 0
    ModelUpdate(m.h, &list, 0, 0);
    GrTransLoadIdentity(GrTransWorld);
    at.clear();
    ModelGetLinkPositions(m.h, 10, &at, nullptr);
    ASSERT_EQ(at.size(), 2u);
    // Bone 0 does not turn at time 0, and the default axes give the identity rows.
    EXPECT_FLOAT_EQ(at[0].x, 1 + 1);
    EXPECT_FLOAT_EQ(at[1].z, 3 + 3);
    std::vector<uint32_t> ids;
    ModelGetLinkIds(m.h, &ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{10, 20, 10}));
}

TEST(ModelLinking, FinishedOneShotChildIsReleased) {
    TestInstance parent(WriteModel(WithLinks(3)));
    const uint32_t live = ModelLiveCount();
    {
        TestInstance child(WriteModel(MdlSampleArm()));
        ModelLinkHandles(parent.h, 10, child.h, ModelLinkOneShot);
        EXPECT_TRUE(child->flags & ModelFlagOneShot);
        EXPECT_EQ(child->current.flags, ModelPlayNoFade | ModelPlayOnce);
    }
    EXPECT_EQ(ModelLiveCount(), live + 1);  // the parent holds it
    TArray<HGrModel> list;
    for (int frame = 0; frame < 15 && parent->childCount; ++frame) {
        list.Truncate(0);
        ModelUpdate(parent.h, &list, 0.1f, 0);
    }
    GrTransLoadIdentity(GrTransWorld);
    EXPECT_EQ(parent->childCount, 0u);
    EXPECT_EQ(ModelLiveCount(), live);
}

}  // namespace
