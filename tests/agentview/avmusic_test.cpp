// Combat music: the threat and strength sums, when battle music starts and ends, the
// music scripts' end query, and that only calm music gives way to battle music.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "agentview/avtest.h"
#include "agentview/music/avmusic.h"
#include "game/mission/mscli_internal.h"

namespace {

using avtest::AvTest;

struct MusicCall {
    uint32_t mode, theme;
};
// What the sound side was told. The mode starts as calm, because battle music takes over only from
// calm music.
struct MusicSound {
    uint32_t mode = AvMusicModeCalm;
    std::vector<MusicCall> calls;
    std::map<uint32_t, uint32_t> options;
    std::vector<uint32_t> registered;
};
MusicSound g_musicSound;

const AvMusicSoundOps kMusicSoundDouble{
    [](uint32_t mode, uint32_t theme) {
        g_musicSound.mode = mode;
        g_musicSound.calls.push_back({mode, theme});
    },
    [] { return g_musicSound.mode; },
    [](uint32_t key, uint32_t value) { g_musicSound.options[key] = value; },
    [](void (*)(void*), uint32_t key, void*) { g_musicSound.registered.push_back(key); },
    [](uint32_t key) {
        // Removes the first match and returns at once, since the erase makes the loop's iterator
        // invalid.
        auto& r = g_musicSound.registered;
        for (auto it = r.begin(); it != r.end(); ++it)
            if (*it == key) {
                r.erase(it);
                return;
            }
    },
};

// A character view with the level, state flags and mask bits a test gives it.
class MusicView : public avtest::TestView {
public:
    MusicView(AgentId id, uint32_t level, uint32_t state, uint32_t bits)
        : TestView(id, AvKindCharacter), level(level), state(state), bits(bits) {}
    // Answers with the bits shared by the mask and this view, which is how a test makes a view
    // count as party or enemy.
    uint32_t Match(uint32_t mask, uint32_t* out) override {
        if (out) *out = 0;
        return mask & bits;
    }
    uint32_t level, state, bits;
};

// The casts hold only while every character view in these tests is a MusicView, so character views
// should be added through Add.
const AvMusicCharReader kMusicReader{
    [](AgentView* v) { return static_cast<MusicView*>(v)->level; },
    [](AgentView* v) { return static_cast<MusicView*>(v)->state; },
};

constexpr uint32_t kPartyBit = 0x1, kEnemyBit = 0x8;

class AvMusicTest : public AvTest {
protected:
    void SetUp() override {
        g_musicSound = MusicSound{};
        // The doubles go in before the base setup, because starting the views registers the end
        // query and that call must reach the double.
        AvMusicSetSoundOps(&kMusicSoundDouble);
        AvMusicSetCharReader(&kMusicReader);
        AvTest::SetUp();
        AvSetCamera({0, 0, 0}, {0, 1});
    }
    // Tests leave combat open, so the counter is drained here first. The base teardown then stops
    // the views with the doubles still installed, which lets the query be unregistered there.
    void TearDown() override {
        while (AvIsCombat()) AvCombatEnd();
        AvTest::TearDown();
        AvMusicSetSoundOps(nullptr);
        AvMusicSetCharReader(nullptr);
    }
    static MusicView* Add(AgentId id, float x, uint32_t level, uint32_t state, uint32_t bits) {
        // An agent is made only if the id has none yet, so a test can restart the views and use
        // the same ids again.
        if (!AgIsIdValid(id)) AddAgent(id, x, 0);
        auto* view = new MusicView(id, level, state, bits);
        AvManagerAddView(view);
        return view;
    }
    // An ally of level 10 engaged in a fight whose damage was `ago` seconds back.
    MusicView* EngagedAlly(float ago) {
        // Level 10 gives the party a strength of 10, so with no other ally the ratio is simply the
        // threat divided by 10.
        MusicView* ally = Add(1, 0, 10, AvMusicAllied, kPartyBit);
        AvCombatBegin();
        AvMusicNoteDamage();
        if (ago > 0) AvMusicUpdate(ago);
        return ally;
    }
    static void Step(float seconds) {
        // Advances in half-second updates, so Step(3) makes 6. The small slack keeps a rounding
        // error from adding one more.
        for (float t = 0; t < seconds - 1e-4f; t += 0.5f) AvMusicUpdate(0.5f);
    }
};

TEST_F(AvMusicTest, RegistersItsEndQueryForItsLifetime) {
    EXPECT_EQ(g_musicSound.registered, std::vector<uint32_t>{AvMusicQueryKey});
    AvShutdown();
    EXPECT_TRUE(g_musicSound.registered.empty());
    AvInitialize();
    // A fresh start counts as 30 seconds since damage, the same time after which a battle without
    // an engaged ally ends.
    EXPECT_EQ(AvMusicSinceDamage(), 30.0f);
    EXPECT_FALSE(AvMusicInBattle());
}

TEST_F(AvMusicTest, ThreatAndStrengthSums) {
    bool elite = true;
    // The floor of 1 also keeps the ratio from dividing by zero.
    EXPECT_EQ(AvMusicPartyStrength(), 1u) << "no party counts as 1";
    EXPECT_EQ(AvMusicThreat(&elite), 0u);
    EXPECT_FALSE(elite);
    Add(1, 0, 1, AvMusicAllied, kPartyBit);
    EXPECT_EQ(AvMusicPartyStrength(), 1u);
    Add(2, 100, 7, AvMusicAllied, kPartyBit);
    Add(3, 200, 9, 0, kPartyBit);  // not allied
    // 1 + 7: the level 9 view matches the party bit but lacks the allied state, so it is not
    // counted.
    EXPECT_EQ(AvMusicPartyStrength(), 8u);

    struct Case {
        float x;
        uint32_t level, state, adds;
        bool elite;
    };
    // An elite counts with four times its level, and the third is taken afterwards in whole
    // numbers: 20 beyond 1200 gives 20 / 3 = 6, an elite 20 there gives 80 / 3 = 26, and an elite
    // 5 close by gives 20.
    const Case cases[] = {
        {500, 20, 0, 20, false},
        {1300, 20, 0, 6, false},  // farther than 1200: a third
        {1300, 20, AvMusicElite, 26, true},
        {600, 5, AvMusicElite, 20, true},
        {2400, 50, 0, 0, false},  // out of reach
    };
    AgentId id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        MusicView* enemy = Add(id, c.x, c.level, c.state, kEnemyBit);
        EXPECT_EQ(AvMusicThreat(&elite), c.adds);
        EXPECT_EQ(elite, c.elite);
        // Removed again so that the next sum holds a single enemy.
        AvManagerRemoveView(enemy);
        ++id;
    }
}

