// Character actions and effects in the running agent views: damage that waits for the
// attacker's impact, catching up after a stall, congestion of one view and of the
// whole queue, deferred work after earlier actions, the flinch kept back by a dying
// change, attack timing, markers, state changes and the handlers' tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "agentview/api/avapichar.h"
#include "agentview/avtest.h"
#include "agentview/char/avcharaction.h"
#include "agentview/char/avcharanim.h"
#include "agentview/char/avcharmodel.h"
#include "agentview/char/avcharplay.h"
#include "agentview/char/avchareffect.h"
#include "agentview/char/avcharhandlers.h"
#include "agentview/char/avchartables.h"
#include "agentview/char/avcharview.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using namespace avtest;
using IAgentView::EffectChar;

// Fixture for the tests that run whole actions. Its helpers make views and read back three things:
// posted notifications, a view's waiting triggers and the shown copy of the health. That copy lags
// behind the record until an effect has played.
class CharActionTest : public AvTest {
protected:
    static CharView* CaChar(AgentId id, uint8_t allegiance) {
        // An id that is still valid is not added again, so a test can destroy a view and make a
        // new one for the same agent. The factor 100 keeps agents apart: 3 stands at x = 300, 4 at
        // x = 400.
        if (!AgIsIdValid(id)) AddAgent(id, 100.0f * id, 0.0f);
        CharView* v = CharViewCreate(id, 0, allegiance, 0);
        // This does not stop the test, so null can come back and the callers assert on the result
        // before using it.
        EXPECT_NE(v, nullptr);
        return v;
    }
    // Counts over the whole list, which the tests here do not empty: a count that is still 1 after
    // a second change means that nothing was added.
    static uint32_t CaPosted(uint32_t code) {
        uint32_t n = 0;
        for (const Posted& p : PostedList()) n += p.code == code;
        return n;
    }
    // Gives the first trigger of the kind, or null. The pointer leads into the view's own list, so
    // read it before the view is stepped again.
    static const AvTrigger* CaTrigger(const CharView* v, uint32_t kind) {
        for (const AvTrigger& t : v->triggers)
            if (t.kind == kind) return &t;
        return nullptr;
    }
    // An attack of 3 on 4 with a bound damage of -0.25 (and what else the caller binds).
    static void CaExchange() {
        AvCharAttack(3, 4, 0);
        // The order matters: the damage binds to the action that is current when it is reported,
        // so the attack and the exchange must come first.
        AvCharAction(3, CharActBeginExchange);
        AvCharDamage(4, 3, -0.25f, 0, 0);
    }
    static float CaShownHealth(AgentId id) { return AvGetCharViewOf(id)->shown.health.value; }
};

// Follows one exchange along the clock: start at 0.1, impact at 0.6. The record changes on
// arrival, while the shown health and the effect queued behind the damage wait for the impact.
TEST_F(CharActionTest, DamageShowsAtTheAttackersImpactNotOnArrival) {
    CharView* a = CaChar(3, 1);
    CharView* t = CaChar(4, 3);
    ASSERT_TRUE(a && t);
    CharViewSetAttackSpeed(a, 2.0f, 0.5f);  // D = 1 s: impact 0.5 s after the attack starts
    CaExchange();
    // Without this the notice would be bound to the exchange as well, and the test could not show
    // that an unbound effect keeps its place in the queue.
    AvCharClearCurrentAction();
    AvCharEffect(4, CharFxNotice);  // unbound, behind the bound damage
    EXPECT_FLOAT_EQ(AvFindCharData(4)->health.value, 0.75f);  // the record at once
    AvUpdate(0.1f);  // the attack starts at 0.1
    EXPECT_TRUE(a->animFlags & CharAnimBusy);
    for (int k = 0; k < 4; ++k) AvUpdate(0.1f);  // 0.5: before the impact
    EXPECT_FLOAT_EQ(CaShownHealth(4), 1.0f);
    // The notice has nothing of its own to wait for, yet it may not overtake the damage ahead of
    // it.
    EXPECT_EQ(CaPosted(CharNotifyEffect1), 0u);
    AvUpdate(0.15f);  // 0.65: past the impact at 0.6
    EXPECT_FLOAT_EQ(CaShownHealth(4), 0.75f);
    EXPECT_EQ(CaPosted(CharNotifyEffect1), 1u);
    // The attacker is free from the impact on; its attack of 1 s, started at 0.1, would last until
    // 1.1.
    EXPECT_FALSE(a->animFlags & CharAnimBusy);
    EXPECT_EQ(AvCharLiveActionCount(), 0u);
    EXPECT_EQ(AvCharLiveEffectCount(), 0u);
}

