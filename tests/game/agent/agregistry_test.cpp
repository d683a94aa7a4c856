// The registry: creation and removal across flushes, posts made inside a flush,
// removing everything, the queries' answers for ids not held, and creation data
// the server should never send.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "agtest.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using namespace agtest;
using AgRegistry = AgentTest;

// AgRemove makes the id invalid at once, but both copies stay until the flush that delivers the
// removal. Until then the same id cannot be created again; afterwards it can.
TEST_F(AgRegistry, CreateAndRemoveNotifyInConsecutiveFlushes) {
    ASSERT_TRUE(AgAdd(Standing(7, 10, 20)));
    EXPECT_TRUE(AgIsIdValid(7));
    EXPECT_TRUE(Received().empty());  // nothing before the flush
    AgFlushNotifications();
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyCreated}));
    const AgentNotification& created = Received()[0];
    EXPECT_EQ(created.agentId, 7u);
    EXPECT_EQ(created.kind, 1u);
    EXPECT_EQ(created.object, ObjectOf(7));
    EXPECT_EQ(created.otherId, 0u);
    EXPECT_EQ(created.otherObject, nullptr);

    AgRemove(7);
    EXPECT_FALSE(AgIsIdValid(7));
    {
        LogLines log(2);
        EXPECT_FALSE(AgAdd(Standing(7, 10, 20)));  // its copies wait for the flush
        EXPECT_EQ(log.Count("agent 7 still exists"), 1);
    }
    AgFlushNotifications();
    // Received() accumulates over flushes, so the creation from the first flush is still at the
    // front.
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyCreated, AgNotifyRemoved}));
    EXPECT_EQ(Server(7), nullptr);
    EXPECT_EQ(View(7), nullptr);
    EXPECT_TRUE(AgAdd(Standing(7, 30, 20)));
}

TEST_F(AgRegistry, APostMadeInsideAFlushWaitsForTheNextOne) {
    Add(Standing(3, 0, 0));
    // The handler runs inside the flush and stops agent 3, which posts a further notification. It
    // reacts to the event code only, so the stop notification does not cause another stop in the
    // second flush.
    OnNotify() = [](const AgentNotification& n) {
        if (n.code == AgNotifyEvent) AgStopMove(3, 55);
    };
    AgPost(Context(), AgNotifyEvent, Server(3), Server(3), 12);
    AgFlushNotifications();
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyEvent}));
    EXPECT_EQ(Received()[0].otherId, 3u);
    EXPECT_EQ(Received()[0].otherObject, ObjectOf(3));
    EXPECT_EQ(Received()[0].value, 12u);
    AgFlushNotifications();
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyEvent, AgNotifyMoveStopped}));
    EXPECT_EQ(Received()[1].value, 55u);
}

TEST_F(AgRegistry, RemoveAllWithStepsEmptiesBothSets) {
    // Removing everything from an empty registry is allowed and notifies nobody.
    AgRemoveAll(true);
    EXPECT_TRUE(Received().empty());
    for (AgentId id : {2u, 5u, 9u}) Add(Standing(id, 100.0f * id, 0));
    AgRemoveAll(true);
    // Add leaves no creation notifications in the list, so the three removals stand alone here.
    ASSERT_EQ(Codes(), (std::vector<uint32_t>(3, AgNotifyRemoved)));
    EXPECT_EQ(Received()[0].agentId, 9u);  // from the highest id down
    for (AgentId id : {2u, 5u, 9u}) {
        EXPECT_EQ(Server(id), nullptr);
        EXPECT_EQ(View(id), nullptr);
    }
    // The copies shared with the track module must be gone too, not just the entries in the two
    // sets.
    EXPECT_EQ(Context()->track.copyCount, 0u);
}

// With false the ids turn invalid at once, but the copies live on until something flushes. Here
// that is Step(16), which delivers the removal and then leaves no server copy.
TEST_F(AgRegistry, RemoveAllWithoutStepsLeavesTheNotificationsForTheNextFlush) {
    Add(Standing(4, 0, 0));
    AgRemoveAll(false);
    EXPECT_TRUE(Received().empty());
    EXPECT_FALSE(AgIsIdValid(4));
    EXPECT_NE(Server(4), nullptr);
    Step(16);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyRemoved}));
    EXPECT_EQ(Server(4), nullptr);
}

// A notification is dropped when either its subject or its other agent has been removed, even if
// it was posted after the removal. The removal notification of agent 6 itself still gets through.
TEST_F(AgRegistry, NotificationsOfRemovedAgentsAreDropped) {
    Add(Standing(4, 0, 0));
    Add(Standing(6, 500, 0));
    AgRemove(6);
    AgPost(Context(), AgNotifyEvent, Server(4), Server(6), 1);  // other removed
    AgPost(Context(), AgNotifyEvent, Server(6), nullptr, 1);
    AgFlushNotifications();
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyRemoved}));
}

