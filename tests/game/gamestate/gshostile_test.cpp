// The whole game state against a hostile game server: single messages that once
// reached a fatal check (a player number beyond the player keys, a map that shrinks
// under a walking agent, a clock reset under the character's timers, a keyboard move
// at the map's edge), then seeded runs of every module's messages with frames, map
// changes, clock jumps and re-entries in between. Server data never ends the client.
#include <random>
#include <string>

#include "game/agent/agent.h"
#include "game/char/chmove.h"
#include "game/char/chquery.h"
#include "game/gamestate/gshostile.h"
#include "game/gamestate/gstest.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace pytest {
namespace {

using mstest::W;

constexpr AgentId kOwn = 9;

class GsHostileTest : public GameStateFixture {
protected:
    void SetUp() override {
        GameStateFixture::SetUp();
        OnGame([] { AgSetMapBounds({-4096.0f, -4096.0f, 4096.0f, 4096.0f}); });
    }
    void TearDown() override {
        OnGame([] { AgRemoveAll(true); });
        GameStateFixture::TearDown();
    }
    // Runs f on the game thread; a fatal check there fails the test instead of ending it.
    void Guarded(const std::function<void()>& f, const std::string& where = "") {
        OnGame([&] {
            ScopedFatalCatcher catcher;
            try {
                f();
            } catch (const EdAssertFailure& failure) {
                ADD_FAILURE() << where << ": " << failure.what() << " at " << failure.file << ":" << failure.line;
            }
        });
    }
    void GuardedSend(uint32_t id, const std::vector<mstest::Field>& fields) {
        const std::vector<uint8_t> bytes = mstest::Wire(id, fields);
        Guarded([&] { EXPECT_EQ(feed_->Deliver(bytes.data(), bytes.size()), 1u) << id; },
                "message " + std::to_string(id));
    }
    // Creation 33 of a standing agent, or one walking to `to` at `speed` units a second.
    void Create(AgentId id, uint32_t key, float x, float y, float speed = 100.0f, const float* to = nullptr) {
        uint32_t now = 0;
        OnGame([&] { now = AgGetServerTime(); });
        const float tx = to ? to[0] : 0.0f, ty = to ? to[1] : 0.0f;
        const float len = to ? std::sqrt((tx - x) * (tx - x) + (ty - y) * (ty - y)) : 1.0f;
        const uint32_t arrival = to ? now + uint32_t(len * 1000.0f / speed) : 0;
        GuardedSend(33, {id, key, 1u, 1u, W(x), W(y), 0u, W(1.0f), W(0.0f), 1u, W(speed), W(1.0f), W(20.0f),
                         0u, W(10.0f), arrival, 0u, now, 0u, W(to ? (tx - x) / len * speed : 0.0f),
                         W(to ? (ty - y) / len * speed : 0.0f), W(tx), W(ty), 0u, 0u, W(tx), W(ty), 0u});
        OnGame([&] { ASSERT_TRUE(AgIsIdValid(id)) << id; });
    }
    // Frames with server ticks, as a running game has them.
    void Run(uint32_t ms) {
        for (uint32_t done = 0; done < ms; done += 100) {
            GuardedSend(31, {100u});
            Guarded([] {
                AgStep(100);
                const AgentId own = ChCliGetControlledAgentId();
                if (own && AgIsIdValid(own)) (void)AgGetPosition(own);
                for (AgentId id = 1; id < 20; ++id)
                    if (AgIsIdValid(id)) (void)AgGetPosition(id);
            }, "frame");
        }
    }
    // The local player 5 in an explorable area, its character standing at (x, y).
    void OwnCharacter(float x, float y) {
        Instance(30, 1, 0, 3, 2, 5);
        Create(kOwn, 0x30000005, x, y);
        GuardedSend(89, {5u, kOwn, 0u, 0u, 0u, 0u, std::u16string(u"Ada")});
        OnGame([] { ASSERT_EQ(ChCliGetControlledAgentId(), kOwn); });
    }
};

TEST_F(GsHostileTest, AnInstanceEntryWithAPlayerBeyondThePlayerKeysIsDropped) {
    LogLines log(2);
    Instance(30, 1, 0, 3, 2, 5);
    for (uint32_t player : {0x10000000u, 0xFFFFFFFFu}) {
        GuardedSend(418, {player, 31u, 1u, 3u, 2u, 0u, 77u, W(0.0f), W(0.0f), 0u, 0u, 0u, std::u16string(u"Ada")});
        Guarded([] {
            EXPECT_EQ(MsCliGetPlayerNumber(), 5u);
            EXPECT_EQ(MsCliGetMapId(), 30u);
            EXPECT_EQ(ChCliGetControlledAgentId(), 0u);  // what the pregame flow asks every frame
        }, "controlled agent");
    }
    EXPECT_EQ(log.Count("player number"), 2);
}

TEST_F(GsHostileTest, AMapThatShrinksUnderAWalkingAgentStopsItAtTheNewEdge) {
    LogLines log(2);
    const float to[2] = {3000.0f, 0.0f};
    Create(7, 0x20000001, 0.0f, 0.0f, 1000.0f, to);
    Run(200);
    Guarded([] { AgSetMapBounds({-500.0f, -500.0f, 500.0f, 500.0f}); }, "bounds");
    EXPECT_EQ(log.Count("AgSetMapBounds"), 1);
    Run(4000);  // past the old arrival time
    Guarded([] {
        ASSERT_TRUE(AgIsIdValid(7));
        const PathPosition p = AgGetPosition(7);
        EXPECT_GE(p.x, 190.0f);  // where it was when the map changed, or the edge
        EXPECT_LE(p.x, 1524.0f);
        float vx = 1, vy = 1;
        AgGetVelocity(7, &vx, &vy);
        EXPECT_EQ(vx, 0.0f);
        EXPECT_EQ(vy, 0.0f);
    }, "position");
}

TEST_F(GsHostileTest, AClockResetUnderTheCharactersTimersMovesThemAlong) {
    OwnCharacter(0.0f, 0.0f);
    Guarded([] { ChCliMoveToPoint({300.0f, 0.0f, 0, 0}); }, "move");  // arms the facing and movement timers
    for (uint32_t jump : {1000000u, 0u - 1000000u}) {
        uint32_t now = 0;
        OnGame([&] { now = AgGetServerTime(); });
        GuardedSend(32, {now + jump});
        GuardedSend(160, {8u, kOwn, 1u});  // held
        GuardedSend(160, {8u, kOwn, 0u});  // free again: the facing timer arms
        Run(500);
        Guarded([] { ChCliMoveToPoint({0.0f, 0.0f, 0, 0}); }, "move back");
    }
}

TEST_F(GsHostileTest, AKeyboardMoveAtTheMapsEdgeEndsAtTheEdge) {
    OwnCharacter(4500.0f, 0.0f);
    Guarded([] { ChCliMoveDirection(1.0f, 0.0f, 1.0f, 1.0f, 0.0f, true); }, "forward");
    Run(3000);
    Guarded([] {
        const PathPosition p = AgGetPosition(kOwn);
        EXPECT_GT(p.x, 4500.0f);
        EXPECT_LE(p.x, 4096.0f + 1024.0f);
    }, "position");
}

TEST_F(GsHostileTest, SeededHostileServersNeverReachAFatalCheck) {
    for (uint32_t seed : {11u, 12u, 13u, 14u, 15u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        uint32_t created = 0, step = 0;
        OnGame([&] {
            ScopedFatalCatcher catcher;
            GsHostile server([&] { return uint32_t(random()); });
            try {
                server.Enter();
                for (; step < 3000; ++step) server.Step();
                created = server.Created();
                server.Leave();
            } catch (const EdAssertFailure& failure) {
                ADD_FAILURE() << "step " << step << " (" << server.Last() << "): " << failure.what() << " at "
                              << failure.file << ":" << failure.line;
            }
        });
        EXPECT_GT(created, 100u) << "agents of every kind came and went";
        Posts();
    }
}

}  // namespace
}  // namespace pytest
