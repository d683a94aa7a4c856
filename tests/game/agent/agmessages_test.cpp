// The server's agent messages and the two clocks, played over a keyed game
// connection: the view's rate without ticks and with drift, the stall messages,
// clock resets, what each message does to the two copies, agents the server never
// created, and a mutation loop over the whole topic.
#include <gtest/gtest.h>

#include <random>

#include "agwire.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

using namespace agtest;
using AgClock = AgWireTest;
using AgMessages = AgWireTest;

TEST_F(AgClock, WithoutTicksTheViewSlowsThenStandsStillAndTheStallIsReportedOnce) {
    // Message 32 sets both clocks to 1000, and a tick of zero length starts the time since the
    // last tick without moving a clock. Nothing arrives after that, so the steps below run on
    // silence alone.
    Send({32, 1000});
    Send({31, 0});
    std::vector<uint32_t> advance;  // view ms of each 16-ms step
    std::vector<std::vector<uint32_t>> sent;
    // 220 steps make 3520 ms, long enough to pass the standstill and show that it holds. Time and
    // sent messages are recorded per step, because each phase is checked by step number.
    for (uint32_t step = 1; step <= 220; ++step) {
        const uint32_t before = Now();
        AgStep(16);
        advance.push_back(Now() - before);
        sent.push_back(SentIds());
    }
    // Time since tick 16 x step: full rate up to 1264 ms, the step that crosses 1250 ms.
    for (uint32_t step = 1; step <= 79; ++step) EXPECT_EQ(advance[step - 1], 16u) << step;
    // Step 79 ends at 79 * 16 = 1264 ms, the first past 1250. Message 11 must go out there and in
    // no other step.
    for (uint32_t step = 1; step <= 220; ++step)
        EXPECT_EQ(sent[step - 1], step == 79 ? std::vector<uint32_t>{11} : std::vector<uint32_t>{}) << step;
    // 2256 - 1250 = 1006 ms of falling at 62.5 ms per 32nd takes 16 of them off, so a step of 16
    // ms moves the view by 16 * 16 / 32 = 8.
    EXPECT_EQ(advance[141 - 1], 8u);  // 2256 ms: rate 16 of 32
    // Falling by one 32nd every 62.5 ms, give or take the carried remainder.
    for (uint32_t step = 80; step < 203; ++step) EXPECT_LE(advance[step], advance[step - 1] + 1) << step;
    // Step 204 ends at 3264 ms, where (3264 - 1250) / 62.5 exceeds 32 and the rate is zero. One
    // step earlier it is still 1.
    for (uint32_t step = 204; step <= 220; ++step) EXPECT_EQ(advance[step - 1], 0u) << step;  // from 3264 ms
    const uint32_t stalled = Now();
    // 1264 ms at full rate, then the linear fall from 32 to 1 gives about half of 2000 ms.
    EXPECT_EQ(stalled, 1000u + 1264u + 1009u);

    // The tick alone sends nothing; message 12 goes out with the next step, once, and the view
    // moves again.
    Send({31, 16});
    EXPECT_TRUE(SentIds().empty());
    AgStep(16);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{12}));
    EXPECT_NE(Now(), stalled);
    AgStep(16);
    EXPECT_TRUE(SentIds().empty());
}

// One setup and the expected result of a single view step after it. The remainder is counted in
// 32nds of a millisecond, the part of a step that did not fill a whole one.
struct DriftCase {
    const char* name;
    std::vector<std::vector<uint32_t>> before;  // messages, or {0, ms} for a view step
    uint32_t step;
    uint32_t viewAdvance;
    uint32_t remainder;
};

class AgDrift : public AgWireTest, public ::testing::WithParamInterface<DriftCase> {};

TEST_P(AgDrift, TheViewRunsFasterOrSlowerByOneThirtySecond) {
    const DriftCase& c = GetParam();
    for (const std::vector<uint32_t>& m : c.before) {
        // A leading 0 marks a view step, so steps and messages can be mixed in one list in the
        // order they must happen.
        if (m[0] == 0)
            AgStep(m[1]);
        else
            SendWords(m);
    }
    const uint32_t before = Now();
    AgStep(c.step);
    EXPECT_EQ(Now() - before, c.viewAdvance);
    EXPECT_EQ(Context()->track.rateRemainder, c.remainder);
}