// Two exchanges wait when a long frame arrives. Only the head is hurried, so that the one behind
// it can start; the second still gets its full wind-up.
TEST_F(CharActionTest, AStalledHeadFastForwardsItsTriggers) {
    ASSERT_TRUE(CaChar(3, 1) && CaChar(4, 3));
    CharViewSetAttackSpeed(AvGetCharViewOf(3), 4.0f, 1.0f);  // impact 2 s after the start
    CaExchange();
    CaExchange();
    AvUpdate(2.5f);  // both exchanges are 2.5 s old when first seen
    // The first one's impact fired at once to let the second start.
    EXPECT_FLOAT_EQ(CaShownHealth(4), 0.75f);
    // The record already has both damages, 1 - 0.25 - 0.25, while the shown copy has only the
    // first.
    EXPECT_FLOAT_EQ(AvFindCharData(4)->health.value, 0.5f);
    // The second attack started at 2.5, so its impact is due at 4.5. The clock is now at 3.5, and
    // the next update takes it to 5.0.
    AvUpdate(1.0f);
    EXPECT_FLOAT_EQ(CaShownHealth(4), 0.75f);  // the second plays in its own time
    AvUpdate(1.5f);
    EXPECT_FLOAT_EQ(CaShownHealth(4), 0.5f);
    EXPECT_EQ(AvCharLiveActionCount(), 0u);
}

TEST_F(CharActionTest, ABusyHeadOlderThanSixSecondsIsUnblocked) {
    CharView* v = CaChar(3, 1);
    ASSERT_TRUE(v);
    // Set by hand with no attack behind it, so no impact will clear it and the emote can leave the
    // queue only through the age limit.
    v->animFlags |= CharAnimBusy;
    AvCharAction(3, CharActEmote, 0x12345678, 0, 0);
    LogLines lines(2);
    AvUpdate(3.0f);
    AvUpdate(2.9f);
    EXPECT_EQ(AvCharLiveActionCount(), 1u);  // 5.9 s: still waiting
    EXPECT_EQ(lines.Count("ActionChar queue congestion"), 0);
    // The emote is now 6.1 s old, past the limit of six seconds; it is let through and leaves the
    // queue in the same update.
    AvUpdate(0.2f);
    EXPECT_EQ(lines.Count("ActionChar queue congestion"), 1);
    EXPECT_EQ(AvCharLiveActionCount(), 0u);
}

// The deferred call is a plain function without arguments, so it counts in a global, which each
// test using it must reset first.
int g_caDeferredRuns = 0;
void CaDeferred() { ++g_caDeferredRuns; }

// The flush of the whole queue needs more than an old action: the clock itself must have passed 30
// s. Deferred work runs after the flush, in the same update.
TEST_F(CharActionTest, CongestionFlushesEverythingAndThenRunsDeferredWork) {
    g_caDeferredRuns = 0;
    // The hidden view is never stepped: its projectile hit waits for the gadget.
    CharViewQueueAction(AvCharHiddenView(), CharActProjectileHit, 77);
    // Queueing straight on a view does not make the action current. The deferred call below is
    // therefore held back by the queue itself and not by a current action.
    EXPECT_EQ(AvCharCurrentAction().agent, 0u);
    AvCharRunWhenIdle(&CaDeferred);
    EXPECT_EQ(g_caDeferredRuns, 0);
    LogLines lines(2);
    AvUpdate(20.0f);  // old, but the clock is not yet above 30 s
    EXPECT_EQ(lines.Count("Sequence queue congestion"), 0);
    EXPECT_FALSE(AvCharQueueCongested());
    // 20 + 11 = 31 s, the first update with the clock above 30.
    AvUpdate(11.0f);
    EXPECT_EQ(lines.Count("Sequence queue congestion"), 1);
    EXPECT_EQ(g_caDeferredRuns, 1);
    EXPECT_EQ(AvCharGlobalActionCount(), 0u);
    AvCharRunWhenIdle(&CaDeferred);  // nothing queued: at once
    EXPECT_EQ(g_caDeferredRuns, 2);
}

