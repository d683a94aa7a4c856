// Animation sets drawn: two players whose professions stand on different skeletons (one
// of three sequences swinging its right arm, one of a single sequence swinging its
// left) and two monsters on models of their own (a banner swaying one way on one, the
// other way on the other) come through the client's dispatch and each plays its own
// sequences. Frames half a swing apart differ around every figure, and the first is
// read back against a golden image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agentview/char/avcharanim.h"
#include "agentviewdrawn/avdcharacter.h"
#include "agentview/composite/cpswrite.h"
#include "base/file/fileid.h"
#include "model/instance/mdlinstance.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlclock.h"
#include "model/write/mdlsample.h"
#include "model/write/mdlsamplecomb.h"
#include "model/write/mdlsource.h"
#include "model/write/mdlwrite.h"

namespace {

using namespace avtest;
using namespace avdchar;

constexpr uint32_t kAnimSkeletonThree = 391900, kAnimSkeletonOne = 391901;
constexpr uint32_t kAnimMonsterA = 391902, kAnimMonsterB = 391903;
// The swing takes the flag sample's keys, stretched from its 2000 ticks to 2 s.
constexpr uint32_t kAnimTicks = 100;
constexpr int32_t kAnimLength = int32_t(MdlFlagTimes[MdlFlagKeys - 1] * kAnimTicks);
const uint32_t kAnimIdle = AvSeqDerivedId(CpsSampleIdleSequence, 'u');
const uint32_t kAnimWalk = AvSeqDerivedId(CpsSampleWalkSequence, 'u');

// A player's skeleton standing up as the sample's does (the world's up is -z), one arm
// swinging through the idle about the figure's forward axis.
std::vector<uint8_t> AnimSkeleton(uint32_t sequences, uint32_t swingingBone, float swing) {
    MdlDescModel m = MdlSampleCombineBase();
    MdlDescAnimation& a = m.animation;
    a.sequences.clear();
    const uint32_t ids[3] = {kAnimIdle, kAnimWalk, 1};
    for (uint32_t k = 0; k < sequences; ++k)
        a.sequences.push_back({ids[k], int32_t(k) * kAnimLength, int32_t(k + 1) * kAnimLength, 0, 0, 0, -1, 0});
    MdlDescBone& arm = a.bones[swingingBone];
    arm.rotationAxis = 1;
    for (uint32_t k = 0; k < MdlFlagKeys; ++k)
        arm.rotations.push_back({MdlFlagTimes[k] * kAnimTicks, swing * MdlFlagSway[k] * 4});
    for (MdlDescBone& b : a.bones) b.pivot[0] = -b.pivot[0], b.pivot[2] = -b.pivot[2];
    for (auto& p : a.linkPositions) p[0] = -p[0], p[2] = -p[2];
    MdlDescSource source;
    source.model = m;
    return MdlWriteSource(source);
}

// A monster: the flag sample stood up as the skeletons are (its positions, normals and
// pivots turn), its banner swaying through the idle (and a second sequence on one).
std::vector<uint8_t> AnimMonster(bool twoSequences, float direction) {
    char16_t texture[3];
    FileIdToName(MdlFlagTextureFileId, texture);
    MdlDescSource source = MdlSampleFlagSource(texture);
    MdlDescAnimation& a = source.model.animation;
    for (MdlDescGeoset& g : source.model.geometry.geosets) {
        const size_t stride = g.vertexCount ? g.vertices.size() / g.vertexCount : 0;
        for (uint32_t v = 0; v < g.vertexCount; ++v)
            for (const size_t at : {size_t{0}, stride - 20}) {
                float p[3];
                std::memcpy(p, g.vertices.data() + v * stride + at, sizeof p);
                p[0] = -p[0], p[2] = -p[2];
                std::memcpy(g.vertices.data() + v * stride + at, p, sizeof p);
            }
    }
    for (MdlDescBone& b : a.bones) {
        b.pivot[0] = -b.pivot[0], b.pivot[2] = -b.pivot[2];
        for (auto& [time, angle] : b.rotations) time *= kAnimTicks, angle *= 4 * direction;
    }
    a.sequences = {{kAnimIdle, 0, kAnimLength, 0, 0, 0, -1, 0}};
    if (twoSequences) a.sequences.push_back({kAnimWalk, kAnimLength, 2 * kAnimLength, 0, 0, 0, -1, 0});
    return MdlWriteSource(source);
}

// A monster's records as the role sends them, its NPC record's scale word shrinking the
// flag to a figure's size.
std::vector<PeerBytes> AnimMonsterRecords(const GameRoleConfig& m, uint32_t percent) {
    std::vector<PeerBytes> out = GameRoleFoeRecords(m);
    uint32_t word[5] = {};  // the record's id, then the NPC, model, skin and scale words
    EXPECT_FALSE(out.empty() || out[0].size() < sizeof word);
    if (out.empty() || out[0].size() < sizeof word) return {};
    std::memcpy(word, out[0].data(), sizeof word);
    EXPECT_EQ(word[1], m.foeNpc);
    EXPECT_EQ(word[2], m.foeModelFileId);
    word[4] = percent << 24;
    std::memcpy(out[0].data(), word, sizeof word);
    return out;
}

class AnimationSetsDrawn : public CharacterDrawn {
protected:
    void SetUp() override {
        CharacterDrawn::SetUp();
        if (HasFatalFailure()) return;
        mdltest::WriteStream(kAnimSkeletonThree, 0, AnimSkeleton(3, MdlCombRightArm, 1.0f));
        mdltest::WriteStream(kAnimSkeletonOne, 0, AnimSkeleton(1, MdlCombLeftArm, -1.0f));
        mdltest::WriteStream(kAnimMonsterA, 0, AnimMonster(true, 1.0f));
        mdltest::WriteStream(kAnimMonsterB, 0, AnimMonster(false, -1.0f));
        mdltest::WriteStream(MdlFlagTextureFileId, 0, MdlSampleFlagTexture());
        // The sample set with profession 1 on the first skeleton and 2 on the second.
        std::string text = CpsSampleText;
        const auto put = [&text](const std::string& from, uint32_t skeleton) {
            const std::string s = std::to_string(skeleton);
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, from.size(), from.substr(0, from.find(" 391000")) + " " + s + " 0 0 0 0 " + s);
        };
        put("record 10 0 1 0 391000 0 0 0 0 391000", kAnimSkeletonThree);
        put("record 19 0 2 0 391000 0 0 0 0 391000", kAnimSkeletonOne);
        CpsDataTables tables;
        std::string error;
        ASSERT_TRUE(CpsDataFromText(text, &tables, &error)) << error;
        mdltest::WriteStream(CpsDataFileId, 0, CpsDataWrite(tables));
        CpsStartup();
    }
    // A frame as the game view makes it: the model clock moves with the views.
    std::vector<uint32_t> Step(float dt) {
        ModelAdvanceClock(dt);
        return Frame(dt);
    }
};

