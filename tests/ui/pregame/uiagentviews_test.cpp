// The game window's agent views: a map-load notice starts them with world flag 0 at
// the spawn once its map is the current map (not before: the views take the map's
// rectangle at their start), each run of the event loop advances them with the agents, the connection
// closing stops them, and without views the caller steps the agents itself.
#include <gtest/gtest.h>

#include "agentview/ghost/avghost.h"
#include "agentview/manager/avmanager.h"
#include "agentview/select/avselect.h"
#include "agentview/view/avview.h"
#include "graphics/xform/grtrans.h"
#include "agentview/util/avflags.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "game/agent/agent.h"
#include "game/mission/msflow.h"
#include "map/current/map.h"
#include "map/data/mapdata.h"
#include "map/terrain/trnstart.h"
#include "client/download/dnapi.h"
#include "ui/pregame/uiagentviews.h"
#include "ui/pregame/uipregame.h"

namespace {

class UiAgentViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = ExeGetThreadProps();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
        // No file server here: the spawn flag is planted at once, not after its file.
        DnEnable(false);
    }
    void TearDown() override {
        DnEnable(true);
        UiAgentViewsStop();
        MapSetCurrent(nullptr);  // destroys the map
        TrnStartRemove();
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
    }
    // The map of the notice becomes current, as the game's flow opens it.
    void OpenMap(uint32_t id) {
        TrnStartInstall();
        map_ = MapDataCreateDefault(0, 6144, 6144, nullptr);
        ASSERT_NE(map_, nullptr);
        MapSetCurrent(map_);
        MapSetId(id);
    }
    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
    Map* map_ = nullptr;
};

TEST_F(UiAgentViewsTest, MapLoadStartsTheViewsWithTheSpawnFlagAndClosingStopsThem) {
    EXPECT_FALSE(UiAgentViewsStep(16));  // no views: the caller steps the agents
    const PathPosition spawn{120, -40, 0, 0};
    MsMapLoadNotice notice{u"", 148, 1, 120, -40, 0, 0, &spawn};
    EXPECT_TRUE(UiAgentViewsHear(UiPregameNotifyMapLoad, &notice));
    EXPECT_FALSE(AvIsRunning());  // the map is not open yet
    EXPECT_FALSE(UiAgentViewsStep(16));
    OpenMap(147);  // another map than the notice's
    EXPECT_FALSE(UiAgentViewsStep(16));
    MapSetId(148);
    EXPECT_TRUE(UiAgentViewsStep(16));
    ASSERT_TRUE(AvIsRunning());
    AvGhost* flag = AvFlagGhost(0);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->position.x, 120.0f);
    EXPECT_EQ(flag->position.y, -40.0f);
    const uint32_t before = AgGetViewTime();
    EXPECT_TRUE(UiAgentViewsStep(16));
    EXPECT_EQ(AgGetViewTime(), before + 16);
    EXPECT_FALSE(UiAgentViewsStep(0));
    // A second load of the current map starts them afresh at once.
    EXPECT_TRUE(UiAgentViewsHear(UiPregameNotifyMapLoad, &notice));
    EXPECT_TRUE(AvIsRunning());
    EXPECT_EQ(AvGhostActiveCount(), 1u);
    // A load of another map stops them until that map is current.
    notice.map = 200;
    EXPECT_TRUE(UiAgentViewsHear(UiPregameNotifyMapLoad, &notice));
    EXPECT_FALSE(AvIsRunning());
    EXPECT_FALSE(UiAgentViewsStep(16));
    EXPECT_TRUE(UiAgentViewsHear(UiPregameNotifyConnectionClosed, nullptr));
    MapSetId(200);
    EXPECT_FALSE(UiAgentViewsStep(16));  // closing dropped the waiting start
    EXPECT_FALSE(AvIsRunning());
    EXPECT_FALSE(UiAgentViewsHear(0x10000001, nullptr));
}

// A view whose cylinder (radius 20, 60 tall) is all a pick meets; it draws nothing.
class UavStandingView : public AgentView {
public:
    UavStandingView(AgentId id, uint32_t kind) {
        AvViewConstruct(this, id, kind);
        for (AvBoundPair& b : bounds) b = {20.0f, 60.0f};
    }
    bool Draw(bool, float, TArray<HGrModel>*) override { return false; }
};

constexpr AgentKind kUavKind = 5;

void UavStand(AgentId id, float x, float y, uint32_t kind = AvKindGadget) {
    AgRegisterKind(kUavKind, [](AgentId, uint32_t, uint32_t, AgNotifyFn* handler, void** object) {
        *handler = [](const AgentNotification&) {};
        *object = nullptr;
    });
    AgCreateData d{};
    d.id = id;
    d.kind = kUavKind;
    d.position = {x, y, 0, 0};
    d.facingX = 1.0f;
    d.speed = 100.0f;
    d.speedFraction = 1.0f;
    d.radius = 10.0f;
    d.innerRadius = 5.0f;
    ASSERT_TRUE(AgAdd(d));
    AgFlushNotifications();
    AvManagerAddView(new UavStandingView(id, kind));
}