// The limits are exclusive: 250 behind or 50 ahead still runs at 32, and one more millisecond
// changes the rate. At 33, a step of 32 ms gives 32 * 33 / 32 = 33 with nothing left, while a step
// of 1 ms gives 33 / 32 = 1 and carries 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgDrift,
    ::testing::Values(DriftCase{"Behind251", {{31, 251}}, 32, 33, 0},
                      DriftCase{"Behind250", {{31, 250}}, 32, 32, 0},
                      DriftCase{"Ahead51", {{0, 51}, {31, 0}}, 32, 31, 0},
                      DriftCase{"Ahead50", {{0, 50}, {31, 0}}, 32, 32, 0},
                      DriftCase{"OneMsAtRate33", {{31, 251}}, 1, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The number in message 31 is the time that passed on the server, added to its clock. The drift is
// server minus view: 1500 is far enough for a jump, which brings it back to 0, while 900 stays as
// drift, with the server at 2400 and the view at 1500.
TEST_F(AgClock, TicksMoveTheServerClockAndAFarDriftJumpsTheView) {
    Send({31, 0});  // recomputes the drift, no clock moves
    EXPECT_EQ(AgGetServerTime(), 0u);
    EXPECT_EQ(Context()->clockDrift, 0);
    Send({31, 1500});
    EXPECT_EQ(AgGetServerTime(), 1500u);
    EXPECT_EQ(Now(), 1500u);  // at once, without a step
    EXPECT_EQ(Context()->clockDrift, 0);
    Send({31, 900});
    EXPECT_EQ(Now(), 1500u);
    EXPECT_EQ(Context()->clockDrift, 900);
}

TEST_F(AgClock, AViewMoreThanTenSecondsAheadFiresItsEventsAndComesBack) {
    // The probe lives on the test's stack and must be out of the queue before the test returns, so
    // it leaves when it fires.
    struct Probe : AgTimed {
        void OnTimer() override {
            fired = true;
            Leave();
        }
        bool fired = false;
    } probe;
    // Due at 600000, far beyond the eleven seconds stepped below, so only the jump can reach it.
    AgTimedScheduleView(&probe, 600000);
    // Zero-length ticks hold the server at 0 and keep the view from stalling. Once ahead, the view
    // runs at 31 of 32, about 969 ms per step, so eleven steps still pass 10000.
    for (int k = 0; k < 11; ++k) {
        Send({31, 0});
        AgStep(1000);
    }
    const uint32_t ahead = Now();
    Send({31, 0});  // drift below -10000
    EXPECT_TRUE(probe.fired);
    // The view does not run backwards. It goes forward by the largest signed 32-bit amount, firing
    // what falls due on the way; after that the wrapped difference counts the server as ahead, and
    // the next tick makes the ordinary forward jump.
    EXPECT_EQ(Now() - ahead, 0x7FFFFFFFu);
    Send({31, 0});  // the view is far behind now and jumps to the server's time
    EXPECT_EQ(Now(), AgGetServerTime());
}

TEST_F(AgClock, AResetSetsBothClocksAndMovesWhatIsQueued) {
    struct Probe : AgTimed {
        void OnTimer() override { Leave(); }
    } probe;
    AgTimedScheduleView(&probe, 50);
    // 400 ms is too little for a jump, so the view stays at 0 and the probe keeps 50 ms to wait.
    Send({31, 400});
    Send({32, 90000});
    EXPECT_EQ(AgGetServerTime(), 90000u);
    EXPECT_EQ(Now(), 90000u);
    // The reset shifts queued times with the clock, from 50 to 90050, so the remaining wait is the
    // same and nothing fires early.
    EXPECT_EQ(probe.DueTime(), 90050u);
    EXPECT_EQ(Context()->clockDrift, 0);
    EXPECT_EQ(Context()->sinceTick, 0u);
}

// ---- messages on the copies ----

TEST_F(AgMessages, CreationMakesBothCopiesWithTimesInEachClock) {
    Send({32, 5000});
    Send({31, 300});  // the view stays 300 ms behind the server
    // Fields go as raw words, with W() giving the word of a float. The arrival time is sent in
    // server time, 2000 ms after the server's 5300; the view's copy must hold 7000, the same 2000
    // ms after its own 5000.
    Send({33, 9, 77, 2, AgFlagSolid, W(10), W(20), 3, W(0), W(1), 1, W(100), W(0.5f), W(12), 4, W(6),
          5000 + 300 + 2000, 0, 5300, 1, W(50), W(0), W(110), W(20), 3, 0, W(110), W(20), 3});
    ASSERT_NE(Server(9), nullptr);
    ASSERT_NE(View(9), nullptr);
    EXPECT_EQ(Server(9)->arrivalTime, 7300u);
    EXPECT_EQ(View(9)->arrivalTime, 7000u);
    EXPECT_EQ(View(9)->creationValue, 77u);
    EXPECT_EQ(View(9)->radius, 12.0f);
    EXPECT_EQ(View(9)->team, 4u);
    EXPECT_EQ(View(9)->position.plane, 3u);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyCreated}));
    EXPECT_EQ(Received()[0].kind, 2u);
}