TEST_F(CharActionTest, DeferredWorkWaitsForEveryEarlierAction) {
    g_caDeferredRuns = 0;
    ASSERT_TRUE(CaChar(3, 1) && CaChar(4, 3));
    CaExchange();
    AvCharRunWhenIdle(&CaDeferred);
    AvUpdate(0.1f);
    AvUpdate(0.1f);
    EXPECT_EQ(g_caDeferredRuns, 0);  // the attack's group waits for its impact
    // At 1.2 s the impact has passed and the attack's group is finished, which releases the
    // deferred call.
    AvUpdate(1.0f);
    EXPECT_EQ(g_caDeferredRuns, 1);
    // The game's deferred calls: at once without a current action.
    AvCharRunDeferred(0, &CaDeferred);
    EXPECT_EQ(g_caDeferredRuns, 2);
}

// The flinch is decided at the early impact, before the damage is applied. The test therefore
// stops between the two moments and looks at the damage effect while it is still queued.
TEST_F(CharActionTest, ADyingChangeBoundWithTheDamageKeepsBackTheFlinch) {
    struct Case {
        const char* name;
        uint32_t type, value;
        bool suppressed;
    } cases[] = {
        {"dying", CharFxStateChange, 0x10, true},
        {"knock-down", CharFxKnockDown, 0x3F800000, true},
        {"other state", CharFxStateChange, 0x2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharView* a = CaChar(3, 1);
        CharView* t = CaChar(4, 3);
        ASSERT_TRUE(a && t);
        a->flags |= AvViewDrawn;
        CharViewSetAttackSpeed(a, 2.0f, 0.5f);
        CaExchange();
        AvCharEffect(4, c.type, c.value);
        AvUpdate(0.1f);  // started: early impact at 0.55, impact at 0.6
        // 0.1 + 0.47 = 0.57 lies between the early impact at 0.55 and the impact at 0.6; a longer
        // step would take the damage off the queue before its flags could be read.
        AvUpdate(0.47f);
        const EffectChar* damage = t->effects.First();
        ASSERT_NE(damage, nullptr);
        ASSERT_EQ(damage->type, CharFxDamage);
        EXPECT_EQ((damage->e[4] & CharFxNoFlinch) != 0, c.suppressed);
        EXPECT_TRUE(damage->e[4] & CharFxImpactShown);
        // At 0.67 the impact has passed, and both the damage and the effect bound with it are
        // gone.
        AvUpdate(0.1f);
        EXPECT_TRUE(t->effects.Empty());
        // Each case starts with new views and no current action; otherwise effects of the next
        // case could bind to this one's exchange.
        CharViewDestroyAgent(3);
        CharViewDestroyAgent(4);
        AvCharClearCurrentAction();
    }
}

TEST_F(CharActionTest, AnUnknownActionTypeIsFatal) {
    CharView* v = CaChar(3, 1);
    ASSERT_TRUE(v);
    for (uint32_t type : {4u, 10u, 14u, 20u, 26u}) {
        SCOPED_TRACE(type);
        CharViewQueueAction(v, type);
        EXPECT_FATAL(CharViewRunActions(v), "CharViewRunActions: unknown action type");
        // The refused action is still at the head of the list. Left there, it would be met again
        // in the next round before the type under test.
        CharActionDelete(v->pendingActions.First());
    }
}

// Speed times scale gives the attack's length, and the impact falls at half of it: 2.0 x 0.5 gives
// 1 s and an impact at 0.5. The row for state 42 has its own fraction, and it also shows that the
// second kind wins over the third.
TEST_F(CharActionTest, AttackStateAndImpactFollowSpeedAndKind) {
    struct Case {
        bool second, third, attacking;
        float speed, scale;
        uint32_t state;
        float impact;
    } cases[] = {
        {false, false, false, 2.0f, 0.5f, 41, 0.5f},
        {false, true, false, 1.0f, 1.0f, 43, 0.5f},
        {false, false, true, 1.0f, 2.0f, 44, 1.0f},
        {true, true, false, 1.0f, 2.0f, 42, 1.0f},   // 0.4 x 2.5
        {false, false, false, 0.0f, 1.0f, 41, 0.5f},  // a zero factor plays at 1.0
    };
    LogLines lines(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        CharView* v = CaChar(3, 1);
        ASSERT_TRUE(v);
        v->attackSpeed = c.speed;
        v->attackSpeedScale = c.scale;
        // The same bit that CharAttackState takes as its third argument; alone it selects state
        // 44.
        if (c.attacking) v->animFlags |= 0x20;
        // Holds for one attack only: the next row does not call it and is back at state 41.
        if (c.second) AvCharSetNextAttackKind();
        CharViewQueueAction(v, CharActAttack, 4, 0, c.third ? 1u : 0u);
        CharViewRunActions(v);
        // Without sequence events the wind-up hold plays first and the state follows.
        const AvTrigger* held = CaTrigger(v, CharTrigHeldAttack);
        ASSERT_NE(held, nullptr);
        // The state to play after the hold is packed in the top byte of the trigger's data.
        EXPECT_EQ(held->data >> 24, c.state);
        const AvTrigger* impact = CaTrigger(v, CharTrigImpact);
        ASSERT_NE(impact, nullptr);
        // Trigger times are absolute on the trigger clock, so the clock is subtracted to get the
        // delay from the start.
        EXPECT_NEAR(impact->time - AvGetTriggerClock(), c.impact, 1e-4);
        CharViewDestroyAgent(3);
    }
    EXPECT_EQ(lines.Count("zero attack speed"), 1);
}

TEST_F(CharActionTest, AMarkerReplacesTheWaitingOneAndZeroAppliesAtOnce) {
    CharView* v = CaChar(3, 1);
    ASSERT_TRUE(v);
    CharViewSetMarker(v, 5);
    CharViewSetMarker(v, 6);
    // First and last being the same effect means that exactly one marker waits: 6 took the place
    // of 5.
    ASSERT_EQ(v->effects.First(), v->effects.Last());
    EXPECT_EQ(v->effects.First()->e[0], 6u);
    CharViewSetMarker(v, 0);
    EXPECT_TRUE(v->effects.Empty());
    EXPECT_EQ(v->markerByte, 0);
    // One notification for three calls: 5 and 6 were dropped while waiting and never announced,
    // only the zero was.
    ASSERT_EQ(CaPosted(CharNotifyMarker), 1u);
    CharViewSetMarker(v, 9);
    AvUpdate(0.1f);
    EXPECT_EQ(v->markerByte, 9);
}

TEST_F(CharActionTest, StateChangesAnnounceOnlyChangedBits) {
    CharView* v = CaChar(3, 1);
    ASSERT_TRUE(v);
    AvCharEffect17(3, 0x2 | 0x200);
    AvUpdate(0.1f);
    EXPECT_EQ(v->shown.stateFlags, 0x202u);
    ASSERT_EQ(CaPosted(CharNotifyState), 1u);
    const Posted& p = PostedList().back();
    ASSERT_EQ(p.words.size(), 3u);
    // The shown flags took both bits, 0x202, but the notification carries only 0x2; a change of
    // 0x200 is not announced.
    EXPECT_EQ(p.words[1], 0x2u);
    EXPECT_EQ(p.words[2], 0x2u);
    AvCharEffect18(3, 0x202);  // no change: nothing
    AvUpdate(0.1f);
    EXPECT_EQ(CaPosted(CharNotifyState), 1u);
    // Death: the record and the view's dead bit at once, the dying step next frame.
    AvCharEffect18(3, 0x212);
    EXPECT_TRUE(v->stateFlags & CharViewDead);
    AvUpdate(0.1f);
    // 0x212 adds bit 0x10 to the 0x202 already set. One frame later the dying step has run: state
    // 62 plays and the dying bit is down again.
    EXPECT_EQ(v->animState, 62u);
    EXPECT_FALSE(v->stateFlags & CharViewDying);
}

TEST_F(CharActionTest, LevelUpAndBarEffectsChangeTheShownCopyInTurn) {
    CharView* v = CaChar(3, 1);
    ASSERT_TRUE(v);
    AvCharSetBarMax(3, CharBarHealth, 100);
    EXPECT_EQ(v->shown.health.maxUnits, 100u);  // from 0: at once
    AvCharLevelUp(3, 12);
    EXPECT_EQ(AvFindCharData(3)->level, 12);
    // The level is in the record at once, but the shown copy keeps the old one until the effect
    // has had its turn in the next update.
    EXPECT_NE(v->shown.level, 12);
    AvUpdate(0.1f);
    EXPECT_EQ(v->shown.level, 12);
    EXPECT_EQ(CaPosted(CharNotifyLevel), 1u);
    // The maximum is now 100 and no longer 0, so the new value is read only after an update.
    AvCharSetBarMax(3, CharBarHealth, 200);
    AvUpdate(0.1f);
    EXPECT_EQ(v->shown.health.maxUnits, 200u);
}

// Asks the choosing functions directly, without views or a clock, so a wrong table entry shows
// here before it shows as a wrong animation.
TEST(CharActionTables, HandlersChooseByTheirTables) {
    // Each line takes away the condition that won before, which fixes the precedence: second kind,
    // third kind, bit 0x20, then the plain attack.
    EXPECT_EQ(CharAttackState(true, true, 0x20), 42u);
    EXPECT_EQ(CharAttackState(false, true, 0x20), 43u);
    EXPECT_EQ(CharAttackState(false, false, 0x20), 44u);
    EXPECT_EQ(CharAttackState(false, false, 0), 41u);
    const struct {
        uint32_t form, weapon, s, p;
    } streaks[] = {{0, 36, 1, 2}, {2, 36, 10, 10}, {2, 27, 10, 2}, {2, 35, 9, 2}, {2, 15, 11, 2}, {2, 5, 1, 2}};
    // The form matters as well as the weapon: weapon 36 gives 1 and 2 in form 0, but 10 and 10 in
    // form 2. Weapon 5 in form 2 gives the same pair as form 0.
    for (const auto& c : streaks) {
        const CharStreakKinds k = CharAttackStreaks(c.form, c.weapon);
        EXPECT_EQ(k.weapon, c.s) << c.form << " " << c.weapon;
        EXPECT_EQ(k.projectile, c.p) << c.form << " " << c.weapon;
    }
    const struct {
        uint32_t profession, sex, sequence;
    } voices[] = {
        {1, 1, 0x3730E013}, {2, 1, 0x3730E013}, {3, 1, 0x4EF90442}, {4, 1, 0x352AB742}, {5, 1, 0x4FA342D5},
        {6, 1, 0x51A96BB6}, {7, 1, 0x3730E015}, {8, 1, 0x3730E015}, {9, 1, 0xD18C4B39}, {10, 1, 0xD559E6F2},
        {1, 0, 0x3730E023}, {2, 0, 0x3730E013}, {3, 0, 0x51A96BA6}, {4, 0, 0x3730E013}, {5, 0, 0x352AB742},
        {6, 0, 0x3730E013}, {7, 0, 0x352AB742}, {8, 0, 0x3730E015}, {9, 0, 0xD18C4B3A}, {10, 0, 0xD559E6F2},
        {0, 1, 0x3730E023}, {11, 0, 0x3730E023},
    };
    // Professions 0 and 11 lie outside the listed 1 to 10 and both get 0x3730E023, so an
    // unexpected value still has a sequence.
    for (const auto& c : voices)
        EXPECT_EQ(CharVoiceSequence(c.profession, c.sex), c.sequence) << c.profession << " " << c.sex;
    EXPECT_EQ(CharVoiceModel(0), 0u);
    EXPECT_EQ(CharVoiceModel(1), 352171u);
    EXPECT_EQ(CharVoiceModel(7), 352174u);
    const uint32_t graded[][2] = {{0, 143808}, {5, 143808}, {6, 143811}, {9, 151825}, {12, 157995}, {15, 345363},
                                  {99, 345363}};
    // The model changes at steps of the grade: 0 and 5 share one, 6 has the next, and 99 still
    // gets the model of 15.
    for (const auto& c : graded) EXPECT_EQ(CharGradedModel(c[0]), c[1]) << c[0];
    EXPECT_EQ(CharNumberedModel(0), 0u);
    EXPECT_EQ(CharNumberedModel(1), 344776u);
    EXPECT_EQ(CharNumberedModel(4), 344801u);
    EXPECT_EQ(CharNumberedModel(12), 344825u);
    // A number past the end keeps the last model: 40 gives the same as 12, while 0 gives none.
    EXPECT_EQ(CharNumberedModel(40), 344825u);
    EXPECT_EQ(CharProjectileStartLink(true), 0xAFF10225u);
    EXPECT_EQ(CharProjectileStartLink(false), 1595533979u);
}

TEST(CharActionTables, CastingStatesFollowTheActivationTime) {
    const struct {
        float t;
        bool atTarget;
        uint32_t loop, end;
    } cases[] = {
        {0.5f, false, 36, 52}, {0.667f, true, 37, 52}, {1.0f, false, 36, 50},
        {1.5f, true, 37, 51},  {2.0f, false, 36, 48},  {3.0f, true, 37, 49},
    };
    // The target flag picks the loop, 37 with it and 36 without, and the time picks the end state:
    // 0.5 and 0.667 end in 52, 1.0 in 50, 2.0 in 48.
    for (const auto& c : cases) {
        const CharCastPlan p = CharCastStates(c.t, 0, 0, c.atTarget);
        EXPECT_EQ(p.loopState, c.loop) << c.t;
        EXPECT_EQ(p.endState, c.end) << c.t;
    }
    // With 0x100 set the third argument counts too: 22 ends in 46 where 1.0 s gave 50 above, and 5
    // loops in 39 instead of 37.
    EXPECT_EQ(CharCastStates(1.0f, 0x100, 22, true).endState, 46u);
    EXPECT_EQ(CharCastStates(1.0f, 0x100, 5, true).loopState, 39u);
    // For an activation of 1.0 s the second value decides: 0.85 still needs the loop, 0.95 does
    // not.
    EXPECT_TRUE(CharCastLoops(1.0f, 0.85f));
    EXPECT_FALSE(CharCastLoops(1.0f, 0.95f));
    EXPECT_EQ(CharKindTextColour(0), 0xFF0000FFu);
    EXPECT_EQ(CharKindTextColour(3), 0xFF7D6E96u);
    EXPECT_EQ(CharKindTextColour(8), 0xFFFFFFFFu);
}

}  // namespace

