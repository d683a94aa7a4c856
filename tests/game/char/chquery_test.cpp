// Who a character is: display-name order, appearances, allegiance and target rules.
#include "chtest.h"

#include <string>

#include "game/char/chidentity.h"
#include "text/catalog/constcatalog.h"
#include "text/text/text.h"

namespace {

using namespace chtest;

// Asks the character client who an agent is and what it may be used for: its name, allegiance,
// fitness as a target, model files and weapon. Each test fills the player and NPC records, adds
// agents that point to them by appearance key and then compares the answers. Own team, hero and
// item type are set by hand, as the answers depend on them. The last test removes all agents and
// checks which views are forgotten.
constexpr uint32_t kOwnTeam = 0x72656473;  // 'reds'

// Keeps a missing name apart from an empty one, a difference the name test depends on.
std::u16string Str(const char16_t* t) { return t ? std::u16string(t) : u"<null>"; }

uint32_t g_hero = 0;
// Only agent 30 can be a hero, and 0 means it is none, so one test can switch the hero on and off.
uint32_t HeroOf(AgentId agent) { return agent == 30 ? g_hero : 0; }
uint32_t g_itemType = 0;
// Knows every item and gives them all the type currently in g_itemType.
bool ItemInfo(uint32_t item, uint32_t* model, uint32_t* type) {
    *model = item + 1000;
    *type = g_itemType;
    return true;
}

class CharQuery : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        peers_ = TestPeers();
        peers_.activeHero = &HeroOf;
        peers_.itemInfo = &ItemInfo;
        ChCliSetPeerOps(&peers_);
        C()->ownTeam = kOwnTeam;
    }
};

TEST_F(CharQuery, DisplayNamesFollowTheirOrderAndAnEmptyOverrideCounts) {
    Local(1, 10);
    ChCliTextSet(&C()->ownName, u"Own");
    ChCliTextSet(&ChCliPlayerGrow(C(), 2, "test")->encodedName, u"Second player");
    ChCliTextSet(&ChCliNpcGrow(C(), 3, "test")->name, u"Npc three");
    AddAgent(10, ChCliPlayerKeyBase + 1, kOwnTeam);
    AddAgent(11, ChCliPlayerKeyBase + 2, kOwnTeam);
    AddAgent(20, ChCliNpcKeyBase + 3, kOwnTeam);
    AddAgent(30, ChCliNpcKeyBase + 3, kOwnTeam);
    // The own name belongs to the controlled agent, so the checks below mean something only if 10
    // is that agent.
    ASSERT_EQ(ChCliGetControlledAgentId(), 10u);

    EXPECT_EQ(Str(ChCliGetAgentDisplayName(10)), u"Own");
    EXPECT_EQ(Str(ChCliGetAgentDisplayName(11)), u"Second player");
    EXPECT_EQ(Str(ChCliGetAgentDisplayName(20)), u"Npc three");
    // An agent that does not exist still gets a name, the encoded text 3, and not null.
    EXPECT_EQ(Str(ChCliGetAgentDisplayName(99)), Str(TextEncodeString(3)));
    g_hero = 5;
    // Agents 20 and 30 share NPC record 3; the hero's name comes before the record's, so only 30
    // changes.
    EXPECT_EQ(Str(ChCliGetAgentDisplayName(30)), Str(TextEncodeString(ConstGetHero(5)->name)));
    // A name of message 156 comes before the hero and the record, an empty one included.
    ChCliOnAgentName(30, u"");
    EXPECT_EQ(Str(ChCliGetAgentDisplayName(30)), u"");
    ChCliOnAgentName(20, u"Renamed");
    EXPECT_EQ(Str(ChCliGetAgentDisplayName(20)), u"Renamed");
    // The own name wins over everything for the controlled agent.
    ChCliOnAgentName(10, u"Other");
    EXPECT_EQ(Str(ChCliGetAgentDisplayName(10)), u"Own");
    // The hero number is global and would otherwise stay set for later tests.
    g_hero = 0;
}