// One long sequence on two agents, where later steps build on earlier ones. Received() is cleared
// between checks, because Codes() is compared as a whole list.
TEST_F(AgMessages, EachMessageChangesTheCopiesItNames) {
    Create(1, 0, 0);
    Create(2, 500, 0);
    Send({37, 1, 555});
    EXPECT_EQ(Server(1)->creationValue, 555u);
    EXPECT_EQ(View(1)->creationValue, 555u);
    Send({40, 1, W(250)});
    EXPECT_EQ(Server(1)->speed, 250.0f);
    EXPECT_EQ(View(1)->speed, 250.0f);
    Send({38, 1, W(0), W(1), 1});
    EXPECT_FLOAT_EQ(View(1)->facingY, 1.0f);
    EXPECT_FLOAT_EQ(Server(1)->facingY, 1.0f);
    // Only the server's flag bits are replaced; the placed state belongs to the client and stays.
    // The value includes the no-obstacle flag, so the view copy has to leave its obstacle cells,
    // which works here because the agent stands still.
    Send({39, 1, 0xFF});
    EXPECT_EQ(Server(1)->flags & 0xFFu, 0xFFu);
    EXPECT_TRUE(Server(1)->Placed());  // client bits kept
    EXPECT_TRUE(View(1)->cells[AgLayerObstacle].Empty());  // not an obstacle any more
    Send({48, 1, 0x42});
    EXPECT_EQ(Server(1)->team, 0x42u);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyTeamChanged}));
    EXPECT_EQ(Received()[0].value, 0x42u);
    Received().clear();
    Send({35, 2, 99});
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{AgNotifyEvent}));
    EXPECT_EQ(Received()[0].agentId, 2u);
    // An event without a second agent names the agent itself as the other one.
    EXPECT_EQ(Received()[0].otherId, 2u);
    EXPECT_EQ(Received()[0].value, 99u);
    Received().clear();

    // A move and its speed fraction reach the server track only.
    Send({44, 2, W(0.5f), 1});
    // The fraction was sent before the move, and the move that follows must keep it. The view copy
    // stays at rest: unlike stops of a turn or placements, a server move is not copied to it.
    Send({42, 2, W(900), W(0), 0, 0});
    EXPECT_TRUE(Server(2)->Moving());
    EXPECT_EQ(Server(2)->speedFraction, 0.5f);
    EXPECT_FALSE(View(2)->Moving());
    Send({47, 2, W(1.0f), W(2.0f)});
    EXPECT_FALSE(Server(2)->Turning());  // no turn while moving without the flag
    // Ends the server's move, so the same turn message that was refused just above now takes
    // effect on both copies.
    Send({41, 2});
    EXPECT_FALSE(Server(2)->Moving());
    Send({47, 2, W(1.0f), W(2.0f)});
    EXPECT_TRUE(Server(2)->Turning());
    EXPECT_TRUE(View(2)->Turning());
    Send({46, 2});
    EXPECT_FALSE(Server(2)->Turning());
    EXPECT_FALSE(View(2)->Turning());

    // A placement moves both copies at once, with no step in between.
    Send({45, 2, W(-300), W(40), 2});
    EXPECT_EQ(ViewAt(2).x, -300.0f);
    EXPECT_EQ(ServerAt(2).y, 40.0f);
    EXPECT_EQ(View(2)->position.plane, 2u);

    Send({34, 1});
    EXPECT_EQ(Server(1), nullptr);
    EXPECT_EQ(View(1), nullptr);
    Send({35, 7, 1});  // no such agent: ignored
    Send({35, 0, 0});  // everyone goes
    EXPECT_EQ(Server(2), nullptr);
}