namespace {

// Adds what the skill tests need: the newest notification of a code, and a float in the form in
// which actions carry it.
class CharActionSkillTest : public CharActionTest {
protected:
    // Runs through the whole list, so the last match wins. The pointer leads into that list; look
    // it up again after an update that may post more.
    static const Posted* CsLast(uint32_t code) {
        const Posted* found = nullptr;
        for (const Posted& p : PostedList())
            if (p.code == code) found = &p;
        return found;
    }
    // Action arguments are 32-bit words, so the bits are copied; a cast would turn 2.0 into the
    // integer 2.
    static uint32_t CsBits(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
};

TEST_F(CharActionSkillTest, SkillsAnnounceTheirStartEndAndStop) {
    CharView* v = CaChar(3, 1);
    ASSERT_TRUE(v);
    // A stored activation time replaces the skill's own, once.
    AvCharAction(3, CharActActivationTime, CsBits(2.0f));
    AvCharAction(3, CharActActivation, 3, 0x10001);
    AvUpdate(0.05f);
    const Posted* start = CsLast(CharNotifySkillStart);
    ASSERT_NE(start, nullptr);
    // Agent, skill, then the stored time of 2 s twice. The argument 0x10001 is announced as skill
    // 1, and the view keeps the same number.
    const std::vector<uintptr_t> want = {3, 1, CsBits(2.0f), CsBits(2.0f)};
    EXPECT_EQ(start->words, want);
    EXPECT_EQ(v->activeSkill, 1u);
    EXPECT_TRUE(CaTrigger(v, CharTrigImpact));  // the end of the activation at t
    // Interrupted: the stop with the skill, then the skill clears.
    AvCharAction(3, CharActSkillInterrupted);
    AvUpdate(0.05f);
    const Posted* stop = CsLast(CharNotifySkillStopped);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->words, (std::vector<uintptr_t>{3, 1}));
    EXPECT_EQ(v->activeSkill, 0u);
    // The interruption also removes the trigger for the end of the activation; otherwise it would
    // still fire for a skill that has stopped.
    EXPECT_FALSE(CaTrigger(v, CharTrigImpact));
    // A skill effect begins and ends at its group's impact with the active skill.
    v->activeSkill = 123;
    AvCharAction(3, CharActSkillBegin);
    AvUpdate(0.05f);
    AvUpdate(0.05f);
    AvUpdate(0.05f);
    const Posted* done = CsLast(CharNotifySkillDone);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->words, (std::vector<uintptr_t>{3, 123}));
    EXPECT_EQ(v->activeSkill, 0u);
    EXPECT_FALSE(v->animFlags & CharAnimBusy);
}

