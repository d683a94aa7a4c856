// Character views in the running agent views: records kept or reset when a view
// goes, a view starting from its record, the combat stance with the manager's combat
// count, the match of dead characters, walking and idling from the agent's motion,
// unknown equipment, link locations and the damage display's notifications.
#include <gtest/gtest.h>

#include <cmath>

#include "agentview/char/avchartest.h"
#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharfight.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avcharview.h"
#include "agentview/footprint/avfootprint.h"
#include "agentview/util/avutil.h"
#include "game/agent/agent.h"
#include "base/file/fileid.h"
#include "support/loglines.h"

namespace {

using namespace avtest;

// Exercises character views through the calls the running program makes: a test builds a view for
// an agent, changes it through setters or agent motion, steps time with AvUpdate, and then reads
// the view's fields, its record or the captured notifications and log lines. The fixture supplies
// a model with known sequences, so expected animation states and scales can be worked out by hand.
// Later suites reuse it for footprints and for out-of-range data. The order inside a test matters:
// records are written before the view is created, and captures are opened or cleared just before
// the call under test.
constexpr uint32_t kCvIdle = 0x33E46F23, kCvWalk = 0x365BE353, kCvRun = 0x365BEA51;

class CharViewTest : public CharTest {
protected:
    // A character view of a new agent with a model of idle, walk and run sequences
    // for the unarmed letter.
    static CharView* MakeChar(AgentId id, uint8_t allegiance, uint32_t player = 0,
                              const std::vector<uint32_t>& links = {}) {
        // The lengths matter to the tests: the walk lasts 1 s, so playing it over 0.5 s must give
        // a scale of 2.
        return MakeCharacter(id, allegiance, player,
                             {{AvSeqDerivedId(kCvIdle, 'u'), 2.0f},
                              {AvSeqDerivedId(kCvWalk, 'u'), 1.0f},
                              {AvSeqDerivedId(kCvRun, 'u'), 0.8f}},
                             links);
    }
    // Tallies what has been posted since the list was last cleared, so a test clears PostedList
    // before the call it measures.
    static uint32_t Count(uint32_t code) {
        uint32_t n = 0;
        for (const Posted& p : PostedList()) n += p.code == code;
        return n;
    }
};

TEST_F(CharViewTest, APartyAllyKeepsItsRecordAndOthersResetIt) {
    CharView* ally = MakeChar(3, 1);
    CharView* other = MakeChar(4, 3);
    ASSERT_TRUE(ally && other);
    // The ally flag is the one difference that decides the outcome, so it must be set before the
    // views are destroyed. Level and guild are written for both agents alike.
    CharViewSetPartyAlly(ally, true);
    CharViewSetPartyAlly(other, false);
    CharViewSetLevel(ally, 12);
    CharViewSetLevel(other, 14);
    AvCharRecordSetGuild(3, 5);
    AvCharRecordSetGuild(4, 6);
    CharViewDestroyAgent(3);
    CharViewDestroyAgent(4);
    ASSERT_NE(AvFindCharData(3), nullptr);
    EXPECT_EQ(AvFindCharData(3)->level, 12);
    EXPECT_EQ(AvFindCharData(3)->guildIndex, 5);
    // The record of a non-ally still exists after its view goes; its contents return to the unset
    // level 255 and guild 0.
    ASSERT_NE(AvFindCharData(4), nullptr);
    EXPECT_EQ(AvFindCharData(4)->level, 255);
    EXPECT_EQ(AvFindCharData(4)->guildIndex, 0);
}

TEST_F(CharViewTest, AViewStartsFromItsRecord) {
    AvCharRecordSetLevel(7, 20);
    AvCharRecordSetBar(7, CharBarHealth, 0.4f, 0.0f, 1.0f, 0.0f);
    AvCharRecordSetMaxUnits(7, CharBarHealth, 300);
    // State bit 0x10 in the record turns up as CharViewDead in the view created below.
    AvCharRecordSetState(7, 0x10, false);
    AvCharRecordSetBar(7, CharBarEnergy, 0.7f, 0.0f, 1.0f, 0.0f);
    CharView* v = MakeChar(7, 3);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->shown.level, 20);
    EXPECT_EQ(v->shown.health.maxUnits, 300u);
    EXPECT_EQ(v->shown.energy.value, 0.7f);
    EXPECT_TRUE(v->stateFlags & CharViewDead);
    // The view points at the record itself, so its later changes reach the same data
    // AvFindCharData returns.
    EXPECT_EQ(v->charData, AvFindCharData(7));
}