TEST_F(AgRegistry, QueriesOfIdsNotHeld) {
    EXPECT_FALSE(AgIsIdValid(0));
    EXPECT_FALSE(AgIsIdValid(12345));
    EXPECT_FALSE(AgIsIdValid(0xFFFFFFFFu));
    // Both outputs start with values other than zero and null, so the checks below prove that a
    // failed query clears them and does not just leave them alone.
    AgentKind kind = 9;
    void* object = &kind;
    EXPECT_FALSE(AgGetAgentInfo(44, &kind, &object));
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(object, nullptr);
    Add(Standing(44, 0, 0, 3));
    ASSERT_TRUE(AgGetAgentInfo(44, &kind, &object));
    EXPECT_EQ(kind, 3u);
    EXPECT_EQ(object, ObjectOf(44));
    // Unlike AgIsIdValid and AgGetAgentInfo, which answer false, AgGetTeam treats an id that is
    // not held as a fatal error. Callers unsure of an id have to ask one of the first two.
    EXPECT_FATAL(AgGetTeam(45), "Agent query for an id the client view does not hold");
}

TEST_F(AgRegistry, QueriesAnswerFromTheClientView) {
    AgCreateData d = Standing(8, -100, 250);
    d.team = 0x77;
    d.facingX = 0.0f;
    d.facingY = 1.0f;
    Add(d);
    const PathPosition p = AgGetPosition(8);
    EXPECT_EQ(p.x, -100.0f);
    EXPECT_EQ(p.y, 250.0f);
    float c, s, vx, vy;
    AgGetDirection(8, &c, &s);
    EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(s, 1.0f);
    AgGetVelocity(8, &vx, &vy);
    EXPECT_EQ(vx, 0.0f);
    EXPECT_EQ(AgGetTeam(8), 0x77u);
    // A copy without a position answers the none position.
    AgCreateData unplaced = Standing(9, 0, 0);
    unplaced.position = PathPositionNone();
    Add(unplaced);
    EXPECT_FALSE(PathPositionIsSet(AgGetPosition(9)));
}

TEST_F(AgRegistry, TeamChangesNotifyFromTheClientViewOnly) {
    Add(Standing(5, 0, 0));
    // Both copies change team, yet one notification follows: the server copy's change is silent,
    // so owners do not hear of the same change twice.
    AgAgentSetTeam(Server(5), 3);
    AgAgentSetTeam(View(5), 3);
    AgFlushNotifications();
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyTeamChanged}));
    EXPECT_EQ(Received()[0].value, 3u);
    EXPECT_EQ(AgGetTeam(5), 3u);
}

TEST_F(AgRegistry, KindsOutsideOneToEightAreAProgrammingError) {
    EXPECT_FATAL(AgRegisterKind(0, &Create), "Agent kind out of range");
    EXPECT_FATAL(AgRegisterKind(9, &Create), "Agent kind out of range");
}

// One way to break otherwise valid creation data. The spoil function changes the data in place,
// and logged is the text that must turn up in exactly one log line.
struct Refusal {
    const char* name;
    void (*spoil)(AgCreateData*);
    const char* logged;
};

// Each row should break one rule only, or another check could refuse the data first and log a
// different text. Kind 7 lies within the allowed one to eight but has no owner. A single infinite
// coordinate is refused, although the none position is accepted for an unplaced agent.
const Refusal kRefusals[] = {
    {"id 0", [](AgCreateData* d) { d->id = 0; }, "agent id 0 out of range"},
    {"id past the bound", [](AgCreateData* d) { d->id = AgIdLimit; }, "out of range"},
    {"kind 0", [](AgCreateData* d) { d->kind = 0; }, "unregistered kind 0"},
    {"kind without owner", [](AgCreateData* d) { d->kind = 7; }, "unregistered kind 7"},
    {"client flag bits", [](AgCreateData* d) { d->flags |= AgFlagRemoved; }, "client flag bits"},
    {"outside the map", [](AgCreateData* d) { d->position.x = 9000.0f; }, "position outside the map"},
    {"half a position", [](AgCreateData* d) { d->position.x = INFINITY; }, "position outside the map"},
    {"NaN position", [](AgCreateData* d) { d->position.y = NAN; }, "position outside the map"},
    {"negative speed", [](AgCreateData* d) { d->speed = -1.0f; }, "out of range"},
    {"fraction 0", [](AgCreateData* d) { d->speedFraction = 0.0f; }, "out of range"},
    {"facing style 16", [](AgCreateData* d) { d->facingStyle = 16; }, "out of range"},
    {"inner radius past the radius", [](AgCreateData* d) { d->innerRadius = 11.0f; }, "out of range"},
    {"infinite radius", [](AgCreateData* d) { d->radius = INFINITY; }, "out of range"},
    {"move target outside",
     [](AgCreateData* d) {
         // The arrival time makes this a move in progress, and the destination is valid, so the
         // move target alone is at fault.
         d->arrivalTime = 100;
         d->destination = {10, 0, 0, 0};
         d->moveTarget = {1e30f, 0, 0, 0};
     },
     "move target outside the map"},
};