TEST_F(AvMusicTest, BattleStartsFromCalmMusicWhenTheRatioReachesHalf) {
    struct Case {
        uint32_t enemyLevel;
        bool battle;
    };
    // Against a strength of 10, level 6 gives 0.6 and starts the battle, while level 4 gives 0.4
    // and does not.
    for (const Case c : {Case{6, true}, Case{4, false}}) {
        SCOPED_TRACE(c.enemyLevel);
        g_musicSound = MusicSound{};
        // The restart drops the battle state and the views of the previous case.
        AvShutdown();
        AvInitialize();
        EngagedAlly(10.0f);
        Add(2, 300, c.enemyLevel, 0, kEnemyBit);
        AvMusicUpdate(1.0f);
        EXPECT_NEAR(AvMusicRatio(), c.enemyLevel / 10.0f, 1e-6f);
        EXPECT_EQ(AvMusicInBattle(), c.battle);
        EXPECT_EQ(g_musicSound.mode, c.battle ? AvMusicModeBattle : AvMusicModeCalm);
        EXPECT_EQ(g_musicSound.options[AvMusicOptBattle], c.battle ? 1u : 0u);
        if (c.battle) {
            EXPECT_EQ(g_musicSound.calls.size(), 1u);
            // Reading an option with [] yields 0 even if it was never sent, so this count is what
            // proves that the elite option was sent at all.
            EXPECT_EQ(g_musicSound.options.count(AvMusicOptElite), 1u);
            EXPECT_EQ(g_musicSound.options[AvMusicOptBigThreat], 0u);
        }
        while (AvIsCombat()) AvCombatEnd();
    }
}

TEST_F(AvMusicTest, OtherMusicIsNeverCutOff) {
    // Any mode but calm will do. The ratio of 2 starts the battle and sets its option, but the
    // mode is not changed.
    g_musicSound.mode = 3;
    EngagedAlly(1.0f);
    Add(2, 300, 20, 0, kEnemyBit);
    AvMusicUpdate(1.0f);
    EXPECT_TRUE(AvMusicInBattle());
    EXPECT_TRUE(g_musicSound.calls.empty());
    EXPECT_EQ(g_musicSound.options[AvMusicOptBattle], 1u);
}

