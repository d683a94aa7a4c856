// Observer ranking: teams ordered by their members near the watched agent or point,
// the watched agent's team first, nothing posted and no timer when nothing is
// watched, and the ranking again every five seconds of the agent clock.
#include <gtest/gtest.h>

#include "client/notify/uinotify.h"
#include "game/agent/agent.h"
#include "game/agent/agent_internal.h"
#include "game/chmsg/topictest.h"
#include "game/chobserve/chobserve.h"
#include "game/chprogress/chprogress.h"
#include "game/char/chquery.h"

namespace {

using namespace chtopic;

const bool g_installed = [] {
    ChCliObserverInstall();
    ChCliProgressInstall();
    CatGameRoutesReset();
    return true;
}();

class ChObserve : public ContextTest {
protected:
    ChObserve() : feed_({173, 174}, [](const void* r) { ChCliObserverApply(ChCliObserverTopic(), r); }) {
        notices_.during = [this](uint32_t code, const void* p) {
            if (code != UiNotifyObserverRanking) return;
            const auto* n = static_cast<const ChCliObserverRankingNotice*>(p);
            rankings_.emplace_back(n->teams, n->teams + n->count);
        };
    }
    ~ChObserve() override { AgRemoveAll(true); }
    // The view clock moves on by ms (as it does with the server's ticks).
    static void Advance(uint32_t ms) { AgTimerAdvance(&AgGetContext()->sets[AgSetView].timer, ms); }
    // A character agent of the key and team at (x, 0).
    static void Agent(AgentId id, uint32_t key, uint32_t team, float x) {
        AgCreateData d{};
        d.id = id;
        d.creationValue = key;
        d.kind = 1;
        d.flags = AgFlagSolid;
        d.position = {x, 0.0f, 0, 0};
        d.facingX = 1.0f;
        d.speed = 100.0f;
        d.speedFraction = 1.0f;
        d.radius = 10.0f;
        d.innerRadius = 5.0f;
        d.team = team;
        ASSERT_TRUE(AgAdd(d));
        AgFlushNotifications();
    }
    static void Player(PlayerNumber n, AgentId agent, uint32_t team, float x) {
        Agent(agent, ChCliPlayerKeyBase + n, team, x);
        ChCliPlayerGrow(C(), n, "test")->agent = agent;
    }

    Feed feed_;
    std::vector<std::vector<uint32_t>> rankings_;
};

TEST_F(ChObserve, TheWatchedAgentsTeamComesFirstAndFarTeamsAreStillListed) {
    Player(1, 11, 100, 0.0f);
    Player(2, 12, 200, 3000.0f);
    Player(3, 13, 200, 3100.0f);
    Player(4, 14, 0, 0.0f);  // no team: adds none
    Agent(15, ChCliNpcKeyBase + 1, 300, 0.0f);  // an NPC of a team no player has
    feed_.Send(173, {12u, 0u});
    ASSERT_EQ(rankings_.size(), 1u);
    EXPECT_EQ(rankings_[0], (std::vector<uint32_t>{200, 100}));
    rankings_.clear();
    feed_.Send(173, {11u, 1u});
    EXPECT_EQ(rankings_, (std::vector<std::vector<uint32_t>>{{100, 200}}));
    ASSERT_EQ(ChCliObserverTopic().teams.Count(), 2u);
    EXPECT_EQ(ChCliObserverTopic().teams[0].team, 100u);  // back in team order
    EXPECT_EQ(ChCliObserverTopic().teams[1].weight, 0.5f);  // two members beyond 2000 units
}

TEST_F(ChObserve, RankingRepeatsEveryFiveSecondsWhileSomethingIsWatched) {
    Player(1, 11, 100, 0.0f);
    feed_.Send(173, {11u, 0u});
    Advance(4999);
    EXPECT_EQ(rankings_.size(), 1u);
    Advance(1);
    EXPECT_EQ(rankings_.size(), 2u);
    ChCliObserverTopic().watchedAgent = 0;
    Advance(5000);
    EXPECT_EQ(rankings_.size(), 2u);  // nothing watched: no post, no timer
    EXPECT_FALSE(ChCliObserverTopic().IsQueued());
}

TEST_F(ChObserve, ANamedPointIsWatchedByItsPosition) {
    Player(1, 11, 100, 0.0f);
    Player(2, 12, 200, 5000.0f);
    Player(3, 13, 200, 5100.0f);
    const ChText name{u"", 0};
    ChCliOnNamedPoint(ChCliProgressTopic(), 6, {5050.0f, 0.0f, 0, 0}, 0, 0, 0, name);
    feed_.Send(174, {6u, 0u});
    ASSERT_EQ(rankings_.size(), 1u);
    EXPECT_EQ(rankings_[0], (std::vector<uint32_t>{200, 100}));
    rankings_.clear();
    feed_.Send(174, {7u, 0u});  // no such point
    EXPECT_TRUE(rankings_.empty());
    ChCliReset();
    EXPECT_EQ(ChCliObserverTopic().watchedPoint, 0u);
}

TEST(ChObserveMutation, MutatedMessagesNeverReachAFatalCheck) {
    struct Env : ContextTest {
        void TestBody() override {}
    } env;
    MutationLoop({173, 174}, 131, 1500, [](const void* r) { ChCliObserverApply(ChCliObserverTopic(), r); },
                 HostileNumber);
}

}  // namespace