// Flag 0x10 plays the emote in state 13 instead of 12. The rows share one view and build on each
// other: the third repeats the sequence of the second, the fourth asks for another one with the
// same flags and gets it.
TEST_F(CharActionSkillTest, EmotesFollowTheirFlags) {
    constexpr uint32_t kSeq = 0x3A0B0C0D, kOther = 0x3A0B0C0E;
    CharView* v = CaChar(3, 1);
    ASSERT_TRUE(v);
    HModel model = MakeModel(ModelDesc(10, 60, {{kSeq, 1.0f}, {kOther, 1.0f}}));
    // The view's first model has to go before the new one is set, and the animation set must come
    // from the same model, or the sequences looked up below would not be the ones it has.
    CharViewReleaseModel(v);
    AvViewSetModel(v, model);
    v->animSet = CharAnimSetAcquire(model, false);
    HandleClose(model);
    struct Case {
        uint32_t seq, flags;
        uint32_t wantState, wantSeq;
    } cases[] = {
        {kSeq, 0x0, 12, kSeq},
        {kOther, 0x10, 13, kOther},
        {kOther, 0x18, 13, kOther},  // the same sequence with 0x8 is left alone
        {kSeq, 0x18, 13, kSeq},
        {0x3A0B0C0F, 0x0, 2, 0},     // a sequence the model lacks: idle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const uint32_t before = v->sequenceIndex;
        AvCharAction(3, CharActEmote, c.seq, c.flags, 0);
        // Run directly and not through an update, so no time passes between the rows and no emote
        // ends by itself.
        CharViewRunActions(v);
        // A wanted sequence of 0 marks the row whose sequence the model lacks; there it is enough
        // that both emote states have been left.
        if (c.wantSeq) {
            EXPECT_EQ(v->animState, c.wantState);
            EXPECT_EQ(v->sequenceId, c.wantSeq);
        } else {
            EXPECT_NE(v->animState, 12u);
            EXPECT_NE(v->animState, 13u);
        }
        (void)before;
    }
    // Above priority 32 (an attack) emotes wait their turn elsewhere: nothing changes.
    CharViewPlayState(v, 41, kOther, 1, INFINITY);
    AvCharAction(3, CharActEmote, kSeq, 0, 0);
    CharViewRunActions(v);
    // 41 is the plain attack state, so the emote asked for after it has not replaced it.
    EXPECT_EQ(v->animState, 41u);
}

}  // namespace