TEST_F(AnimationSetsDrawn, PlayersOnTwoSkeletonsAndTwoMonstersEachPlayTheirOwnSequences) {
    GameRoleConfig role;
    role.spawnX = 0, role.spawnY = 55;
    role.characterData = CharDataPack(CharFieldProfession, 1);
    Dispatch(GameRoleEntryRecords(role));
    Dispatch(GameRoleSpawnRecords(role));
    GameRoleConfig other = role;
    other.playerNumber = 2, other.agentId = 1002, other.spawnX = 0, other.spawnY = -55;
    other.appearance = 0x30000002;
    other.characterName = u"Bo Velmora";
    other.characterData = CharDataPack(CharFieldProfession, 2);
    const std::vector<PeerBytes> records = GameRoleSpawnRecords(other);
    Dispatch({records[2], records[3], records[4]});
    GameRoleConfig monsters[2] = {role, role};
    monsters[0].foeAgentId = 1100, monsters[0].foeNpc = 1, monsters[0].foeModelFileId = kAnimMonsterA;
    monsters[0].foeOffsetX = 150, monsters[0].foeOffsetY = -15;
    monsters[1].foeAgentId = 1101, monsters[1].foeNpc = 2, monsters[1].foeModelFileId = kAnimMonsterB;
    monsters[1].foeOffsetX = 150, monsters[1].foeOffsetY = -95;
    for (const GameRoleConfig& m : monsters) Dispatch(AnimMonsterRecords(m, 40));
    // Their names refer to served texts, which this program, holding no string files,
    // refuses as unheld: they stand unnamed.
    for (const std::string& line : failures_.Take())
        if (line.find("which no string file holds") == std::string::npos) ADD_FAILURE() << line;
    const AgentId agents[4] = {role.agentId, other.agentId, 1100, 1101};
    const size_t sequences[4] = {3, 1, 2, 1};
    for (int k = 0; k < 40 && CpsDirtyCount(); ++k) GrTextureResetBudget(), GrTextureUpkeep(), CpsUpdate();
    ASSERT_EQ(CpsDirtyCount(), 0u);

    std::vector<uint32_t> first;
    for (int i = 0; i < 5; ++i) first = Step(0.05f);  // a quarter of the swing: at its widest
    for (size_t k = 0; k < 4; ++k) {
        CharView* v = AvGetCharViewOf(agents[k]);
        ASSERT_NE(v, nullptr) << k;
        ASSERT_NE(v->model, nullptr) << k;
        std::vector<uint32_t> ids;
        ModelGetSequenceIds(v->model, &ids);
        EXPECT_EQ(ids.size(), sequences[k]) << k;
        // What plays is the model's own idle.
        EXPECT_EQ(v->sequenceId, kAnimIdle) << k;
    }
    ExpectGolden("animation_sets", first);
    std::vector<uint32_t> later;
    for (int i = 0; i < 15; ++i) later = Step(0.05f);  // half of it: back through the middle
    // Each figure moved between the two frames: pixels in a column about its place
    // changed (the players stand at the sides, the monsters between them further back,
    // so the columns keep clear of each other).
    for (size_t k = 0; k < 4; ++k) {
        CharView* v = AvGetCharViewOf(agents[k]);
        const Vec2 at = ScreenOf(v->pos);
        uint32_t changed = 0;
        const int cx = int((at.x + 1) * 0.5f * FrCanvas::kWidth), cy = int((1 - at.y) * 0.5f * FrCanvas::kHeight);
        for (int y = cy - 260; y <= cy + 260; ++y)
            for (int x = cx - 70; x <= cx + 70; ++x) {
                if (x < 0 || y < 0 || x >= int(FrCanvas::kWidth) || y >= int(FrCanvas::kHeight)) continue;
                const size_t i = size_t(y) * FrCanvas::kWidth + size_t(x);
                changed += first[i] != later[i];
            }
        EXPECT_GT(changed, 50u) << "figure " << k << " does not animate";
    }
}

}  // namespace