TEST_F(CharQuery, AllegianceFollowsTheTeamThenTheNpcFlags) {
    // On the own team the NPC flags decide, and 0x200 wins over 0x100, since 0x300 gives 6 as
    // well. A player with 0x200 still gets 1, so these flags don't count for players.
    struct Case {
        uint32_t team;
        AppearanceKey key;
        uint32_t npcFlags;
        uint32_t allegiance;
    } const cases[] = {
        {ChCliTeamAnimal, ChCliNpcKeyBase + 1, 0x10, 2},   // animals even when the flags say allied
        {ChCliTeamNeutral1, ChCliNpcKeyBase + 1, 0, 6},
        {ChCliTeamNeutral2, ChCliNpcKeyBase + 1, 0, 6},
        {0x62616464, ChCliNpcKeyBase + 1, 0x10, 3},        // any other team: enemy
        {0x62616464, ChCliPlayerKeyBase + 4, 0, 3},
        {kOwnTeam, ChCliNpcKeyBase + 1, 0x10, 1},
        {kOwnTeam, ChCliNpcKeyBase + 1, 0x20, 1},
        {kOwnTeam, ChCliNpcKeyBase + 1, 0x200, 6},
        {kOwnTeam, ChCliNpcKeyBase + 1, 0x100, 5},
        {kOwnTeam, ChCliNpcKeyBase + 1, 0x300, 6},
        {kOwnTeam, ChCliNpcKeyBase + 1, 0, 4},
        {kOwnTeam, ChCliPlayerKeyBase + 4, 0x200, 1},
    };
    // Each case gets a fresh agent id, while the records behind the keys are rewritten before the
    // agent is added.
    AgentId id = 40;
    for (const Case& k : cases) {
        Npc(1, k.npcFlags);
        ChCliPlayerGrow(C(), 4, "test")->appearance.words[4] = k.npcFlags;
        AddAgent(id, k.key, k.team);
        EXPECT_EQ(ChCliGetAgentAllegiance(id), k.allegiance) << std::hex << k.team << " " << k.npcFlags;
        // Only allegiance 3, the enemy, is unfriendly.
        EXPECT_EQ(ChCliIsFriendlyAllegiance(k.allegiance), k.allegiance == 3 ? 0u : 1u);
        ++id;
    }
    // The twelve cases use ids 40 to 51 and id ends at 52, so the table must reach the last agent
    // asked about.
    EXPECT_GE(C()->overrides.Count(), id);  // the query grows the override table
}

TEST_F(CharQuery, TargetRulesFiveAndSixteenAgreeAndEightAndTenNeverHold) {
    Local(1, 10);
    Npc(1, 0x10);
    // Agents 21 and 22 share this record, so differences between them come from their teams alone.
    Npc(2, 0x200 | 0x8 | 0x4000);
    AddAgent(10, ChCliPlayerKeyBase + 1, kOwnTeam);
    AddAgent(20, ChCliNpcKeyBase + 1, kOwnTeam);
    AddAgent(21, ChCliNpcKeyBase + 2, 0x62616464);
    AddAgent(22, ChCliNpcKeyBase + 2, ChCliTeamAnimal);
    // Each rule is asked for living and then for dead agents, so the agreement of 5 and 16 does
    // not hang on one state.
    for (uint32_t dead : {0u, ChCliFlagDead}) {
        for (AgentId a : {10u, 20u, 21u, 22u}) {
            ChCliOnVitalsFlags(a, dead);
            EXPECT_EQ(ChCliIsValidTarget(5, a), ChCliIsValidTarget(16, a)) << a;
            EXPECT_EQ(ChCliIsValidTarget(8, a), 0u);
            EXPECT_EQ(ChCliIsValidTarget(10, a), 0u);
            EXPECT_EQ(ChCliIsValidTarget(1, a), dead ? 0u : 1u);
        }
    }
    // Brings all four back to life, because the loop ended with them dead.
    for (AgentId a : {10u, 20u, 21u, 22u}) ChCliOnVitalsFlags(a, 0);
    EXPECT_EQ(ChCliIsValidTarget(5, 21), 1u);  // an enemy
    EXPECT_EQ(ChCliIsValidTarget(5, 22), 0u);  // animals are friendly
    // Rules 0 and 12 accept the controlled agent itself, while 2 and 13 refuse it.
    EXPECT_EQ(ChCliIsValidTarget(0, 10), 1u);
    EXPECT_EQ(ChCliIsValidTarget(2, 10), 0u);
    EXPECT_EQ(ChCliIsValidTarget(9, 21), 1u);
    EXPECT_EQ(ChCliIsValidTarget(12, 10), 1u);
    EXPECT_EQ(ChCliIsValidTarget(13, 10), 0u);
    EXPECT_EQ(ChCliIsValidTarget(19, 21), 1u);
    // Rule 18 refuses the enemy and accepts the animal, though both come from the same record.
    EXPECT_EQ(ChCliIsValidTarget(18, 21), 0u);
    EXPECT_EQ(ChCliIsValidTarget(18, 22), 1u);
    ChCliOnVitalsFlags(22, ChCliFlagDead);
    // Rules 11 and 15 still hold for a dead agent, where rule 1 no longer does.
    EXPECT_EQ(ChCliIsValidTarget(11, 22), 1u);
    EXPECT_EQ(ChCliIsValidTarget(15, 22), 1u);
    EXPECT_EQ(ChCliIsValidTarget(1, 99), 0u);  // unknown to the agent layer
}

