// The test game thread's clock: by default each poll of a wait is one simulated
// millisecond; on the real clock a wait counts the real time its polls took, the poll
// of an earlier wait included, so a client whose frames are slow (drawn ones) keeps
// pace with a server that ticks in real time. Bounds from below only: a loaded
// machine only makes the real time longer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "peer/gamethread.h"

namespace {

// Five slow polls in one wait, then a pause between two waits.
uint32_t PeerClockAdvance(bool realClock) {
    PeerGameThread game;
    game.realClock = realClock;
    game.PollFor(1);
    const uint32_t t0 = game.Now();
    int polls = 0;
    EXPECT_TRUE(game.PollUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return ++polls == 6;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int more = 0;
    EXPECT_TRUE(game.PollUntil([&] { return more++ == 1; }));
    return game.Now() - t0;
}

TEST(PeerClock, ARealClockWaitCountsTheRealTimeOfSlowPolls) {
    // Each of the first wait's five polls comes after a sleep, and the second's after the pause.
    EXPECT_GE(PeerClockAdvance(true), 5u * 40u + 100u);
    // One millisecond a poll: the five polls and the one of the second wait.
    EXPECT_EQ(PeerClockAdvance(false), 6u);
}

}  // namespace