TEST_F(AvMusicTest, ANegligibleThreatEndsTheBattleAfterFiveQuietSeconds) {
    EngagedAlly(0);
    Add(3, 50, 10, AvMusicAllied, kPartyBit);  // strength 20
    MusicView* enemy = Add(2, 300, 20, 0, kEnemyBit);
    AvMusicUpdate(1.0f);
    ASSERT_TRUE(AvMusicInBattle());
    // Strength is 10 + 10 = 20, so the ratio drops from 20 / 20 to 1 / 20 at the next sample. The
    // battle goes on at 4 seconds since the damage and ends at 5.
    enemy->level = 1;  // 0.05 from the next sample
    Step(3.0f);        // 4 s since the damage
    EXPECT_NEAR(AvMusicRatio(), 0.05f, 1e-6f);
    EXPECT_TRUE(AvMusicInBattle());
    Step(1.0f);
    EXPECT_FALSE(AvMusicInBattle());
    EXPECT_EQ(g_musicSound.mode, AvMusicModeCalm);
    EXPECT_EQ(g_musicSound.options[AvMusicOptBattle], 0u);
}

TEST_F(AvMusicTest, WithNoAllyEngagedTheBattleEndsThirtySecondsAfterTheLastDamage) {
    EngagedAlly(0);
    // 80 * 4 = 320 against a strength of 10.
    Add(2, 300, 80, AvMusicElite, kEnemyBit);  // ratio 32: elite and a big threat
    AvMusicUpdate(1.0f);
    ASSERT_TRUE(AvMusicInBattle());
    // Ending combat leaves no ally engaged, so the high ratio no longer holds the battle. One
    // second has passed already: 28.5 more make 29.5, and the last half second reaches 30.
    AvCombatEnd();
    Step(28.5f);  // 29.5 s
    EXPECT_TRUE(AvMusicInBattle());
    Step(0.5f);
    EXPECT_FALSE(AvMusicInBattle());
    // The end of the battle leaves the elite and big threat options at their last values.
    EXPECT_EQ(g_musicSound.options[AvMusicOptElite], 1u);
    EXPECT_EQ(g_musicSound.options[AvMusicOptBigThreat], 1u);
    EXPECT_EQ(g_musicSound.calls.back().mode, AvMusicModeCalm);
}

TEST_F(AvMusicTest, TheScriptsQueryEndsTheBattleOnlyAtALowRatio) {
    EngagedAlly(0);
    MusicView* enemy = Add(2, 300, 20, 0, kEnemyBit);
    AvMusicUpdate(1.0f);
    ASSERT_TRUE(AvMusicInBattle());
    enemy->level = 3;  // 0.3
    // The ratio is sampled in the update, so one must run between the level change and the query.
    // The damage is at most 3 seconds old here, so the battle's end is the query's doing and not
    // that of a quiet period.
    AvMusicUpdate(1.0f);
    AvMusicOnScriptQuery(nullptr);
    EXPECT_TRUE(AvMusicInBattle());
    enemy->level = 2;  // 0.2
    AvMusicUpdate(1.0f);
    AvMusicOnScriptQuery(nullptr);
    EXPECT_FALSE(AvMusicInBattle());
    EXPECT_EQ(g_musicSound.mode, AvMusicModeCalm);
}

TEST_F(AvMusicTest, InAnOutpostTheRatioStaysZero) {
    AvShutdown();
    // Set between stop and start, so the start already sees an outpost. Elsewhere level 80 against
    // 10 would give a ratio of 8 and a battle.
    MsCliGet()->instanceType = InstanceOutpost;
    AvInitialize();
    EngagedAlly(0);
    Add(2, 300, 80, 0, kEnemyBit);
    Step(3.0f);
    EXPECT_EQ(AvMusicRatio(), 0.0f);
    EXPECT_FALSE(AvMusicInBattle());
    EXPECT_TRUE(g_musicSound.calls.empty());
    // The mission state is shared with other tests, so the outpost must not stay behind.
    MsCliGet()->instanceType = InstanceNone;
}

}  // namespace
