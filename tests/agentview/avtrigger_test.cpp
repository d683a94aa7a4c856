// View triggers: order by time and by queueing, delay 0, the flush table over every
// kind, and triggers whose view has gone.
#include <gtest/gtest.h>

#include <vector>

#include "agentview/avtest.h"

namespace {

using namespace avtest;

class AvTriggerTest : public AvTest {};

std::vector<uint32_t> g_avTrigOrder;
void AvTrigRecord(AvTrigger* t) { g_avTrigOrder.push_back(t->key); }

TEST_F(AvTriggerTest, EarlierTimesFireFirstAndEqualTimesInQueueingOrder) {
    g_avTrigOrder.clear();
    AvTriggerQueueCallback(12, &AvTrigRecord, {0.5f, 5, 0});
    AvTriggerQueueCallback(12, &AvTrigRecord, {0.2f, 2, 0});
    for (uint32_t k = 10; k < 20; ++k) AvTriggerQueueCallback(12, &AvTrigRecord, {0.3f, k, 0});
    AvTriggerAdvance(1.0);
    std::vector<uint32_t> want{2};
    for (uint32_t k = 10; k < 20; ++k) want.push_back(k);
    want.push_back(5);
    EXPECT_EQ(g_avTrigOrder, want);
    EXPECT_EQ(AvTriggerQueuedCount(), 0u);
}

// Queued again, a trigger goes where a new one queued at that moment would: after
// those queued before it at the same time, before later times.
TEST_F(AvTriggerTest, ARequeuedTriggerGoesWhereANewOneWould) {
    g_avTrigOrder.clear();
    AvTrigger* a = AvTriggerQueueCallback(12, &AvTrigRecord, {1.0f, 1, 0});
    AvTriggerQueueCallback(12, &AvTrigRecord, {0.5f, 2, 0});
    AvTriggerQueueCallback(12, &AvTrigRecord, {0.5f, 3, 0});
    AvTrigger* d = AvTriggerQueueCallback(12, &AvTrigRecord, {5.0f, 4, 0});
    AvTriggerAdvance(0.25);
    EXPECT_TRUE(g_avTrigOrder.empty());
    AvTriggerRequeue(a, 0.25f);
    AvTriggerRequeue(d, 0.0f);
    EXPECT_EQ(AvTriggerQueuedCount(), 4u);
    AvTriggerAdvance(0.25);
    EXPECT_EQ(g_avTrigOrder, (std::vector<uint32_t>{4, 2, 3, 1}));
    EXPECT_EQ(AvTriggerQueuedCount(), 0u);
}

TEST_F(AvTriggerTest, DelayZeroFiresAtTheNextAdvanceNotAtOnce) {
    g_avTrigOrder.clear();
    AvTriggerQueueCallback(12, &AvTrigRecord, {0.0f, 7, 0});
    EXPECT_TRUE(g_avTrigOrder.empty());
    AvTriggerAdvance(0.0);
    EXPECT_EQ(g_avTrigOrder, std::vector<uint32_t>{7});
    // AvTriggerFireNow fires at once; a cancelled one never.
    AvTrigger* now = AvTriggerQueueCallback(12, &AvTrigRecord, {5.0f, 8, 0});
    AvTrigger* never = AvTriggerQueueCallback(12, &AvTrigRecord, {0.1f, 9, 0});
    AvTriggerFireNow(now);
    AvTriggerCancel(never);
    AvTriggerAdvance(10.0);
    EXPECT_EQ(g_avTrigOrder, (std::vector<uint32_t>{7, 8}));
}

TEST_F(AvTriggerTest, FlushFiresOrCancelsEveryKindByTheTable) {
    TestView* v = AddView(2, AvKindGadget, 0, 0);
    for (uint32_t kind = 0; kind < AvTriggerKindCount; ++kind) {
        AvTrigger* t = AvTriggerQueue(kind, 2, {100.0f, kind, 0});
        v->triggers.LinkTail(t);
    }
    v->Flush();
    const std::vector<uint32_t> fired{1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 18, 19, 21};
    EXPECT_EQ(v->fired, fired);
    EXPECT_TRUE(v->triggers.Empty());
    EXPECT_EQ(AvTriggerQueuedCount(), 0u);
    for (uint32_t kind : {0u, 9u, 10u, 11u, 12u, 17u, 20u}) EXPECT_FALSE(AvTriggerFiresOnFlush(kind)) << kind;
}

TEST_F(AvTriggerTest, ATriggerWhoseViewIsGoneFiresIntoNothing) {
    TestView* v = AddView(3, AvKindGadget, 0, 0);
    v->triggers.LinkTail(AvTriggerQueue(1, 3, {0.1f, 1, 0}));
    AvTriggerQueue(2, 3, {0.2f, 2, 0});  // not on the view's list
    AvManagerRemoveView(v);  // the flush fires the listed one
    EXPECT_EQ(AvTriggerQueuedCount(), 1u);
    AvTriggerAdvance(1.0);
    EXPECT_EQ(AvTriggerQueuedCount(), 0u);
    EXPECT_EQ(AvGetView(3), nullptr);
}

}  // namespace