TEST_F(CharViewTest, CombatStanceEndsFourSecondsAfterTheLastHit) {
    CharView* ally = MakeChar(5, 1);
    CharView* foe = MakeChar(6, 3);
    ASSERT_TRUE(ally && foe);
    CharViewSetPartyAlly(ally, true);
    CharViewSetPartyAlly(foe, false);
    CharViewEnterCombatStance(foe);
    EXPECT_FALSE(AvIsCombat());  // not an ally
    CharViewEnterCombatStance(ally);
    EXPECT_TRUE(AvIsCombat());
    EXPECT_EQ(ally->animState, 3u);  // the idle turns into the combat idle
    // Timeline: both enter the stance at 0 s and the ally renews at 3 s. At 6 s the ally is 3 s
    // past its last hit and stays in, while the foe, 6 s past its own, has left. At 7.5 s the ally
    // is 4.5 s past and leaves too.
    AvUpdate(3.0f);
    CharViewEnterCombatStance(ally);  // renewed: 4 s from now
    AvUpdate(3.0f);
    EXPECT_TRUE(ally->stateFlags & CharViewCombat);
    EXPECT_FALSE(foe->stateFlags & CharViewCombat);
    EXPECT_TRUE(AvIsCombat());
    AvUpdate(1.5f);
    EXPECT_FALSE(ally->stateFlags & CharViewCombat);
    EXPECT_FALSE(AvIsCombat());
    EXPECT_NE(ally->animState, 3u);
    // The flag changing during the stance moves the count as well.
    CharViewEnterCombatStance(foe);
    CharViewSetPartyAlly(foe, true);
    EXPECT_TRUE(AvIsCombat());
    CharViewSetPartyAlly(foe, false);
    EXPECT_FALSE(AvIsCombat());
}

TEST_F(CharViewTest, ADeadCharacterWithoutFlag8NeverMatches) {
    CharView* v = MakeChar(8, 3);
    ASSERT_TRUE(v);
    // Starts at a value Match should not give, so the zero below proves that Match wrote it.
    uint32_t weight = 7;
    EXPECT_EQ(v->Match(0xDB, &weight), 1u);
    EXPECT_EQ(weight, 0u);
    EXPECT_EQ(v->Match(0xDB | 0x100000, &weight), 0u);  // living enemies excluded
    EXPECT_EQ(v->Match(0xDB | 0x200000, &weight), 1u);  // living allegiance 4 excluded
    EXPECT_EQ(v->Match(0x1, &weight), 0u);               // not the enemy bit
    v->stateFlags |= CharViewDead;
    // Even the mask with every bit set fails here: the dead view is refused whatever the caller
    // asks for until flag 0x8 is set below.
    for (uint32_t mask : {0xDBu, 0xFFFFFFFFu, 0x100u | 0x20u | 0x4u, 0x4000000u | 0xDBu})
        EXPECT_EQ(v->Match(mask, &weight), 0u) << std::hex << mask;
    v->appearanceFlags |= 0x8;
    EXPECT_EQ(v->Match(0xDB | 0x4000000, &weight), 1u);
    // A dead match weighs 1 where the living one weighed 0.
    EXPECT_EQ(weight, 1u);
    EXPECT_EQ(v->Match(0xDB | 0x2000, &weight), 0u);  // dead enemies excluded
    v->allegiance = 7;
    EXPECT_EQ(v->Match(0xFFFFFFFF & ~0x100u & ~0x20u & ~0x4u, &weight), 0u);
}

TEST_F(CharViewTest, WalkingAndStandingFollowTheAgent) {
    CharView* v = MakeChar(9, 1, 0);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->animState, 2u);
    // The target lies far off on purpose: at 100 units a second one 0.1 s step covers about 10
    // units, so the agent is still under way when the state is read.
    const PathPosition to{900.0f + 2000.0f, 0.0f, 0, 0};
    AgMoveTo(9, to, 1.0f, 0, 0);
    AvUpdate(0.1f);
    EXPECT_EQ(v->animState, 17u);  // 100 units a second walks
    EXPECT_TRUE(v->animFlags & 0x8);
    AgStopMove(9, 0);
    AvUpdate(0.1f);
    EXPECT_EQ(v->animState, 2u);
    EXPECT_FALSE(v->animFlags & 0x8);
}

TEST_F(CharViewTest, UnknownEquipmentIsLoggedAndIgnored) {
    CharView* v = MakeChar(10, 1);
    ASSERT_TRUE(v);
    LogLines lines;
    EXPECT_FALSE(CharViewEquip(v, 0, 4242));
    // The message carries both the agent and the item number, and the refused item leaves the
    // weapon fields at zero.
    EXPECT_EQ(lines.Count("(AgentId=10) equipped unreported item #4242"), 1);
    EXPECT_EQ(v->weaponItem, 0u);
    EXPECT_EQ(v->weaponSet, 0u);
}

