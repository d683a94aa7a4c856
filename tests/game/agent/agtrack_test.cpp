// The agent track: the client view of a server-driven agent steered onto the
// recorded server path, the player's own agent checked against its local history,
// history blocks recycled only once old enough, and the lower layers' timed objects
// on the server clock.
#include <gtest/gtest.h>

#include "agwire.h"
#include "text/agtimed/agtimed.h"

namespace {

using namespace agtest;
using AgTrackTest = AgWireTest;

struct SnapCase {
    float offset;
    bool snapped;
};

class AgStandingView : public AgWireTest, public ::testing::WithParamInterface<SnapCase> {};

// A stop records the standing server agent; the view is then put beside it.
TEST_P(AgStandingView, IsSnappedOnlyWhenMoreThan25UnitsOff) {
    Create(1, 0, 0);
    Send({41, 1});
    ASSERT_NE(Context()->track.entries[1].head, nullptr);
    AgAgentSetPosition(View(1), {GetParam().offset, 0, 0, 0});
    Frames(16);
    EXPECT_EQ(ViewAt(1).x, GetParam().snapped ? 0.0f : GetParam().offset);
    EXPECT_FALSE(View(1)->Moving());
}

INSTANTIATE_TEST_SUITE_P(Offsets, AgStandingView,
                         ::testing::Values(SnapCase{25.0f, false}, SnapCase{25.5f, true}));

TEST_F(AgTrackTest, TheViewWalksTheServersPathWithItsFractionAndStyle) {
    Create(1, 0, 0);
    Send({44, 1, W(0.5f), 1});
    Send({42, 1, W(1000), W(0), 0, 0});
    EXPECT_FALSE(View(1)->Moving());
    Frames(112);
    // The view follows toward the segment's end, at the server's pace.
    ASSERT_TRUE(View(1)->Moving());
    EXPECT_EQ(View(1)->destination.x, 1000.0f);
    EXPECT_EQ(View(1)->speedFraction, 0.5f);
    EXPECT_EQ(View(1)->facingStyle, 1u);
    for (int frame = 0; frame < 60; ++frame) {
        Frames(16);
        const PathPosition server = AgAgentPositionAt(Server(1), Now());
        EXPECT_LE(Dist(ViewAt(1), server), 25.0f) << frame;
    }
    EXPECT_TRUE(Codes().empty());  // never stopped or set down on the way
}

TEST_F(AgTrackTest, AViewPastTheMotionsEndIsPulledToItsEndPoint) {
    Create(1, 0, 0);
    Send({42, 1, W(100), W(0), 0, 0});  // arrives at 1000 ms
    Frames(1264);
    EXPECT_EQ(ServerAt(1).x, 100.0f);
    EXPECT_GT(Now() - Context()->track.entries[1].lastTargetTime, 250u);
    AgAgentSetPosition(View(1), {60, 0, 0, 0});
    Frames(16);
    EXPECT_EQ(ViewAt(1).x, 100.0f);
    EXPECT_FALSE(View(1)->Moving());
}

struct OwnedCase {
    const char* name;
    float off;  // the server's point beside the local path
    bool stillOwned;
};

class AgOwnedAgent : public AgWireTest, public ::testing::WithParamInterface<OwnedCase> {};

// The player walks agent 1 to (-50, 0), then to (600, 0) and stands there; the
// server then walks it to a point beside the middle of that path, 316 units from
// the view.
TEST_P(AgOwnedAgent, StaysOwnedWhileTheServerFitsItsLocalPath) {
    const OwnedCase& c = GetParam();
    Create(1, 0, 0);
    Create(2, -500, 0);
    AgMoveTo(1, {-50, 0, 0, 0}, 1.0f, 0, 0);
    Frames(600);
    AgMoveTo(1, {600, 0, 0, 0}, 1.0f, 0, 0);
    Frames(6600);
    ASSERT_EQ(ViewAt(1).x, 600.0f);
    AgAgentSetPosition(View(2), {-450, 0, 0, 0});  // a view copy that drifted
    Send({42, 1, W(300), W(c.off), 0, 0});
    Frames(3500);
    ASSERT_EQ(ServerAt(1).y, c.off);
    EXPECT_EQ(Context()->track.entries[1].owned, c.stillOwned ? 1u : 0u);
    if (c.stillOwned) {
        EXPECT_EQ(ViewAt(1).x, 600.0f);
        // The history before the walk that explains the server is dropped.
        // The oldest node left is the stretch of the walk to (600, 0) that passes the
        // server's point (the walk is sampled every few seconds); the first walk is gone.
        const AgTrackHistoryNode* oldest = Context()->track.entries[1].head;
        ASSERT_NE(oldest, nullptr);
        while (oldest->next) oldest = oldest->next;
        EXPECT_GT(oldest->vx, 0.0f);
        EXPECT_GE(oldest->position.x, -50.0f);
        EXPECT_LE(oldest->position.x, 300.0f);
        EXPECT_EQ(ViewAt(2).x, -450.0f);
    } else {
        EXPECT_EQ(ViewAt(1).x, 300.0f);
        EXPECT_EQ(ViewAt(1).y, c.off);
        EXPECT_EQ(ViewAt(2).x, -500.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AgOwnedAgent,
                         ::testing::Values(OwnedCase{"Off99", 99.0f, true}, OwnedCase{"Off101", 101.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AgTrackTest, ReleaseAndResyncEndOwnership) {
    Create(1, 0, 0);
    Create(2, 50, 0);
    AgMoveTo(1, {600, 0, 0, 0}, 1.0f, 0, 0);
    AgFace(2, 0, 1, 1);
    Frames(160);
    AgResyncAll();
    EXPECT_EQ(Context()->track.entries[1].owned, 0u);
    EXPECT_EQ(Context()->track.entries[2].owned, 0u);
    EXPECT_EQ(ViewAt(1).x, 0.0f);  // the server never moved it
    // Agent 2 was owned last: its view keeps its own facing.
    EXPECT_FLOAT_EQ(View(2)->facingY, 1.0f);
    // Setting the position drops the history; the view, owned last, records again.
    Send({45, 2, W(70), W(0), 0});
    const AgTrackHistoryNode* head = Context()->track.entries[2].head;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->position.x, 70.0f);
    EXPECT_EQ(head->next, nullptr);
}

// The player's agent (still counted as owned, being the one owned last) is set far
// away by the server: only its own copies move, the other views stay as they are.
TEST_F(AgTrackTest, SettingThePlayersAgentFarAwayLeavesTheOtherViews) {
    Create(1, 0, 0);
    Create(2, 500, 0);
    AgMoveTo(1, {100, 0, 0, 0}, 1.0f, 0, 0);
    Frames(160);
    AgAgentSetPosition(View(2), {520, 0, 0, 0});
    Send({45, 1, W(-2000), W(1500), 0});
    EXPECT_EQ(ViewAt(1).x, -2000.0f);
    EXPECT_EQ(ServerAt(1).y, 1500.0f);
    EXPECT_EQ(ViewAt(2).x, 520.0f);
    EXPECT_EQ(Context()->track.lastOwned, 1u);
}

TEST_F(AgTrackTest, CreatingTheLastOwnedIdClearsIt) {
    Create(1, 0, 0);
    Create(2, 100, 0);
    AgFace(1, 0, 1, 1);
    EXPECT_EQ(Context()->track.lastOwned, 1u);
    Send({34, 1});
    EXPECT_EQ(Context()->track.lastOwned, 1u);
    Create(1, 0, 0);
    EXPECT_EQ(Context()->track.lastOwned, 0u);
}

TEST_F(AgTrackTest, TheLastCopyResetsTheTrack) {
    Create(1, 0, 0);
    Send({42, 1, W(500), W(0), 0, 0});
    AgStep(20);
    EXPECT_FALSE(Context()->track.blocks.Empty());
    Send({35, 0, 0});
    EXPECT_EQ(Context()->track.copyCount, 0u);
    EXPECT_TRUE(Context()->track.blocks.Empty());
    EXPECT_EQ(Context()->track.rateRemainder, 0u);
    EXPECT_EQ(Context()->track.previousSinceTick, 0u);
    EXPECT_NE(Context()->track.connection, nullptr);
}

struct RecycleCase {
    uint32_t age;
    uint32_t blocks;
    bool headKept;
};

class AgHistoryBlocks : public AgWireTest, public ::testing::WithParamInterface<RecycleCase> {};

// Agent 1 never arrives (speed 0), so each move adds exactly one node.
TEST_P(AgHistoryBlocks, AreReusedOnlyOnceTheirNewestNodeIsOldEnough) {
    const RecycleCase& c = GetParam();
    Create(2, 500, 0);
    Send({41, 2});  // node 1 of the first block
    Create(1, 0, 0, 0, 0.0f);
    auto move = [&](uint32_t k) { Send({42, 1, W(float(10 + k % 1000)), W(float(k / 1000)), 0, 0}); };
    for (uint32_t k = 0; k < 256; ++k) move(k);  // fills the first block and starts the second
    ASSERT_EQ(Context()->track.blocks.Count(), 2u);
    Send({31, c.age});
    for (uint32_t k = 256; k < 512; ++k) move(k);  // fills the second and needs another
    EXPECT_EQ(Context()->track.blocks.Count(), c.blocks);
    EXPECT_EQ(Context()->track.entries[2].head != nullptr, c.headKept);
    // A node of the second block that linked into a reused block links nowhere now.
    const AgTrackBlock* second = Context()->track.blocks[c.blocks == 2 ? 0 : 1];
    EXPECT_EQ(second->nodes[0].next == nullptr, !c.headKept);
}

INSTANTIATE_TEST_SUITE_P(Ages, AgHistoryBlocks,
                         ::testing::Values(RecycleCase{5000, 3, true}, RecycleCase{5001, 2, false}));

// ---- timed objects of the lower layers ----

struct LiteProbe : AgLite::AgTimed {
    void OnTimer() override {
        firedAt.push_back(AgLite::AgGetClockNow());
        queuedWhenFired = IsQueued();
        if (again) AgLite::AgTimedSchedule(this, AgLite::AgGetClockNow() + again);
    }
    std::vector<uint32_t> firedAt;
    bool queuedWhenFired = true;
    uint32_t again = 0;
};

TEST_F(AgTrackTest, LowerLayerTimersRunOnTheServerClock) {
    LiteProbe a, b;
    b.again = 100;
    Send({31, 40});
    EXPECT_EQ(AgLite::AgGetClockNow(), 40u);
    AgLite::AgTimedSchedule(&a, 250);
    AgLite::AgTimedSchedule(&b, 120);
    Send({31, 200});
    EXPECT_EQ(b.firedAt, (std::vector<uint32_t>{120, 220}));
    EXPECT_FALSE(b.queuedWhenFired);
    EXPECT_TRUE(a.firedAt.empty());
    AgStep(500);  // the view clock does not run them
    EXPECT_TRUE(a.firedAt.empty());
    Send({32, 10000});  // due times move with the reset
    EXPECT_EQ(a.dueTime, 10000u + 250u - 240u);
    Send({31, 10});
    EXPECT_EQ(a.firedAt, (std::vector<uint32_t>{10010}));
    EXPECT_FALSE(a.IsQueued());
    EXPECT_EQ(b.firedAt.size(), 2u);
    Send({31, 100});
    EXPECT_EQ(b.firedAt.size(), 3u);
}

}  // namespace