TEST_F(AgMessages, TheOwnedViewKeepsItsFacingAndTurns) {
    Create(1, 0, 0);
    // The player faces along x, which makes the view's facing the client's own. Server messages
    // that turn the agent now reach the server copy alone, so the view's facing keeps y at 0.
    AgFace(1, 1, 0, 1);  // the player's command owns the agent
    Send({38, 1, W(0), W(1), 1});
    EXPECT_FLOAT_EQ(Server(1)->facingY, 1.0f);
    EXPECT_FLOAT_EQ(View(1)->facingY, 0.0f);
    Send({47, 1, W(1.0f), W(2.0f)});
    EXPECT_TRUE(Server(1)->Turning());
    EXPECT_FALSE(View(1)->Turning());
}

TEST_F(AgMessages, APositionCheckLogsAMismatchUnlessTheSyncLogIsOff) {
    Create(1, 10, 20, 5);
    // The check value is the exclusive or of raw words, so it compares exact bits and no tolerance
    // applies. Flipping one bit of it is enough for a mismatch.
    const uint32_t sum = W(10) ^ W(20) ^ 5 ^ W(0) ^ W(0);
    LogLines log(2);
    Send({36, 1, sum});
    EXPECT_EQ(log.Count("out of sync"), 0);
    Send({36, 1, sum ^ 1});
    EXPECT_EQ(log.Count("Agent 1 position out of sync with server"), 1);
    AgSuppressSyncLog();
    // The same mismatch as before, now silent. The count of 0 works because Count() covers just
    // the lines since the previous call; the line logged above contains this text too.
    Send({36, 1, sum ^ 1});
    EXPECT_EQ(log.Count("out of sync"), 0);
}

// Messages naming an agent the server never created, or values the agent rules
// refuse, are logged and dropped; the copies stay as they were.
struct DropCase {
    // The name becomes part of the test's name, and the logged text is searched for as a part of a
    // line, so a case can leave out the agent number.
    const char* name;
    std::vector<uint32_t> message;
    const char* logged;
};

class AgDropped : public AgWireTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(AgDropped, IsLoggedAndChangesNothing) {
    const DropCase& c = GetParam();
    Create(1, 0, 0);
    // Taken after the creation and compared after the message. Agent 1 is the only one there, so
    // this also catches a message for agent 8 that touches the wrong agent.
    const float speed = Server(1)->speed, fraction = Server(1)->speedFraction;
    const uint32_t team = Server(1)->team;
    LogLines log(2);
    SendWords(c.message);
    // Exactly one line: a message that is refused must not be reported by a second check as well.
    EXPECT_EQ(log.Count(c.logged), 1) << c.name;
    EXPECT_EQ(Server(1)->speed, speed);
    EXPECT_FALSE(Server(1)->Moving());
    EXPECT_EQ(Server(1)->team, team);
    EXPECT_EQ(Server(1)->speedFraction, fraction);
    EXPECT_EQ(ViewAt(1).x, 0.0f);
    EXPECT_TRUE(Codes().empty());
}