TEST_F(CharViewTest, ALinkLocationTheModelLacksAttachesAt36543) {
    // The model offers the single link 39456, which location 2 resolves to; location 9 resolves to
    // one it lacks and so takes the fallback.
    CharView* v = MakeChar(11, 1, 0, {39456});
    ASSERT_TRUE(v);
    const std::u16string name = WriteModel(ModelDesc(2, 2, {{1, 1.0f}}));
    const uint32_t file = FileNameToId(name.c_str());
    IAgentView::LinkObject* marker = CharViewLink(v, 2, 0, file, 1.0f, 0x4);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->locations[0], 39456u);
    IAgentView::LinkObject* hand = CharViewLink(v, 9, 0, file, 1.0f, 0x4);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->locations[0], 36543u);
    // Unique links are not doubled; a fading one does not count.
    EXPECT_EQ(CharViewLink(v, 2, 0, file, 1.0f, 0x4 | 0x2), nullptr);
    marker->fading = 1;
    EXPECT_NE(CharViewLink(v, 2, 0, file, 1.0f, 0x4 | 0x2), nullptr);
    // The count takes in the fading marker as well as the new link, unlike the uniqueness test.
    EXPECT_EQ(CharViewLinkCount(v, 2), 2u);
    CharViewUnlink(v, 9, 0);
    EXPECT_EQ(CharViewLinkCount(v, 9), 0u);
}

TEST_F(CharViewTest, DamageNumbersShowOnTheLocalPlayersFights) {
    CharView* own = MakeChar(12, 1);
    CharView* enemy = MakeChar(13, 3);
    CharView* stranger = MakeChar(14, 3);
    ASSERT_TRUE(own && enemy && stranger);
    own->stateFlags |= CharViewLocal;
    for (CharView* v : {own, enemy, stranger}) CharViewSetMaxUnits(v, CharBarHealth, 400);
    // Drops whatever the setup posted, so the counts below belong to a single hit.
    PostedList().clear();
    CharViewTakeDamage(own, 13, -0.25f, -0.25f, 0, false);
    ASSERT_EQ(Count(AvNotifyNumber), 1u);
    EXPECT_EQ(Count(0x1000000B), 1u);
    // A full bar less a quarter leaves 0.75.
    EXPECT_NEAR(CharBarShown(own->shown.health), 0.75f, 1e-6f);
    PostedList().clear();
    CharViewTakeDamage(enemy, 12, -0.1f, -0.1f, 0, false);  // the local player hits it: yellow, no loss notice
    EXPECT_EQ(Count(AvNotifyNumber), 1u);
    EXPECT_EQ(Count(0x1000000B), 0u);
    PostedList().clear();
    // Neither the attacker 13 nor the victim 14 is the local player, so no number is posted.
    CharViewTakeDamage(stranger, 13, -0.1f, -0.1f, 0, false);
    EXPECT_EQ(Count(AvNotifyNumber), 0u);
    EXPECT_NEAR(CharBarShown(stranger->shown.health), 0.9f, 1e-6f);  // the bar still moves
}

}  // namespace