TEST_F(AgRegistry, CreationDataBreakingTheRulesIsLoggedAndRefused) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        AgCreateData d = Standing(10, 0, 0);
        r.spoil(&d);
        // A new log capture for each row keeps the count of one from including earlier refusals.
        LogLines log(2);
        EXPECT_FALSE(AgAdd(d));
        EXPECT_EQ(log.Count(r.logged), 1);
        EXPECT_FALSE(AgIsIdValid(10));
    }
    // A refused creation must not leave a notification behind either.
    AgFlushNotifications();
    EXPECT_TRUE(Received().empty());
}

TEST_F(AgRegistry, RemovingAnUnknownAgentIsLogged) {
    LogLines log(2);
    AgRemove(31);
    EXPECT_EQ(log.Count("AgRemove: agent 31 does not exist"), 1);
}

TEST_F(AgRegistry, MapRectanglesThatAreNotRectanglesAreLogged) {
    LogLines log(2);
    // The NaN rectangle is logged but does not leave the old bounds in place: (5000, 0) lay inside
    // the fixture's bounds, which reach 5120, and is outside afterwards, while the origin remains
    // inside.
    AgSetMapBounds({NAN, 0, 10, 10});
    EXPECT_EQ(log.Count("AgSetMapBounds"), 1);
    EXPECT_TRUE(AgIsPointInMap(0, 0));
    EXPECT_FALSE(AgIsPointInMap(5000, 0));
    // Far past what the grid can hold: the bounds shrink to the grid.
    AgSetMapBounds({-1e9f, -1e9f, 1e9f, 1e9f});
    EXPECT_TRUE(AgIsPointInMap(200000, -200000));
    EXPECT_FALSE(AgIsPointInMap(300000, 0));
}

// Random creation data, random commands and clock steps: whatever the server
// sends, the client never reaches a fatal check.
TEST_F(AgRegistry, MutatedCreationsNeverReachAFatalCheck) {
    // The fixed seed lets a failing round be repeated in the same build; the failure text names
    // the round.
    std::mt19937 rng(38);
    auto pick = [&](std::initializer_list<float> values) {
        return *(values.begin() + rng() % values.size());
    };
    auto anyFloat = [&] {
        // The values mix ordinary ones with a map edge, points far outside, a tiny negative
        // number, NaN and both infinities.
        return pick({0.0f, 1.0f, -1.0f, 50.0f, 3000.0f, 5119.0f, -5120.0f, 1e30f, -1e-30f, NAN,
                     INFINITY, -INFINITY, 0.01f, 0.5f, 200.0f});
    };
    // Fatal checks throw EdAssertFailure while the catcher lives, so the loop can report the round
    // in which one was reached.
    ScopedFatalCatcher catcher;
    LogLines log;
    for (int round = 0; round < 3000; ++round) {
        // Only 40 ids are used, so rounds often meet agents that already exist or wait for
        // removal. Kind 9 can never be registered. The remainder is cast to int before 4000 is
        // subtracted, since unsigned arithmetic would wrap for values below 4000.
        AgCreateData d = Standing(1 + rng() % 40, float(int(rng() % 8000) - 4000),
                                  float(int(rng() % 8000) - 4000), 1 + rng() % 9, rng() & 0x1F);
        // Two of the six outcomes, 4 and 5, spoil nothing here, so that a share of the agents can
        // pass the checks and take part in later steps.
        switch (rng() % 6) {
            case 0: d.position.x = anyFloat(); break;
            case 1: d.speed = anyFloat(); d.speedFraction = anyFloat(); break;
            case 2: d.radius = anyFloat(); d.innerRadius = anyFloat(); break;
            case 3: d.facingX = anyFloat(); d.facingStyle = rng() % 20; break;
            default: break;
        }
        if (rng() % 2) {
            // Half of these arrival times span all 32 bits and half lie below 5000, close to the
            // positionTime range, so moves may be long over, under way or very far off.
            d.arrivalTime = rng() % 2 ? rng() : rng() % 5000;
            d.turnEndTime = rng() % 3 ? 0 : rng() % 5000;
            d.positionTime = rng() % 5000;
            d.vx = anyFloat();
            d.vy = anyFloat();
            d.destination = {float(int(rng() % 8000) - 4000), float(int(rng() % 8000) - 4000), 0, 0};
            d.moveTarget = rng() % 2 ? d.destination : PathPosition{anyFloat(), anyFloat(), 0, 0};
            d.detourCount = rng() % 8;
            // Targets range from 0 to 49, which includes none, the agent itself and ids above 40
            // that are never created.
            d.targetAgent = rng() % 50;
        }
        try {
            // The result is ignored because refusal is a normal outcome; only a fatal check fails
            // the test.
            AgAdd(d);
            if (rng() % 4 == 0) AgRemove(1 + rng() % 40);
            // The server clock sometimes runs on by itself, so it drifts from the view clock by
            // varying amounts.
            if (rng() % 3 == 0) AgTimerAdvance(&Context()->sets[AgSetServer].timer, rng() % 300);
            Step(rng() % 100);
        } catch (const EdAssertFailure& failure) {
            FAIL() << "round " << round << ": " << failure.what() << " at " << failure.file << ":"
                   << failure.line;
        }
    }
    AgRemoveAll(true);
}

}  // namespace