TEST_F(CharQuery, TheModelMaskHidesModelFiles) {
    ChCliNpcRecord* npc = ChCliNpcGrow(C(), 6, "test");
    for (uint32_t f : {501u, 502u, 503u}) npc->modelFiles.Add(f);
    AddAgent(20, ChCliNpcKeyBase + 6);
    // A set bit hides the file at that index: bits 0 and 2 hide 501 and 503 and leave 502.
    ChCliOnAgentValue(13, 20, 0, 0b101);
    // The iterator starts at 0 and carries the place from call to call; a result of 0 ends the
    // list.
    uint32_t it = 0, file = 0;
    EXPECT_EQ(ChCliEnumAgentModelFiles(20, &it, &file), 1u);
    EXPECT_EQ(file, 502u);
    EXPECT_EQ(ChCliEnumAgentModelFiles(20, &it, &file), 0u);
}

TEST_F(CharQuery, AWeaponCountsOnlyWhenItsTypeIsSix) {
    AddAgent(20, ChCliNpcKeyBase + 6);
    // The type has to be set before the slot is filled, and the second item gets a new number so
    // that the slot really changes.
    g_itemType = 2;
    ChCliSetEquipSlot(20, 0, 77);
    EXPECT_EQ(ChCliGetAgentWeapon(20), 0u);
    g_itemType = 6;
    ChCliSetEquipSlot(20, 0, 78);
    EXPECT_EQ(ChCliGetAgentWeapon(20), 78u);
    EXPECT_EQ(ChCliGetAgentEquipSlot(20, 0), 78u);
    EXPECT_EQ(ChCliGetAgentWeapon(99), 0u);
}

TEST(CharSlots, ViewSlotsMapBothWays) {
    // Slots 3 to 6 are shuffled to 5, 3, 6 and 4; the others keep their number.
    const uint32_t toView[] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
    for (uint32_t s = 0; s < 9; ++s) {
        EXPECT_EQ(ChCliEquipSlotToView(s), toView[s]);
        // The way back must give the same slot, which also proves that no two slots share a view
        // slot.
        EXPECT_EQ(ChCliEquipSlotFromView(ChCliEquipSlotToView(s)), s);
    }
}

}  // namespace

namespace {

using namespace chtest;

// The removal notice of a player's character comes after its copies were removed:
// removing every agent at shut-down, the local player's own among them, forgets the
// views of the other side's players without asking the agent layer about them.
TEST_F(CharQuery, RemovedPlayersAreForgottenWithoutReadingTheirTeam) {
    AddAgent(60, ChCliPlayerKeyBase + 1, kOwnTeam);
    // Any team other than the own one will do; one more than kOwnTeam is enough.
    AddAgent(61, ChCliPlayerKeyBase + 2, kOwnTeam + 1);
    Calls().clear();
    AgRemoveAll(true);
    // The own team's player 60 is left out, although by now the agent layer can no longer tell its
    // team, so the team must have been kept elsewhere.
    EXPECT_EQ(CallsNamed("forgetAgent"), (std::vector<Call>{{"forgetAgent", {61}}}));
    EXPECT_FALSE(AgIsIdValid(60));
}

}  // namespace