// The screen point (-1..1, y up) of a world point under the game view's camera.
Vec2 UavScreenOf(const Vec3& p) {
    float x = 0, y = 0;
    UiPregameGetPosition(&x, &y);
    UiAgentViewsCamera(x, y);
    float q[1][4] = {{p.x, p.y, p.z, 1.0f}};
    GrTransTransformPoints(GrTransView, 0, 1, reinterpret_cast<Vec3*>(q[0]));
    GrTransProjectPoints(1, q);
    return {q[0][0] / q[0][3], q[0][1] / q[0][3]};
}

TEST_F(UiAgentViewsTest, AClickSelectsTheAgentUnderItAndTabCyclesTargets) {
    EXPECT_EQ(UiAgentViewsClick(0, 0), 0u);  // no views yet
    EXPECT_EQ(UiAgentViewsCycle(), 0u);
    MsMapLoadNotice notice{u"", 148, 1, 0, 0, 0, 0, nullptr};
    OpenMap(148);
    UiAgentViewsHear(UiPregameNotifyMapLoad, &notice);
    ASSERT_TRUE(AvIsRunning());
    AgSetMapBounds({-32768.0f, -32768.0f, 32768.0f, 32768.0f});
    // Beyond picking's 500 units from the eye (there is no focus agent).
    float x = 0, y = 0;
    UiPregameGetPosition(&x, &y);
    UavStand(50, x - 120, y + 500);
    UavStand(51, x + 120, y + 500);
    EXPECT_TRUE(UiAgentViewsStep(16));
    UiAgentViewsCamera(x, y);
    TArray<HGrModel> models;
    uint32_t first = 0, added = 0;
    AvRender(&models, &first, 0.016f, &added);
    const AgentView* right = AvGetView(51);
    ASSERT_NE(right, nullptr);
    const Vec2 at = UavScreenOf({right->pos.x, right->pos.y, right->pos.z - 30});
    EXPECT_EQ(UiAgentViewsClick(at.x, at.y), 51u);
    EXPECT_EQ(AvGetSelectedAgent(), 51u);
    // On empty ground nothing is picked and the selection stays.
    const Vec2 between = UavScreenOf({x, y + 500, right->pos.z - 30});
    EXPECT_EQ(UiAgentViewsClick(between.x, between.y), 0u);
    EXPECT_EQ(AvGetSelectedAgent(), 51u);
    // Tab cycles around the focus agent's view: without one it finds nothing.
    EXPECT_EQ(UiAgentViewsCycle(), 0u);
    constexpr uint32_t kUavNotATarget = 0x2000;  // a kind neither clicks nor Tab take
    UavStand(52, x, y, kUavNotATarget);
    AvSetFocusAgent(52);
    EXPECT_TRUE(UiAgentViewsStep(16));
    // Tab visits both targets and starts over.
    const AgentId a = UiAgentViewsCycle(), b = UiAgentViewsCycle(), c = UiAgentViewsCycle();
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(c, a);
    EXPECT_EQ(AvGetSelectedAgent(), c);
    AvSelect(0, 0);
}

// The scene's marker box makes way only for the player's own character: a focus agent
// that is no character, or no focus at all, leaves it standing.
TEST_F(UiAgentViewsTest, TheCharacterShowsOnceTheFocusAgentHasACharacterView) {
    EXPECT_FALSE(UiAgentViewsShowTheCharacter());  // no views
    MsMapLoadNotice notice{u"", 148, 1, 0, 0, 0, 0, nullptr};
    OpenMap(148);
    UiAgentViewsHear(UiPregameNotifyMapLoad, &notice);
    ASSERT_TRUE(AvIsRunning());
    AgSetMapBounds({-32768.0f, -32768.0f, 32768.0f, 32768.0f});
    UavStand(60, 0, 0, AvKindGadget);
    UavStand(61, 40, 0, AvKindCharacter);
    EXPECT_FALSE(UiAgentViewsShowTheCharacter());  // no focus yet
    AvSetFocusAgent(60);
    EXPECT_FALSE(UiAgentViewsShowTheCharacter());
    AvSetFocusAgent(61);
    EXPECT_TRUE(UiAgentViewsShowTheCharacter());
    EXPECT_TRUE(UiAgentViewsHear(UiPregameNotifyConnectionClosed, nullptr));
    EXPECT_FALSE(UiAgentViewsShowTheCharacter());
}

}  // namespace