// Two groups of cases: agent 8 was never created, while agent 1 exists and gets a value out of
// range. NaN has its own case because every ordered comparison with it is false, so a test for
// "below the minimum or above the maximum" would let it pass. The tick of 0x80000000 would be
// negative as a signed difference.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgDropped,
    ::testing::Values(DropCase{"Remove", {34, 8}, "AgRemove: agent 8 does not exist"},
                      DropCase{"Check", {36, 8, 0}, "36: unknown agent (agent 8)"},
                      DropCase{"Value", {37, 8, 1}, "37: unknown agent"},
                      DropCase{"Face", {38, 8, W(1), W(0), 1}, "38: unknown agent"},
                      DropCase{"FaceStyle", {38, 1, W(1), W(0), 16}, "facing out of range"},
                      DropCase{"Flags", {39, 8, 1}, "39: unknown agent"},
                      DropCase{"Speed", {40, 8, W(5)}, "40: unknown agent"},
                      DropCase{"NegativeSpeed", {40, 1, W(-5)}, "speed out of range"},
                      DropCase{"Stop", {41, 8}, "41: unknown agent"},
                      DropCase{"Move", {42, 8, W(5), W(5), 0, 0}, "42: unknown agent"},
                      DropCase{"MoveOutside", {42, 1, W(99999), W(5), 0, 0}, "point outside the map"},
                      DropCase{"MoveNaN", {42, 1, 0x7FC00000u, W(5), 0, 0}, "point outside the map"},
                      DropCase{"MoveToAgent", {43, 8, W(5), W(5), 0, 0, 2}, "43: unknown agent"},
                      DropCase{"MoveToFarId", {43, 1, W(5), W(5), 0, 0, 1u << 30}, "target agent out of range"},
                      DropCase{"Fraction", {44, 8, W(0.5f), 0}, "44: unknown agent"},
                      DropCase{"FractionZero", {44, 1, W(0.0f), 0}, "speed fraction out of range"},
                      DropCase{"Place", {45, 8, W(5), W(5), 0}, "45: unknown agent"},
                      DropCase{"PlaceOutside", {45, 1, W(-99999), W(5), 0}, "point outside the map"},
                      DropCase{"StopTurn", {46, 8}, "46: unknown agent"},
                      DropCase{"Turn", {47, 8, W(1), W(1)}, "47: unknown agent"},
                      DropCase{"TurnSpeedZero", {47, 1, W(1), W(0)}, "turn out of range"},
                      DropCase{"TurnAngle", {47, 1, W(4), W(1)}, "turn out of range"},
                      DropCase{"Team", {48, 8, 3}, "48: unknown agent"},
                      DropCase{"CreateTwice", {33, 1, 0, 1, 1, W(0), W(0), 0, W(1), W(0), 0, W(100), W(1), W(10), 0,
                                               W(5), 0, 0, 0, 0, W(0), W(0), W(0), W(0), 0, 0, W(0), W(0), 0},
                               "agent 1 still exists"},
                      DropCase{"LongTick", {31, 0x80000000u}, "tick too long"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgMessages, AFlagsChangeOfAMovingCopyIsRefused) {
    Create(1, 0, 0);
    Send({42, 1, W(900), W(0), 0, 0});
    LogLines log(2);
    // The flag decides the copy's layer in the cell map, and the change is refused as a whole
    // while the server copy moves, so the old flags stay.
    Send({39, 1, AgFlagSolid | AgFlagNotObstacle});
    EXPECT_EQ(log.Count("obstacle flag changed while moving"), 1);
    EXPECT_FALSE(Server(1)->flags & AgFlagNotObstacle);
}

// Random messages of the topic with ids among a few agents and fields drawn from
// plausible and hostile values, between frames: the client never reaches a fatal check.
TEST_F(AgMessages, MutatedMessagesNeverReachAFatalCheck) {
    // A fixed seed and plain remainders instead of library distributions give the same sequence
    // with every standard library, so the round number in a failure is enough to repeat it.
    std::mt19937 rng(39);
    auto word = [&]() -> uint32_t {
        // By case: any bits, a small number, a coordinate from -5000 to 4999, a fraction from 0 to
        // 1, NaN or infinity, and a small float between -4 and 4.
        switch (rng() % 6) {
        case 0: return rng();
        case 1: return rng() % 8;
        case 2: return W(float(int(rng() % 10000) - 5000));
        case 3: return W(float(rng() % 1000) / 999.0f);
        case 4: return rng() % 2 ? 0x7FC00000u : 0x7F800000u;
        default: return W(float(int(rng() % 800) - 400) / 100.0f);
        }
    };
    uint32_t modules = 0;
    const CatModule* const* all = CatGameModules(&modules);
    const CatModule* agent = nullptr;
    // The module is found by its first incoming message, 31, in the registered tables, so rows
    // added to the topic are drawn without a change here.
    for (uint32_t m = 0; m < modules; ++m)
        if (all[m]->inCount && all[m]->in[0].def[0] == 31) agent = all[m];
    ASSERT_NE(agent, nullptr);
    ScopedFatalCatcher catcher;
    for (uint32_t round = 0; round < 6000; ++round) {
        const CatRow& row = agent->in[rng() % agent->inCount];
        std::vector<uint32_t> words{row.def[0]};
        for (uint32_t f = 1; f < row.words; ++f) {
            // A two-part vector is one field in the descriptor but takes two words in the message.
            const uint32_t n = MsgDescCode(row.def[f]) == MsgCodeVec2 ? 2 : 1;
            for (uint32_t k = 0; k < n; ++k) {
                uint32_t w = word();
                const uint32_t width = MsgDescCode(row.def[f]) == MsgCodeInt ? MsgDescN(row.def[f]) : 4;
                // Narrow integers are cut to their width in bytes, for example to 255 at one byte.
                // The test for less than 4 also avoids a shift by 32, which is undefined.
                if (width < 4) w &= (1u << (8 * width)) - 1;
                words.push_back(w);
            }
        }
        // Ids from 0 to 9 hit existing agents, missing ones and 0, which is no agent. Messages 31
        // and 32 carry a time in this place, not an id.
        if (row.def[0] != 31 && row.def[0] != 32) words[1] = rng() % 10;  // an agent id, mostly known
        if (row.def[0] == 31) words[1] %= 400;
        if (row.def[0] == 33 && rng() % 2) {
            // Mostly creations that pass, so that later messages find agents.
            words[3] = 1 + rng() % 5, words[4] = rng() % 16;
            // The indices follow the field order of message 33: position in 5 and 6, facing in 8
            // and 9, speed in 11, speed fraction in 12, radius in 13 and inner radius in 15. The
            // facing is the unit vector (1, 0), and the remaining fields stay random.
            words[5] = W(float(int(rng() % 4000) - 2000)), words[6] = W(float(int(rng() % 4000) - 2000));
            words[8] = W(1.0f), words[9] = W(0.0f), words[10] = rng() % 16;
            words[11] = W(float(rng() % 300)), words[12] = W(0.5f), words[13] = W(10.0f), words[15] = W(5.0f);
        }
        // Message 35 with agent 0 can remove everyone. Seven of eight such messages are sent to
        // agent 1 instead, or the later rounds would mostly find no agents.
        if (row.def[0] == 35 && words[1] == 0 && rng() % 8) words[1] = 1;
        // The catcher above turns a fatal check into an exception, so the failure can name the
        // round and message instead of ending the process.
        try {
            SendWords(words);
            // About every third round lets up to 199 ms pass, so that queued moves, turns and
            // avoidance run on whatever state the messages left.
            if (rng() % 3 == 0) AgStep(rng() % 200);
            // Now and then the client moves an agent itself, which mixes commands of its own with
            // the server's. The id is checked first, because View() gives null for an agent that
            // does not exist.
            const AgentId own = 1 + rng() % 9;
            if (rng() % 50 == 0 && AgIsIdValid(own) && View(own)->Placed())
                AgMoveTo(own, {float(int(rng() % 2000)), 0, 0, 0}, 1.0f, 0, 0);
        } catch (const EdAssertFailure& failure) {
            FAIL() << "round " << round << " message " << words[0] << ": " << failure.what() << " at "
                   << failure.file << ":" << failure.line;
        }
    }
    AgRemoveAll(true);
}

}  // namespace
