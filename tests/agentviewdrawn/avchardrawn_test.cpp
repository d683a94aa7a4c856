// A character of the client state drawn on the headless GL device. The loopback game
// role's own records (the entry, the player's records and agent, and later its answer
// to a walk order) go through the client's dispatch, so the game state makes the agent
// and the character view as it does in the game: a player of the sample composite
// appearance, handed the sample sword, stands idle with its silhouette shadow on a flat
// ground and is read back against a golden image (every fourth pixel of every fourth
// row, each channel within 4); after the walk order the walk plays and footprints lie
// behind it. Every transform, the viewport and the light are set by the suite itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "agentview/char/avcharbar.h"
#include "agentviewdrawn/avdcharacter.h"

namespace {

using namespace avtest;
using namespace avdchar;

class CharacterBarDrawn : public CharacterDrawn {};

TEST_F(CharacterBarDrawn, AnotherPlayersHurtCharacterShowsItsBarAboveItsHead) {
    GameRoleConfig role;
    role.spawnX = 0, role.spawnY = 0;
    role.instanceType = 1;  // explorable: bars show
    role.characterData = CharDataPack(CharFieldProfession, 1);
    Dispatch(GameRoleEntryRecords(role));
    Dispatch(GameRoleSpawnRecords(role));
    // A second player beside the first, a little behind: its records (88, 89) and its
    // agent (33).
    GameRoleConfig other = role;
    // A little further from the camera: side by side at one depth, the figures'
    // outstretched arms overlapped in one plane, the overlap went to whichever model
    // the device drew last, and that order follows the ids of what earlier tests made.
    other.playerNumber = 2, other.agentId = 1002, other.spawnX = 40, other.spawnY = 60;
    other.appearance = 0x30000002;  // the creation value names player record 2
    other.characterName = u"Bo Velmora";
    const std::vector<PeerBytes> records = GameRoleSpawnRecords(other);
    Dispatch({records[2], records[3], records[4]});
    CharView* own = AvGetCharViewOf(role.agentId);
    CharView* v = AvGetCharViewOf(other.agentId);
    ASSERT_TRUE(own && v);
    EXPECT_FALSE(v->stateFlags & CharViewLocal);
    CharViewSetBar(v, CharBarHealth, 0.5f, 0.0f, 1.0f, 0.0f);
    std::vector<uint32_t> frame;
    for (int i = 0; i < 4; ++i) frame = Frame(0.05f);
    EXPECT_FALSE(own->healthBar.shown);  // the local player's never
    EXPECT_TRUE(v->healthBar.shown);
    EXPECT_FLOAT_EQ(v->healthBar.fraction, 0.5f);
    ASSERT_NE(v->healthBar.drawing.model, nullptr);
    // Across the camera's view, 16 units above its head: the fill over the first half
    // (towards +y, the screen's left here) in the view's colour (a friend's, the white
    // fill tinted by it), the dim empty part over the second.
    const float z = v->pos.z - (v->Height() + 16.0f);
    const uint32_t fill = PixelAt(frame, ScreenOf({v->pos.x, v->pos.y + 6.75f, z}));
    const uint32_t empty = PixelAt(frame, ScreenOf({v->pos.x, v->pos.y - 6.75f, z}));
    EXPECT_EQ(CharViewGetColour(v, false), CharColourFriend);
    EXPECT_EQ(fill, CharColourFriend & 0xFFFFFFu) << std::hex << fill;
    for (uint32_t shift = 0; shift < 24; shift += 8) EXPECT_LT(empty >> shift & 0xFF, 0x50u) << std::hex << empty;
    ExpectGolden("character_bar", frame);
}

TEST_F(CharacterDrawn, ThePlayerStandsIdleWithItsShadowThenWalksLeavingFootprints) {
    GameRoleConfig role;
    role.spawnX = 0, role.spawnY = 0;
    role.speed = 120.0f;  // a walk: below the run's 150 units a second
    role.characterData = CharDataPack(CharFieldProfession, 1);
    Dispatch(GameRoleEntryRecords(role));
    Dispatch(GameRoleSpawnRecords(role));
    CharView* v = AvGetCharViewOf(role.agentId);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->stateFlags & CharViewLocal);
    ASSERT_NE(v->composite, nullptr);
    ASSERT_NE(v->model, nullptr);
    // The sword as the item client knows it: its general information (352).
    PeerRecord sword(352);
    sword.Word(CpsSampleSwordItemId).Word(CpsSampleSwordFileId).Word(CpsSampleSwordType).Word(0);
    sword.Word(ItemColorUndyedPacked);  // undyed
    for (int k = 0; k < 4; ++k) sword.Word(0);
    Dispatch({sword.bytes});
    ASSERT_TRUE(CharViewEquip(v, 0, CpsSampleSwordItemId));
    EXPECT_EQ(v->weaponType, CpsSampleSwordType);
    for (int k = 0; k < 40 && CpsDirtyCount(); ++k) GrTextureResetBudget(), GrTextureUpkeep(), CpsUpdate();
    EXPECT_EQ(CpsDirtyCount(), 0u);

    std::vector<uint32_t> idle;
    for (int i = 0; i < 4; ++i) idle = Frame(0.05f);
    EXPECT_TRUE(v->flags & AvViewDrawn);
    EXPECT_EQ(v->sequenceId, AvSeqDerivedId(CpsSampleIdleSequence, 'u'));
    ASSERT_NE(v->shadow, nullptr);
    EXPECT_EQ(AvShadowGetInfo(v->shadow).tier, 0);  // the silhouette, not the blob
    EXPECT_EQ(AvFootprintBlockCount(), 0u);
    ExpectGolden("character_idle", idle);

    // The walk order: the role answers with the speed and the move towards +x.
    Dispatch(GameRoleMoveRecords(role, 150, 0, 0));
    std::vector<uint32_t> walked;
    for (int i = 0; i < 24; ++i) walked = Frame(0.05f);
    EXPECT_EQ(v->animState, 17u);
    EXPECT_EQ(v->sequenceId, AvSeqDerivedId(CpsSampleWalkSequence, 'u'));
    EXPECT_GT(v->pos.x, 100.0f);
    EXPECT_GT(AvFootprintBlockCount(), 0u);
    // Behind it, halfway along its way, the ground shows its prints (the shadow's patch
    // has moved on with it).
    const Vec2 behind = ScreenOf({v->pos.x * 0.45f, 0, 0});
    EXPECT_GT(Darkened(walked, behind, 0.12f), 20u);
}

}  // namespace