namespace {

using namespace avtest;

// A walk sequence whose left foot lands at 0.2 s and right foot at 0.7 s.
MdlDescModel CvStepsDesc() {
    MdlDescModel d = ModelDesc(10, 60, {{AvSeqDerivedId(kCvIdle, 'u'), 2.0f}, {AvSeqDerivedId(kCvWalk, 'u'), 1.0f}});
    d.animation.events = {{20000, 2}, {70000, 6}};
    // The walk is sequence 1 and owns events 0 and 1; endEvent is one past the last.
    d.animation.sequences[1].firstEvent = 0;
    d.animation.sequences[1].endEvent = 2;
    return d;
}

class CharViewStepsTest : public CharViewTest {};

TEST_F(CharViewStepsTest, TheLocalPlayersWalkLaysFootprintsBehindIt) {
    AddAgent(15, 0.0f, 0.0f);
    CharView* v = CharViewCreate(15, 0, 1, 0);
    ASSERT_NE(v, nullptr);
    HModel model = MakeModel(CvStepsDesc());
    // The default model is swapped for the one with foot events. The animation set is taken from
    // the new model while the test still holds its handle, and the idle is played only once the
    // set is in place.
    CharViewReleaseModel(v);
    AvViewSetModel(v, model);
    v->animSet = CharAnimSetAcquire(model, false);
    HandleClose(model);
    v->stateFlags |= CharViewLocal;
    CharViewPlayIdle(v);
    AgMoveTo(15, {3000.0f, 0.0f, 0, 0}, 1.0f, 0, 0);
    TArray<HGrModel> list;
    const uint32_t before = AvFootprintBlockCount();
    uint32_t first = 0, added = 0;
    // Thirty frames of 0.05 s make 1.5 s, longer than the 1 s walk cycle, so both foot events get
    // their turn. Each frame updates first and then renders into an emptied list.
    for (int frame = 0; frame < 30; ++frame) {
        AvUpdate(0.05f);
        list.Truncate(0);
        AvRender(&list, &first, 0.05f, &added);
    }
    EXPECT_EQ(v->animState, 17u);
    EXPECT_GT(AvFootprintBlockCount(), before);
    // Another character's walk lays none outside explorable instances.
    AddAgent(16, 0.0f, 5000.0f);
    CharView* w = CharViewCreate(16, 0, 1, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(CharViewHasTrigger(w, 10, nullptr));
}

}  // namespace

namespace {

using namespace avtest;

class CharViewDataTest : public CharViewTest {};

TEST_F(CharViewDataTest, AStancePoseOutsideTheTableShowsThePlainStance) {
    AvCharRecordSetStancePose(17, 9);
    // State bit 0x1000 makes the view start in its stance pose, so the pose number 9 is looked up
    // during creation. The log capture therefore has to open before CharViewCreate.
    AvCharRecordSetState(17, 0x1000, false);
    LogLines lines;
    AddAgent(17, 0.0f, 0.0f);
    CharView* v = CharViewCreate(17, 0, 1, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(lines.Count("stance pose 9"), 1);
    EXPECT_EQ(v->animState, 16u);
    EXPECT_TRUE(v->stateFlags & CharViewStancePose);
}

TEST_F(CharViewDataTest, ACompositeScaleOutsideItsRangeIsClamped) {
    CharView* v = MakeChar(18, 1);
    ASSERT_TRUE(v);
    LogLines lines;
    EXPECT_FLOAT_EQ(CharViewCheckedScale(v, 1.5f), 1.5f);
    EXPECT_FLOAT_EQ(CharViewCheckedScale(v, 0.01f), 0.05f);
    EXPECT_FLOAT_EQ(CharViewCheckedScale(v, 300.0f), 20.0f);
    // NaN compares false with both bounds, so clamping alone would not catch it; it becomes 1 and
    // is logged like the other two.
    EXPECT_FLOAT_EQ(CharViewCheckedScale(v, std::nanf("")), 1.0f);
    EXPECT_EQ(lines.Count("outside (0.05, 20)"), 3);
}

TEST_F(CharViewDataTest, AModelTimeStepOutsideItsRangeIsLogged) {
    CharView* v = MakeChar(19, 1);
    ASSERT_TRUE(v);
    v->animScale = 5000.0f;
    LogLines lines;
    TArray<HGrModel> list;
    v->Draw(false, 4.0f, &list);
    EXPECT_EQ(lines.Count("scale=5000 elapsed=4"), 1);
    v->animScale = 1.0f;
    v->Draw(false, 0.1f, &list);
    // The line counted earlier also contains "scale=", so this zero relies on Count looking only
    // at lines logged since the previous Count.
    EXPECT_EQ(lines.Count("scale="), 0);
}

TEST_F(CharViewDataTest, AScaleAboveFiftyPlaysAtOne) {
    CharView* v = MakeChar(20, 1);
    ASSERT_TRUE(v);
    LogLines lines;
    const CharSeqFound walk = CharAnimSetLookup(v->animSet, 0, 17);
    ASSERT_TRUE(walk.found);
    // 1 s squeezed into 0.01 s asks for a scale of 100, above the limit of 50, so the walk plays
    // at 1 instead of being capped at 50. The 0.5 s request below gives 2 and is kept.
    CharViewPlayState(v, 17, walk.id, walk.index, 0.01f);  // 1 s in 0.01 s
    EXPECT_EQ(lines.Count("Animation scale limit exceeded"), 1);
    EXPECT_FLOAT_EQ(v->animScale, 1.0f);
    CharViewPlayState(v, 17, walk.id, walk.index, 0.5f);
    EXPECT_FLOAT_EQ(v->animScale, 2.0f);
}

TEST_F(CharViewDataTest, APositiveDamageFractionShowsAsNothing) {
    CharView* v = MakeChar(21, 1);
    ASSERT_TRUE(v);
    v->stateFlags |= CharViewLocal;
    CharViewSetMaxUnits(v, CharBarHealth, 500);
    PostedList().clear();
    // Damage comes as a negative fraction of the maximum. Taken by size alone, 0.4 of 500 units
    // would show as 200; the positive sign makes it show as 0.
    CharViewTakeDamage(v, 0, 0.4f, 0.0f, 0, false);
    // Requiring exactly one number first keeps the loop below from passing without checking
    // anything.
    ASSERT_EQ(Count(AvNotifyNumber), 1u);
    for (const Posted& p : PostedList())
        if (p.code == AvNotifyNumber) {
            EXPECT_EQ(p.words[9], 0u);
        }
}

}  // namespace
