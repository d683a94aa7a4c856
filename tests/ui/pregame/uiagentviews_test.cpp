// The game window's agent views: a map-load notice starts them with world flag 0 at
// the spawn, each run of the event loop advances them with the agents, the connection
// closing stops them, and without views the caller steps the agents itself.
#include <gtest/gtest.h>

#include "agentview/ghost/avghost.h"
#include "agentview/manager/avmanager.h"
#include "agentview/util/avflags.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "game/agent/agent.h"
#include "game/mission/msflow.h"
#include "ui/pregame/uiagentviews.h"
#include "ui/pregame/uipregame.h"

namespace {

class UiAgentViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = ExeGetThreadProps();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
    }
    void TearDown() override {
        UiAgentViewsStop();
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
    }
    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
};

TEST_F(UiAgentViewsTest, MapLoadStartsTheViewsWithTheSpawnFlagAndClosingStopsThem) {
    EXPECT_FALSE(UiAgentViewsStep(16));  // no views: the caller steps the agents
    const PathPosition spawn{120, -40, 0, 0};
    MsMapLoadNotice notice{u"", 148, 1, 120, -40, 0, 0, &spawn};
    EXPECT_TRUE(UiAgentViewsHear(UiPregameNotifyMapLoad, &notice));
    ASSERT_TRUE(AvIsRunning());
    AvGhost* flag = AvFlagGhost(0);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->position.x, 120.0f);
    EXPECT_EQ(flag->position.y, -40.0f);
    const uint32_t before = AgGetViewTime();
    EXPECT_TRUE(UiAgentViewsStep(16));
    EXPECT_EQ(AgGetViewTime(), before + 16);
    EXPECT_FALSE(UiAgentViewsStep(0));
    // A second map load starts them afresh.
    EXPECT_TRUE(UiAgentViewsHear(UiPregameNotifyMapLoad, &notice));
    EXPECT_EQ(AvGhostActiveCount(), 1u);
    EXPECT_TRUE(UiAgentViewsHear(UiPregameNotifyConnectionClosed, nullptr));
    EXPECT_FALSE(AvIsRunning());
    EXPECT_FALSE(UiAgentViewsHear(0x10000001, nullptr));
}

}  // namespace
