// The five states inside the character context: messages reach them through the
// game channel's routes, message 249 forgets an agent everywhere, a reset empties
// them, and the character API reads them.
#include "game/chstate/chtopics.h"

#include <gtest/gtest.h>

#include "client/catalog/catalog.h"
#include "game/char/chcontext.h"
#include "game/char/chpeers.h"
#include "game/chstate/chstatetest.h"
#include "support/fatal.h"

using namespace chstatetest;

namespace {

class ChTopicsTest : public ChStateTest {
protected:
    // Any dispatch result but 1 fails here, so a message without a route is caught at once and not
    // by a later getter.
    void Route(std::vector<uint32_t> record) { EXPECT_EQ(CatGameDispatch(record.data(), nullptr), 1u); }
};

TEST_F(ChTopicsTest, MessagesReachTheStatesAndAForgottenAgentLeavesThemAll) {
    P().professions[5] = {1, 0, 0};
    Route(Msg({56, 5, 10, 0}));
    Route(Msg({60, 5, 17, 2, 2}));
    Route(Msg({65, 5, 9, 100, 1, 30}));
    // 12 + 64 + 12 bytes make 88, or 22 words. The padding matters because pet.back() must be word
    // 21, where the AI mode is read.
    std::vector<uint32_t> pet = Msg({179, 5, 4}, 12 + 64 + 12);
    pet[3] = 'R';
    pet.back() = 2;  // AI mode
    Route(pet);
    // 115 supplies the data of hero 3, and 114 ties that hero to agent 5, which the lookups by
    // agent below depend on.
    Route(Msg({115, 3, 10, 0, 0, 0, 0, 0, 0}));
    Route(Msg({114, 3, 5, 77, 1}));
    Route(Msg({219, 5, 1, 6, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    Route(Msg({221, 6, 2}));

    EXPECT_EQ(ChCliGetAttribute(5, 17)->base, 2);
    uint32_t it = 0;
    EXPECT_NE(ChCliEnumBuffTargets(5, &it), nullptr);
    ChCliPetRecord record{};
    EXPECT_EQ(ChCliGetPetInfo(5, &record), 1u);
    EXPECT_EQ(ChCliFindActiveHero(5)->hero, 3u);
    // PeerOps sets none of activeHero, petOwner and heroLook, so these answers come from the hero
    // and pet states behind the context.
    EXPECT_EQ(ChCliPeers().activeHero(5), 3u);
    EXPECT_EQ(ChCliPeers().petOwner(5), 4u);
    // The call names agent 5, but the level lands in the data of hero 3, the hero active as that
    // agent.
    ChCliPeers().heroLook(5, 12);
    EXPECT_EQ(ChCliFindHeroData(3)->level, 12u);
    uint32_t copy = 9;
    EXPECT_EQ(ChCliGetSkillBarSlot(5, 0, &copy), 6u);
    EXPECT_EQ(ChCliGetLibrarySkillCopies(6), 2u);

    // 98 reaches the activated hero and the pet.
    Route(Msg({98, 5, 4}));
    EXPECT_EQ(ChCliFindActiveHero(5)->aiMode, 4u);
    ChCliGetPetInfo(5, &record);
    EXPECT_EQ(record.aiMode, 4u);

    Route(Msg({249, 5}));
    EXPECT_FALSE(ChCliAttribHasRecord(ChCliAttribs(), 5));
    // The enumeration starts again from 0; with the old position a null could merely mean that the
    // end was reached.
    it = 0;
    EXPECT_EQ(ChCliEnumBuffTargets(5, &it), nullptr);
    EXPECT_EQ(ChCliGetPetInfo(5, &record), 0u);
    EXPECT_EQ(ChCliFindActiveHero(5), nullptr);
    // The hero's data survives the forgotten agent; only its link to the agent is cleared to 0.
    EXPECT_EQ(ChCliFindHeroData(3)->agent, 0u);
    EXPECT_EQ(ChCliGetSkillBarSlot(5, 0, &copy), 0u);
    EXPECT_EQ(ChCliGetLibrarySkillCopies(6), 2u);  // the library is the player's, not the agent's
}

TEST_F(ChTopicsTest, AResetEmptiesEveryState) {
    Route(Msg({56, 5, 10, 0}));
    Route(Msg({115, 3, 10, 0, 0, 0, 0, 0, 0}));
    Route(Msg({219, 5, 1, 6, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    Route(Msg({221, 6, 2}));
    Route(Msg({66, 5, 1, 1, 1, 100}));
    ChCliReset();
    EXPECT_FALSE(ChCliAttribHasRecord(ChCliAttribs(), 5));
    EXPECT_EQ(ChCliGetHeroDataCount(), 0u);
    EXPECT_TRUE(ChCliSkills()->bars.Empty());
    EXPECT_EQ(ChCliGetLibrarySkillCopies(6), 0u);
    EXPECT_TRUE(ChCliBuffs()->records.Empty());
    // A second reset has to cope with states that are already empty.
    ChCliReset();
    EXPECT_EQ(ChCliGetHeroDataCount(), 0u);
}

TEST_F(ChTopicsTest, SkillBarGettersNameAgentZeroOnlyInTheQuietMode) {
    uint32_t copy = 0;
    EXPECT_FATAL(ChCliGetSkillBarSlot(0, 0, &copy), "skill bar of agent 0");
    // The mode is kept in the context, so the call that was fatal above now returns 0.
    ChCliGetContext()->message91 = ChCliMessage91Quiet;
    EXPECT_EQ(ChCliGetSkillBarSlot(0, 0, &copy), 0u);
}

}  // namespace
