/*
 * Exercises the terrain's task scheduler, which keeps a queue for each kind of work. It serves the
 * lowest stamp found at the head of a queue, and equal stamps go by the lower kind number.
 * TrnTaskCurrentStamp makes that selection and stores it in currentKind and currentStamp;
 * TrnTaskHead then shows the task and TrnTaskPop removes it. A pop before the first selection does
 * not make one, so the order of calls matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/terrain/trntasks.h"

namespace {

// Tasks that a test leaves queued are given back by the destructor, also after a failed ASSERT.
struct Scheduler {
    TrnTaskQueues q;
    Scheduler() { TrnTaskQueuesInit(&q); }
    ~Scheduler() { TrnTaskQueuesDestroy(&q); }
};

// Serves the queues the way the update loop does and names what ran: "kind:stamp".
std::vector<std::string> Serve(TrnTaskQueues* q) {
    std::vector<std::string> order;
    while (q->total) {
        // Must come before currentKind is read, since with nothing selected yet this call is what
        // picks the kind.
        const uint32_t stamp = TrnTaskCurrentStamp(q);
        order.push_back(std::to_string(q->currentKind) + ":" + std::to_string(stamp));
        EXPECT_EQ(TrnTaskHead(q, q->currentKind)->stamp, stamp);
        TrnTaskPop(q, q->currentKind);
    }
    return order;
}

TEST(TrnTaskQueues, ServingOrder) {
    struct Add {
        uint32_t kind, stamp;
    };
    struct Case {
        const char* name;
        std::vector<Add> adds;
        std::vector<std::string> served;
    };
    // Kinds print as numbers: Build 0, Predecimate 1, Decimate 2, Light 3, Texture 4. In the last
    // case Predecimate holds 9, then 8; the 8 is hidden behind the head, so 9 is selected. After
    // 1:9 that queue's head is 8, so Decimate serves its 9 before 1:8 gets its turn.
    const Case cases[] = {
        {"older stamp before lower kind", {{TrnTaskTexture, 3}, {TrnTaskBuild, 4}}, {"4:3", "0:4"}},
        {"equal stamps in kind order, others skipped",
         {{TrnTaskTexture, 2}, {TrnTaskLight, 5}, {TrnTaskBuild, 2}, {TrnTaskPredecimate, 6}, {TrnTaskBuild, 2},
          {TrnTaskBuild, 7}},
         {"0:2", "0:2", "4:2", "3:5", "1:6", "0:7"}},
        {"first in first out; a kind stays only while its head holds the stamp",
         {{TrnTaskPredecimate, 9}, {TrnTaskPredecimate, 8}, {TrnTaskDecimate, 9}},
         {"1:9", "2:9", "1:8"}},
    };
    for (const Case& c : cases) {
        Scheduler s;
        for (const Add& a : c.adds) {
            if (a.kind == TrnTaskDecimate) TrnTaskAddDecimate(&s.q, a.kind, a.stamp);
            else TrnTaskAdd(&s.q, a.kind, a.stamp, 1, 1);
        }
        EXPECT_EQ(Serve(&s.q), c.served) << c.name;
        // A drained scheduler reads like a new one: stamp 0 and no kind.
        EXPECT_EQ(s.q.currentStamp, 0u) << c.name;
        EXPECT_EQ(s.q.currentKind, uint32_t{TrnTaskNone}) << c.name;
    }
}

TEST(TrnTaskQueues, EmptySchedulerAndRecordsAsMade) {
    Scheduler s;
    EXPECT_EQ(TrnTaskCurrentStamp(&s.q), 0u);
    EXPECT_EQ(s.q.currentKind, uint32_t{TrnTaskNone});
    TrnTaskPop(&s.q, TrnTaskBuild);  // nothing queued: nothing happens
    TrnTaskAdd(&s.q, TrnTaskTexture, 4, 6, 9);
    TrnTaskAdd(&s.q, TrnTaskBuild, 4, 2, 3);
    EXPECT_EQ(TrnTaskAddDecimate(&s.q, TrnTaskDecimate, 4), 3u);
    // Build has the same stamp and the lower kind, yet the Texture task is reached, as the head of
    // its own queue.
    auto* tex = TrnTaskCurrentTexture(&s.q);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->x, 6u);
    EXPECT_EQ(tex->y, 9u);
    EXPECT_EQ(tex->stage, 0u);
    EXPECT_EQ(tex->scratch, 0u);
    EXPECT_EQ(static_cast<TrnBuildTask*>(TrnTaskHead(&s.q, TrnTaskBuild))->stage, 0u);
    EXPECT_EQ(s.q.queues[TrnTaskDecimate].headStamp, 4u);
}

TEST(TrnTaskQueues, RemovingAChunksTasks) {
    Scheduler s;
    TrnTaskAdd(&s.q, TrnTaskPredecimate, 1, 5, 7);
    TrnTaskAdd(&s.q, TrnTaskPredecimate, 1, 7, 5);
    TrnTaskAdd(&s.q, TrnTaskPredecimate, 2, 5, 7);
    TrnTaskAdd(&s.q, TrnTaskLight, 1, 5, 7);
    EXPECT_EQ(TrnTaskCurrentStamp(&s.q), 1u);
    EXPECT_EQ(s.q.currentKind, uint32_t{TrnTaskPredecimate});
    // Both Predecimate tasks for (5, 7) go, whatever their stamp. The one for (7, 5) stays, which
    // would show x and y being mixed up, and so does the Light task for (5, 7), being of another
    // kind.
    TrnTaskRemoveChunk(&s.q, TrnTaskPredecimate, 5, 7);
    ASSERT_EQ(s.q.queues[TrnTaskPredecimate].count, 1u);
    auto* left = static_cast<TrnChunkTask*>(TrnTaskHead(&s.q, TrnTaskPredecimate));
    EXPECT_EQ(left->x, 7u);
    EXPECT_EQ(left->y, 5u);
    EXPECT_EQ(s.q.total, 2u);
    EXPECT_EQ(s.q.currentKind, uint32_t{TrnTaskPredecimate});
    // Removing the last task of the served stamp moves on to the Light task.
    TrnTaskRemoveChunk(&s.q, TrnTaskPredecimate, 7, 5);
    EXPECT_EQ(s.q.currentKind, uint32_t{TrnTaskLight});
    EXPECT_EQ(s.q.queues[TrnTaskPredecimate].headStamp, 0u);
}

TEST(TrnTaskQueues, DestroyReturnsEveryBlockFirst) {
    TrnTaskQueues q;
    TrnTaskQueuesInit(&q);
    for (uint32_t i = 0; i < 300; ++i) {
        TrnTaskAdd(&q, i % 2 ? TrnTaskTexture : TrnTaskBuild, i / 10, i, i);
        if (i % 50 == 0) TrnTaskAddDecimate(&q, TrnTaskDecimate, i);
    }
    // One block a task: 300 from the loop plus the Decimate tasks at i = 0, 50, 100, 150, 200 and
    // 250.
    EXPECT_EQ(q.blocksOut, 306u);
    TrnTaskQueuesDestroy(&q);  // checks that no block is still out
    EXPECT_EQ(q.total, 0u);
    EXPECT_EQ(q.blocksOut, 0u);
}

}  // namespace

namespace {

TEST(TrnTaskQueues, CancellingAnotherKindKeepsTheSelection) {
    Scheduler s;
    TrnTaskAdd(&s.q, TrnTaskBuild, 5, 1, 1);
    TrnTaskAdd(&s.q, TrnTaskBuild, 6, 2, 2);
    TrnTaskPop(&s.q, TrnTaskBuild);  // nothing selected yet: no advance
    EXPECT_EQ(s.q.currentKind, uint32_t{TrnTaskNone});
    TrnTaskAdd(&s.q, TrnTaskTexture, 3, 4, 4);
    TrnTaskAdd(&s.q, TrnTaskTexture, 3, 5, 5);
    EXPECT_EQ(TrnTaskCurrentStamp(&s.q), 3u);
    TrnTaskPop(&s.q, TrnTaskBuild);  // a cancelled Build leaves the Texture tasks of stamp 3 current
    EXPECT_EQ(s.q.currentKind, uint32_t{TrnTaskTexture});
    EXPECT_EQ(s.q.currentStamp, 3u);
    // Both Build tasks have been popped, which leaves the two Texture tasks.
    EXPECT_EQ(s.q.total, 2u);
}

}  // namespace
